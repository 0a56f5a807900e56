// The board's actions against a real server: on hold, taking over from the
// board and opening the problems of a service order, with scripted answers
// and logins; the technician record under failures and two terminals racing.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "BoardWait.h"
#include "Fixtures.h"
#include "TestDatabase.h"
#include "app/MainWindow.h"
#include "data/AppLog.h"
#include "data/connection/ErrorText.h"
#include "data/rows/Statement.h"
#include "screens/ProblemsScreen.h"
#include "workshop/board/BoardActions.h"
#include "workshop/login/Login.h"
#include "workshop/repair/OrderLock.h"
#include "workshop/repair/Technicians.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The board's order: 101 first (newest), 102 second.
constexpr int kFirst = 101;
constexpr int kTarget = 102;

// The order every action in these tests acts on; it is the board's second row, so
// boardRow(kTarget) is 1.
QStringList technicianRows(TestDatabase& tdb)
{
    QStringList out;
    // Each technician record becomes "codfunc:tipo:numped", for example "7:T:102", sorted by order
    // and then employee so that the expected lists do not depend on insert order.
    for (const QVariantList& r : tdb.rows(QStringLiteral("select codfunc, tipo, numped from tecnicos order by numped, codfunc")))
        out << QStringLiteral("%1:%2:%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
    return out;
}

} // namespace

// Each test function and each data row starts from the same three orders and a newly opened window
// (see init); the database and its seeded users, employees and customer are made once in
// initTestCase and kept for the whole run.
class TestBoardActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<workshop::Session> m_session;
    // The window is built on *m_session, so every reset destroys m_frm before m_session.
    std::unique_ptr<MainWindow> m_frm;
    // How many times the login step ran, counting cancelled logins; it is zeroed after the window
    // opens, so a row can tell "asked and cancelled" (1) from "never asked" (0).
    int m_logins = 0;

    // A login as the dialog does it: "cancel" leaves the context as the
    // opener set it; otherwise the real credential check for that user.
    LoginStep loginAs(const QString& who)
    {
        // The count is raised before the cancel check, so a cancelled login still counts as one
        // call.
        return [this, who](QWidget*, const workshop::OrderNumber& takeOverOrder) {
            ++m_logins;
            if (who == QLatin1String("cancel"))
                return LoginAnswer{};
            workshop::LoginResult r;
            // QCOMPARE returns from the function it sits in, which cannot be done from one
            // returning LoginAnswer; the void lambda takes that return and marks the test failed
            // while this step still answers.
            [&] {
                r = workshop::checkLogin(*m_session, who, QStringLiteral("senha"), takeOverOrder);
                QCOMPARE(r.outcome, workshop::LoginOutcome::Ok);
            }();
            // tookOver is passed through as checkLogin gave it for takeOverOrder.
            return LoginAnswer{r.user, r.tookOver};
        };
    }

    void resetOrders()
    {
        // Technician records are cleared too, or rows written by an earlier take-over would show
        // up in the next row's records.
        m_db->exec(QStringLiteral("delete from pedido"));
        m_db->exec(QStringLiteral("delete from tecnicos"));
        const QString ins = QStringLiteral(
            "insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, dtprevisao, "
            "HrPrevEntrega, placa, marca, modelo, codfuncTecnico) values (?,1,'S','I',?,'N',?,?,'17:00:00',?,'Fiat','Uno',?)");
        // 101 is dated a day after 102, which the board's newest-first order needs to put 101
        // first; both start with employee 5 as technician.
        m_db->exec(ins, {kFirst, "I", "2026-12-02", "2026-12-09", "AAA1111", 5});
        m_db->exec(ins, {kTarget, "A", "2026-12-01", "2026-12-09", "BBB2222", 5});
        // Technician 0 keeps 103 off the board and in the waiting list.
        m_db->exec(ins, {103, "I", "2026-11-30", "2026-12-09", "CCC3333", 0}); // waiting
    }

    void openWindow(const data::ConnectionSettings& settings)
    {
        // Kept across all tests, so every session gets a connection name not used before in the
        // run.
        static int serial = 0;
        m_frm.reset();
        m_session.reset();
        m_session = std::make_unique<workshop::Session>(QStringLiteral("boardactions_%1").arg(++serial));
        m_session->db().setSettings(settings);
        m_frm = std::make_unique<MainWindow>(*m_session);
        QVERIFY(connectAndWait(*m_frm));
        QVERIFY(m_session->qryOS().isActive());
        // The later tests click on the second panel with this first one current, so opening must
        // leave kFirst as the current record.
        QCOMPARE(m_session->qryOS().asString(QStringLiteral("numped")), QString::number(kFirst));
    }

    // A linear scan comparing numped as text; -1 means the order is not on the board, which is how
    // leaving the board is checked.
    int boardRow(int numped)
    {
        data::Dataset& os = m_session->qryOS();
        for (int r = 0; r < os.recordCount(); ++r)
            if (os.asString(r, QStringLiteral("numped")) == QString::number(numped))
                return r;
        return -1;
    }

    QVariantList target()
    {
        const auto rows = m_db->rows(QStringLiteral("select status, codfuncTecnico from pedido where numped=?"), {kTarget});
        // value(0) gives an empty list when the order has no row, so the callers' value(0) and
        // value(1) then read as empty and 0.
        return rows.value(0);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("vt_boardactions"));
        REQUIRE_DB(*m_db);
        TestDatabase::writeSysTxtBesideExecutable();
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'Cliente Um')"));
        // Employee 5 is the technician the orders start with; 7 and 8 belong to the users JOAO and
        // PEDRO.
        m_db->exec(QStringLiteral("insert into cadfunc values (5, 'Antigo', NULL), (7, 'Joao', NULL), (8, 'Pedro', NULL)"));
        m_db->exec(QStringLiteral("insert into cadperfil (codperfil, nomeperfil) values (1, 'OFICINA')"));
        // Every user has the password loginAs sends; SEMFUNC has no employee and ZERO has employee
        // 0, the two cases where a login succeeds but nobody can be recorded.
        m_db->exec(QStringLiteral("insert into cadusuario (codusur, login, senha, perfil, codfunc, status) values "
                                  "(1, 'JOAO', 'senha', 1, 7, 'S'), (2, 'PEDRO', 'senha', 1, 8, 'S'), "
                                  "(3, 'SEMFUNC', 'senha', 1, NULL, 'S'), (4, 'ZERO', 'senha', 1, 0, 'S')"));
    }

    void init()
    {
        resetOrders();
        openWindow(m_db->settings());
        // Zeroed after openWindow, so nothing done while the window opens is counted as a login.
        m_logins = 0;
    }

    void cleanup()
    {
        // Window first: it is built on the session.
        m_frm.reset();
        m_session.reset();
    }

    // On hold and take-over, each clicked on the second panel while the
    // first is current.
    void pictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("technicianBefore");
        QTest::addColumn<QStringList>("recordsBefore");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("technician");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<int>("logins");
        QTest::addColumn<QStringList>("messages");

        // Each question names the order it acts on.
        const QString ask5 = QStringLiteral("ask:Deseja colocar a O.S. 102 como AGUARDANDO APROVAÇÃO?");
        const QString ask6 = QStringLiteral("ask:Deseja assumir o serviço da O.S. 102?");
        // On hold needs no login (0 logins) and moves 102 to status "O"; only this row shows a
        // second message, the success notice.
        QTest::newRow("on hold, yes") << "hold" << true << "" << 5 << QStringList() << "O" << 5 << QStringList() << 0
                                      << QStringList{ask5, "inform:Atendimento colocado como AGUARDANDO APROVAÇÃO com sucesso"};
        QTest::newRow("on hold, no") << "hold" << false << "" << 5 << QStringList() << "A" << 5 << QStringList() << 0
                                     << QStringList{ask5};
        QTest::newRow("take over, no") << "take" << false << "JOAO" << 5 << QStringList() << "A" << 5 << QStringList()
                                       << 0 << QStringList{ask6};
        // The login is asked once and cancelled; nothing is written.
        QTest::newRow("take over, login cancelled") << "take" << true << "cancel" << 5 << QStringList() << "A" << 5
                                                    << QStringList() << 1 << QStringList{ask6};
        // The login succeeds, but a user with no employee, or with employee 0, leaves both the
        // technician and the records unchanged and shows no further message.
        QTest::newRow("take over, user without employee") << "take" << true << "SEMFUNC" << 5 << QStringList() << "A"
                                                          << 5 << QStringList() << 1 << QStringList{ask6};
        QTest::newRow("take over, employee code 0") << "take" << true << "ZERO" << 5 << QStringList() << "A" << 5
                                                    << QStringList() << 1 << QStringList{ask6};
        QTest::newRow("take over") << "take" << true << "JOAO" << 5 << QStringList() << "A" << 7
                                   << QStringList{"7:T:102"} << 1 << QStringList{ask6};
        // Taking over again with the technician already 7 adds no second "7:T:102" record.
        QTest::newRow("same mechanic again") << "take" << true << "JOAO" << 7 << QStringList{"7:T:102"} << "A" << 7
                                             << QStringList{"7:T:102"} << 1 << QStringList{ask6};
        // The technician moves to 8 and the earlier mechanic's record stays beside the new one.
        QTest::newRow("another mechanic") << "take" << true << "PEDRO" << 7 << QStringList{"7:T:102"} << "A" << 8
                                          << QStringList{"7:T:102", "8:T:102"} << 1 << QStringList{ask6};
    }

    void pictures()
    {
        QFETCH(QString, picture);
        QFETCH(bool, yes);
        QFETCH(QString, login);
        QFETCH(int, technicianBefore);
        QFETCH(QStringList, recordsBefore);
        QFETCH(QString, status);
        QFETCH(int, technician);
        QFETCH(QStringList, records);
        QFETCH(int, logins);
        QFETCH(QStringList, messages);

        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=? where numped=?"), {technicianBefore, kTarget});
        // Each seeded record is split back into its three parts, in technicianRows' format.
        for (const QString& r : recordsBefore) {
            const QStringList p = r.split(u':');
            m_db->exec(QStringLiteral("insert into tecnicos (codfunc, tipo, numped) values (?,?,?)"), {p[0], p[1], p[2]});
        }
        m_frm->loginStep = loginAs(login);
        ScriptedMessages msgs;
        // One answer is queued for the one question; unansweredQuestions() == 0 below shows that
        // it was used.
        msgs.answer(yes);

        const int row = boardRow(kTarget);
        QCOMPARE(row, 1);
        // Taken before the click, so waitForBoard waits for a refresh that comes after the action.
        const int before = refreshesSoFar(*m_frm);
        if (picture == QLatin1String("hold"))
            m_frm->Image5Click(row);
        else
            m_frm->Image6Click(row);
        // Only a changed status or technician means something was written; for example "same
        // mechanic again" has A and 7 == 7, so no refresh is awaited.
        const bool wrote = status != QLatin1String("A") || technician != technicianBefore;
        if (wrote)
            QVERIFY(waitForBoard(*m_frm, before));

        const QVariantList after = target();
        QCOMPARE(after.value(0).toString(), status);
        QCOMPARE(after.value(1).toInt(), technician);
        QCOMPARE(technicianRows(*m_db), records);
        // The other panel's service order is never touched.
        QCOMPARE(m_db->scalar(QStringLiteral("select codfuncTecnico from pedido where numped=?"), {kFirst}).toInt(), 5);
        QCOMPARE(m_logins, logins);
        QStringList shown;
        for (const auto& s : msgs.shown())
            shown << s.kind + u':' + s.text;
        QCOMPARE(shown, messages);
        for (const auto& s : msgs.shown())
            QCOMPARE(s.caption, QStringLiteral("Atenção"));
        QCOMPARE(msgs.unansweredQuestions(), 0);
        // Whatever the outcome, the action leaves the board's refresh running.
        QVERIFY(m_frm->refreshTimer().isActive());

        if (status == QLatin1String("O")) {
            // Gone from the board, and not waiting either.
            QCOMPARE(boardRow(kTarget), -1);
            QVERIFY(!m_session->qryPendentes().locate(QStringLiteral("numped"), kTarget));
        } else if (technician != technicianBefore) {
            // The taken-over service order stays the current panel.
            QCOMPARE(m_session->qryOS().asString(QStringLiteral("numped")), QString::number(kTarget));
        }
    }

    // The problems picture: a login, then the problems screen with the
    // refresh stopped while it is open.
    void problemsPicture_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("opens");
        QTest::newRow("mechanic") << "JOAO" << true;
        QTest::newRow("user without employee") << "SEMFUNC" << true;
        QTest::newRow("login cancelled") << "cancel" << false;
    }

    // A dialog is watched whether or not one is expected, so an unexpected dialog is seen and
    // closed instead of blocking the test.
    void problemsPicture()
    {
        QFETCH(QString, login);
        QFETCH(bool, opens);
        m_frm->loginStep = loginAs(login);
        ScriptedMessages msgs;
        bool shown = false;
        bool timerWhileOpen = true;
        QString numped;
        auto seen = [&](QWidget* w) {
            shown = true;
            // Read while the dialog is open; the check afterwards shows that the action stopped
            // the refresh for that time.
            timerWhileOpen = m_frm->refreshTimer().isActive();
            // Its lists are read off the window's thread.
            QTRY_VERIFY_WITH_TIMEOUT(!static_cast<ProblemsScreen*>(w)->isReading(), 20000);
            numped = static_cast<ProblemsScreen*>(w)->header().asString(QStringLiteral("numped"));
            // Closing the dialog returns control to Image2Click, which then goes on to restart the
            // refresh.
            static_cast<QDialog*>(w)->close();
        };
        // Where none may open, one that opens all the same is seen from
        // inside its loop, by a timer that ends with this test.
        QTimer inside;
        if (opens) {
            whenShown("ProblemsScreen", seen);
        } else {
            inside.setSingleShot(true);
            connect(&inside, &QTimer::timeout, this, [&] {
                if (QWidget* w = QApplication::activeModalWidget(); w && w->inherits("ProblemsScreen"))
                    seen(w);
            });
            // With a zero delay, the timer can only fire when an event loop runs; while
            // Image2Click is running, that is a modal dialog's own loop.
            inside.start(0);
        }
        m_frm->Image2Click(boardRow(kTarget));
        QCOMPARE(shown, opens);
        if (opens) {
            QCOMPARE(numped, QString::number(kTarget));
            QVERIFY(!timerWhileOpen);
        }
        // No closed problems screen is left as a child of the window.
        QVERIFY(m_frm->findChildren<ProblemsScreen*>().isEmpty());
        QVERIFY(m_frm->refreshTimer().isActive());
        // This holds for every row, the cancelled login included: no message is shown.
        QVERIFY(msgs.shown().isEmpty());
    }

    // With nothing on the board and nobody waiting, the pictures and the
    // waiting list's action do nothing: no question, no login.
    void emptyViews()
    {
        m_db->exec(QStringLiteral("delete from pedido"));
        // The refresh empties both the board and the waiting list before any action is tried.
        QVERIFY(refreshAndWait(*m_frm));
        QVERIFY(m_session->qryOS().isEmpty());
        QVERIFY(m_session->qryPendentes().isEmpty());
        m_frm->loginStep = loginAs(QStringLiteral("JOAO"));
        ScriptedMessages msgs;
        // Row 0 does not exist on an empty board; each call must return without asking anything.
        m_frm->Image2Click(0);
        m_frm->Image5Click(0);
        m_frm->Image6Click(0);
        m_frm->DBGrid1DblClick();
        QCOMPARE(m_logins, 0);
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(m_frm->refreshTimer().isActive());
    }

    // A server error between the technician update and the record insert:
    // neither stays, and the error reaches the default report.
    void takeOverFailsHalfway()
    {
        const QString user = QStringLiteral("vt_noinsert");
        // Dropped first, so that a user left behind by an interrupted run cannot make the create
        // fail.
        m_db->exec(QStringLiteral("drop user if exists '%1'@'%'").arg(user));
        m_db->exec(QStringLiteral("create user '%1'@'%' identified by 'senha'").arg(user));
        // Every table may be read and updated; none may receive new rows.
        m_db->exec(QStringLiteral("grant select, update on `%1`.* to '%2'@'%'").arg(m_db->name(), user));
        data::ConnectionSettings s = m_db->settings();
        s.user = user;
        s.password = QStringLiteral("senha");
        ScriptedMessages msgs;
        // The messages are scripted before opening, so any message shown while the board loads
        // with read-only rights is caught by the check below.
        openWindow(s);
        QVERIFY(msgs.shown().isEmpty());

        m_frm->loginStep = loginAs(QStringLiteral("JOAO"));
        msgs.answer(true);
        m_frm->Image6Click(boardRow(kTarget));
        // Dropped right after the action and before any check, so a failing check does not leave
        // the user behind.
        m_db->exec(QStringLiteral("drop user '%1'@'%'").arg(user));

        QCOMPARE(msgs.texts(QStringLiteral("error")).size(), 1);
        // Said in Portuguese, with what to do; the server's words (which
        // name the table) are in the log.
        QCOMPARE(msgs.texts(QStringLiteral("error")).first(), data::forPerson(QStringLiteral("1142"), QString()));
        QFile log(applog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("tecnicos")));
        // Technician 5 is still there: the update was undone together with the failed insert.
        QCOMPARE(target().value(1).toInt(), 5);
        QVERIFY(technicianRows(*m_db).isEmpty());
        QVERIFY(m_frm->refreshTimer().isActive());
    }

    // Two terminals recording the same mechanic on the same service orders
    // at the same moment: one takes the order over from the board, the other
    // records him as another action does (lock, transaction, record). One
    // technician record per order remains.
    void twoTerminalsRace()
    {
        // Forty orders, each starting with technician 0, give forty rounds in which both terminals
        // act on the same order.
        constexpr int orders = 40;
        for (int i = 0; i < orders; ++i)
            m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, codfuncTecnico) "
                                      "values (?,1,'S','I','I',0)"),
                       {1000 + i});
        const data::ConnectionSettings settings = m_db->settings();
        // Both threads meet here before each order, so the two actions start on the same order at
        // the same time.
        std::barrier sync(2);
        std::atomic<int> failures{0};
        auto terminal = [&](int id) {
            // Each thread has its own connection, named per terminal, so the two act as separate
            // clients of the server.
            data::Database db(QStringLiteral("race_%1").arg(id));
            db.setSettings(settings);
            for (int i = 0; i < orders; ++i) {
                const workshop::OrderNumber numped(1000 + i);
                sync.arrive_and_wait();
                try {
                    if (id == 1) {
                        workshop::takeOverFromBoard(db, testUser(QStringLiteral("7")), numped);
                    } else {
                        data::Transaction tx(db);
                        // The lock is taken inside the transaction, so it is held until commit.
                        workshop::lockServiceOrders(db, {workshop::OrderNumber(1000 + i)});
                        workshop::ensureTechnician(db, qint64(7), QStringLiteral("T"), workshop::OrderNumber(1000 + i));
                        tx.commit();
                    }
                } catch (const data::DbError&) {
                    // Any database error, including one a collision between the two terminals
                    // raises, counts, and the test expects none.
                    ++failures;
                }
            }
        };
        std::thread a(terminal, 1);
        std::thread b(terminal, 2);
        a.join();
        b.join();
        QCOMPARE(failures.load(), 0);
        // Exactly one record per order: neither terminal added a second record for the same
        // mechanic on an order.
        QCOMPARE(m_db->count(QStringLiteral("tecnicos"), QStringLiteral("numped >= 1000")), qint64(orders));
        QCOMPARE(m_db->count(QStringLiteral("pedido"), QStringLiteral("numped >= 1000 and codfuncTecnico = 7")),
                 qint64(orders));
    }
};

// QTEST_MAIN gives the test a QApplication, which the window and the modal dialogs need.
QTEST_MAIN(TestBoardActions)
#include "tst_boardactions.moc"
