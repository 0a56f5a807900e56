// The take-over screen and the waiting list's action against a real server:
// the number chosen when the screen opens is the one taken over, whatever
// happens to the waiting list meanwhile; logins cancelled, without employee,
// failing; the refresh timer around the screens.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "BoardWait.h"
#include "Fixtures.h"
#include "TestDatabase.h"
#include "app/MainWindow.h"
#include "screens/TakeOverScreen.h"
#include "screens/ProblemsScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/GlowButton.h"
#include "workshop/login/Login.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class TestTakeOver : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<workshop::Session> m_session;
    int m_serial = 0;

    // A login as the dialog does it: "cancel" leaves the context as the
    // opener set it; otherwise the real credential check for that user.
    LoginStep loginAs(const QString& who)
    {
        return [this, who](QWidget*, const workshop::OrderNumber& takeOverOrder) {
            if (who == QLatin1String("cancel"))
                return LoginAnswer{};
            workshop::LoginResult r;
            [&] {
                r = workshop::checkLogin(*m_session, who, QStringLiteral("senha"), takeOverOrder);
                QCOMPARE(r.outcome, workshop::LoginOutcome::Ok);
            }();
            return LoginAnswer{r.user, r.tookOver};
        };
    }

    void connectSession(const data::ConnectionSettings& s)
    {
        m_session.reset();
        m_session = std::make_unique<workshop::Session>(QStringLiteral("takeover_%1").arg(++m_serial));
        m_session->db().setSettings(s);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("vt_takeover"));
        REQUIRE_DB(*m_db);
        TestDatabase::writeSysTxtBesideExecutable();
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'Cliente Um')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (7, 'Joao', NULL), (8, 'Maria', NULL)"));
        m_db->exec(QStringLiteral("insert into cadperfil (codperfil, nomeperfil) values (1, 'OFICINA')"));
        m_db->exec(QStringLiteral("insert into cadusuario (codusur, login, senha, perfil, codfunc, status) values "
                                  "(1, 'JOAO', 'senha', 1, 7, 'S'), (3, 'SEMFUNC', 'senha', 1, NULL, 'S')"));
    }

    void init()
    {
        m_db->exec(QStringLiteral("delete from pedido"));
        m_db->exec(QStringLiteral("delete from tecnicos"));
        const QString ins = QStringLiteral(
            "insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, placa, marca, modelo, "
            "ano, cor, codfuncTecnico) values (?,1,'S','I','I','N',?,?,'Fiat','Uno',2020,'Prata',?)");
        // Waiting list order: 102, 101, 100 (newest first); 90 is on the board.
        m_db->exec(ins, {100, "2026-12-01", "PLA0100", 0});
        m_db->exec(ins, {101, "2026-12-02", "PLA0101", 0});
        m_db->exec(ins, {102, "2026-12-03", "PLA0102", 0});
        m_db->exec(ins, {90, "2026-12-04", "PLA0090", 5});
        connectSession(m_db->settings());
    }

    void cleanup() { m_session.reset(); }

    // "ASSUMIR" with each kind of login, on service order 100 chosen in the
    // list; the login's own rebuild of the list makes another row current.
    void assumir_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("elsewhere"); // technician another terminal assigns while the login is open
        QTest::addColumn<int>("technician");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("mechanic") << "JOAO" << 0 << 7 << QStringList{};
        QTest::newRow("login cancelled") << "cancel" << 0 << 0 << QStringList{};
        QTest::newRow("user without employee") << "SEMFUNC" << 0 << 0 << QStringList{};
        QTest::newRow("taken over on another terminal meanwhile")
            << "JOAO" << 8 << 8 << QStringList{"Esta O.S. já foi assumida por Maria em outro terminal."};
    }

    void assumir()
    {
        QFETCH(QString, login);
        QFETCH(int, elsewhere);
        QFETCH(int, technician);
        QFETCH(QStringList, warnings);
        m_session->db().open();
        m_session->afterConnect();
        ScriptedMessages msgs;
        QVERIFY(m_session->qryPendentes().locate(QStringLiteral("numped"), 100));

        TakeOverScreen screen(*m_session);
        QString loginOrder;
        screen.loginStep = [&, inner = loginAs(login)](QWidget* parent, const workshop::OrderNumber& takeOverOrder) {
            loginOrder = takeOverOrder.text();
            // The list is rebuilt while the login is open (its first row,
            // 102, becomes current).
            m_session->rebuildWaitingList(QString());
            if (elsewhere)
                m_db->exec(QStringLiteral("update pedido set codfuncTecnico=? where numped=100"), {elsewhere});
            return inner(parent, takeOverOrder);
        };
        screen.show();
        QCOMPARE(screen.orderNumberLabel()->text(), QStringLiteral("100"));
        screen.takeOverButton()->click();

        QCOMPARE(technicianOf(*m_db, 100), technician);
        QCOMPARE(technicianOf(*m_db, 101), 0);
        QCOMPARE(technicianOf(*m_db, 102), 0);
        QCOMPARE(m_db->count(QStringLiteral("tecnicos")), qint64(0)); // this path writes no record
        QCOMPARE(screen.numeroOS().text(), QStringLiteral("100"));
        QCOMPARE(screen.orderNumberLabel()->text(), QStringLiteral("100"));
        QVERIFY(!screen.isVisible());
        // The login was told which order it takes over.
        QCOMPARE(loginOrder, QStringLiteral("100"));
        QCOMPARE(msgs.texts(QStringLiteral("warn")), warnings);
        QCOMPARE(msgs.shown().size(), warnings.size());
        if (technician)
            QVERIFY(!m_session->qryPendentes().locate(QStringLiteral("numped"), 100));
    }

    // The assignment refused by the server: the error is reported and the
    // screen stays open.
    void assignmentFails()
    {
        const QString user = QStringLiteral("vt_readonly");
        m_db->exec(QStringLiteral("drop user if exists '%1'@'%'").arg(user));
        m_db->exec(QStringLiteral("create user '%1'@'%' identified by 'senha'").arg(user));
        m_db->exec(QStringLiteral("grant select on `%1`.* to '%2'@'%'").arg(m_db->name(), user));
        data::ConnectionSettings s = m_db->settings();
        s.user = user;
        s.password = QStringLiteral("senha");
        connectSession(s);
        m_session->db().open();
        m_session->afterConnect();
        ScriptedMessages msgs;
        QVERIFY(m_session->qryPendentes().locate(QStringLiteral("numped"), 100));
        TakeOverScreen screen(*m_session);
        // A login that stores the user without writing anything itself.
        screen.loginStep = [](QWidget*, const workshop::OrderNumber&) {
            workshop::UserContext who;
            who.CODUSUARIO = QStringLiteral("1");
            who.CODFUNC = QStringLiteral("7");
            return LoginAnswer{who, false};
        };
        screen.show();
        screen.takeOverButton()->click();
        m_db->exec(QStringLiteral("drop user '%1'@'%'").arg(user));

        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        QVERIFY(screen.isVisible());
        QCOMPARE(technicianOf(*m_db, 100), 0);
        screen.close();
    }

    // The waiting list's action: the take-over screen, then the problems
    // screen of the chosen service order, with the minute refresh stopped
    // until a successful login's rebuild starts it again.
    void waitingListAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("enterKey");
        QTest::addColumn<int>("technician");
        QTest::addColumn<bool>("timerInProblems");
        QTest::newRow("take over") << "JOAO" << false << 7 << true;
        QTest::newRow("login cancelled") << "cancel" << false << 0 << false;
        QTest::newRow("left without taking over, opened with Enter") << "sair" << true << 0 << false;
    }

    void waitingListAction()
    {
        QFETCH(QString, how);
        QFETCH(bool, enterKey);
        QFETCH(int, technician);
        QFETCH(bool, timerInProblems);

        ScriptedMessages msgs;
        MainWindow frm(*m_session);
        QVERIFY(connectAndWait(frm));
        frm.loginStep = loginAs(how);
        QVERIFY(m_session->qryPendentes().locate(QStringLiteral("numped"), 100));
        QCOMPARE(m_session->qryOS().asString(QStringLiteral("numped")), QStringLiteral("90"));

        bool assumirShown = false, timerInAssumir = true, problemsShown = false, timerProblems = !timerInProblems;
        QString assumirNumber, headerNumber, problemsParam;
        whenShown("TakeOverScreen", [&](QWidget* w) {
            assumirShown = true;
            timerInAssumir = frm.refreshTimer().isActive();
            auto* a = static_cast<TakeOverScreen*>(w);
            assumirNumber = a->numeroOS().text();
            whenShown("ProblemsScreen", [&](QWidget* p) {
                problemsShown = true;
                timerProblems = frm.refreshTimer().isActive();
                auto* problems = static_cast<ProblemsScreen*>(p);
                // Its lists are read off the window's thread.
                QTRY_VERIFY_WITH_TIMEOUT(!problems->isReading(), 20000);
                headerNumber = problems->header().asString(QStringLiteral("numped"));
                problemsParam = problems->qryDefeito().param(QStringLiteral("numped")).toString();
                static_cast<QDialog*>(p)->close();
            });
            // Esc where a person's key goes: the screen's focused control.
            if (how == QLatin1String("sair"))
                QTest::keyClick(a->focusWidget() ? a->focusWidget() : a, Qt::Key_Escape);
            else
                a->takeOverButton()->click();
        });
        if (enterKey) {
            QApplication::setActiveWindow(&frm);
            frm.waitingList()->setFocus();
            QTest::keyClick(frm.waitingList(), Qt::Key_Return);
        } else {
            frm.DBGrid1DblClick();
        }

        QVERIFY(assumirShown);
        QCOMPARE(assumirNumber, QStringLiteral("100"));
        QVERIFY(!timerInAssumir);
        QVERIFY(problemsShown);
        QCOMPARE(timerProblems, timerInProblems);
        QCOMPARE(headerNumber, QStringLiteral("100"));
        QCOMPARE(problemsParam, QStringLiteral("100"));
        // After a take-over the service order is on the board and current
        // once the refresh it asked for has landed.
        if (technician)
            QVERIFY(waitForBoard(frm, 1));
        QCOMPARE(m_session->qryOS().asString(QStringLiteral("numped")),
                 technician ? QStringLiteral("100") : QStringLiteral("90"));
        QCOMPARE(technicianOf(*m_db, 100), technician);
        // Both screens are gone.
        QVERIFY(frm.findChildren<ScreenBase*>().isEmpty());
        QVERIFY(frm.refreshTimer().isActive());
        QVERIFY(msgs.shown().isEmpty());
    }

    // MARIA logged in last; someone opens a waiting order and leaves the
    // take-over screen without a login. The problems may be looked at, but
    // the work screen (whose opening writes the user's box into the order's
    // lines) opens only after a login of whoever is acting now, and what it
    // writes is in that person's name.
    void leftWithoutLoginActsOnlyAfterOne()
    {
        m_db->exec(QStringLiteral("delete from problemaitens"));
        m_db->exec(QStringLiteral("delete from pedidoitens"));
        m_db->exec(QStringLiteral("insert into problemaitens (codproblema, numped, descricao, status) "
                                  "values (1000, 100, 'RODA', 'A')"));
        m_db->exec(QStringLiteral("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso, codbox) "
                                  "values (100, 1, 1000, 1, 0, 'N', NULL)"));
        workshop::UserContext maria;
        maria.USUARIO = QStringLiteral("MARIA");
        maria.CODUSUARIO = QStringLiteral("2");
        maria.CODFUNC = QStringLiteral("8");
        maria.CODBOX = QStringLiteral("9");
        m_session->setLastLogin(maria);

        ScriptedMessages msgs;
        MainWindow frm(*m_session);
        QVERIFY(connectAndWait(frm));
        int logins = 0;
        QString loginAnswer = QStringLiteral("cancel");
        frm.loginStep = [&](QWidget* parent, const workshop::OrderNumber& order) {
            ++logins;
            return loginAs(loginAnswer)(parent, order);
        };
        QVERIFY(m_session->qryPendentes().locate(QStringLiteral("numped"), 100));

        bool problemsShown = false;
        bool loginNeeded = false;
        int workScreens = 0;
        QString workTitle;
        QVariant boxAfterCancel;
        whenShown("TakeOverScreen", [&](QWidget* w) {
            whenShown("ProblemsScreen", [&](QWidget* p) {
                problemsShown = true;
                auto* problems = static_cast<ProblemsScreen*>(p);
                loginNeeded = problems->loginNeeded();
                QTRY_VERIFY_WITH_TIMEOUT(!problems->isReading(), 20000);
                QVERIFY(problems->qryDefeito().locate(QStringLiteral("codproblema"), 1000));
                // No login: the work screen stays closed and nothing is
                // written.
                problems->RzDBMemo1DblClick();
                QCOMPARE(logins, 1);
                QCOMPARE(QApplication::activeModalWidget(), p);
                boxAfterCancel = m_db->scalar(QStringLiteral("select codbox from pedidoitens where codproblema=1000"));
                // JOAO logs in: the work screen opens in his name.
                loginAnswer = QStringLiteral("JOAO");
                whenShown("WorkScreen", [&](QWidget* work) {
                    ++workScreens;
                    workTitle = work->windowTitle();
                    static_cast<QDialog*>(work)->close();
                });
                problems->RzDBMemo1DblClick();
                QCOMPARE(logins, 2);
                static_cast<QDialog*>(p)->close();
            });
            QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
        });
        frm.DBGrid1DblClick();

        QVERIFY(problemsShown);
        QVERIFY(loginNeeded);
        QVERIFY(boxAfterCancel.isNull());
        QCOMPARE(workScreens, 1);
        QCOMPARE(workTitle, QStringLiteral("Menu - JOAO"));
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("JOAO"));
        // Nothing in MARIA's name: her box never reached the order's lines.
        QVERIFY(m_db->scalar(QStringLiteral("select coalesce(codbox, 0) from pedidoitens where codproblema=1000")).toInt() != 9);
        QCOMPARE(technicianOf(*m_db, 100), 0);
    }
};

QTEST_MAIN(TestTakeOver)
#include "tst_takeover.moc"
