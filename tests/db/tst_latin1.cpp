// An office database whose tables are latin1: text that the tables' character
// set cannot hold (Ő, Ł, an emoji) finds nothing when searched for, is a wrong
// login, and is refused with a Portuguese message naming the character before
// anything is written; never an SQL error.
#include "TestDatabase.h"

#include "data/rows/ColumnText.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/login/Login.h"
#include "workshop/parts/ProductSearchSql.h"
#include "workshop/repair/Repair.h"
#include "workshop/board/Session.h"
#include "workshop/TextHelpers.h"
#include "workshop/login/UserContext.h"

#include <QtTest>

#include <algorithm>
#include <optional>

// Each test function gets a fresh database whose text tables are converted to latin1, and a fresh
// session pointed at it, so no test sees rows or state left by another.
class TestLatin1 : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<workshop::Session> m_session;
    // Numbers the session names latin1_1, latin1_2 and so on, one per test function.
    int m_serial = 0;

private slots:
    void init()
    {
        m_tdb = std::make_unique<TestDatabase>(QStringLiteral("vt_latin1"));
        REQUIRE_DB(*m_tdb);
        TestDatabase& t = *m_tdb;
        // The conversion runs before any insert, so every accented row below is stored in latin1
        // rather than in the schema's own character set.
        for (const char* table : {"pedido", "cadcliente", "cadusuario", "cadperfil", "cadprod", "problemaitens", "cadfunc"})
            t.exec(QStringLiteral("alter table %1 convert to character set latin1").arg(QLatin1String(table)));
        t.exec("insert into cadcliente (codcli, cliente) values (1, 'José Araújo')");
        // Status 'I' with technician 0 keeps this the one waiting order, as the board refresh test
        // counts; its plate 'ÁBC1234' is the only text the plate filter can match.
        t.exec("insert into pedido (numped, codcli, tipoos, tipopedido, status, dtpedido, placa, codfuncTecnico) values "
               "(100, 1, 'S', 'I', 'I', '2026-12-01', 'ÁBC1234', 0)");
        t.exec("insert into cadperfil (codperfil, nomeperfil) values (1, 'OFICINA')");
        // Login and password are accented but fit latin1, giving the login test a user that must
        // succeed.
        t.exec("insert into cadusuario (codusur, login, senha, perfil, status) values (1, 'JOÃO', 'ação', 1, 'S')");
        t.exec("insert into cadprod (codprod, descricao, referencia, excluido) values (1, 'PASTILHA DIANTEIRA Ç', 'R1', 'N')");
        // 'antiga' is the observation already stored; a refused post must leave exactly this text.
        t.exec("insert into problemaitens (codproblema, numped, descricao, ObsMecanico) values (10, 100, 'RODA', 'antiga')");
        m_session = std::make_unique<workshop::Session>(QStringLiteral("latin1_%1").arg(++m_serial));
        m_session->db().setSettings(t.settings());
    }

    void cleanup()
    {
        // The session is dropped before the test database, the reverse of the order in which they
        // were made.
        m_session.reset();
        m_tdb.reset();
    }

    void plateFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("latin1 text") << QStringLiteral("ÁBC") << 1;
        // 'Ő' and the emoji are outside latin1: the filter finds no row instead of failing the
        // query.
        QTest::newRow("double acute") << QStringLiteral("ŐBC") << 0;
        QTest::newRow("emoji") << QStringLiteral("🚗") << 0;
    }

    void plateFilter()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        m_session->rebuildWaitingList(typed);
        // An active query proves the statement ran without an SQL error before the row count is
        // trusted.
        QVERIFY(m_session->qryPendentes().isActive());
        QCOMPARE(m_session->qryPendentes().recordCount(), rows);
    }

    // The background refresh reads both lists and the plate filter's test
    // in one statement: a plate the table cannot hold matches nothing, and
    // the refresh goes on.
    void boardRefreshPlateFilter_data()
    {
        // Same typed plates and expected matches as the waiting-list filter.
        plateFilter_data();
    }

    void boardRefreshPlateFilter()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        workshop::BoardLoader loader(m_tdb->settings());
        loader.setPlateFilter(true, typed);
        std::optional<workshop::BoardSnapshot> got;
        QString failure;
        // The lambdas write into these locals while QTRY_VERIFY_WITH_TIMEOUT spins the event loop
        // for up to 30 seconds.
        connect(&loader, &workshop::BoardLoader::refreshed, this, [&](const workshop::BoardSnapshot& s) { got = s; });
        connect(&loader, &workshop::BoardLoader::refreshFailed, this,
                [&](const QString& message, bool) { failure = message.isEmpty() ? QStringLiteral("?") : message; });
        QVERIFY(loader.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(got || !failure.isEmpty(), 30000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The order stays on the waiting list whatever is typed; the filter only sets its
        // plateMatch flag, so counting true flags gives the matches: 1 for "ÁBC", 0 otherwise.
        QCOMPARE(got->lists.waiting.size(), size_t(1));
        QCOMPARE(int(std::count(got->lists.plateMatch.begin(), got->lists.plateMatch.end(), true)), rows);
    }

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::newRow("latin1 name and password") << QStringLiteral("JOÃO") << QStringLiteral("ação") << true;
        QTest::newRow("name latin1 cannot hold") << QStringLiteral("ŁUKASZ") << QStringLiteral("ação") << false;
        // The key emoji makes only the password unfit; the name alone would match.
        QTest::newRow("password latin1 cannot hold") << QStringLiteral("JOÃO") << QStringLiteral("ação🔑") << false;
    }

    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QCOMPARE(workshop::checkLogin(*m_session, name, password).outcome == workshop::LoginOutcome::Ok, ok);
    }

    void productSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("latin1 text") << QStringLiteral("DIANTEIRA Ç") << 1;
        QTest::newRow("text latin1 cannot hold") << QStringLiteral("PASTILHA Ő") << 0;
    }

    void productSearch()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        data::Statement s(m_session->db(), workshop::productSearchSql(2, false));
        // The same contains-pattern is bound to all four named parameters, so the text may appear
        // in any of those columns.
        const QString pattern = workshop::likeContainsPattern(typed);
        s.bind(QStringLiteral("descricao"), pattern)
            .bind(QStringLiteral("ean13"), pattern)
            .bind(QStringLiteral("referencia"), pattern)
            .bind(QStringLiteral("codfabricante"), pattern)
            .exec();
        int n = 0;
        while (s.next())
            ++n;
        QCOMPARE(n, rows);
    }

    void observation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusalHolds"); // empty: written
        // MySQL's latin1 is the cp1252 set, so '€' fits and the text is written.
        QTest::newRow("latin1 text") << QStringLiteral("troca de óleo, peça nova €") << QString();
        QTest::newRow("double acute") << QStringLiteral("peça Őrs") << QStringLiteral("\"Ő\"");
        QTest::newRow("emoji") << QStringLiteral("ok 👍") << QStringLiteral("\"👍\"");
        // Fits the character set but not the column; the refusal is expected to name the length,
        // 70000.
        QTest::newRow("longer than the column") << QString(70000, QLatin1Char('a')) << QStringLiteral("70000");
    }

    void observation()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusalHolds);
        workshop::UserContext u;
        u.USUARIO = QStringLiteral("ANA");
        u.CODUSUARIO = QStringLiteral("7");
        workshop::RepairTarget target;
        target.codproblema = workshop::ProblemCode(10);
        target.problemNumped = workshop::OrderNumber(100);
        target.headerNumped = workshop::OrderNumber(100);
        const workshop::ObservationPost r =
            workshop::Repair(m_session->db(), target, u).postObservation(text, QStringLiteral("antiga"), true);
        const QString stored = m_tdb->scalar("select ObsMecanico from problemaitens where codproblema=10").toString();
        if (refusalHolds.isEmpty()) {
            QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
            QVERIFY(r.written);
            QCOMPARE(stored, text);
        } else {
            QVERIFY(!r.written);
            QVERIFY2(r.refusal.contains(refusalHolds), qPrintable(r.refusal));
            // A refusal leaves the old observation and the observer column untouched: nothing
            // reaches the row.
            QCOMPARE(stored, QStringLiteral("antiga"));
            QVERIFY(m_tdb->scalar("select UsurObs from problemaitens where codproblema=10").isNull());
        }
    }

    void unfitCharacter_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        // Every character here has a cp1252 byte, so none is unfit and the result is empty.
        QTest::newRow("latin1, cp1252 extras") << "latin1" << QStringLiteral("€ “aspas” — ™ Œ") << QString();
        // U+0085 is a C1 control with no cp1252 character (byte 0x85 there is '…'), so it is
        // reported as the first unfit one.
        QTest::newRow("latin1, C1 control") << "latin1" << (QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")) << QString(QChar(0x85));
        QTest::newRow("latin1, polish") << "latin1" << QStringLiteral("Łódź") << QStringLiteral("Ł");
        // utf8mb3 holds only characters up to U+FFFF; '🚗' lies beyond, while 'ã' fits.
        QTest::newRow("utf8mb3, emoji") << "utf8mb3" << QStringLiteral("São 🚗") << QStringLiteral("🚗");
        QTest::newRow("utf8mb4, emoji") << "utf8mb4" << QStringLiteral("São 🚗") << QString();
    }

    void unfitCharacter()
    {
        QFETCH(QString, charset);
        QFETCH(QString, text);
        QFETCH(QString, first);
        // The result is the first character the set cannot store, or empty when all fit.
        QCOMPARE(data::firstUnfitCharacter(charset, text), first);
    }
};

QTEST_MAIN(TestLatin1)
#include "tst_latin1.moc"
