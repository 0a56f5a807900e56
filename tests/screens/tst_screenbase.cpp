// The common screen base offscreen: the focus highlight over line edits and
// data memos, Enter as a move to the next control (wrapping, the key still
// delivered), Esc on the exit button, the caption suffix and the closing of
// the screen's own datasets.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "screens/ScreenBase.h"
#include "widgets/DataMemo.h"
#include "widgets/GlowButton.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {

// A small screen built the way the real ones are: its controls in the body,
// the exit button in the top bar, the creation step last. Tab order:
// edt1, memo1, memo2, btnOk, btnSair, edt2.
class TestScreen : public ScreenBase
{
public:
    explicit TestScreen(workshop::Session& s)
        : ScreenBase(s)
        , m_vazio(new data::Dataset(s.db(), this))
    {
        setWindowTitle(QStringLiteral("Assumir Serviço"));
        auto* body = new QVBoxLayout(content());
        edt1 = new QLineEdit(content());
        edt1->setObjectName(QStringLiteral("edt1"));
        memo1 = new ui::DataMemo(m_vazio, QStringLiteral("obs"), content());
        memo1->setObjectName(QStringLiteral("memo1"));
        memo2 = new ui::DataMemo(m_vazio, QStringLiteral("descricao"), content());
        memo2->setObjectName(QStringLiteral("memo2"));
        btnOk = new QPushButton(QStringLiteral("OK"), content());
        btnOk->setObjectName(QStringLiteral("btnOk"));
        edt2 = new QLineEdit(content());
        edt2->setObjectName(QStringLiteral("edt2"));
        for (QWidget* w : {static_cast<QWidget*>(edt1), static_cast<QWidget*>(memo1), static_cast<QWidget*>(memo2),
                           static_cast<QWidget*>(btnOk), static_cast<QWidget*>(edt2)})
            body->addWidget(w);
        addExitButton();
        setTabOrder(edt1, memo1);
        setTabOrder(memo1, memo2);
        setTabOrder(memo2, btnOk);
        setTabOrder(btnOk, btnSair());
        setTabOrder(btnSair(), edt2);

        // Colours given by the layout, which the highlight overrides.
        QPalette pal = memo1->palette();
        pal.setColor(QPalette::Base, QColor(0, 0, 255));
        memo1->setPalette(pal);
        pal.setColor(QPalette::Base, QColor(0, 255, 0));
        memo2->setPalette(pal);

        FormCreate();
    }

    QLineEdit* edt1;
    ui::DataMemo* memo1;
    ui::DataMemo* memo2;
    QPushButton* btnOk;
    QLineEdit* edt2;

private:
    data::Dataset* m_vazio;
};

const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);

QColor base(QWidget* w)
{
    return w->palette().color(QPalette::Base);
}

} // namespace

class tst_ScreenBase : public QObject
{
    Q_OBJECT

    workshop::Session* m_session = nullptr;

    // The terminal's last login, which the captions name.
    void setUser(const QString& name)
    {
        workshop::UserContext u;
        u.USUARIO = name;
        m_session->setLastLogin(u);
    }

private slots:
    void initTestCase()
    {
        // Never connected: these screens run nothing on the database.
        m_session = new workshop::Session(QStringLiteral("tst_screenbase"));
        setUser(QStringLiteral("MARIA"));
    }

    void cleanupTestCase() { delete m_session; }

    void captionGetsTheUser()
    {
        TestScreen f(*m_session);
        QCOMPARE(f.windowTitle(), QStringLiteral("Assumir Serviço - MARIA"));
        // Computed at creation: a later login does not change an open screen.
        setUser(QStringLiteral("JOSE"));
        QCOMPARE(f.windowTitle(), QStringLiteral("Assumir Serviço - MARIA"));
        setUser(QStringLiteral("MARIA"));
    }

    void focusHighlight_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::newRow("first memo") << "memo1";
        QTest::newRow("second memo") << "memo2";
        QTest::newRow("line edit") << "edt2";
    }

    void focusHighlight()
    {
        QFETCH(QString, focused);
        TestScreen f(*m_session);
        QVERIFY(showActive(f));
        auto* target = f.findChild<QWidget*>(focused);
        QVERIFY(target);
        target->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        for (QWidget* w : {static_cast<QWidget*>(f.edt1), static_cast<QWidget*>(f.memo1),
                           static_cast<QWidget*>(f.memo2), static_cast<QWidget*>(f.edt2)})
            QCOMPARE(base(w), w == target ? kYellow : kWhite);

        // Leaving it for a button changes nothing.
        f.btnOk->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.btnOk));
        QCOMPARE(base(target), kYellow);
    }

    void highlightMovesBetweenMemos()
    {
        TestScreen f(*m_session);
        QVERIFY(showActive(f));
        f.memo1->setFocus(Qt::MouseFocusReason);
        QCOMPARE(base(f.memo1), kYellow);
        QCOMPARE(base(f.memo2), kWhite);
        QTest::keyClick(f.memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo2));
        QCOMPARE(base(f.memo1), kWhite);
        QCOMPARE(base(f.memo2), kYellow);
    }

    void enterMovesOn_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("line edit to memo") << "edt1" << "memo1";
        QTest::newRow("memo to memo") << "memo1" << "memo2";
        QTest::newRow("last control wraps to the first") << "edt2" << "edt1";
    }

    void enterMovesOn()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        TestScreen f(*m_session);
        QVERIFY(showActive(f));
        auto* start = f.findChild<QWidget*>(from);
        auto* next = f.findChild<QWidget*>(to);
        QVERIFY(start && next);
        start->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), start);

        auto* edit = qobject_cast<QLineEdit*>(start);
        auto* memo = qobject_cast<QPlainTextEdit*>(start);
        QSignalSpy returned(edit ? static_cast<QObject*>(edit) : static_cast<QObject*>(f.edt1),
                            SIGNAL(returnPressed()));
        QTest::keyClick(start, Qt::Key_Return);

        QCOMPARE(QApplication::focusWidget(), next);
        // The key still reached the control it was typed in.
        if (edit)
            QCOMPARE(returned.count(), 1);
        if (memo)
            QVERIFY(memo->toPlainText().contains(QLatin1Char('\n')));
        QVERIFY(f.isVisible());
    }

    // A screen laid out wider or taller than the display's free area (the
    // parts request is 1209 pixels wide; a workstation may have 1024) is
    // brought within it when shown; one that fits keeps its size.
    void screenFitsTheDisplay_data()
    {
        QTest::addColumn<QSize>("laidOut");
        QTest::addColumn<bool>("fits");
        QTest::newRow("wider and taller") << QSize(4000, 3000) << false;
        QTest::newRow("wider") << QSize(4000, 300) << false;
        QTest::newRow("small") << QSize(400, 300) << true;
    }

    void screenFitsTheDisplay()
    {
        QFETCH(QSize, laidOut);
        QFETCH(bool, fits);
        TestScreen f(*m_session);
        f.resize(laidOut);
        QVERIFY(showActive(f));
        const QRect area = f.screen()->availableGeometry();
        if (fits) {
            QCOMPARE(f.size(), laidOut);
        } else {
            QVERIFY2(area.contains(f.frameGeometry()), qPrintable(QDebug::toString(f.frameGeometry())));
            QVERIFY(f.width() >= f.minimumSizeHint().width());
            QVERIFY(f.height() >= f.minimumSizeHint().height());
        }
    }

    void escClicksExit()
    {
        TestScreen f(*m_session);
        QVERIFY(showActive(f));
        QSignalSpy clicked(f.btnSair(), &QPushButton::clicked);
        QSignalSpy finished(&f, &QDialog::finished);
        f.memo1->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(f.memo1, Qt::Key_Escape);
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY(!f.isVisible());
    }

    // Fast typing: the next key goes down before the last one comes up, and
    // Qt may build the new key event where the last one was. The presses are
    // built in one place here, so each new one has the last one's address.
    void keysWhileAnotherIsHeld_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("heldText");
        QTest::newRow("a letter") << int(Qt::Key_A) << "a";
        QTest::newRow("shift") << int(Qt::Key_Shift) << "";
    }

    void keysWhileAnotherIsHeld()
    {
        QFETCH(int, held);
        QFETCH(QString, heldText);
        TestScreen f(*m_session);
        QVERIFY(showActive(f));
        QSignalSpy clicked(f.btnSair(), &QPushButton::clicked);
        f.edt1->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edt1));

        std::optional<QKeyEvent> press;
        const auto pressAt = [&press](QWidget* w, int key, const QString& text = QString()) {
            press.reset();
            press.emplace(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(w, &*press);
        };
        pressAt(f.edt1, held, heldText);
        pressAt(f.edt1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo1));
        pressAt(f.memo1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.memo2));
        pressAt(f.memo2, Qt::Key_Escape);
        QCOMPARE(clicked.count(), 1);
        QTRY_VERIFY(!f.isVisible());
    }

    void closingClosesTheScreensDatasets()
    {
        TestDatabase tdb(QStringLiteral("vt_modelo"));
        REQUIRE_DB(tdb);
        workshop::Session s(QStringLiteral("tst_screenbase_db"));
        s.db().setSettings(tdb.settings());
        data::Dataset foreign(s.db());
        foreign.setSql(QStringLiteral("select 1 as um"));
        foreign.open();
        {
            TestScreen f(s);
            auto* own = new data::Dataset(s.db(), &f);
            for (data::Dataset* d : {&f.qryEu(), own}) {
                d->setSql(QStringLiteral("select 1 as um"));
                d->open();
                QVERIFY(d->isActive());
            }
            QVERIFY(showActive(f));
            QTest::keyClick(f.edt1, Qt::Key_Escape);
            QTRY_VERIFY(!f.isVisible());
            QVERIFY(!f.qryEu().isActive());
            QVERIFY(!own->isActive());
            // Datasets of others (the main window's) stay open.
            QVERIFY(foreign.isActive());
        }
        QVERIFY(foreign.isActive());
    }
};

QTEST_MAIN(tst_ScreenBase)
#include "tst_screenbase.moc"
