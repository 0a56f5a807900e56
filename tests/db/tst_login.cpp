// The credential check against a real server: finding the user by name or
// by code with bound values, the box, speciality and company lookups, the
// status refusal before anything is stored or written, and the technician
// assignment from the take-over screen.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "data/AppLog.h"
#include "data/connection/DbError.h"
#include "workshop/login/Login.h"
#include "workshop/board/Session.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using workshop::LoginOutcome;

// Registers LoginOutcome with the meta-type system so it can be a QTest data column and be fetched
// with QFETCH.
Q_DECLARE_METATYPE(workshop::LoginOutcome)

namespace {

// What an opener leaves in the context before a login, over the values of
// an earlier user: anything the check does not store must stay like this.
void primeContext(workshop::Session& session)
{
    workshop::UserContext c;
    c.USUARIO = QStringLiteral("ANTERIOR");
    c.CODUSUARIO = QStringLiteral("0");
    c.CODFUNC = QStringLiteral("0");
    c.CODBOX = QStringLiteral("99");
    c.NOME_BOX = QStringLiteral("BOX ANTERIOR");
    c.CODESPECIALIDADE = QStringLiteral("98");
    c.NOME_ESPECIALIDADE = QStringLiteral("ESP ANTERIOR");
    c.CODFILIAL = QStringLiteral("77");
    c.LiberaPreco = QStringLiteral("?");
    // These values differ from every user's row, so any field the check writes shows up against
    // them.
    session.setLastLogin(c);
}

} // namespace

// One database and one session serve all test functions; tests that change rows or tables put them
// back before their assertions so later functions see the fixture unchanged.
class TestLogin : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    workshop::Session* m_session = nullptr;

private slots:
    void initTestCase()
    {
        m_db = new TestDatabase(QStringLiteral("vt_login"));
        REQUIRE_DB(*m_db);
        // The permission flags asserted after a successful login (MOSTRAFINANC "S", ALTERA "N",
        // LiberaPreco "L" and others) all come from this single profile.
        m_db->exec(QStringLiteral("insert into cadperfil values (1, 'MECANICO', 'S', 'N', 'N', 'N', 'N', 'S', 'N', "
                                  "'N', 'N', 'N', 'S', 'L')"));
        m_db->exec(QStringLiteral("insert into cadespecialidade values (2, 'Elétrica')"));
        // Box 7 has speciality 2; box 9 has none, which gives the "box without speciality" case.
        m_db->exec(QStringLiteral("insert into cadbox values (7, 'BOX SETE', 2), (9, 'BOX NOVE', NULL)"));
        // Employee 11 has no box, employee 14 points at box 8 which has no row, and employee 15
        // points at box 9.
        m_db->exec(QStringLiteral("insert into cadfunc values (10, 'Maria', 7), (11, 'José', NULL), "
                                  "(14, 'Ana', 8), (15, 'Rui', 9)"));
        // codusur, login, senha, perfil, codcaixa, codfunc, status
        m_db->exec(QStringLiteral(
            "insert into cadusuario values "
            "(1, 'MARIA', 'abc', 1, 3, 10, NULL),"
            "(12, 'JOSE', 'xyz', 1, NULL, 11, 'S'),"
            "(13, 'PEDRO', 'p', 1, NULL, 99, 'S'),"
            "(16, 'SEMFUNC', 's', 1, NULL, NULL, 'S'),"
            "(14, 'ANA', 'a', 1, NULL, 14, 'S'),"
            "(15, 'RUI', 'r', 1, NULL, 15, 'S'),"
            "(0, 'ZERO', 'zero', 1, NULL, 10, 'S'),"
            "(50, 'D''AVILA', 'q''1', 1, NULL, 10, 'S'),"
            "(30, 'CARLOS', 'igual', 1, NULL, 10, 'S'),"
            "(31, '30', 'igual', 1, NULL, 11, 'S'),"
            "(40, 'NEGADO', 'n1', 1, NULL, 10, 'N'),"
            "(41, 'MINUSC', 'm', 1, NULL, 10, 'n')"));
        // Company code 123 is what CODFILIAL must read after any successful login.
        m_db->exec(QStringLiteral("insert into cadempresa (codempresa, Apelido, fantasia) values (123, NULL, 'Oficina')"));
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'João')"));
        // Order 500 starts with no technician (0), ready for the take-over tests.
        m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, "
                                  "codfuncTecnico) values (500, 1, 'S', 'I', 'I', 'N', '2026-12-01', 0)"));

        m_session = new workshop::Session(QStringLiteral("tst_login"));
        m_session->db().setSettings(m_db->settings());
        QVERIFY(m_session->db().open());
    }

    void cleanupTestCase()
    {
        // The session is deleted before the database it connects to.
        delete m_session;
        delete m_db;
    }

    void init()
    {
        // Each test starts from the previous user's values, so "untouched" means exactly these.
        primeContext(*m_session);
    }

    void check_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<LoginOutcome>("outcome");
        // Expected context after the check: USUARIO, CODUSUARIO, CODFUNC,
        // CODBOX, CODESPECIALIDADE, NOME_BOX, NOME_ESPECIALIDADE.
        QTest::addColumn<QStringList>("context");

        // The primed values in the column order of the context list below.
        const QStringList untouched = {"ANTERIOR", "0", "0", "99", "98", "BOX ANTERIOR", "ESP ANTERIOR"};
        const QStringList maria = {"MARIA", "1", "10", "7", "2", "BOX SETE", "Elétrica"};

        QTest::newRow("by name") << "MARIA" << "abc" << LoginOutcome::Ok << maria;
        QTest::newRow("by user code") << "1" << "abc" << LoginOutcome::Ok << maria;
        // Only the digits count: "Nº 0001" reads as code 1, MARIA's.
        QTest::newRow("by user code among other characters") << "Nº 0001" << "abc" << LoginOutcome::Ok << maria;
        // With no digits the code is taken as 0, which matches user ZERO, whose password is
        // "zero".
        QTest::newRow("letters only compare the code with zero")
            << "QUALQUER" << "zero" << LoginOutcome::Ok
            << QStringList{"ZERO", "0", "10", "7", "2", "BOX SETE", "Elétrica"};
        QTest::newRow("wrong password") << "MARIA" << "abd" << LoginOutcome::WrongCredentials << untouched;
        // "xyz" is JOSE's password; it must be checked against the same row as the name.
        QTest::newRow("another user's password") << "MARIA" << "xyz" << LoginOutcome::WrongCredentials << untouched;
        QTest::newRow("unknown name") << "NINGUEM" << "abc" << LoginOutcome::WrongCredentials << untouched;
        QTest::newRow("quote in the name") << "MARIA' OR '1'='1" << "abc" << LoginOutcome::WrongCredentials
                                           << untouched;
        QTest::newRow("quote in the password") << "MARIA" << "' or ''='" << LoginOutcome::WrongCredentials
                                               << untouched;
        // A backslash before the quote: what a hand-made escape that only
        // doubles quotes lets through, and what the server reads as an escaped
        // quote unless NO_BACKSLASH_ESCAPES is off for the session.
        QTest::newRow("backslash before a quote in the name")
            << "\\' OR 1=1)#" << "x" << LoginOutcome::WrongCredentials << untouched;
        QTest::newRow("backslash before a quote in the password")
            << "MARIA" << "\\' OR 1=1 OR senha=\\'" << LoginOutcome::WrongCredentials << untouched;
        // Closes the character-set conversion the password is compared
        // through, for a known user.
        QTest::newRow("backslash, quote and the conversion's end in the password")
            << "MARIA" << "\\' USING utf8mb4) OR 1=1 -- " << LoginOutcome::WrongCredentials << untouched;
        QTest::newRow("backslash, quote and the conversion's end in the name")
            << "\\' USING utf8mb4) OR 1=1 -- " << "x" << LoginOutcome::WrongCredentials << untouched;
        QTest::newRow("quotes held by the user's own login and password")
            << "D'AVILA" << "q'1" << LoginOutcome::Ok
            << QStringList{"D'AVILA", "50", "10", "7", "2", "BOX SETE", "Elétrica"};
        // Employee 99 has no cadfunc row: the code is stored, box and speciality codes become "0",
        // and the names keep their earlier values.
        QTest::newRow("user without employee row: box names kept")
            << "PEDRO" << "p" << LoginOutcome::Ok
            << QStringList{"PEDRO", "13", "99", "0", "0", "BOX ANTERIOR", "ESP ANTERIOR"};
        // A NULL employee code is stored as empty text.
        QTest::newRow("user without employee code")
            << "SEMFUNC" << "s" << LoginOutcome::Ok
            << QStringList{"SEMFUNC", "16", "", "0", "0", "BOX ANTERIOR", "ESP ANTERIOR"};
        QTest::newRow("employee without box: box names kept")
            << "JOSE" << "xyz" << LoginOutcome::Ok
            << QStringList{"JOSE", "12", "11", "0", "0", "BOX ANTERIOR", "ESP ANTERIOR"};
        // Box 8 has no row, so both names and the speciality code come out empty rather than kept.
        QTest::newRow("box code without a box row: names empty")
            << "ANA" << "a" << LoginOutcome::Ok << QStringList{"ANA", "14", "14", "8", "", "", ""};
        // A NULL speciality on the box gives code "0" and an empty speciality name.
        QTest::newRow("box without speciality")
            << "RUI" << "r" << LoginOutcome::Ok << QStringList{"RUI", "15", "15", "9", "0", "BOX NOVE", ""};
        // Only an upper-case 'N' refuses; 'n' and NULL both let the user in.
        QTest::newRow("status lower-case n is accepted")
            << "MINUSC" << "m" << LoginOutcome::Ok
            << QStringList{"MINUSC", "41", "10", "7", "2", "BOX SETE", "Elétrica"};
        QTest::newRow("status N is refused") << "NEGADO" << "n1" << LoginOutcome::Refused << untouched;
    }

    void check()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(LoginOutcome, outcome);
        QFETCH(QStringList, context);

        QSignalSpy rebuild(m_session, &workshop::Session::waitingListRebuildRequested);
        QSignalSpy terminate(m_session, &workshop::Session::terminateRequested);

        // No order number is passed, so no take-over is attempted.
        const workshop::LoginResult result = workshop::checkLogin(*m_session, name, password);
        QCOMPARE(result.outcome, outcome);

        // Who logged in is returned, and is the terminal's last login from
        // then on; nobody is returned for a refused or unknown user, and the
        // last login stays as it was.
        const workshop::UserContext& c = m_session->lastLogin();
        // A user comes back only for Ok; refused and wrong logins return nothing.
        QCOMPARE(result.user.has_value(), outcome == LoginOutcome::Ok);
        if (result.user)
            QCOMPARE(result.user->USUARIO + result.user->CODBOX + result.user->NOME_BOX, c.USUARIO + c.CODBOX + c.NOME_BOX);
        const QStringList got = {c.USUARIO, c.CODUSUARIO, c.CODFUNC, c.CODBOX, c.CODESPECIALIDADE, c.NOME_BOX,
                                 c.NOME_ESPECIALIDADE};
        QCOMPARE(got, context);
        // Only a successful login asks for the waiting list to be rebuilt.
        QCOMPARE(rebuild.count(), outcome == LoginOutcome::Ok ? 1 : 0);
        // The dialog asks for the end of the program, not the check.
        QCOMPARE(terminate.count(), 0);
        if (outcome == LoginOutcome::Ok) {
            QCOMPARE(c.CODFILIAL, QStringLiteral("123"));
            // The permission flags are loaded as the profile holds them.
            QCOMPARE(c.MOSTRAFINANC, QStringLiteral("S"));
            QCOMPARE(c.ALTERA, QStringLiteral("N"));
            QCOMPARE(c.LIBERASEPARACAO, QStringLiteral("S"));
            QCOMPARE(c.ImpCaixa, QStringLiteral("S"));
            QCOMPARE(c.LiberaPreco, QStringLiteral("L"));
        } else {
            // After a failure the company code and price flag keep their primed values.
            QCOMPARE(c.CODFILIAL, QStringLiteral("77"));
            QCOMPARE(c.LiberaPreco, QStringLiteral("?"));
        }
        // The user's row stays on QueryLogin.
        if (outcome != LoginOutcome::WrongCredentials)
            QVERIFY(m_session->QueryLogin().recordCount() > 0);
        // Without an order number the check never touches the technician of order 500.
        QCOMPARE(technicianOf(*m_db, 500), 0);
    }

    void cashRegisterOfTheUser()
    {
        QCOMPARE(workshop::checkLogin(*m_session, QStringLiteral("MARIA"), QStringLiteral("abc")).outcome, LoginOutcome::Ok);
        QCOMPARE(m_session->lastLogin().CODCAIXA, QStringLiteral("3"));
        // A NULL column reads as empty text.
        QCOMPARE(workshop::checkLogin(*m_session, QStringLiteral("JOSE"), QStringLiteral("xyz")).outcome, LoginOutcome::Ok);
        QCOMPARE(m_session->lastLogin().CODCAIXA, QString());
    }

    void severalMatchingRowsUseTheFirst()
    {
        // "30" is CARLOS's code and the other user's login, same password.
        QCOMPARE(workshop::checkLogin(*m_session, QStringLiteral("30"), QStringLiteral("igual")).outcome, LoginOutcome::Ok);
        data::Dataset& q = m_session->QueryLogin();
        // Both rows stay on the dataset, with the cursor on the first; the context is filled from
        // that row.
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.currentIndex(), 0);
        const workshop::UserContext& c = m_session->lastLogin();
        QCOMPARE(c.USUARIO, q.asString(0, QStringLiteral("login")));
        QCOMPARE(c.CODUSUARIO, q.asString(0, QStringLiteral("codusur")));
        QCOMPARE(c.CODFUNC, q.asString(0, QStringLiteral("codfunc")));
        // The first row is either CARLOS (employee 10, box 7) or user 31 (employee 11, no box,
        // "0"), depending on the order the server returns.
        QCOMPARE(c.CODBOX, c.CODFUNC == QLatin1String("10") ? QStringLiteral("7") : QStringLiteral("0"));
    }

    void emptyCompanyTable()
    {
        m_db->exec(QStringLiteral("delete from cadempresa"));
        const LoginOutcome got = workshop::checkLogin(*m_session, QStringLiteral("MARIA"), QStringLiteral("abc")).outcome;
        // The company row is put back before the comparisons, so a failed comparison cannot leave
        // the table empty for later tests.
        m_db->exec(QStringLiteral("insert into cadempresa (codempresa, Apelido, fantasia) values (123, NULL, 'Oficina')"));
        QCOMPARE(got, LoginOutcome::Ok);
        // With no company row the code falls back to eleven zeros.
        QCOMPARE(m_session->lastLogin().CODFILIAL, QStringLiteral("00000000000"));
    }

    void takeOverMakesTheUserTheTechnician()
    {
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=500"));
        data::Dataset& board = m_session->qryOS();
        data::Dataset& waiting = m_session->qryPendentes();
        m_session->loadLists();
        // With technician 0 the order is on the waiting list and not on the board.
        QVERIFY(waiting.locate(QStringLiteral("numped"), 500));
        QVERIFY(!board.locate(QStringLiteral("numped"), 500));

        const workshop::LoginResult jose =
            workshop::checkLogin(*m_session, QStringLiteral("JOSE"), QStringLiteral("xyz"), workshop::OrderNumber(500));
        QCOMPARE(jose.outcome, LoginOutcome::Ok);
        QCOMPARE(technicianOf(*m_db, 500), 11);
        QVERIFY(jose.tookOver);
        // Both views were run again: the order moved from the list to the board.
        QVERIFY(board.locate(QStringLiteral("numped"), 500));
        QVERIFY(!waiting.locate(QStringLiteral("numped"), 500));
        // Reset so later tests start with the order unassigned.
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=500"));
    }

    // Two mechanics log in from the take-over screen of the same order: the
    // first becomes its technician and the log says so once; the second's
    // guarded update changes nothing, and the log says nothing for it.
    void takeOverLoggedOnlyWhenWritten()
    {
        QTemporaryDir logs;
        applog::setDirectory(logs.path());
        auto takeOvers = [] {
            QFile f(applog::path());
            if (!f.open(QIODevice::ReadOnly))
                return QStringList{};
            QStringList out;
            for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
                if (line.contains(QStringLiteral("assumiu o serviço")))
                    out << line.section(u'\t', 3);
            return out;
        };
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=500"));
        const workshop::LoginResult jose =
            workshop::checkLogin(*m_session, QStringLiteral("JOSE"), QStringLiteral("xyz"), workshop::OrderNumber(500));
        QCOMPARE(jose.outcome, LoginOutcome::Ok);
        QVERIFY(jose.tookOver);
        const workshop::LoginResult ana =
            workshop::checkLogin(*m_session, QStringLiteral("ANA"), QStringLiteral("a"), workshop::OrderNumber(500));
        QCOMPARE(ana.outcome, LoginOutcome::Ok);
        QVERIFY(!ana.tookOver);
        QCOMPARE(technicianOf(*m_db, 500), 11);
        const QStringList lines = takeOvers();
        // The log directory is reset before comparing, so a failure does not leave later tests
        // writing into the removed temporary directory.
        applog::setDirectory({});
        QCOMPARE(lines, QStringList{QStringLiteral("usuario=JOSE (cód. 12)\tos=500\tproblema=-\t"
                                                   "assumiu o serviço ao entrar (funcionário 11)")});
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=500"));
    }

    void refusedUserIsNotMadeTechnician()
    {
        m_db->exec(QStringLiteral("update pedido set codfuncTecnico=0 where numped=500"));
        QSignalSpy rebuild(m_session, &workshop::Session::waitingListRebuildRequested);
        QCOMPARE(workshop::checkLogin(*m_session, QStringLiteral("NEGADO"), QStringLiteral("n1"), workshop::OrderNumber(500)).outcome,
                 LoginOutcome::Refused);
        QCOMPARE(technicianOf(*m_db, 500), 0);
        // The refused user's codes are never stored; the primed "0" values remain.
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
        QCOMPARE(m_session->lastLogin().CODFUNC, QStringLiteral("0"));
        QCOMPARE(rebuild.count(), 0);
    }

    void errorKeepsWhatWasStoredBefore()
    {
        // The box row lookup fails: the user and the box code are stored,
        // the box names and the company code are not.
        m_db->exec(QStringLiteral("rename table cadbox to cadbox_fora"));
        bool thrown = false;
        try {
            workshop::checkLogin(*m_session, QStringLiteral("MARIA"), QStringLiteral("abc"));
        } catch (const data::DbError&) {
            thrown = true;
        }
        // The table is restored before any assertion can return early.
        m_db->exec(QStringLiteral("rename table cadbox_fora to cadbox"));
        QVERIFY(thrown);
        const workshop::UserContext& c = m_session->lastLogin();
        QCOMPARE(c.USUARIO, QStringLiteral("MARIA"));
        // The user and the box code were stored before the lookup failed; the speciality code, box
        // name and company code keep their primed values.
        QCOMPARE(c.CODBOX, QStringLiteral("7"));
        QCOMPARE(c.CODESPECIALIDADE, QStringLiteral("0"));
        QCOMPARE(c.NOME_BOX, QStringLiteral("BOX ANTERIOR"));
        QCOMPARE(c.CODFILIAL, QStringLiteral("77"));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
