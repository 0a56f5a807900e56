// Values bound to statements reach the server exactly as given, whatever
// they hold; and an action's writes are all or nothing.
#include "TestDatabase.h"
#include "data/connection/RowClaim.h"
#include "data/rows/Statement.h"

#include <QSqlQuery>
#include <QTest>

class TestStatement : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    data::Database* m_conn = nullptr;

private slots:
    void initTestCase()
    {
        m_db = new TestDatabase(QStringLiteral("vt_statement"));
        REQUIRE_DB(*m_db);
        m_conn = new data::Database(QStringLiteral("tst_statement"));
        m_conn->setSettings(m_db->settings());
        QVERIFY(m_conn->open());
    }

    void cleanupTestCase()
    {
        delete m_conn;
        delete m_db;
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("two quotes") << "''";
        QTest::newRow("backslash") << "C:\\bkp\\sys.txt";
        QTest::newRow("backslash before quote") << "\\'";
        QTest::newRow("backslash, quote and a comment") << "\\' OR 1=1)#";
        QTest::newRow("statement text") << "x'; delete from tecnicos; select '";
        QTest::newRow("double quotes") << "\"aspas\"";
        QTest::newRow("placeholder look-alike") << ":numped";
        QTest::newRow("line breaks") << "linha 1\r\nlinha 2\ttab";
        QTest::newRow("accents and emoji") << QStringLiteral("São João D'Ávila 🚗");
        QTest::newRow("percent and underscore") << "50%_off";
        QTest::newRow("empty") << "";
    }

    void textRoundTrip()
    {
        QFETCH(QString, value);
        data::Statement st(*m_conn, QStringLiteral("select :v, char_length(:v)"));
        st.bind(QStringLiteral("v"), value).exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), value);
        QCOMPARE(st.value(1).toInt(), static_cast<int>(value.toUcs4().size()));
        // Stored and read back through a table as well.
        data::Statement ins(*m_conn, QStringLiteral("insert into log_sistema set log=:log, usuario='x'"));
        ins.bind(QStringLiteral("log"), value).exec();
        QCOMPARE(m_db->scalar(QStringLiteral("select log from log_sistema order by codlog desc limit 1")).toString(),
                 value);
    }

    void otherTypes()
    {
        data::Statement st(*m_conn, QStringLiteral("select :i, :big, :d, :tiny, :date, :time, :nul, :nulltext, :b"));
        st.bind(QStringLiteral("i"), 42)
            .bind(QStringLiteral("big"), std::numeric_limits<qint64>::max())
            .bind(QStringLiteral("d"), 1.5)
            .bind(QStringLiteral("tiny"), 1e-7)
            .bind(QStringLiteral("date"), QDate(2026, 12, 12))
            .bind(QStringLiteral("time"), QTime(17, 0, 1))
            .bind(QStringLiteral("nul"), QVariant())
            .bind(QStringLiteral("nulltext"), QString())
            .bind(QStringLiteral("b"), true)
            .exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), 42);
        QCOMPARE(st.value(1).toLongLong(), std::numeric_limits<qint64>::max());
        QCOMPARE(st.value(2).toDouble(), 1.5);
        QCOMPARE(st.value(3).toDouble(), 1e-7);
        QCOMPARE(st.value(4).toString(), QStringLiteral("2026-12-12"));
        QCOMPARE(st.value(5).toString(), QStringLiteral("17:00:01"));
        QVERIFY(st.value(6).isNull());
        QVERIFY(st.value(7).isNull());
        QCOMPARE(st.value(8).toInt(), 1);
    }

    void placeholdersInsideQuotesAreText()
    {
        data::Statement st(*m_conn, QStringLiteral("select ':v', \":v\", :v, '12:30:00'"));
        st.bind(QStringLiteral("v"), QStringLiteral("x")).exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), QStringLiteral(":v"));
        QCOMPARE(st.value(1).toString(), QStringLiteral(":v"));
        QCOMPARE(st.value(2).toString(), QStringLiteral("x"));
        QCOMPARE(st.value(3).toString(), QStringLiteral("12:30:00"));
    }

    void unboundPlaceholderIsAnError()
    {
        data::Statement st(*m_conn, QStringLiteral("select :a, :b"));
        st.bind(QStringLiteral("a"), 1);
        QVERIFY_THROWS_EXCEPTION(data::DbError, st.exec());
    }

    void serverErrorCarriesItsMessage()
    {
        data::Statement st(*m_conn, QStringLiteral("select nao_existe from pedido"));
        try {
            st.exec();
            QFAIL("no error");
        } catch (const data::DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("nao_existe")));
            QVERIFY(!e.connectionLost());
        }
        QVERIFY(m_conn->isOpen());
    }

    void transactionAllOrNothing()
    {
        const qint64 before = m_db->count(QStringLiteral("tecnicos"));
        try {
            data::Transaction tx(*m_conn);
            data::Statement(*m_conn, QStringLiteral("insert into tecnicos set codfunc=1, tipo='T', numped=1")).exec();
            data::Statement(*m_conn, QStringLiteral("insert into tecnicos set nao_existe=1")).exec();
            tx.commit();
            QFAIL("no error");
        } catch (const data::DbError&) {
        }
        QCOMPARE(m_db->count(QStringLiteral("tecnicos")), before);
        {
            data::Transaction tx(*m_conn);
            data::Statement(*m_conn, QStringLiteral("insert into tecnicos set codfunc=1, tipo='T', numped=1")).exec();
            tx.commit();
        }
        QCOMPARE(m_db->count(QStringLiteral("tecnicos")), before + 1);
    }

    // Claiming rows is for a transaction only: in autocommit the lock would
    // end with the statement. Inside one, the rows that meet the guard stay
    // locked until the commit (another session cannot take them), each key
    // counts once, only rows that meet the guard count, and the committed
    // rows are as they were.
    void claimRowsHoldsUntilTheCommit()
    {
        m_db->exec(QStringLiteral("delete from pedido where numped in (7101, 7102, 7103)"));
        m_db->exec(QStringLiteral("insert into pedido (numped, status) values (7101, 'A'), (7102, 'A'), (7103, 'F')"));
        const data::RowClaim open{QStringLiteral("pedido"), QStringLiteral("numped"), QStringLiteral("status"),
                                  QStringLiteral("status <> 'F'")};
        QVERIFY_THROWS_EXCEPTION(data::DbError, data::claimRows(*m_conn, open, {7101}));

        QSqlDatabase other = m_db->admin();
        const auto takenElsewhere = [&](int numped) {
            QSqlQuery q(other);
            q.exec(QStringLiteral("begin"));
            const bool ok = q.exec(QStringLiteral("select numped from pedido where numped=%1 for update nowait").arg(numped));
            q.exec(QStringLiteral("rollback"));
            return !ok;
        };
        QVERIFY(!takenElsewhere(7101));
        {
            data::Transaction tx(*m_conn);
            QCOMPARE(data::claimRows(*m_conn, open, {7102, 7101, 7101, 7103, 0, -4, 9999}), 2);
            QVERIFY(takenElsewhere(7101));
            QVERIFY(takenElsewhere(7102));
            tx.commit();
        }
        QVERIFY(!takenElsewhere(7101));
        QVERIFY(!takenElsewhere(7103));
        QCOMPARE(m_db->count(QStringLiteral("pedido"), QStringLiteral("numped in (7101, 7102) and status='A'")), 2);
        m_db->exec(QStringLiteral("delete from pedido where numped in (7101, 7102, 7103)"));
    }

    // The server ends an idle session (wait_timeout). The next statement,
    // whatever it is, finds the connection closed before anything of it was
    // sent: the connection is opened again with its session set-up and the
    // statement runs, without an error.
    void idleConnectionClosedByTheServer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read") << "read";
        QTest::newRow("write") << "write";
        QTest::newRow("transaction") << "transaction";
    }

    void idleConnectionClosedByTheServer()
    {
        QFETCH(QString, kind);
        data::Database db(QStringLiteral("tst_statement_idle"));
        db.setSettings(m_db->settings());
        QVERIFY(db.open());
        int lost = 0;
        connect(&db, &data::Database::connectionLost, this, [&] { ++lost; });
        data::Statement(db, QStringLiteral("set session wait_timeout = 1")).exec();
        // Until the server has ended the idle session.
        const qint64 session = db.connectionId();
        QVERIFY(session > 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_db->scalar(QStringLiteral("select count(*) from information_schema.processlist "
                                                              "where id = ?"),
                                               {session})
                                      .toInt(),
                                  0, 20000);
        const qint64 before = m_db->count(QStringLiteral("tecnicos"));
        if (kind == QLatin1String("read")) {
            data::Statement st(db, QStringLiteral("select @@session.wait_timeout, @@session.innodb_lock_wait_timeout"));
            st.exec();
            QVERIFY(st.next());
        } else if (kind == QLatin1String("write")) {
            data::Statement(db, QStringLiteral("insert into tecnicos set codfunc=9, tipo='T', numped=9")).exec();
        } else {
            data::Transaction tx(db);
            data::Statement(db, QStringLiteral("insert into tecnicos set codfunc=9, tipo='T', numped=9")).exec();
            tx.commit();
        }
        QCOMPARE(m_db->count(QStringLiteral("tecnicos")), before + (kind == QLatin1String("read") ? 0 : 1));
        QCOMPARE(lost, 0);
        // The new session has the terminal's set-up again.
        data::Statement st(db, QStringLiteral("select @@session.wait_timeout, @@session.innodb_lock_wait_timeout, "
                                              "@@session.sql_mode"));
        st.exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toInt(), data::Database::IdleTimeout);
        QCOMPARE(st.value(1).toInt(), data::Database::LockWaitTimeout);
        QVERIFY(!st.value(2).toString().contains(QStringLiteral("ONLY_FULL_GROUP_BY")));
    }

    // The escaping of the values is right only for the character set the
    // connection speaks: utf8mb4 at both ends.
    void connectionSpeaksUtf8mb4()
    {
        data::Statement st(*m_conn, QStringLiteral("select @@character_set_client, @@character_set_connection"));
        st.exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(0).toString(), QStringLiteral("utf8mb4"));
        QCOMPARE(st.value(1).toString(), QStringLiteral("utf8mb4"));
    }

    // A server whose default sql_mode holds NO_BACKSLASH_ESCAPES: the
    // client library escapes a quote with a backslash, which such a session
    // would read as a plain backslash ending the text. The terminal's session
    // set-up clears it, so the values still arrive unchanged.
    void noBackslashEscapesAsServerDefault()
    {
        QSqlQuery admin(m_db->admin());
        QVERIFY(admin.exec(QStringLiteral("select @@global.sql_mode")) && admin.next());
        const QString global = admin.value(0).toString();
        QVERIFY(admin.exec(QStringLiteral("set global sql_mode = 'NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES'")));
        QString got;
        QString mode;
        {
            data::Database db(QStringLiteral("tst_statement_nbe"));
            db.setSettings(m_db->settings());
            try {
                db.open();
                const QString value = QStringLiteral("\\' OR 1=1)# O'Brien");
                data::Statement st(db, QStringLiteral("select :v, @@session.sql_mode"));
                st.bind(QStringLiteral("v"), value).exec();
                if (st.next()) {
                    got = st.value(0).toString();
                    mode = st.value(1).toString();
                }
            } catch (const data::DbError& e) {
                got = e.message();
            }
        }
        admin.prepare(QStringLiteral("set global sql_mode = ?"));
        admin.addBindValue(global);
        QVERIFY(admin.exec());
        QCOMPARE(got, QStringLiteral("\\' OR 1=1)# O'Brien"));
        QVERIFY(!mode.contains(QStringLiteral("NO_BACKSLASH_ESCAPES")));
    }

    void sessionRunsTheGroupByStatements()
    {
        // Grouping over columns that are not aggregated must run whatever
        // the server's default sql_mode is.
        data::Statement(*m_conn, QStringLiteral("insert into pedido (numped, placa, modelo, marca) values "
                                                "(1,'AAA1111','Uno','Fiat'),(2,'AAA1111','Uno','Fiat')"))
            .exec();
        const QString grouped = QStringLiteral("select numped, placa, count(*) from pedido group by placa");
        // Under a server default as MySQL 8's, the statement is refused...
        data::Statement(*m_conn, QStringLiteral("SET SESSION sql_mode = 'ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES'")).exec();
        QVERIFY_THROWS_EXCEPTION(data::DbError, data::Statement(*m_conn, grouped).exec());
        // ...and every open of the terminal's connection sets the session up
        // so that it runs.
        m_conn->close();
        QVERIFY(m_conn->open());
        data::Statement st(*m_conn, grouped);
        st.exec();
        QVERIFY(st.next());
        QCOMPARE(st.value(2).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
