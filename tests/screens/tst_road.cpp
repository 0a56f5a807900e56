// The typical road through the terminal, screen by screen, on one database:
// the problems picture with a login, the problems screen, the work screen, a
// start with its print queue, a parts request, the finish of the last
// problem and the service order leaving the board.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "BoardWait.h"
#include "TestDatabase.h"
#include "app/MainWindow.h"
#include "screens/WorkScreen.h"
#include "screens/PartsRequestScreen.h"
#include "screens/ProblemsScreen.h"
#include "widgets/BoardGrid.h"
#include "widgets/GlowButton.h"
#include "workshop/login/Login.h"
#include "workshop/login/UserContext.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

// Searches every descendant of the screen by object name and returns nullptr when no push button
// has that name.
QPushButton* button(QWidget* screen, const char* name)
{
    return screen->findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

// Runs one test over the whole road, against the database that initTestCase fills once.
class TestRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("vt_road"));
        REQUIRE_DB(*m_db);
        TestDatabase::writeSysTxtBesideExecutable();
        TestDatabase& d = *m_db;
        d.exec(QStringLiteral("insert into cadempresa values (1, NULL, 'OFICINA')"));
        d.exec(QStringLiteral("insert into cadmoeda values (1, 'REAL')"));
        // The doubled quote is an escaped apostrophe in SQL, so the stored name is "Box D'Água
        // Elétrica"; the print queue later expects it as "Box D Agua Eletrica", with the
        // apostrophe and the accents folded.
        d.exec(QStringLiteral("insert into cadbox values (3, 'Box D''Água Elétrica', NULL)"));
        // Employee 1 is in box 3, and that box is later written onto the printed item lines.
        // Employee 9 starts as the order's technician, and the test expects 1 in that place by the
        // end.
        d.exec(QStringLiteral("insert into cadfunc values (1, 'Carlos Mecânico', 3), (9, 'Outro', NULL)"));
        d.exec(QStringLiteral("insert into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')"));
        // CARLOS with password carlos1 is the login that loginStep checks against this table.
        d.exec(QStringLiteral("insert into cadusuario values (11, 'CARLOS', 'carlos1', 1, 0, 1, 'S')"));
        d.exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'João da Silva')"));
        // Order 500 starts with status 'I' and technician 9; finishing its only problem should
        // move it to 'R'.
        d.exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                              "placa, marca, modelo, codfuncTecnico, codmoeda) values "
                              "(500, 1, 'S', 'I', 'I', 'N', '2026-12-10', 'ABC1D23', 'Fiat', 'Uno', 9, 1)"));
        // Problem 70 is the order's only problem and starts open as 'A'; its finish is expected to
        // set 'F' and to record the user.
        d.exec(QStringLiteral("insert into problemaitens (codproblema, numped, descricao, status) values "
                              "(70, 500, 'Barulho na suspensão dianteira', 'A')"));
        d.exec(QStringLiteral("insert into cadprod (codprod, descricao, revenda, excluido, qtestoque, punit) values "
                              "(1000, 'AMORTECEDOR DIANTEIRO', 'S', 'N', 4, 350.5), "
                              "(2000, 'MAO DE OBRA SUSPENSAO', 'N', 'N', 0, 120)"));
        // Both item lines belong to problem 70 and are unprinted ('N'), so the start should queue
        // both for printing and mark both printed.
        d.exec(QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
                              "(500, 1000, 70, 2, 0, 'N'), (500, 2000, 70, 1.5, NULL, 'N')"));
    }

    void mechanicWorksAProblemFromTheBoard()
    {
        ScriptedMessages msgs;
        workshop::Session session(QStringLiteral("road"));
        session.db().setSettings(m_db->settings());
        MainWindow frm(session);
        frm.show();
        // Only order 500 is on the board, so the first load holds exactly one row.
        QVERIFY(connectAndWait(frm));
        QCOMPARE(session.qryOS().recordCount(), 1);

        int logins = 0;
        // Replaces the login dialog with a direct credential check and counts how often the window
        // asks for a login.
        frm.loginStep = [&](QWidget*, const workshop::OrderNumber& takeOverOrder) {
            ++logins;
            workshop::LoginResult r;
            // QCOMPARE returns from the function it is in when it fails, so it runs inside a void
            // lambda rather than in this step, which must return a LoginAnswer.
            [&] {
                r = workshop::checkLogin(session, QStringLiteral("CARLOS"), QStringLiteral("carlos1"), takeOverOrder);
                QCOMPARE(r.outcome, workshop::LoginOutcome::Ok);
            }();
            return LoginAnswer{r.user, r.tookOver};
        };

        // The answers are used in the order the questions come. The final count of unanswered
        // questions is 0 only if both questions are asked.
        msgs.answer(true); // "Deseja INICIAR o serviço agora?"
        msgs.answer(true); // "Deseja FINALIZAR o serviço agora?"
        bool sawProblems = false, sawMenu = false, sawRequests = false, timerStopped = false;
        // Each handler is registered before the click that opens its screen. They nest as the
        // screens open from one another: problems, then work, then parts request.
        whenShown("ProblemsScreen", [&](QWidget* w) {
            sawProblems = true;
            // The board's refresh timer is expected to be stopped while the problems screen is
            // open and running again after it closes.
            timerStopped = !frm.refreshTimer().isActive();
            auto* p = static_cast<ProblemsScreen*>(w);
            // Its lists are read off the window's thread.
            QTRY_VERIFY_WITH_TIMEOUT(!p->isReading(), 20000);
            QCOMPARE(p->header().asString(QStringLiteral("numped")), QStringLiteral("500"));
            whenShown("WorkScreen", [&, p](QWidget* m) {
                sawMenu = true;
                auto* menu = static_cast<WorkScreen*>(m);
                QTRY_VERIFY_WITH_TIMEOUT(!menu->isReading(), 20000);
                QVERIFY(menu->windowTitle().endsWith(QStringLiteral(" - CARLOS")));
                // These are the two item lines of problem 70 from initTestCase.
                QCOMPARE(menu->qryItensPedido().recordCount(), 2);
                // Starting the work swaps the buttons: start goes off and finish comes on.
                button(menu, "btnIniciar")->click();
                QVERIFY(!button(menu, "btnIniciar")->isEnabled());
                QVERIFY(button(menu, "btnFinalizar")->isEnabled());

                whenShown("PartsRequestScreen", [&](QWidget* s) {
                    sawRequests = true;
                    auto* req = static_cast<PartsRequestScreen*>(s);
                    req->edtCodProd->setText(QStringLiteral("1000"));
                    // The product is looked up off the window's thread.
                    QTRY_VERIFY_WITH_TIMEOUT(!req->lookupPending(), 20000);
                    QVERIFY(req->btnInserir->isEnabled());
                    // Asks for 2 of the 4 units of product 1000 in stock.
                    req->edtQTDE->setValue(2);
                    req->btnInserir->click();
                    // The insert leaves exactly one request line, still pending as 'P'.
                    QCOMPARE(m_db->count(QStringLiteral("solicitacaoitens"), QStringLiteral("status='P'")), qint64(1));
                    // The stock room approves it at once.
                    m_db->exec(QStringLiteral("update solicitacaoitens set status='A'"));
                    button(req, "btnSair")->click();
                });
                // Opens the parts request screen, which the handler above fills and closes.
                button(menu, "btnSolicitacao")->click();
                // The last problem is finished: the order waits for its client.
                button(menu, "btnFinalizar")->click();
            });
            // Opens the work screen from the problem's memo, where the handler registered just
            // above takes over.
            p->RzDBMemo1DblClick();
            // Back on the problems screen once the work screen closed.
            button(p, "btnSair")->click();
        });
        // Starts the whole road; every nested handler has run by the time this call returns.
        frm.Image2Click(0);

        // Only one login is asked for over the whole road.
        QCOMPARE(logins, 1);
        QVERIFY(sawProblems);
        QVERIFY(timerStopped);
        QVERIFY(sawMenu);
        QVERIFY(sawRequests);
        QVERIFY(frm.refreshTimer().isActive());
        QCOMPARE(msgs.unansweredQuestions(), 0);
        QVERIFY2(msgs.texts(QStringLiteral("error")).isEmpty(), qPrintable(msgs.texts().join(" | ")));
        QVERIFY(msgs.texts(QStringLiteral("inform")).contains(QStringLiteral("Veículo já pode ser entrege ao cliente")));

        TestDatabase& d = *m_db;
        QCOMPARE(d.scalar(QStringLiteral("select status from problemaitens where codproblema=70")).toString(),
                 QStringLiteral("F"));
        QCOMPARE(d.scalar(QStringLiteral("select usuario from problemaitens where codproblema=70")).toString(),
                 QStringLiteral("CARLOS"));
        QCOMPARE(d.scalar(QStringLiteral("select status from pedido where numped=500")).toString(), QStringLiteral("R"));
        // The order's technician becomes 1, the employee behind the user CARLOS, in place of 9.
        QCOMPARE(d.scalar(QStringLiteral("select codfuncTecnico from pedido where numped=500")).toInt(), 1);
        QCOMPARE(d.scalar(QStringLiteral("select chamarcliente from pedido where numped=500")).toInt(), 1);
        QCOMPARE(d.count(QStringLiteral("log_sistema"), QStringLiteral("numped=500")), qint64(2));
        QCOMPARE(d.count(QStringLiteral("tecnicos"), QStringLiteral("codfunc=1 and tipo='T' and numped=500")), qint64(1));
        QCOMPARE(d.count(QStringLiteral("tecnicos"), QStringLiteral("codfunc=1 and tipo='O' and numped=500")), qint64(1));
        // Both item lines queued for printing with the box name folded.
        QCOMPARE(d.count(QStringLiteral("imprimir"), QStringLiteral("CodProblema=70 and impressao='N'")), qint64(2));
        QCOMPARE(d.scalar(QStringLiteral("select distinct Box from imprimir")).toString(),
                 QStringLiteral("Box D Agua Eletrica"));
        // Both lines are marked printed and given box 3, the box of employee 1.
        QCOMPARE(d.count(QStringLiteral("pedidoitens"), QStringLiteral("impresso='S' and codbox=3")), qint64(2));

        // The order left the board at the refresh.
        QVERIFY(refreshAndWait(frm));
        // Order 500 is no longer on the board, so the refreshed query is empty.
        QCOMPARE(session.qryOS().recordCount(), 0);
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
