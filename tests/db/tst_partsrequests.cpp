// Parts requests against the real server: the product lookup, the request
// and its technician record, the withdrawal of pending requests, the list.
#include "Fixtures.h"
#include "TestDatabase.h"
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "workshop/parts/PartsRequests.h"

#include <QDate>
#include <QTest>

// Every test runs against one shared pair of connections: m_tdb seeds and inspects tables with
// plain SQL, while m_db is the connection handed to the workshop functions under test, so each
// check sees what those functions actually committed.
class tst_PartsRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void lookup_data();
    void lookup();

    void insertWrites_data();
    void insertWrites();
    void technicianRecordedOncePerOrder_data();
    void technicianRecordedOncePerOrder();
    void failedTechnicianRecordLeavesNoRequest();

    void withdraw_data();
    void withdraw();
    void withdrawAfterApprovalAtTheStockRoom();

    void listHoldsOneProblemItemNewestFirst();

private:
    // Adds a parts request straight to the table, always for order 500 with quantity 1 and user
    // code 1, and returns its key; the problem item, status, user name and product vary per call.
    qint64 addRequest(qint64 codproblema, const QString& status, const QString& usuario = QStringLiteral("ANA"),
                      int codprod = 101);

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<data::Database> m_db;
};

// Both connections are made once for the whole run, and m_db is opened here and reused by every
// test; per-test isolation comes from init emptying the tables instead.
void tst_PartsRequests::initTestCase()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_partsrequests"));
    REQUIRE_DB(*m_tdb);
    m_db = std::make_unique<data::Database>(QStringLiteral("tst_partsrequests_db"));
    m_db->setSettings(m_tdb->settings());
    m_db->open();
}

void tst_PartsRequests::cleanupTestCase()
{
    // Released in the reverse order of creation, so the connection under test goes before the test
    // database object.
    m_db.reset();
    m_tdb.reset();
}

void tst_PartsRequests::init()
{
    // Emptied before every test so that counts and max(codsolicitacao) only see rows written by
    // the current test; cadprod is then reseeded with the same four products each time.
    for (const char* t : {"solicitacaoitens", "tecnicos", "cadprod"})
        m_tdb->exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    // 101 priced, 102 without a price, 103 marked excluded, 104 a service.
    m_tdb->exec(QStringLiteral("insert into cadprod (codprod, descricao, und, revenda, excluido, qtestoque, punit) values "
                               "(101, 'FILTRO DE OLEO', 'UN', 'S', 'N', 7, 35.5),"
                               "(102, 'ARRUELA', 'PC', 'S', 'N', 0, NULL),"
                               "(103, 'VELA ANTIGA', 'UN', 'S', 'S', 2, 10),"
                               "(104, 'ALINHAMENTO', 'SV', 'N', 'N', 0, 80)"));
}

qint64 tst_PartsRequests::addRequest(qint64 codproblema, const QString& status, const QString& usuario, int codprod)
{
    m_tdb->exec(QStringLiteral("insert into solicitacaoitens (dtsolicitacao, hrsolicitacao, codusur, usuario, codprod, qt, "
                               "status, numped, codproblema) values (current_date, current_time, 1, ?, ?, 1, ?, 500, ?)"),
                {usuario, codprod, status, codproblema});
    // Works as "the key just added" only because init empties the table and keys grow with each
    // insert, so the newest row holds the largest key.
    return m_tdb->scalar(QStringLiteral("select max(codsolicitacao) from solicitacaoitens")).toLongLong();
}

void tst_PartsRequests::lookup_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("descricao"); // empty: nothing found

    // Rows whose expected descricao is empty must return no record at all; the others must return
    // exactly one.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("zero") << "0" << "";
    QTest::newRow("existing code") << "101" << "FILTRO DE OLEO";
    QTest::newRow("product without price") << "102" << "ARRUELA";
    QTest::newRow("excluded product is still found") << "103" << "VELA ANTIGA";
    QTest::newRow("unknown code") << "999" << "";
    // Only the digits count: "1a0-4" keeps 1, 0 and 4, giving code 104, the service product.
    QTest::newRow("digits among other characters") << "1a0-4" << "ALINHAMENTO";
    QTest::newRow("no digits at all") << "abc" << "";
    // The quote is dropped with the other non-digits, so "10'1" looks up 101 and can never break
    // the statement.
    QTest::newRow("quote typed") << "10'1" << "FILTRO DE OLEO";
}

void tst_PartsRequests::lookup()
{
    QFETCH(QString, typed);
    QFETCH(QString, descricao);
    data::Dataset lookup(*m_db);
    workshop::prepareProductLookup(lookup, typed);
    lookup.open();
    // The lookup returns at most one product per code, so the expected count is 0 or 1 and
    // asString reads that single record.
    QCOMPARE(lookup.recordCount(), descricao.isEmpty() ? 0 : 1);
    if (!descricao.isEmpty())
        QCOMPARE(lookup.asString(QStringLiteral("descricao")), descricao);
}

void tst_PartsRequests::insertWrites_data()
{
    QTest::addColumn<QString>("codusuario");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("codbox");
    QTest::addColumn<int>("codprod");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QVariant>("ptabela");

    // ptabela is the expected stored price: the punit of the product read through the lookup, null
    // for 102, whose price is NULL.
    QTest::newRow("priced product") << "12" << "ANA" << "3" << 101 << qint64(2) << QVariant(35.5);
    QTest::newRow("product without price") << "12" << "ANA" << "3" << 102 << qint64(1) << QVariant();
    QTest::newRow("a thousand") << "12" << "ANA" << "3" << 101 << qint64(1000) << QVariant(35.5);
    // The quantity is neither rejected nor clamped: 0 and -2 reach the row as they are.
    QTest::newRow("zero quantity written unchanged") << "12" << "ANA" << "3" << 104 << qint64(0) << QVariant(80.0);
    QTest::newRow("negative quantity written unchanged") << "12" << "ANA" << "3" << 104 << qint64(-2) << QVariant(80.0);
    QTest::newRow("quote in the user name") << "7" << "D'AVILA" << "0" << 101 << qint64(1) << QVariant(35.5);
    // Only the user and box codes lose their non-digits ("u-15" becomes 15, "box 9" becomes 9);
    // the user name keeps its quote.
    QTest::newRow("codes keep only their digits") << "u-15" << "BIA" << "box 9" << 101 << qint64(1) << QVariant(35.5);
}

void tst_PartsRequests::insertWrites()
{
    QFETCH(QString, codusuario);
    QFETCH(QString, usuario);
    QFETCH(QString, codbox);
    QFETCH(int, codprod);
    QFETCH(qint64, quantity);
    QFETCH(QVariant, ptabela);

    workshop::NewPartsRequest r;
    r.codusuario = codusuario;
    r.usuario = usuario;
    r.codfunc = QStringLiteral("40");
    r.codbox = codbox;
    r.codprod = QString::number(codprod);
    r.quantity = quantity;
    data::Dataset lookup(*m_db);
    // The price is taken from the product lookup, the way a caller would fill it, so a product
    // without a price passes a null value through to ptabela.
    workshop::prepareProductLookup(lookup, r.codprod);
    lookup.open();
    r.ptabela = lookup.value(QStringLiteral("punit"));
    r.numped = workshop::OrderNumber(500);
    r.codproblema = workshop::ProblemCode(77);

    const workshop::InsertedPartsRequest out = workshop::insertPartsRequest(*m_db, r);
    QVERIFY(out.codsolicitacao > 0);

    // The last two computed columns let the server judge the date and time it stamped: 1 when the
    // date is today's and the time is set.
    const auto rows = m_tdb->rows(QStringLiteral(
        "select codusur, usuario, codprod, qt, ptabela, status, numped, codproblema, codbox, "
        "dtsolicitacao = current_date, hrsolicitacao is not null, codsolicitacao from solicitacaoitens"));
    QCOMPARE(rows.size(), 1);
    const QVariantList& row = rows.first();
    QCOMPARE(row[0].toString(), QString(codusuario).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
    QCOMPARE(row[1].toString(), usuario);
    QCOMPARE(row[2].toInt(), codprod);
    // Compared as doubles so the check holds whatever numeric type the qt column comes back as.
    QCOMPARE(row[3].toDouble(), double(quantity));
    QCOMPARE(row[4].isNull(), ptabela.isNull());
    if (!ptabela.isNull())
        QCOMPARE(row[4].toDouble(), ptabela.toDouble());
    // A new request always starts pending, whatever the input.
    QCOMPARE(row[5].toString(), QStringLiteral("P"));
    QCOMPARE(row[6].toLongLong(), 500);
    QCOMPARE(row[7].toLongLong(), 77);
    QCOMPARE(row[8].toString(), QString(codbox).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
    QCOMPARE(row[9].toInt(), 1);
    QCOMPARE(row[10].toInt(), 1);
    QCOMPARE(row[11].toLongLong(), out.codsolicitacao);
}

void tst_PartsRequests::technicianRecordedOncePerOrder_data()
{
    QTest::addColumn<QString>("codfunc");
    QTest::addColumn<QString>("employee"); // how the record's codfunc is found
    QTest::newRow("employee") << QStringLiteral("40") << QStringLiteral("codfunc=40");
    // A user without an employee record: the record holds NULL, and is found
    // as such by the next request.
    QTest::newRow("user without employee") << QString() << QStringLiteral("codfunc is null");
}

void tst_PartsRequests::technicianRecordedOncePerOrder()
{
    QFETCH(QString, codfunc);
    QFETCH(QString, employee);
    // A take-over record (role T) of the same employee does not count.
    m_tdb->exec(QStringLiteral("insert into tecnicos (codfunc, tipo, numped) values (?, 'T', 500)"),
                {codfunc.isNull() ? QVariant() : QVariant(codfunc.toInt())});
    workshop::NewPartsRequest r;
    r.codusuario = QStringLiteral("12");
    r.usuario = QStringLiteral("ANA");
    r.codfunc = codfunc;
    r.codbox = QStringLiteral("3");
    r.codprod = QStringLiteral("101");
    r.ptabela = 35.5;
    r.numped = workshop::OrderNumber(500);
    r.codproblema = workshop::ProblemCode(77);

    // Trace: the first request on order 500 records the technician; the same product again and
    // another problem item on that order find the O record and add none; order 501 gets its own.
    QVERIFY(workshop::insertPartsRequest(*m_db, r).technicianRecorded);
    QVERIFY(!workshop::insertPartsRequest(*m_db, r).technicianRecorded); // same product again
    r.codproblema = workshop::ProblemCode(78);
    QVERIFY(!workshop::insertPartsRequest(*m_db, r).technicianRecorded); // other problem, same order
    r.numped = workshop::OrderNumber(501);
    QVERIFY(workshop::insertPartsRequest(*m_db, r).technicianRecorded);  // other order

    // All four requests are written even when no technician record is added.
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 4);
    // For the NULL employee the filter is "codfunc is null", so one record per order also means
    // the check for an existing record matches a NULL codfunc.
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos"), employee + QStringLiteral(" and tipo='O' and numped=500")), 1);
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos"), employee + QStringLiteral(" and tipo='O' and numped=501")), 1);
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos"), QStringLiteral("tipo='O'")), 2);
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos"), QStringLiteral("tipo='T'")), 1);
}

void tst_PartsRequests::failedTechnicianRecordLeavesNoRequest()
{
    // The employee code goes into tecnicos as it stands; one the server
    // refuses must take the request with it.
    workshop::NewPartsRequest r;
    r.codusuario = QStringLiteral("12");
    r.usuario = QStringLiteral("ANA");
    r.codfunc = QStringLiteral("quarenta");
    r.codbox = QStringLiteral("3");
    r.codprod = QStringLiteral("101");
    r.ptabela = 35.5;
    r.numped = workshop::OrderNumber(500);
    r.codproblema = workshop::ProblemCode(77);
    // The request row is written along with the refused technician record, yet both tables stay
    // empty, so the two writes succeed or fail together.
    QVERIFY_THROWS_EXCEPTION(data::DbError, workshop::insertPartsRequest(*m_db, r));
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos")), 0);
}

void tst_PartsRequests::withdraw_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("deleted");

    // Only a pending request can be withdrawn; approved and refused ones stay.
    QTest::newRow("pending") << "P" << true;
    QTest::newRow("approved") << "A" << false;
    QTest::newRow("refused") << "R" << false;
}

void tst_PartsRequests::withdraw()
{
    QFETCH(QString, status);
    QFETCH(bool, deleted);
    const qint64 mine = addRequest(77, status);
    // A second pending request on the same problem item must survive, so the withdrawal removes by
    // key and not by problem item.
    const qint64 other = addRequest(77, QStringLiteral("P"));
    QCOMPARE(workshop::withdrawPartsRequest(*m_db, mine, testUser()), deleted);
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens"), QStringLiteral("codsolicitacao=?"), {mine}), deleted ? 0 : 1);
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens"), QStringLiteral("codsolicitacao=?"), {other}), 1);
    // A second withdrawal finds nothing left to delete.
    QVERIFY(!workshop::withdrawPartsRequest(*m_db, mine, testUser()));
}

void tst_PartsRequests::withdrawAfterApprovalAtTheStockRoom()
{
    const qint64 id = addRequest(77, QStringLiteral("P"));
    data::Dataset list(*m_db);
    workshop::prepareRequestList(list, workshop::ProblemCode(77));
    list.open();
    QCOMPARE(list.asString(QStringLiteral("status")), QStringLiteral("P"));
    // The stock room approves after the list was read, so the list still shows P when the
    // withdrawal is asked for.
    m_tdb->exec(QStringLiteral("update solicitacaoitens set status='A', usuarioApv='ESTOQUE' where codsolicitacao=?"), {id});
    // Refused with the list's stale key: the pending status is judged in the database at
    // withdrawal time, not taken from what the list showed.
    QVERIFY(!workshop::withdrawPartsRequest(*m_db, list.value(QStringLiteral("codsolicitacao")), testUser()));
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 1);
}

void tst_PartsRequests::listHoldsOneProblemItemNewestFirst()
{
    const qint64 a = addRequest(77, QStringLiteral("P"), QStringLiteral("ANA"), 101);
    // Problem item 78 on the same order must not appear in the list for 77.
    addRequest(78, QStringLiteral("P"), QStringLiteral("ANA"), 101); // other problem item, same order
    // A request by another user is still listed: the list is filtered by problem item only.
    const qint64 b = addRequest(77, QStringLiteral("A"), QStringLiteral("BIA"), 104); // another user
    const qint64 c = addRequest(77, QStringLiteral("R"), QStringLiteral("ANA"), 102);

    data::Dataset list(*m_db);
    workshop::prepareRequestList(list, workshop::ProblemCode(77));
    list.open();
    // Three rows, newest first: c, b, a, the reverse of the order they were added.
    QCOMPARE(list.recordCount(), 3);
    QCOMPARE(list.value(0, QStringLiteral("codsolicitacao")).toLongLong(), c);
    QCOMPARE(list.value(1, QStringLiteral("codsolicitacao")).toLongLong(), b);
    QCOMPARE(list.value(2, QStringLiteral("codsolicitacao")).toLongLong(), a);
    QCOMPARE(list.asString(1, QStringLiteral("usuario")), QStringLiteral("BIA"));
    // Description and unit come from the product, here 104, and not from the request row.
    QCOMPARE(list.asString(1, QStringLiteral("descricao")), QStringLiteral("ALINHAMENTO"));
    QCOMPARE(list.asString(1, QStringLiteral("und")), QStringLiteral("SV"));
    for (const char* f : {"dtsolicitacao", "hrsolicitacao", "codusur", "codprod", "qt", "status", "codusurApv",
                          "usuarioApv", "dtApv", "hrApv"})
        QVERIFY2(list.hasField(QString::fromLatin1(f)), f);

    // The same dataset is prepared again and reopened for a problem item with no requests, which
    // must give an empty list rather than the earlier rows.
    workshop::prepareRequestList(list, workshop::ProblemCode(79));
    list.open();
    QCOMPARE(list.recordCount(), 0);
}

QTEST_MAIN(tst_PartsRequests)
#include "tst_partsrequests.moc"
