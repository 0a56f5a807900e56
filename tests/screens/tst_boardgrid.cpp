// The board grid's painting and scrolling without a server: rows are handed
// to its dataset as a background refresh does.
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "widgets/BoardGrid.h"
#include "widgets/BoardPanel.h"
#include "workshop/board/BoardRules.h"
#include "workshop/Clock.h"
#include "widgets/PictureFileCache.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QHelpEvent>
#include <QToolTip>
#include <QWheelEvent>

Q_DECLARE_METATYPE(workshop::OrderCounts)
Q_DECLARE_METATYPE(ui::BoardGrid::Action)

using namespace Qt::StringLiterals;

class TestBoardGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<data::Database> m_db;
    std::unique_ptr<data::Dataset> m_ds;
    std::unique_ptr<ui::BoardGrid> m_grid;

    void fill(int count, const QString& status)
    {
        // The fields a panel shows.
        const QStringList fields = QStringLiteral("numped cliente status tipopedido osgarantia dtprevisao HrPrevEntrega "
                                                  "osgarantia_1 status_1 placa modelo marca numchassi Tecnico dtpedido HrPedido")
                                       .split(u' ');
        std::vector<QVector<QVariant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({i + 1, QStringLiteral("Cliente %1").arg(i), status, QStringLiteral("I"), QStringLiteral("N"),
                            QDate(2030, 1, 1), QStringLiteral("17:00:00"), QStringLiteral("NÃO"),
                            QStringLiteral("EM INSPEÇÃO"), QStringLiteral("ABC1D23"), QStringLiteral("UNO"),
                            QStringLiteral("FIAT"), QStringLiteral("9BW"), QStringLiteral("CARLOS"), QDate(2026, 12, 1),
                            QStringLiteral("08:00:00")});
        m_ds->adopt(fields, std::move(rows));
    }

    void wheel(int delta)
    {
        const QPointF pos(50, 50);
        QWheelEvent e(pos, m_grid->mapToGlobal(pos), QPoint(0, 0), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_grid.get(), &e);
    }

    QScrollBar* scroll() const { return m_grid->findChild<QScrollBar*>(); }

private slots:
    void init()
    {
        m_db = std::make_unique<data::Database>(QStringLiteral("boardgrid"));
        m_ds = std::make_unique<data::Dataset>(*m_db);
        m_ds->setKeyField(QStringLiteral("numped"));
        m_grid = std::make_unique<ui::BoardGrid>(m_ds.get());
        m_grid->resize(740, 600);
        fill(40, QStringLiteral("I"));
    }

    void cleanup()
    {
        m_grid.reset();
        m_ds.reset();
        m_db.reset();
    }

    // Parts of a notch add up; a whole notch is one line; nothing is lost
    // when the direction turns.
    void wheelParts_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("line");
        QTest::newRow("one notch down") << QList<int>{-120} << 1;
        QTest::newRow("three thirds of a notch") << QList<int>{-40, -40, -40} << 1;
        QTest::newRow("two thirds: not yet") << QList<int>{-40, -40} << 0;
        QTest::newRow("touchpad steps") << QList<int>{-15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15, -15} << 2;
        QTest::newRow("high-resolution wheel") << QList<int>{-24, -24, -24, -24, -24, -24, -24, -24, -24, -24} << 2;
        QTest::newRow("down then back up") << QList<int>{-120, -120, -60, 60, 120} << 1;
    }

    void wheelParts()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, line);
        QCOMPARE(scroll()->value(), 0);
        for (int d : deltas)
            wheel(d);
        QCOMPARE(scroll()->value(), line);
    }

    // The line of what holds an order up: which pieces, their texts and
    // colours, placed under the technician and above the band without
    // touching anything else of the panel.
    void countsLine_data()
    {
        QTest::addColumn<workshop::OrderCounts>("counts");
        QTest::addColumn<QStringList>("pieces"); // name=text
        QTest::addColumn<QList<QColor>>("colours");
        const QColor navy(0, 0, 128), green(0, 128, 0), orange = ui::kPendingText, red = ui::kRefusedText;
        QTest::newRow("nothing to say") << workshop::OrderCounts{} << QStringList{} << QList<QColor>{};
        QTest::newRow("some finished") << workshop::OrderCounts{3, 2, 0, 0} << QStringList{u"concluidos=2/3 concluídos"_s}
                                       << QList<QColor>{navy};
        QTest::newRow("all finished") << workshop::OrderCounts{3, 3, 0, 0} << QStringList{u"concluidos=3/3 concluídos"_s}
                                      << QList<QColor>{green};
        QTest::newRow("one waiting") << workshop::OrderCounts{2, 0, 1, 0}
                                     << QStringList{u"concluidos=0/2 concluídos"_s, u"aguardando=1 peça aguardando"_s}
                                     << QList<QColor>{navy, orange};
        QTest::newRow("refused without problems") << workshop::OrderCounts{0, 0, 0, 2}
                                                  << QStringList{u"recusadas=2 peças recusadas"_s} << QList<QColor>{red};
        QTest::newRow("everything, wide figures")
            << workshop::OrderCounts{12, 10, 12, 13}
            << QStringList{u"concluidos=10/12 concluídos"_s, u"aguardando=12 peças aguardando"_s, u"recusadas=13 peças recusadas"_s}
            << QList<QColor>{navy, orange, red};
    }

    void countsLine()
    {
        QFETCH(workshop::OrderCounts, counts);
        QFETCH(QStringList, pieces);
        QFETCH(QList<QColor>, colours);
        // Four panels down a board of 768 less the window's header: room for
        // the line under the technician.
        m_grid->resize(740, 680);
        const QRect panel = m_grid->panelRect(1);
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        const QList<ui::BoardPanelItem> without = ui::boardPanelItems(panel, *m_ds, 1, false, now);
        const QList<ui::BoardPanelItem> with = ui::boardPanelItems(panel, *m_ds, 1, false, now, &counts);
        // The panel's own elements stay where they were.
        QCOMPARE(with.size(), without.size() + pieces.size());
        for (int i = 0; i < without.size(); ++i) {
            QCOMPARE(with[i].name, without[i].name);
            QCOMPARE(with[i].rect, without[i].rect);
        }
        QRect band, tecnico;
        for (const ui::BoardPanelItem& it : without) {
            if (it.kind == ui::BoardPanelItem::Kind::Band)
                band = it.rect;
            if (it.name == QLatin1String("Tecnico"))
                tecnico = it.rect;
        }
        const QRect box = panel.adjusted(2, 2, -2, -2);
        for (int i = 0; i < pieces.size(); ++i) {
            const ui::BoardPanelItem& it = with[without.size() + i];
            // The requests' pieces may drop the word "peça(s)" to fit.
            QString shortForm = pieces[i];
            shortForm.replace(u" peças "_s, u" "_s).replace(u" peça "_s, u" "_s);
            QVERIFY2(it.name + u'=' + it.text == pieces[i] || it.name + u'=' + it.text == shortForm,
                     qPrintable(it.name + u'=' + it.text));
            QCOMPARE(it.text, it.fullText);
            QCOMPARE(it.colour, colours[i]);
            QVERIFY(box.contains(it.rect));
            QVERIFY(it.rect.top() > tecnico.bottom());
            QVERIFY(it.rect.bottom() < band.top());
            for (const ui::BoardPanelItem& other : with)
                if (&other != &it)
                    QVERIFY2(!other.rect.intersects(it.rect), qPrintable(other.name));
        }

        // On the grid: only the panel of the order the counts are for gets
        // the line.
        m_grid->setCounts({{2, counts}});
        workshop::setNowProvider([now] { return now; });
        const QImage shown = m_grid->grab().toImage();
        workshop::setNowProvider({});
        // Pixels of text in colour c on the panel's background, smoothed
        // edges included: on the line from the background to c, at least
        // halfway to c.
        const QColor background(250, 250, 250);
        auto colouredPixels = [&](const QRect& r, const QColor& c) {
            int n = 0;
            const int dr = c.red() - background.red(), dg = c.green() - background.green(),
                      db = c.blue() - background.blue();
            const int span = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor px = shown.pixelColor(x, y);
                    const double t = std::abs(dr) == span ? double(px.red() - background.red()) / dr
                        : std::abs(dg) == span            ? double(px.green() - background.green()) / dg
                                                          : double(px.blue() - background.blue()) / db;
                    if (t < 0.5 || t > 1.05)
                        continue;
                    const bool onLine = std::abs(px.red() - (background.red() + t * dr)) < 24
                        && std::abs(px.green() - (background.green() + t * dg)) < 24
                        && std::abs(px.blue() - (background.blue() + t * db)) < 24;
                    n += onLine;
                }
            return n;
        };
        const QPoint toFirst = m_grid->panelRect(0).topLeft() - panel.topLeft();
        for (int i = 0; i < pieces.size(); ++i) {
            const QRect r = with[without.size() + i].rect;
            QVERIFY2(colouredPixels(r, colours[i]) > 0, qPrintable(pieces[i]));
            QCOMPARE(colouredPixels(r.translated(toFirst), colours[i]), 0);
        }
    }


    // Each picture answers a click on the whole pitch it shares with its
    // neighbours and a finger's height around it: a click between two
    // pictures, just above or below one, reaches the nearer picture; one
    // past the hit area reaches none.
    void actionHitAreas_data()
    {
        QTest::addColumn<int>("picture");  // whose drawing the point is measured from
        QTest::addColumn<QPoint>("offset"); // from the drawing's top-left
        QTest::addColumn<int>("expected"); // action index, -1 none
        for (int i = 0; i < 3; ++i) {
            QTest::addRow("%d centre", i) << i << QPoint(15, 15) << i;
            QTest::addRow("%d just above", i) << i << QPoint(15, -6) << i;
            QTest::addRow("%d just below", i) << i << QPoint(15, 36) << i;
            QTest::addRow("%d well below", i) << i << QPoint(15, 45) << -1;
        }
        // The 4-pixel gaps: the left two pixels belong to the left picture.
        QTest::newRow("gap 0|1, left half") << 0 << QPoint(31, 15) << 0;
        QTest::newRow("gap 0|1, right half") << 0 << QPoint(32, 15) << 1;
        QTest::newRow("gap 1|2, left half") << 1 << QPoint(31, 15) << 1;
        QTest::newRow("gap 1|2, right half") << 1 << QPoint(33, 3) << 2;
        QTest::newRow("left of the first") << 0 << QPoint(-2, 15) << 0;
        QTest::newRow("too far left of the first") << 0 << QPoint(-3, 15) << -1;
    }

    void actionHitAreas()
    {
        QFETCH(int, picture);
        QFETCH(QPoint, offset);
        QFETCH(int, expected);
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        const int row = 3;
        const auto action = [](int i) { return static_cast<ui::BoardGrid::Action>(i); };
        // Hit areas: 34 wide, at least 44 high, each around its drawing,
        // neighbours side by side without overlap, inside the panel.
        for (int i = 0; i < 3; ++i) {
            const QRect hit = m_grid->actionHitRect(row, action(i));
            QCOMPARE(hit.width(), 34);
            QVERIFY(hit.height() >= 44);
            QVERIFY(hit.contains(m_grid->actionRect(row, action(i))));
            QVERIFY(m_grid->panelRect(row).contains(hit));
            if (i > 0) {
                QVERIFY(!hit.intersects(m_grid->actionHitRect(row, action(i - 1))));
                QCOMPARE(hit.left(), m_grid->actionHitRect(row, action(i - 1)).right() + 1);
            }
        }
        QSignalSpy clicked(m_grid.get(), &ui::BoardGrid::actionClicked);
        QTest::mouseClick(m_grid.get(), Qt::LeftButton, {},
                          m_grid->actionRect(row, action(picture)).topLeft() + offset);
        QCOMPARE(m_ds->currentIndex(), row);
        if (expected < 0) {
            QCOMPARE(clicked.size(), 0);
        } else {
            QCOMPARE(clicked.size(), 1);
            QCOMPARE(clicked.at(0).at(0).toInt(), row);
            QCOMPARE(clicked.at(0).at(1).value<ui::BoardGrid::Action>(), action(expected));
        }
    }

    // Each picture's tooltip names its action, the panel's order and its key;
    // the rest of the panel has none.
    void actionToolTips()
    {
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        const int row = 3; // order 4
        const auto helpAt = [&](const QPoint& pos) {
            QHelpEvent e(QEvent::ToolTip, pos, m_grid->mapToGlobal(pos));
            QApplication::sendEvent(m_grid.get(), &e);
        };
        const QStringList expected{u"Problemas da O.S. 4 (Enter)"_s,
                                   u"Colocar a O.S. 4 como AGUARDANDO APROVAÇÃO (F7)"_s,
                                   u"Assumir o serviço da O.S. 4 (F8)"_s};
        for (int i = 0; i < 3; ++i) {
            const auto a = static_cast<ui::BoardGrid::Action>(i);
            QCOMPARE(m_grid->actionToolTip(row, a), expected.at(i));
            helpAt(m_grid->actionRect(row, a).center());
            QTRY_COMPARE(QToolTip::text(), expected.at(i));
        }
        helpAt(m_grid->panelRect(row).topLeft() + QPoint(20, 20));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // With the keyboard on the board its current panel carries a thick black
    // ring; without it, none.
    void currentPanelRingWithTheKeyboard()
    {
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        m_grid->makeCurrent(3);
        const QRect panel = m_grid->panelRect(3);
        // On the ring's middle, halfway down the panel's left edge.
        const QPoint onRing(panel.left() + ui::BoardGrid::FocusRingWidth / 2, panel.center().y());
        m_grid->activateWindow();
        m_grid->setFocus();
        QTRY_VERIFY(m_grid->hasFocus());
        QCOMPARE(m_grid->grab().toImage().pixelColor(onRing), QColor(Qt::black));
        // Only the current panel.
        const QRect another = m_grid->panelRect(2);
        QVERIFY(m_grid->grab().toImage().pixelColor(another.left() + 2, another.center().y()) != QColor(Qt::black));
        m_grid->clearFocus();
        QTRY_VERIFY(!m_grid->hasFocus());
        QVERIFY(m_grid->grab().toImage().pixelColor(onRing) != QColor(Qt::black));
    }

    // The board from the keyboard: the keys move the current panel (and
    // scroll to it), and Enter, F7 and F8 ask for the current panel's
    // actions as the clicks do.
    void keyboard_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("action"); // -1 none
        using A = ui::BoardGrid::Action;
        QTest::newRow("right") << 0 << QList<int>{Qt::Key_Right} << 1 << -1;
        QTest::newRow("down") << 1 << QList<int>{Qt::Key_Down} << 3 << -1;
        QTest::newRow("left at the first stays") << 0 << QList<int>{Qt::Key_Left} << 0 << -1;
        QTest::newRow("up on the top line") << 0 << QList<int>{Qt::Key_Up} << 0 << -1;
        QTest::newRow("page down scrolls") << 0 << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 16 << -1;
        QTest::newRow("page down at the end") << 35 << QList<int>{Qt::Key_PageDown} << 39 << -1;
        QTest::newRow("page up") << 20 << QList<int>{Qt::Key_PageUp} << 12 << -1;
        QTest::newRow("enter: problems") << 5 << QList<int>{Qt::Key_Return} << 5 << int(A::Problems);
        QTest::newRow("keypad enter") << 5 << QList<int>{Qt::Key_Enter} << 5 << int(A::Problems);
        QTest::newRow("F7: on hold") << 2 << QList<int>{Qt::Key_Down, Qt::Key_F7} << 4 << int(A::OnHold);
        QTest::newRow("F8: take over") << 7 << QList<int>{Qt::Key_F8} << 7 << int(A::TakeOver);
        QTest::newRow("F5 is not the board's") << 7 << QList<int>{Qt::Key_F5} << 7 << -1;
    }

    void keyboard()
    {
        QFETCH(int, start);
        QFETCH(QList<int>, keys);
        QFETCH(int, current);
        QFETCH(int, action);
        m_grid->show();
        m_grid->makeCurrent(start);
        QSignalSpy clicked(m_grid.get(), &ui::BoardGrid::actionClicked);
        for (int k : keys)
            QTest::keyClick(m_grid.get(), Qt::Key(k));
        QCOMPARE(m_ds->currentIndex(), current);
        QVERIFY(!m_grid->panelRect(current).isEmpty());
        if (action < 0) {
            QCOMPARE(clicked.size(), 0);
        } else {
            QCOMPARE(clicked.size(), 1);
            QCOMPARE(clicked.at(0).at(0).toInt(), current);
            QCOMPARE(int(clicked.at(0).at(1).value<ui::BoardGrid::Action>()), action);
        }
    }

    // Assistive technology sees every panel of the board, on screen or
    // scrolled away, with its texts and its three actions as buttons named
    // by order; pressing one by name asks for that action on that panel, as
    // its click does. New rows, new names.
    void accessibility()
    {
        m_grid->resize(740, 680);
        m_grid->show();
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(m_grid.get());
        QVERIFY(board);
        QCOMPARE(board->childCount(), 40);
        QAccessibleInterface* panel = board->child(2);
        QVERIFY(panel && panel->isValid());
        QCOMPARE(panel->text(QAccessible::Name), u"O.S. 3"_s);
        const QString description = panel->text(QAccessible::Description);
        for (const QString& t : {u"Cliente 2"_s, u"EM INSPEÇÃO"_s, u"ABC1D23"_s, u"CARLOS"_s})
            QVERIFY2(description.contains(t), qPrintable(description));
        QCOMPARE(panel->parent(), board);
        QCOMPARE(board->indexOfChild(panel), 2);
        QCOMPARE(panel->childCount(), 3);
        QVERIFY(!panel->state().offscreen);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* a = panel->child(i);
            QCOMPARE(a->role(), QAccessible::Button);
            QCOMPARE(a->parent(), panel);
            QCOMPARE(panel->indexOfChild(a), i);
            names << a->text(QAccessible::Name);
            // Where the picture is drawn, in screen coordinates.
            QCOMPARE(a->rect().topLeft(),
                     m_grid->mapToGlobal(m_grid->actionRect(2, static_cast<ui::BoardGrid::Action>(i)).topLeft()));
        }
        QCOMPARE(names, (QStringList{u"O.S. 3 — Problemas"_s, u"O.S. 3 — Aguardando aprovação"_s, u"O.S. 3 — Assumir"_s}));

        // A panel scrolled away: in the tree, read whole, marked off screen.
        QAccessibleInterface* far = board->child(30);
        QVERIFY(far && far->isValid());
        QCOMPARE(far->text(QAccessible::Name), u"O.S. 31"_s);
        QVERIFY2(far->text(QAccessible::Description).contains(u"Cliente 30"_s),
                 qPrintable(far->text(QAccessible::Description)));
        QVERIFY(far->state().offscreen);
        QVERIFY(far->rect().isEmpty());
        QCOMPARE(board->indexOfChild(far), 30);
        QCOMPARE(far->child(2)->text(QAccessible::Name), u"O.S. 31 — Assumir"_s);

        // Found by name and pressed.
        QSignalSpy clicked(m_grid.get(), &ui::BoardGrid::actionClicked);
        QAccessibleInterface* takeOver = nullptr;
        for (int p = 0; p < board->childCount() && !takeOver; ++p)
            for (int i = 0; i < 3; ++i)
                if (board->child(p)->child(i)->text(QAccessible::Name) == u"O.S. 6 — Assumir"_s)
                    takeOver = board->child(p)->child(i);
        QVERIFY(takeOver);
        QAccessibleActionInterface* press = takeOver->actionInterface();
        QVERIFY(press);
        QCOMPARE(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        press->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 5);
        QCOMPARE(clicked.at(0).at(1).value<ui::BoardGrid::Action>(), ui::BoardGrid::Action::TakeOver);
        QCOMPARE(m_ds->currentIndex(), 5);
        QVERIFY(board->child(5)->state().selected);

        // The panel scrolled away, pressed: brought on screen and acted on.
        far->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(1).at(0).toInt(), 30);
        QCOMPARE(clicked.at(1).at(1).value<ui::BoardGrid::Action>(), ui::BoardGrid::Action::OnHold);
        QVERIFY(!m_grid->panelRect(30).isEmpty());
        QVERIFY(!far->state().offscreen);

        // Fewer rows after a refresh: the panels gone are no children, the
        // others read the new rows.
        fill(3, QStringLiteral("A"));
        QCOMPARE(board->childCount(), 3);
        QCOMPARE(board->child(0)->text(QAccessible::Name), u"O.S. 1"_s);
        QCOMPARE(board->child(0)->child(1)->text(QAccessible::Name), u"O.S. 1 — Aguardando aprovação"_s);
    }

    // A press by accessibility returns at once, before the action it asks
    // for runs, even when that action holds a question open (its own event
    // loop); the action then runs on the order that was pressed, and a
    // press on an order gone from the board by then does nothing.
    void accessiblePressReturnsAtOnce()
    {
        m_grid->show();
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(m_grid.get());
        bool pressReturned = false;
        bool returnedBeforeQuestion = false;
        QList<int> acted;
        connect(m_grid.get(), &ui::BoardGrid::actionClicked, this, [&](int row, ui::BoardGrid::Action) {
            returnedBeforeQuestion = pressReturned;
            acted << row;
            // The question: a modal loop, answered a moment later.
            QEventLoop question;
            QTimer::singleShot(300, &question, &QEventLoop::quit);
            question.exec();
        });
        QElapsedTimer t;
        t.start();
        board->child(7)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        pressReturned = true;
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
        QVERIFY(acted.isEmpty());
        QTRY_COMPARE(acted, QList<int>{7});
        QVERIFY(returnedBeforeQuestion);

        // Pressed, then the rows read again without that order.
        board->child(20)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        fill(10, QStringLiteral("I"));
        QTest::qWait(50);
        QCOMPARE(acted, QList<int>{7});
    }

    // The panel's texts whole, accents over capitals and cedillas included:
    // no text's ink leaves the panel or touches another's, and the tilde of
    // "NÃO" is on screen even where it rises above its line.
    void accentsWhole()
    {
        m_grid->resize(740, 680);
        const QRect panel = m_grid->panelRect(0);
        const QRect box = panel.adjusted(2, 2, -2, -2);
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        const workshop::OrderCounts counts{3, 1, 2, 1};
        const QList<ui::BoardPanelItem> items = ui::boardPanelItems(panel, *m_ds, 0, false, now, &counts);
        auto ink = [](const ui::BoardPanelItem& it) {
            const QFontMetrics fm(it.font);
            const int baseline = it.rect.top() + (it.rect.height() - fm.height()) / 2 + fm.ascent();
            return fm.tightBoundingRect(it.text).translated(it.rect.left(), baseline);
        };
        QRect garantia;
        for (const ui::BoardPanelItem& a : items) {
            if (a.kind != ui::BoardPanelItem::Kind::Text)
                continue;
            if (a.name == u"osgarantia_1"_s)
                garantia = ink(a);
            QVERIFY2(box.contains(ink(a)), qPrintable(a.name + QDebug::toString(ink(a))));
            for (const ui::BoardPanelItem& b : items)
                if (&a != &b && b.kind == ui::BoardPanelItem::Kind::Text)
                    QVERIFY2(!ink(a).intersects(ink(b)), qPrintable(a.name + u" touches "_s + b.name));
        }
        // "NÃO": the tilde's top row has ink on screen.
        QVERIFY(!garantia.isEmpty());
        workshop::setNowProvider([now] { return now; });
        const QImage shown = m_grid->grab().toImage();
        workshop::setNowProvider({});
        int dark = 0;
        for (int x = garantia.left(); x <= garantia.right(); ++x)
            dark += qGray(shown.pixel(x, garantia.top())) < 200;
        QVERIFY2(dark > 0, qPrintable(QDebug::toString(garantia)));
    }

    // A panel at its smallest height has no free line: no counts are drawn
    // rather than covering the band.
    void countsLineLeftOutWhenNoRoom()
    {
        m_grid->resize(740, 4 * ui::BoardPanelLayout::MinimumHeight);
        const workshop::OrderCounts counts{3, 1, 2, 1};
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 0));
        const QRect panel = m_grid->panelRect(0);
        QCOMPARE(panel.height(), ui::BoardPanelLayout::MinimumHeight);
        QCOMPARE(ui::boardPanelItems(panel, *m_ds, 0, false, now, &counts).size(),
                 ui::boardPanelItems(panel, *m_ds, 0, false, now).size());
    }

    // The status picture file is decoded once, however often the panels are
    // painted, and again only after it changed.
    void statusPictureDecodedOnce()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("EmInspecao.png"));
        QImage red(20, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(file));
        qputenv("VANTOREL_IMAGES", dir.path().toLocal8Bit());
        ui::PictureFileCache& cache = ui::PictureFileCache::instance();
        const int before = cache.decodes();
        for (int i = 0; i < 10; ++i)
            m_grid->grab();
        QCOMPARE(cache.decodes(), before + 1);
        const QImage shown = m_grid->grab().toImage();
        QCOMPARE(shown.pixelColor(m_grid->panelRect(0).topLeft() + QPoint(40, 40)), QColor(Qt::red));

        QImage blue(24, 24, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(file));
        // A change is a change whatever the clock's grain: stamped later.
        QFile changed(file);
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
        changed.close();
        QTRY_COMPARE_WITH_TIMEOUT(m_grid->grab().toImage().pixelColor(m_grid->panelRect(0).topLeft() + QPoint(40, 40)),
                                  QColor(Qt::blue), 3000);
        QCOMPARE(cache.decodes(), before + 2);
        qunsetenv("VANTOREL_IMAGES");
    }
};

QTEST_MAIN(TestBoardGrid)
#include "tst_boardgrid.moc"
