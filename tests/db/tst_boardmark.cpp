// The board's change mark against the real server: every part of it is a key
// lookup, whatever the history; every kind of change to a table the board
// reads moves it, the office's included (an emptied log too); reads and
// rolled-back writes leave it as it was.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardProbe.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestBoardMark : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<data::Database> m_board;

    workshop::BoardMark mark()
    {
        data::Statement st = workshop::boardMarkStatement(*m_board);
        st.exec();
        return workshop::readBoardMark(st);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(u"vt_boardmark"_s);
        REQUIRE_DB(*m_db);
        TestDatabase& t = *m_db;
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadfunc values (5, 'CARLOS', 1)"_s);
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'ANA')"_s);
        t.exec(u"insert into pedido (numped, codcli, tipoos, status, codfuncTecnico) values (1, 1, 'S', 'A', 5)"_s);
        t.exec(u"insert into problemaitens (codproblema, numped, descricao, status) values (1, 1, 'RODA', 'A')"_s);
        t.exec(u"insert into solicitacaoitens (numped, codproblema, status) values (1, 1, 'P')"_s);
        // A history: a thousand log rows.
        t.exec(u"insert into log_sistema (data, hora, log, numped) select current_date, '08:00:00', 'X', seq "
               "from seq_1_to_1000"_s);
        m_board = std::make_unique<data::Database>(u"vt_boardmark_board"_s);
        m_board->setSettings(m_db->settings());
    }

    void cleanup()
    {
        m_board.reset();
        m_db.reset();
    }

    // The log's newest key from the end of its primary key; each change
    // time from the data dictionary by schema and table name, without
    // listing the schema.
    void everyPartIsAKeyLookup()
    {
        data::Statement explain(*m_board, u"explain "_s + workshop::boardMarkSql());
        explain.exec();
        int dictionary = 0, logKey = 0;
        while (explain.next()) {
            const QString table = explain.value(u"table"_s).toString();
            const QString extra = explain.value(u"Extra"_s).toString();
            if (table == u"tables"_s) {
                QVERIFY2(extra.contains(u"Scanned 0 databases"_s), qPrintable(extra));
                ++dictionary;
            } else if (extra.contains(u"Select tables optimized away"_s)) {
                ++logKey;
            } else {
                QVERIFY2(table.isEmpty(), qPrintable(table + u": "_s + extra));
            }
        }
        QCOMPARE(dictionary, int(workshop::boardProbeTables().size()));
        QCOMPARE(logKey, 1);
    }

    void changes_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("moves");
        auto row = [](const char* name, QStringList sql, bool moves) { QTest::newRow(name) << sql << moves; };
        row("a new order", {u"insert into pedido (numped, codcli, status) values (2, 1, 'A')"_s}, true);
        row("an order invoiced", {u"update pedido set dtfatura = current_date where numped = 1"_s}, true);
        row("a repair started", {u"update problemaitens set status = 'M', dtinicio = current_date"_s}, true);
        row("a parts request approved", {u"update solicitacaoitens set status = 'A'"_s}, true);
        row("a log row", {u"insert into log_sistema (data, hora, log) values (current_date, current_time, 'Y')"_s},
            true);
        row("the log emptied", {u"truncate table log_sistema"_s}, true);
        row("old log rows deleted", {u"delete from log_sistema where codlog <= 10"_s}, true);
        row("a client renamed", {u"update cadcliente set cliente = 'ANA MARIA'"_s}, true);
        row("a technician renamed", {u"update cadfunc set nome = 'CARLOS A.'"_s}, true);
        row("a currency renamed", {u"update cadmoeda set moeda = 'R$'"_s}, true);
        row("reads", {u"select * from pedido"_s, u"select count(*) from log_sistema"_s}, false);
        row("a write rolled back",
            {u"start transaction"_s, u"update pedido set placa = 'X' where numped = 1"_s, u"rollback"_s}, false);
        row("a table the board does not read", {u"insert into imprimir (numped) values (1)"_s}, false);
    }

    void changes()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, moves);
        // Past the second of the fixture's changes (and the stamp's lag):
        // a change now must carry a later time.
        workshop::BoardMark before = mark();
        QTRY_VERIFY_WITH_TIMEOUT(!(before = mark()).recent, 5000);
        for (const QString& sql : statements)
            m_db->exec(sql);
        const workshop::BoardMark after = mark();
        QCOMPARE(!(after == before), moves);
        QCOMPARE(after.session, before.session);
        QVERIFY(after.serverNow >= before.serverNow);
    }
};

QTEST_GUILESS_MAIN(TestBoardMark)
#include "tst_boardmark.moc"
