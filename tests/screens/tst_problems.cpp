// The problems screen against a real server: the problem items newest first,
// the other service orders of the plate, the vehicle history and its first
// reported problem, the re-read before a problem is opened, and the keys.
#include "Fixtures.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "screens/ProblemsScreen.h"
#include "widgets/ProblemPanels.h"
#include "widgets/DataLabel.h"
#include "workshop/board/Session.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The screen with the work screen replaced by a note of the problem asked for.
class ProblemsUnderTest : public ProblemsScreen
{
public:
    using ProblemsScreen::ProblemsScreen;
    QStringList opened;
    void openWorkScreen() override { opened << workContext().problem->asString(QStringLiteral("codproblema")); }
};

QStringList column(data::Dataset& ds, const QString& field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.asString(r, field);
    return out;
}

} // namespace

class TestProblems : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<workshop::Session> m_session;

    void order(int numped, const QString& placa, const QString& marca, const QString& modelo, const QString& date)
    {
        m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                                  "placa, marca, modelo, codfunc, codfuncTecnico, codfuncOrcamento) "
                                  "values (?,1,'S','I','I','N',?,?,?,?,5,6,7)"),
                   {numped, date, placa, marca, modelo});
    }
    void item(int numped, int codprod)
    {
        m_db->exec(QStringLiteral("insert into pedidoitens (numped, codprod, codcli, qt) values (?,?,1,1)"), {numped, codprod});
    }
    void problem(int cod, int numped, const QString& text)
    {
        m_db->exec(QStringLiteral("insert into problemaitens (codproblema, numped, descricao) values (?,?,?)"), {cod, numped, text});
    }

    std::unique_ptr<ProblemsUnderTest> open(const QString& numped)
    {
        auto s = std::make_unique<ProblemsUnderTest>(*m_session, workshop::OrderNumber::parse(numped));
        // Opened from the board after a login.
        s->setActingUser(testUser());
        if (!s->load())
            return nullptr;
        return s;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("vt_problems"));
        REQUIRE_DB(*m_db);
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'Cliente Um')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (5, 'Resp', NULL), (6, 'Tec', NULL), (7, 'Orc', NULL)"));
        m_db->exec(QStringLiteral("insert into cadprod (codprod, descricao) values (1, 'Troca de óleo'), (2, 'Filtro')"));
        // The plate ABC1234: the current order 300, two older Fiat Uno orders,
        // one VW Gol order; another plate that must not show.
        order(300, "ABC1234", "Fiat", "Uno", "2026-12-10");
        order(290, "ABC1234", "Fiat", "Uno", "2026-11-10");
        order(280, "ABC1234", "Fiat", "Uno", "2026-10-10");
        order(270, "ABC1234", "VW", "Gol", "2026-09-10");
        order(260, "XYZ9999", "Fiat", "Uno", "2026-08-10");
        item(300, 1);
        item(290, 2);
        item(280, 1);
        item(270, 2);
        item(260, 1);
        problem(3001, 300, "barulho");
        problem(3002, 300, "freio");
        problem(3003, 300, "luz");
        problem(2901, 290, "antigo");
        problem(2701, 270, "gol");
        // A plate of three characters, and one with a quote and a percent sign.
        order(400, "AB1", "Fiat", "Uno", "2026-12-01");
        order(401, "AB1", "Fiat", "Uno", "2026-11-01");
        item(400, 1);
        item(401, 1);
        order(500, "O'B%123", "Ford", "Ka", "2026-12-01");
        order(501, "O'B%123", "Ford", "Ka", "2026-11-01");
        order(502, "O'BX123", "Ford", "Ka", "2026-11-01");

        m_session = std::make_unique<workshop::Session>(QStringLiteral("problems_test"));
        m_session->db().setSettings(m_db->settings());
        m_session->db().open();
    }

    void cleanupTestCase() { m_session.reset(); }

    void problemItemsNewestFirst()
    {
        auto s = open(QStringLiteral("300"));
        QVERIFY(s);
        QCOMPARE(column(s->qryDefeito(), QStringLiteral("codproblema")), (QStringList{"3003", "3002", "3001"}));
        const ui::ProblemPanels* panels = s->problemPanels();
        QCOMPARE(panels->count(), 3);
        QCOMPARE(panels->panelText(0), QStringLiteral("luz"));
        QCOMPARE(panels->panelText(2), QStringLiteral("barulho"));
        // One panel under the other, each of the panel's height.
        QCOMPARE(panels->panelRect(0).height(), ui::ProblemPanels::PanelHeight);
        QCOMPARE(panels->panelRect(1).top(), panels->panelRect(0).bottom() + 1);
        // The header is the chosen service order's own row.
        QCOMPARE(s->findChild<ui::DataLabel*>(QStringLiteral("DBText9"))->text(), QStringLiteral("300"));
        QCOMPARE(s->findChild<ui::DataLabel*>(QStringLiteral("DBText2"))->text(), QStringLiteral("ABC1234"));
        const WorkContext ctx = s->workContext();
        QCOMPARE(ctx.header, &s->header());
        QCOMPARE(ctx.problem, &s->qryDefeito());
        QCOMPARE(s->pages()->currentIndex(), 0);
    }

    // Each problem's state in words, who has it and the time worked, read
    // in the background from the items and their log rows together; read
    // again by "Atualizar".
    void problemStates()
    {
        order(600, "EST0001", "Fiat", "Uno", "2026-12-01");
        auto log = [&](int cod, const char* date, const char* time, const QString& text) {
            m_db->exec(QStringLiteral("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                                      "values (?, ?, ?, 600, 1, 'X', ?)"),
                       {date, time, text, cod});
        };
        auto stamps = [&](int cod, const char* status, const char* usuario, const QVariant& dtfim,
                          const QVariant& hrfim, const QVariant& usuarioFim) {
            m_db->exec(QStringLiteral("update problemaitens set status=?, dtinicio='2026-12-01', hrinicio='08:00:00', "
                                      "usuario=?, dtfim=?, hrfim=?, usuarioFim=? where codproblema=?"),
                       {status, usuario, dtfim, hrfim, usuarioFim, cod});
        };
        for (int cod = 6001; cod <= 6005; ++cod)
            problem(cod, 600, QStringLiteral("problema %1").arg(cod));
        m_db->exec(QStringLiteral("update problemaitens set status='A' where codproblema=6001"));
        stamps(6002, "M", "JOAO", {}, {}, {});
        stamps(6003, "M", "MARIA", {}, {}, {});
        log(6003, "2026-12-01", "09:15:00", QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: x - MOTIVO: ALMOÇO"));
        stamps(6004, "F", "JOAO", "2026-12-01", "10:30:00", "BETO");
        log(6004, "2026-12-01", "09:00:00", QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: x - MOTIVO: ALMOÇO"));
        log(6004, "2026-12-01", "09:30:00", QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: x"));
        // Finished, reopened the next day, then paused: an hour, then half.
        stamps(6005, "M", "ANA", {}, {}, "BETO");
        log(6005, "2026-12-01", "09:00:00", QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: x"));
        log(6005, "2026-12-02", "08:00:00", QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: x"));
        log(6005, "2026-12-02", "08:30:00", QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: x - MOTIVO: OUTRO SERVIÇO"));

        auto s = open(QStringLiteral("600"));
        QVERIFY(s);
        ui::ProblemPanels* panels = s->problemPanels();
        auto rowOf = [&](int cod) {
            return static_cast<int>(column(s->qryDefeito(), QStringLiteral("codproblema")).indexOf(QString::number(cod)));
        };
        QTRY_VERIFY_WITH_TIMEOUT(!panels->stateText(rowOf(6001)).isEmpty(), 20000);
        QCOMPARE(panels->stateText(rowOf(6001)), QStringLiteral("não iniciado"));
        QVERIFY2(panels->stateText(rowOf(6002)).startsWith(QStringLiteral("em conserto · JOAO · ")),
                 qPrintable(panels->stateText(rowOf(6002))));
        QVERIFY(panels->stateOf(rowOf(6002))->seconds > 3600);
        QCOMPARE(panels->stateText(rowOf(6003)), QStringLiteral("pausado · MARIA · 1:15:00 trabalhado"));
        QCOMPARE(panels->stateText(rowOf(6004)), QStringLiteral("finalizado · BETO · 2:00:00 trabalhado"));
        QCOMPARE(panels->stateText(rowOf(6005)), QStringLiteral("pausado · ANA · 1:30:00 trabalhado"));
        // Drawn on the panel, under the description.
        panels->resize(ui::ProblemPanels::PanelWidth, 6 * ui::ProblemPanels::PanelHeight);
        const QImage shown = panels->viewport()->grab().toImage();
        const QRect finished = panels->panelRect(rowOf(6004));
        bool green = false;
        for (int y = finished.bottom() - 20; y < finished.bottom() && !green; ++y)
            for (int x = finished.left() + 5; x < finished.left() + 200 && !green; ++x)
                green = shown.pixelColor(x, y) == QColor(0, 110, 0);
        QVERIFY(green);

        // Started meanwhile on another terminal: "Atualizar" reads it.
        stamps(6001, "M", "PEDRO", {}, {}, {});
        s->findChild<QPushButton*>(QStringLiteral("btnAtualizar"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(panels->stateText(rowOf(6001)).startsWith(QStringLiteral("em conserto · PEDRO · ")),
                                 20000);
    }

    void otherOrdersAndHistory()
    {
        auto s = open(QStringLiteral("300"));
        QVERIFY(s);
        data::Dataset& lista = s->qryLista();
        QSet<QString> groups;
        for (int r = 0; r < lista.recordCount(); ++r) {
            groups << lista.asString(r, QStringLiteral("marca")) + u'/' + lista.asString(r, QStringLiteral("modelo")) + u'/'
                    + lista.asString(r, QStringLiteral("qtde"));
            QVERIFY(lista.asString(r, QStringLiteral("numped")) != QLatin1String("300"));
            QCOMPARE(lista.asString(r, QStringLiteral("Responsavel")), QStringLiteral("Resp"));
            QCOMPARE(lista.asString(r, QStringLiteral("Tecnico")), QStringLiteral("Tec"));
            QCOMPARE(lista.asString(r, QStringLiteral("Orcamentista")), QStringLiteral("Orc"));
        }
        QCOMPARE(groups, (QSet<QString>{"Fiat/Uno/2", "VW/Gol/1"}));

        // The Fiat Uno row: every item of that vehicle's orders, the current
        // one included, newest order first; its first reported problem.
        QVERIFY(lista.locate(QStringLiteral("marca"), QStringLiteral("Fiat")));
        // The history is read off the window's thread.
        QTRY_VERIFY(!s->isReading());
        QCOMPARE(column(s->qryPedido(), QStringLiteral("numped")), (QStringList{"300", "290", "280"}));
        QCOMPARE(s->qryProblemas().asString(QStringLiteral("numped")), QStringLiteral("300"));

        QVERIFY(lista.locate(QStringLiteral("marca"), QStringLiteral("VW")));
        QTRY_VERIFY(!s->isReading());
        QCOMPARE(column(s->qryPedido(), QStringLiteral("numped")), (QStringList{"270"}));
        QCOMPARE(column(s->qryProblemas(), QStringLiteral("descricao")), (QStringList{"gol"}));
        QCOMPARE(s->findChild<QPlainTextEdit*>(QStringLiteral("RzDBMemo2"))->toPlainText(), QStringLiteral("gol"));

        // Moving in the history leaves the problem list as it was.
        QVERIFY(s->qryDefeito().isActive());
        QCOMPARE(s->qryDefeito().recordCount(), 3);
    }

    void plates_data()
    {
        QTest::addColumn<QString>("numped");
        QTest::addColumn<QStringList>("lista");
        QTest::newRow("plate of three characters") << "400" << QStringList();
        QTest::newRow("plate with quote and percent, found literally") << "500" << QStringList{"501"};
        QTest::newRow("unknown service order") << "999" << QStringList();
    }

    void plates()
    {
        QFETCH(QString, numped);
        QFETCH(QStringList, lista);
        auto s = open(numped);
        QVERIFY(s);
        QCOMPARE(column(s->qryLista(), QStringLiteral("numped")), lista);
        if (lista.isEmpty()) {
            QVERIFY(!s->qryPedido().isActive());
            QVERIFY(s->qryProblemas().isEmpty());
            QVERIFY(s->findChild<QPlainTextEdit*>(QStringLiteral("RzDBMemo2"))->toPlainText().isEmpty());
        }
    }

    // Opening a problem re-reads it first.
    void openProblem()
    {
        ScriptedMessages msgs;
        auto s = open(QStringLiteral("300"));
        QVERIFY(s);
        s->qryDefeito().setCurrentIndex(1);
        s->RzDBMemo1DblClick();
        QCOMPARE(s->opened, QStringList{"3002"});
        QVERIFY(msgs.shown().isEmpty());
        // The work screen acts for whoever logged in for this screen.
        QCOMPARE(s->workContext().user.USUARIO, QStringLiteral("ANA"));

        // Deleted elsewhere after the list was loaded.
        problem(3009, 300, "apagado");
        s->btnAtualizarClick();
        QVERIFY(s->isReading());
        QTRY_VERIFY(!s->isReading());
        QCOMPARE(s->qryDefeito().asString(QStringLiteral("codproblema")), QStringLiteral("3002")); // kept by key
        QCOMPARE(s->problemPanels()->count(), 4);
        s->qryDefeito().setCurrentIndex(0);
        m_db->exec(QStringLiteral("delete from problemaitens where codproblema=3009"));
        s->RzDBMemo1DblClick();
        QCOMPARE(s->opened, QStringList{"3002"});
        QCOMPARE(msgs.texts(QStringLiteral("warn")), QStringList{"Este serviço já está sendo executado"});
        QCOMPARE(msgs.shown().last().caption, QStringLiteral("Atenção"));

        // A service order without problems.
        msgs.clear();
        auto empty = open(QStringLiteral("400"));
        QVERIFY(empty);
        empty->RzDBMemo1DblClick();
        QCOMPARE(msgs.texts(QStringLiteral("warn")), QStringList{"Não registros de defeitos"});
        QVERIFY(empty->opened.isEmpty());
    }

    // On the screen shown modally: a double click on a panel and Enter on
    // the panel clicked open that panel's own problem; Esc closes the screen.
    void keysAndClicks()
    {
        ScriptedMessages msgs;
        auto s = open(QStringLiteral("300"));
        QVERIFY(s);
        bool done = false;
        bool focused = false;
        QTimer::singleShot(0, s.get(), [&] {
            ui::ProblemPanels* panels = s->problemPanels();
            QTest::mouseDClick(panels->viewport(), Qt::LeftButton, {}, panels->panelRect(2).center());
            QApplication::setActiveWindow(s.get());
            QTest::mouseClick(panels->viewport(), Qt::LeftButton, {}, panels->panelRect(1).center());
            focused = QApplication::focusWidget() == panels;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            done = true;
        });
        s->exec();
        QVERIFY(done);
        QVERIFY(focused);
        QCOMPARE(s->opened, (QStringList{"3001", "3002"}));
        QVERIFY(!s->isVisible());
        QVERIFY(!s->qryDefeito().isActive()); // the screen closed its queries
        QVERIFY(msgs.shown().isEmpty());
    }

    // The screen opens with the keyboard on its list: the first Enter opens
    // the selected (newest) problem.
    void firstEnterOpensTheSelectedProblem()
    {
        ScriptedMessages msgs;
        auto s = open(QStringLiteral("300"));
        QVERIFY(s);
        bool focused = false;
        QTimer::singleShot(0, s.get(), [&] {
            QApplication::setActiveWindow(s.get());
            focused = QApplication::focusWidget() == s->problemPanels();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s.get(), Qt::Key_Return);
            s->reject();
        });
        s->exec();
        QVERIFY(focused);
        QCOMPARE(s->opened, QStringList{"3003"});
        QVERIFY(msgs.shown().isEmpty());
    }

    // The list of an order without problem items, shown modally: a double
    // click on it and Enter with the focus on it both warn that it is empty.
    void emptyListAnswers()
    {
        ScriptedMessages msgs;
        auto s = open(QStringLiteral("400"));
        QVERIFY(s);
        QCOMPARE(s->problemPanels()->count(), 0);
        bool focused = false;
        QTimer::singleShot(0, s.get(), [&] {
            ui::ProblemPanels* list = s->problemPanels();
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            QApplication::setActiveWindow(s.get());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
            focused = QApplication::focusWidget() == list;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        s->exec();
        QVERIFY(focused);
        QCOMPARE(msgs.texts(QStringLiteral("warn")),
                 (QStringList{QStringLiteral("Não registros de defeitos"), QStringLiteral("Não registros de defeitos")}));
        QCOMPARE(msgs.shown().last().caption, QStringLiteral("Atenção"));
        QVERIFY(s->opened.isEmpty());
    }
};

QTEST_MAIN(TestProblems)
#include "tst_problems.moc"
