// The board and the waiting list against a real server: who is on which
// view, in which order, and the plate filter with any typed text.
#include "TestDatabase.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/TextHelpers.h"
#include "workshop/board/Session.h"

#include <QTest>

#include <optional>

namespace {

// The board's statement in its original join order (cadcliente first), to
// check that the reordered one returns the same rows in the same order.
const char* kOriginalBoardJoin =
    "select pedido.numped from cadcliente,pedido "
    " left join cadmoeda on cadmoeda.codmoeda=pedido.codmoeda"
    " where cadcliente.codcli=pedido.codcli and pedido.status is not null"
    " and ( pedido.numchassi like '%%' OR pedido.modelo like '%%' or pedido.Marca like '%%'"
    " or pedido.placa like '%%' or cadcliente.cliente like '%%' or pedido.numped like '%00000000000%')"
    " and pedido.dtfatura is null and pedido.tipopedido<> 'O' and pedido.status IN ('I','A')"
    " and pedido.tipoos='S' and pedido.tipopedido<> 'C' and pedido.codfuncTecnico>0"
    " GROUP BY pedido.NUMPED order by pedido.dtpedido desc, cadcliente.cliente";

// One list's column names and rows as a Session's dataset holds them, compared against what the
// background loader reads.
struct Table
{
    QStringList fields;
    workshop::Rows rows;
};

// Writes NULL as "<NULL>" so a NULL cell is told apart from whatever valueText gives for a value.
QString rowText(const QVector<QVariant>& r)
{
    QStringList parts;
    for (const QVariant& v : r)
        parts << (v.isNull() ? QStringLiteral("<NULL>") : data::valueText(v));
    return parts.join(u'|');
}

// Same rows with the same values; the same order of (entry date, client).
void sameRowsSameOrder(const workshop::Rows& mine, const workshop::Rows& today, const QStringList& fields)
{
    // If a column is missing, indexOf gives -1 and value(-1) gives an empty QVariant, so every key
    // still builds.
    const int d = static_cast<int>(fields.indexOf(QStringLiteral("dtpedido")));
    const int c = static_cast<int>(fields.indexOf(QStringLiteral("cliente")));
    QStringList keysMine, keysToday, rowsMine, rowsToday;
    for (const auto& r : mine) {
        keysMine << data::valueText(r.value(d)) + u'|' + data::valueText(r.value(c));
        rowsMine << rowText(r);
    }
    for (const auto& r : today) {
        keysToday << data::valueText(r.value(d)) + u'|' + data::valueText(r.value(c));
        rowsToday << rowText(r);
    }
    // The (date, client) sequence must match row for row; rows that tie on it may come in either
    // order.
    QCOMPARE(keysMine, keysToday);
    // The full rows are compared after sorting. Two rows of the same date and client swapped
    // between the lists still pass; a differing cell does not.
    rowsMine.sort();
    rowsToday.sort();
    QCOMPARE(rowsMine, rowsToday);
}

// A dataset's rows as read.
workshop::Rows rowsOf(const data::Dataset& ds)
{
    // Copies every cell by record and column index, in the dataset's order.
    workshop::Rows out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < ds.fields().size(); ++c)
            row << ds.value(r, c);
        out.push_back(row);
    }
    return out;
}

// The numped of each record as text, in dataset order, so counts and positions can be checked.
QStringList numpeds(data::Dataset& ds)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.asString(r, QStringLiteral("numped"));
    return out;
}

} // namespace

class TestBoard : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    // Opened once in initTestCase and shared by every test; plateFilter and
    // refreshKeepsCurrentRowByKey change its lists for the tests after them.
    workshop::Session* m_session = nullptr;

    // Inserts one order. dtprevisao takes the same date as dtpedido, and osgarantia 'N' and
    // codmoeda 1 are fixed. The defaults give a service order ('S') that is not invoiced, with
    // plate ABC-1234 for client 1.
    void addOrder(int numped, const QVariant& tecnico, const QString& status, const QString& tipopedido,
                  const QString& tipoos = QStringLiteral("S"), const QVariant& dtfatura = QVariant(),
                  const QVariant& placa = QStringLiteral("ABC-1234"), const QString& dtpedido = QStringLiteral("2026-12-01"),
                  int codcli = 1)
    {
        // The bound values follow the placeholders in order: numped, codcli, tipoos, tipopedido,
        // status, dtpedido, dtprevisao, dtfatura, placa and codfuncTecnico.
        m_db->exec(QStringLiteral("insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, "
                                  "dtpedido, dtprevisao, HrPrevEntrega, dtfatura, placa, marca, modelo, numchassi, "
                                  "codfuncTecnico, codmoeda) values (?,?,?,?,?,'N',?,?,'17:00:00',?,?,'Fiat','Uno','9BW',?,1)"),
                   {numped, codcli, tipoos, tipopedido, status, dtpedido, dtpedido, dtfatura, placa, tecnico});
    }

private slots:
    void initTestCase()
    {
        // One database for the whole test case: rows seeded here stay for every test, and the row
        // count checked in plateFilter depends on them.
        m_db = new TestDatabase(QStringLiteral("vt_board"));
        REQUIRE_DB(*m_db);
        m_db->exec(QStringLiteral("insert into cadmoeda values (1, 'REAL')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (5, 'Carlos Técnico', 1)"));
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (1, 'João da Silva'), "
                                  "(2, 'Ana Conceição'), (3, 'Zé Gonçalves')"));
        // Membership cases: numped 1xx.
        addOrder(101, 5, "I", "I");                      // board
        addOrder(102, 5, "A", "E");                      // board
        addOrder(103, 0, "I", "I");                      // waiting
        // A null int QVariant, so codfuncTecnico is stored as NULL.
        addOrder(104, QVariant(QMetaType(QMetaType::Int)), "I", "I"); // technician NULL: neither
        addOrder(105, 5, "O", "I");                      // on hold: neither
        addOrder(106, 5, "P", "I");
        addOrder(107, 5, "R", "I");
        addOrder(108, 5, "E", "I");
        addOrder(109, 5, "F", "I");
        addOrder(110, 5, "I", "C");                      // kind C: neither
        addOrder(111, 5, "I", "O");                      // kind O: neither
        addOrder(112, 0, "A", "B");                      // waiting, bonus kind
        addOrder(113, 5, "I", "I", "V");                 // not a service order
        addOrder(114, 5, "I", "I", "S", QStringLiteral("2026-12-02")); // invoiced
        addOrder(115, 0, "I", "I", "S", QStringLiteral("2026-12-02")); // invoiced, no technician
        addOrder(116, 0, "O", "I");                      // technician 0 but on hold
        addOrder(117, QVariant(QMetaType(QMetaType::Int)), "A", "I"); // NULL technician, approved
        addOrder(118, -3, "I", "I");                     // negative technician: neither
        // Client 99 is never inserted into cadcliente.
        addOrder(119, 5, "I", "I", "S", {}, QStringLiteral("NOC-0001"), QStringLiteral("2026-12-01"), 99); // no client
        addOrder(120, 5, "I", "I");                      // only the client name: on the board
        addOrder(121, 0, "A", "I");                      // only the client name: waiting
        // Clears every order field the board's search looks at, so only the client name is left to
        // match.
        m_db->exec(QStringLiteral("update pedido set numchassi=NULL, modelo=NULL, marca=NULL, placa=NULL "
                                  "where numped in (120, 121)"));
        // A client whose name is NULL, used by order 122.
        m_db->exec(QStringLiteral("insert into cadcliente (codcli, cliente) values (4, NULL)"));
        addOrder(122, 5, "A", "I", "S", {}, QStringLiteral("NUL-0001"), QStringLiteral("2026-12-01"), 4); // client name NULL
        m_db->exec(QStringLiteral("update pedido set numchassi=NULL, modelo=NULL, marca=NULL, placa=NULL "
                                  "where numped=122"));
        addOrder(123, 0, "I", "I", "S", {}, QStringLiteral("xyz-9999"));  // lower-case plate
        addOrder(124, 5, "I", "I", "S", {}, QStringLiteral("XYZ-5555"));  // a board plate the filter ignores
        addOrder(125, 0, "I", "I");
        addOrder(126, 5, "I", "I");
        // Set after insertion because addOrder always binds a status string.
        m_db->exec(QStringLiteral("update pedido set status=NULL where numped in (125, 126)")); // status NULL
        // Plate filter cases: numped 2xx, all waiting.
        addOrder(201, 0, "I", "I", "S", {}, QStringLiteral("XYZ%12"));
        addOrder(202, 0, "I", "I", "S", {}, QStringLiteral("XYZ_12"));
        addOrder(203, 0, "I", "I", "S", {}, QStringLiteral("XYZA12"));
        addOrder(204, 0, "I", "I", "S", {}, QStringLiteral("D'AGUA1"));
        addOrder(205, 0, "I", "I", "S", {}, QStringLiteral("BK\\SL1"));
        addOrder(206, 0, "I", "I", "S", {}, QStringLiteral("ABC1D23"));
        // A null string QVariant, so this order's plate is NULL.
        addOrder(207, 0, "I", "I", "S", {}, QVariant(QMetaType(QMetaType::QString)));
        // Order: dates and clients.
        addOrder(301, 5, "I", "I", "S", {}, QStringLiteral("ORD-0001"), QStringLiteral("2026-12-10"), 3);
        addOrder(302, 5, "I", "I", "S", {}, QStringLiteral("ORD-0002"), QStringLiteral("2026-12-10"), 2);
        addOrder(303, 5, "A", "I", "S", {}, QStringLiteral("ORD-0003"), QStringLiteral("2026-12-11"), 1);

        m_session = new workshop::Session(QStringLiteral("tst_board"));
        m_session->db().setSettings(m_db->settings());
        // Connected before open so afterConnect runs on connecting; the two checks after open
        // depend on that.
        connect(&m_session->db(), &data::Database::connected, m_session, &workshop::Session::afterConnect);
        QVERIFY(m_session->db().open());
        QVERIFY(m_session->qryOS().isActive());
        QVERIFY(m_session->qryPendentes().isActive());
    }

    void cleanupTestCase()
    {
        // The session goes before the test database it reads.
        delete m_session;
        delete m_db;
    }

    void membership_data()
    {
        QTest::addColumn<int>("numped");
        QTest::addColumn<QString>("view");
        QTest::newRow("technician above 0, inspection") << 101 << "board";
        QTest::newRow("technician above 0, approved, external") << 102 << "board";
        QTest::newRow("technician 0") << 103 << "waiting";
        QTest::newRow("technician NULL") << 104 << "none";
        QTest::newRow("status O") << 105 << "none";
        QTest::newRow("status P") << 106 << "none";
        QTest::newRow("status R") << 107 << "none";
        QTest::newRow("status E") << 108 << "none";
        QTest::newRow("status F") << 109 << "none";
        QTest::newRow("kind C") << 110 << "none";
        QTest::newRow("kind O") << 111 << "none";
        QTest::newRow("technician 0, bonus kind") << 112 << "waiting";
        QTest::newRow("tipoos not S") << 113 << "none";
        QTest::newRow("invoiced with technician") << 114 << "none";
        QTest::newRow("invoiced without technician") << 115 << "none";
        QTest::newRow("technician 0, on hold") << 116 << "none";
        QTest::newRow("technician NULL, approved") << 117 << "none";
        QTest::newRow("negative technician") << 118 << "none";
        QTest::newRow("client missing") << 119 << "none";
        QTest::newRow("only the client name, technician") << 120 << "board";
        QTest::newRow("no text, no technician") << 121 << "waiting";
        QTest::newRow("no client name, no other text") << 122 << "none";
        QTest::newRow("status NULL, no technician") << 125 << "none";
        QTest::newRow("status NULL, technician") << 126 << "none";
    }

    // An order must appear exactly once on its expected list and not at all on the other; "none"
    // means it is on neither.
    void membership()
    {
        QFETCH(int, numped);
        QFETCH(QString, view);
        const QStringList board = numpeds(m_session->qryOS());
        const QStringList waiting = numpeds(m_session->qryPendentes());
        const QString n = QString::number(numped);
        QCOMPARE(board.count(n), view == "board" ? 1 : 0);
        QCOMPARE(waiting.count(n), view == "waiting" ? 1 : 0);
    }

    // Holds because 301 to 303 carry the latest dtpedido of the seeded rows; the later order 150
    // is only added by refreshKeepsCurrentRowByKey, which runs after this test.
    void boardOrderNewestFirstThenClient()
    {
        const QStringList board = numpeds(m_session->qryOS());
        // 303 (Dec 11) first, then Dec 10 by client name: Ana (302) before Zé (301).
        QCOMPARE(board.mid(0, 3), (QStringList{"303", "302", "301"}));
    }

    void boardSameRowsAsOriginalJoinOrder()
    {
        // Service orders of the same date and client may come in either
        // order (the server's); everything else must match exactly.
        data::Statement st(m_session->db(), QString::fromUtf8(kOriginalBoardJoin));
        // Reads the order numbers the original join returns, in its order.
        st.exec();
        QStringList original;
        while (st.next())
            original << st.value(0).toString();
        data::Dataset& os = m_session->qryOS();
        QStringList mine = numpeds(os);
        QStringList sortKeysMine, sortKeysOriginal;
        for (int r = 0; r < os.recordCount(); ++r)
            sortKeysMine << os.asString(r, QStringLiteral("dtpedido")) + u'|' + os.asString(r, QStringLiteral("cliente"));
        // For each of those orders the date and client are fetched from the server, building the
        // same key the session's rows give.
        for (const QString& n : original) {
            const QList<QVariantList> row = m_db->rows(QStringLiteral("select p.dtpedido, c.cliente from pedido p "
                                                                      "join cadcliente c on c.codcli=p.codcli where p.numped=?"),
                                                       {n});
            // The date is written as an ISO date so that it can equal the dataset's text for
            // dtpedido.
            sortKeysOriginal << row.value(0).value(0).toDate().toString(Qt::ISODate) + u'|' + row.value(0).value(1).toString();
        }
        // Both sequences of (date, client) keys must match exactly.
        QCOMPARE(sortKeysMine, sortKeysOriginal);
        // Then both sets of order numbers must match, whatever the order within a tie.
        mine.sort();
        original.sort();
        QCOMPARE(mine, original);
    }

    void boardFields()
    {
        data::Dataset& os = m_session->qryOS();
        // locate makes 101 the current record, so the reads without a row index below read 101.
        QVERIFY(os.locate(QStringLiteral("numped"), 101));
        QCOMPARE(os.asString(QStringLiteral("cliente")), QStringLiteral("João da Silva"));
        QCOMPARE(os.asString(QStringLiteral("status_1")), QStringLiteral("EM INSPEÇÃO"));
        QCOMPARE(os.asString(QStringLiteral("tipopedido_1")), QStringLiteral("INTERNO"));
        QCOMPARE(os.asString(QStringLiteral("osgarantia_1")), QStringLiteral("NÃO"));
        QCOMPARE(os.asString(QStringLiteral("Tecnico")), QStringLiteral("Carlos Técnico"));
        QCOMPARE(os.asString(QStringLiteral("moeda")), QStringLiteral("REAL"));
        QCOMPARE(os.asString(QStringLiteral("HRPREVENTREGA")), QStringLiteral("17:00:00")); // any case
        QCOMPARE(os.asString(QStringLiteral("dtfatura")), QString());                     // NULL reads empty
    }

    void plateFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // Matches in any case: 123's "xyz-9999" and 201 to 203. Order 124 is on the board, so it
        // is not on the waiting list.
        QTest::newRow("contains, any case") << "XYZ" << QStringList{"123", "201", "202", "203"};
        // With % taken literally, "Z%1" matches only "XYZ%12", not "XYZ_12" or "XYZA12".
        QTest::newRow("percent is literal") << "Z%1" << QStringList{"201"};
        QTest::newRow("underscore is literal") << "Z_1" << QStringList{"202"};
        QTest::newRow("quote is literal") << "D'A" << QStringList{"204"};
        QTest::newRow("backslash is literal") << "K\\S" << QStringList{"205"};
        QTest::newRow("new plate form") << "1D2" << QStringList{"206"};
        // A typed text far longer than any plate matches nothing and must not fail.
        QTest::newRow("200 characters") << QString(200, QLatin1Char('A')) << QStringList{};
        // Matches nothing; the count below shows that pedido was not dropped or emptied.
        QTest::newRow("statement text") << "'; drop table pedido; --" << QStringList{};
    }

    void plateFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // The result is sorted below, because only which orders appear is checked, not their
        // order.
        m_session->rebuildWaitingList(typed);
        QVERIFY(m_session->qryPendentes().isActive());
        QStringList got = numpeds(m_session->qryPendentes());
        got.sort();
        QCOMPARE(got, expected);
        // 26 orders numbered 101 to 126, 7 numbered 201 to 207 and 3 numbered 301 to 303 make 36.
        QCOMPARE(m_db->count(QStringLiteral("pedido")), qint64(36));
    }

    void emptyFilterLeavesOutNullPlates()
    {
        // Before the filter is first used the waiting list shows an order
        // without a plate; rebuilt with an empty filter it does not.
        workshop::Session fresh(QStringLiteral("tst_board_fresh"));
        fresh.db().setSettings(m_db->settings());
        QVERIFY(fresh.db().open());
        fresh.afterConnect();
        QVERIFY(numpeds(fresh.qryPendentes()).contains("207"));
        m_session->rebuildWaitingList(QString());
        QVERIFY(!numpeds(m_session->qryPendentes()).contains("207"));
        // Order 103 has plate ABC-1234, so the empty filter still lets through orders that have a
        // plate.
        QVERIFY(numpeds(m_session->qryPendentes()).contains("103"));
    }

    void refreshKeepsCurrentRowByKey()
    {
        data::Dataset& os = m_session->qryOS();
        // Makes 102 the current record before the refresh.
        QVERIFY(os.locate(QStringLiteral("numped"), 102));
        // A newer order arrives at the top; the current row stays on 102.
        addOrder(150, 5, "I", "I", "S", {}, QStringLiteral("NEW-0001"), QStringLiteral("2026-12-12"));
        m_session->refreshBoth();
        QCOMPARE(os.asString(QStringLiteral("numped")), QStringLiteral("102"));
        // The row at index 0 is 150, while the current record is still 102.
        QCOMPARE(os.asString(0, QStringLiteral("numped")), QStringLiteral("150"));
        // It leaves the board: the row at its place becomes current.
        m_db->exec(QStringLiteral("update pedido set status='O' where numped=102"));
        m_session->refreshBoth();
        QVERIFY(!numpeds(os).contains("102"));
        // The current record falls on a remaining row rather than becoming none.
        QVERIFY(os.currentIndex() >= 0);
        // Restores the seed data so the later tests see the same orders as before.
        m_db->exec(QStringLiteral("delete from pedido where numped=150"));
        m_db->exec(QStringLiteral("update pedido set status='A' where numped=102"));
        m_session->refreshBoth();
    }

    // The window's background refresh and plate filter, and the session
    // that --print-board and the screens' tests read through, show the same
    // lists for the same filter: the same columns, the same rows with the
    // same values, in the same order.
    void windowAndSessionShowTheSame_data()
    {
        // filtered false reads the session before any rebuild; true rebuilds the waiting list with
        // plate first.
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("plate");
        QTest::newRow("before the first rebuild") << false << QString();
        QTest::newRow("empty filter") << true << QString();
        QTest::newRow("part of a plate") << true << QStringLiteral("XYZ");
        QTest::newRow("lower case") << true << QStringLiteral("xyz");
        QTest::newRow("percent is literal") << true << QStringLiteral("Z%1");
        QTest::newRow("quote and backslash") << true << QStringLiteral("K\\S");
        QTest::newRow("nothing matches") << true << QStringLiteral("QQQQ");
    }

    void windowAndSessionShowTheSame()
    {
        QFETCH(bool, filtered);
        QFETCH(QString, plate);
        // A new session for each data row, so one row's rebuild does not carry over to the next.
        workshop::Session session(QStringLiteral("tst_board_same"));
        session.db().setSettings(m_db->settings());
        QVERIFY(session.db().open());
        session.afterConnect();
        if (filtered)
            session.rebuildWaitingList(plate);
        const Table board{session.qryOS().fields(), rowsOf(session.qryOS())};
        const Table waiting{session.qryPendentes().fields(), rowsOf(session.qryPendentes())};

        workshop::BoardLoader loader(m_db->settings());
        // The loader gets the same filter state as the session, so both read the same waiting
        // list.
        loader.setPlateFilter(filtered, plate);
        std::optional<workshop::BoardSnapshot> got;
        connect(&loader, &workshop::BoardLoader::refreshed, this, [&](const workshop::BoardSnapshot& s) { got = s; });
        QVERIFY(loader.refresh());
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QCOMPARE(got->lists.boardFields, board.fields);
        QCOMPARE(got->lists.waitingFields, waiting.fields);
        // More than 5 board rows, so the comparison covers several rows and not an empty or
        // near-empty list.
        QVERIFY(board.rows.size() > 5);
        sameRowsSameOrder(got->lists.board, board.rows, board.fields);
        // waitingShown picks, from the snapshot, the waiting list that matches whether a filter is
        // in use.
        sameRowsSameOrder(workshop::waitingShown(got->lists, filtered), waiting.rows, waiting.fields);

        if (filtered) {
            // The loader's separate path for typed text must give the same columns and rows as the
            // session's rebuild.
            std::optional<workshop::Rows> typed;
            connect(&loader, &workshop::BoardLoader::waitingListFiltered, this,
                    [&](const QString&, const QStringList& fields, const workshop::Rows& rows) {
                        QCOMPARE(fields, waiting.fields);
                        typed = rows;
                    });
            loader.filterWaitingList(plate);
            QTRY_VERIFY_WITH_TIMEOUT(typed.has_value(), 20000);
            sameRowsSameOrder(*typed, waiting.rows, waiting.fields);
        }
    }

    // The background loader: both lists from one refresh, a plate's list
    // from the server for the newest text only.
    void loaderReadsBothListsInTheBackground()
    {
        workshop::BoardLoader loader(m_db->settings());
        std::optional<workshop::BoardSnapshot> got;
        connect(&loader, &workshop::BoardLoader::refreshed, this, [&](const workshop::BoardSnapshot& s) { got = s; });
        QVERIFY(loader.refresh());
        // While the first refresh is still running, a refresh asked to skip when busy starts
        // nothing and returns false.
        QVERIFY(!loader.refresh(workshop::BoardLoader::IfBusy::Skip));
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QVERIFY(got->hasCompany);
        QVERIFY(got->readAt.isValid());
        QStringList board, waiting;
        const int b = static_cast<int>(got->lists.boardFields.indexOf(QStringLiteral("numped")));
        const int w = static_cast<int>(got->lists.waitingFields.indexOf(QStringLiteral("numped")));
        for (const auto& r : got->lists.board)
            board << r.value(b).toString();
        for (const auto& r : got->lists.waiting)
            waiting << r.value(w).toString();
        // Refreshes the shared session so its board count reflects the same server state as the
        // loader.
        m_session->refreshBoth();
        QCOMPARE(board.size(), m_session->qryOS().recordCount());
        QVERIFY(board.contains("101") && !board.contains("103"));
        // Order 207, whose plate is NULL, is on the loader's unfiltered waiting list, as it is on
        // a session's list before any rebuild.
        QVERIFY(waiting.contains("103") && waiting.contains("207") && !waiting.contains("101"));

        QStringList lastPlates;
        QString lastText;
        int answers = 0;
        connect(&loader, &workshop::BoardLoader::waitingListFiltered, this,
                [&](const QString& text, const QStringList& fields, const workshop::Rows& rows) {
                    ++answers;
                    lastText = text;
                    lastPlates.clear();
                    const int p = static_cast<int>(fields.indexOf(QStringLiteral("placa")));
                    for (const auto& r : rows)
                        lastPlates << r.value(p).toString();
                });
        // Four texts sent one after another; the stale ones must not be answered.
        for (const QString& t : {QStringLiteral("X"), QStringLiteral("XY"), QStringLiteral("XYZ"), QStringLiteral("XYZ_")})
            loader.filterWaitingList(t);
        QTRY_VERIFY_WITH_TIMEOUT(!loader.isFiltering(), 20000);
        // Only the newest text is answered: no older answer follows.
        QVERIFY(!QTest::qWaitFor([&] { return answers > 1; }, 200));
        QCOMPARE(answers, 1);
        QCOMPARE(lastText, QStringLiteral("XYZ_"));
        // With the underscore literal, "XYZ_" matches only "XYZ_12".
        QCOMPARE(lastPlates, QStringList{QStringLiteral("XYZ_12")});
    }

    void missingFieldIsAnError()
    {
        // Reading a column the dataset does not have throws rather than returning an empty value.
        QVERIFY_THROWS_EXCEPTION(data::DbError, m_session->qryOS().value(QStringLiteral("nao_existe")));
    }
};

QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
