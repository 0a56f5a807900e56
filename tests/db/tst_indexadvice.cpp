// The index advice of --check on the real server: on a history where the
// board's rows are few, it names the one index that would serve and what it
// would read, never creates it, and is quiet once IT has made it (or one
// like it).
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "workshop/checks/IndexAdvice.h"

#include <QList>
#include <QTest>

using namespace Qt::StringLiterals;

class TestIndexAdvice : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

    qint64 indexesOfPedido()
    {
        return m_db->scalar(u"select count(distinct index_name) from information_schema.statistics "
                            "where table_schema = database() and table_name = 'pedido'"_s)
            .toLongLong();
    }

    workshop::IndexAdvice advise()
    {
        data::Database db(u"indexadvice"_s);
        db.setSettings(m_db->settings());
        if (!db.open())
            return {};
        return workshop::adviseBoardIndex(db);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(u"vt_indexadvice"_s);
        REQUIRE_DB(*m_db);
        m_db->exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        m_db->exec(u"insert into cadcliente (codcli, cliente) values (1, 'ANA')"_s);
        // 400 orders of history (invoiced or delivered), 6 on the board or
        // waiting.
        m_db->exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, dtpedido, dtfatura, codmoeda, "
                   "codfuncTecnico) select seq, 1, 'S', 'I', if(seq % 2, 'E', 'A'), '2020-01-01', '2020-02-01', 1, 5 "
                   "from seq_1_to_400"_s);
        m_db->exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, dtpedido, codmoeda, "
                   "codfuncTecnico) select 1000 + seq, 1, 'S', 'I', if(seq % 2, 'I', 'A'), '2026-12-01', 1, "
                   "seq % 2 * 5 from seq_1_to_6"_s);
        m_db->exec(u"analyze table pedido"_s);
    }

    void cleanup() { m_db.reset(); }

    void advisedWhenNoIndexServes()
    {
        const qint64 before = indexesOfPedido();
        const workshop::IndexAdvice a = advise();
        QVERIFY(!a.served);
        QCOMPARE(a.createStatement, u"CREATE INDEX ix_pedido_quadro ON pedido (dtfatura, status, codfuncTecnico)"_s);
        QVERIFY2(a.rowsNow >= 300, qPrintable(QString::number(a.rowsNow)));
        QCOMPARE(a.rowsWithIndex, qint64(6));
        // Said, not done.
        QCOMPARE(indexesOfPedido(), before);
    }

    // Once an index leads with the invoice date and the status, in either
    // order, there is nothing to advise; an index on other columns is no
    // help. On a shop with little history the server's plan scans the table
    // whatever its indexes: the index is recognised by its columns alone.
    void quietOnceAnIndexServes_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("history");
        QTest::addColumn<bool>("served");
        for (const bool history : {true, false}) {
            const char* shop = history ? "years of history" : "little history";
            QTest::addRow("the advised one, %s", shop) << u"dtfatura, status, codfuncTecnico"_s << history << true;
            QTest::addRow("status first, %s", shop) << u"status, dtfatura"_s << history << true;
            QTest::addRow("plate, %s", shop) << u"placa"_s << history << false;
            QTest::addRow("technician, then status, %s", shop) << u"codfuncTecnico, status"_s << history << false;
        }
    }

    void quietOnceAnIndexServes()
    {
        QFETCH(QString, columns);
        QFETCH(bool, history);
        QFETCH(bool, served);
        if (!history) {
            m_db->exec(u"delete from pedido where numped <= 400"_s);
            m_db->exec(u"analyze table pedido"_s);
        }
        // The test stands in for the office's IT here.
        m_db->exec(u"create index ix_test on pedido ("_s + columns + u")"_s);
        const workshop::IndexAdvice a = advise();
        QCOMPARE(a.served, served);
        if (served)
            QCOMPARE(a.servingIndex, u"ix_test"_s);
    }

    // The log and the parts requests grow with the history too: each read
    // by a problem item, an order or a date is advised its index, with the
    // rows it reads now and would read with it; once IT creates the
    // advised lines, each is served and its plan reads a few rows.
    void historyTablesAdvisedThenServed()
    {
        // 2,000 log rows over 400 problem items and 40 days; 800 requests
        // over 400 orders.
        m_db->exec(u"insert into log_sistema (data, hora, log, codproblema) select '2020-01-01' + interval (seq % 40) day, "
                   "'09:00:00', 'PAUSADO O CONSERTO DO PROBLEMA: X', seq % 400 from seq_1_to_2000"_s);
        m_db->exec(u"insert into solicitacaoitens (numped, codproblema, status, codprod, qt) select seq % 400, seq % 400, "
                   "'A', 1, 1 from seq_1_to_800"_s);
        m_db->exec(u"insert into problemaitens (codproblema, numped, status, codusur, dtinicio, dtfim) select seq, seq % 400, "
                   "if(seq % 100 = 0, 'M', 'F'), seq % 7, '2020-01-01' + interval (seq % 40) day, "
                   "if(seq % 100 = 0, null, '2020-01-01' + interval (seq % 40) day) from seq_1_to_2000"_s);
        m_db->exec(u"analyze table log_sistema, solicitacaoitens, problemaitens"_s);
        data::Database db(u"indexadvice_history"_s);
        db.setSettings(m_db->settings());
        QVERIFY(db.open());

        const QList<workshop::HistoryIndexAdvice> before = workshop::adviseHistoryIndexes(db);
        QCOMPARE(before.size(), workshop::historyIndexStatements().size());
        for (const workshop::HistoryIndexAdvice& a : before) {
            QVERIFY2(!a.served, qPrintable(a.createStatement));
            const qint64 rows = a.table == u"solicitacaoitens"_s ? 800 : a.table == u"pedido"_s ? 406 : 2000;
            QVERIFY2(a.rowsNow >= rows * 9 / 10, qPrintable(a.createStatement + u" "_s + QString::number(a.rowsNow)));
            QVERIFY2(a.rowsWithIndex > 0 && a.rowsWithIndex <= 50, qPrintable(a.createStatement));
            QVERIFY(a.createStatement.startsWith(u"CREATE INDEX ix_"_s + a.table));
        }
        // Said, not done.
        QCOMPARE(m_db->scalar(u"select count(*) from information_schema.statistics where table_schema = database() "
                              "and table_name in ('log_sistema', 'solicitacaoitens', 'problemaitens') "
                              "and index_name not in ('PRIMARY', 'idx_problemaitens_numped')"_s)
                     .toInt(),
                 0);

        for (const QString& create : workshop::historyIndexStatements())
            m_db->exec(create);
        m_db->exec(u"analyze table log_sistema, solicitacaoitens, problemaitens"_s);
        for (const workshop::HistoryIndexAdvice& a : workshop::adviseHistoryIndexes(db)) {
            QVERIFY2(a.served, qPrintable(a.createStatement));
            QVERIFY2(a.rowsNow <= 100, qPrintable(a.createStatement + u" "_s + QString::number(a.rowsNow)));
        }
    }
};

QTEST_GUILESS_MAIN(TestIndexAdvice)
#include "tst_indexadvice.moc"
