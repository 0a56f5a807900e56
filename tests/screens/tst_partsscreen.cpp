// The parts request screen and the product search, offscreen against the
// real server: the working cycle, the hand-back from the search, the
// withdrawal and the row colours; the product look-up off the window's
// thread (held, superseded, cut, and a scanner's code and Enter at once)
// and a list of requests that could not be read.
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "screens/PartsRequestScreen.h"
#include "screens/ProductSearchScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/GlowButton.h"
#include "workshop/parts/ProductSearch.h"
#include "workshop/login/UserContext.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {
// The product search while it is the modal screen.
ProductSearchScreen* openSearch()
{
    return qobject_cast<ProductSearchScreen*>(QApplication::activeModalWidget());
}

// The look-up of the code in the box has answered, and no key waits for it.
bool lookupSettled(PartsRequestScreen& f, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (f.lookupPending() || f.holdingKeys()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Keys as a person or a scanner types them: each to whatever control has the
// focus when it is typed ('\r' is Enter).
void typeAtOnce(const QString& keys)
{
    for (const QChar c : keys) {
        QWidget* to = QApplication::focusWidget();
        QVERIFY(to);
        if (c == QLatin1Char('\r'))
            QTest::keyClick(to, Qt::Key_Return);
        else
            QTest::keyClick(to, c.toLatin1());
    }
}

// Counts the window's timer ticks: the window's loop ran meanwhile.
struct Ticks
{
    Ticks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start(20);
    }
    QTimer timer;
    int count = 0;
};

// Declines every product search the screen offers, counting them.
struct SearchesDeclined
{
    SearchesDeclined()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (ProductSearchScreen* s = openSearch()) {
                ++count;
                s->reject();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    int count = 0;
};

// Ends the modal search when a check inside it failed, so the test goes on.
struct CloseSearchAtEnd
{
    ~CloseSearchAtEnd()
    {
        if (ProductSearchScreen* s = openSearch())
            s->reject();
    }
};

// The session's connection goes through a proxy the test can take down, as
// a server that is lost while the screen is open; put back at the end.
class ThroughProxy
{
public:
    explicit ThroughProxy(workshop::Session& session)
        : m_session(session)
        , m_direct(session.db().settings())
        , m_proxy(static_cast<quint16>(m_direct.port))
    {
        data::ConnectionSettings s = m_direct;
        s.port = m_proxy.port();
        m_session.db().close();
        m_session.db().setSettings(s);
    }
    ~ThroughProxy()
    {
        m_session.db().close();
        m_session.db().setSettings(m_direct);
    }
    TcpProxy& proxy() { return m_proxy; }

private:
    workshop::Session& m_session;
    data::ConnectionSettings m_direct;
    TcpProxy m_proxy;
};
} // namespace

class tst_PartsScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void workingCycle_data();
    void workingCycle();
    void yellowFollowsTheTyping();
    void insertStaysDisabledUntilAProductIsFound();
    void enterWithoutProductOpensSearchAndHandsBack();
    void searchEscLeavesTheRequestScreenAlone();
    void choosingWithoutRowsHandsBackNothing();
    void lostServerOnTheLookupIsNoMissingProduct();
    void lostServerOnTheHandBackIsReported();
    void heldLookupKeepsTheWindowAndTheKeys();
    void unknownCodeAndEnterAtOnceOffersTheSearch();
    void newestCodeWins_data();
    void newestCodeWins();
    void codeAndEnterAtOnce_data();
    void codeAndEnterAtOnce();
    void listNotReadOnOpening_data();
    void listNotReadOnOpening();
    void withdrawal_data();
    void withdrawal();
    void withdrawalOfARowApprovedAfterLoading();
    void yearAndColour();
    void rowColours_data();
    void rowColours();

private:
    std::unique_ptr<PartsRequestScreen> openScreen();

    std::unique_ptr<TestDatabase> m_tdb;
    std::unique_ptr<workshop::Session> m_session;
    std::unique_ptr<data::Dataset> m_header;
    std::unique_ptr<data::Dataset> m_problem;
    // Who logged in to act: in whose name the screen writes.
    workshop::UserContext m_user;
    std::unique_ptr<ScriptedMessages> m_messages;
};

void tst_PartsScreen::initTestCase()
{
    m_tdb = std::make_unique<TestDatabase>(QStringLiteral("tst_partsscreen"));
    REQUIRE_DB(*m_tdb);
    m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_partsscreen_session"));
    m_session->db().setSettings(m_tdb->settings());
    m_tdb->exec(QStringLiteral("insert into pedido (numped, tipoos, status, placa, marca, modelo, dtpedido, HrPedido) "
                               "values (500, 'S', 'I', 'ABC1D23', 'MARCA', 'MODELO', current_date, '08:00:00')"));
    m_tdb->exec(QStringLiteral("insert into problemaitens (codproblema, numped, descricao) values (77, 500, 'FREIO'), "
                               "(78, 500, 'SUSPENSAO')"));
    m_tdb->exec(QStringLiteral(
        "insert into cadprod (codprod, descricao, und, revenda, excluido, qtestoque, punit) values "
        "(101, 'FILTRO DE OLEO', 'UN', 'S', 'N', 7, 35.5), (102, 'ARRUELA', 'PC', 'S', 'N', 0, NULL),"
        "(104, 'ALINHAMENTO', 'SV', 'N', 'N', 0, 80)"));
    m_header = std::make_unique<data::Dataset>(m_session->db());
    m_header->setSql(QStringLiteral("select numped, placa, '' cliente, modelo, marca, dtpedido, HrPedido, dtprevisao, "
                                    "HrPrevEntrega from pedido where numped=:numped"));
    m_header->setParam(QStringLiteral("numped"), 500);
    m_header->open();
    m_problem = std::make_unique<data::Dataset>(m_session->db());
    m_problem->setSql(QStringLiteral("select codproblema, numped from problemaitens where numped=:numped order by codproblema"));
    m_problem->setParam(QStringLiteral("numped"), 500);
    m_problem->open();

    workshop::UserContext& u = m_user;
    u.USUARIO = QStringLiteral("ANA");
    u.CODUSUARIO = QStringLiteral("12");
    u.CODFUNC = QStringLiteral("40");
    u.CODBOX = QStringLiteral("3");
}

void tst_PartsScreen::init()
{
    m_tdb->exec(QStringLiteral("delete from solicitacaoitens"));
    m_tdb->exec(QStringLiteral("delete from tecnicos"));
    m_problem->setCurrentIndex(0);
    m_messages = std::make_unique<ScriptedMessages>();
}

void tst_PartsScreen::cleanup()
{
    QCOMPARE(m_messages->unansweredQuestions(), 0);
    m_messages.reset();
}

void tst_PartsScreen::cleanupTestCase()
{
    m_header.reset();
    m_problem.reset();
    m_session.reset();
    m_tdb.reset();
}

std::unique_ptr<PartsRequestScreen> tst_PartsScreen::openScreen()
{
    auto f = std::make_unique<PartsRequestScreen>(*m_session, WorkContext{m_header.get(), m_problem.get(), m_user}, nullptr);
    f->show();
    f->activateWindow();
    if (!QTest::qWaitForWindowActive(f.get()))
        qWarning("parts screen did not become active");
    f->edtCodProd->setFocus();
    return f;
}

// The yellow box is the one being typed in: the code box, then the
// quantity box (by Enter or by a click), then the code box again.
void tst_PartsScreen::yellowFollowsTheTyping()
{
    auto f = openScreen();
    auto shown = [](QWidget* box) {
        const QImage img = box->grab().toImage();
        return img.pixelColor(img.width() - 4, img.height() / 2);
    };
    const QColor yellow(255, 255, 0), white(255, 255, 255);
    QWidget* quantity = f->edtQTDE;
    QVERIFY(f->edtCodProd->hasFocus());
    QCOMPARE(shown(f->edtCodProd), yellow);
    QCOMPARE(shown(quantity), white);

    quantity->setFocus(Qt::TabFocusReason);
    QCOMPARE(shown(quantity), yellow);
    QCOMPARE(shown(f->edtCodProd), white);

    QTest::mouseClick(f->edtCodProd, Qt::LeftButton);
    QCOMPARE(shown(f->edtCodProd), yellow);
    QCOMPARE(shown(quantity), white);
    QTest::mouseClick(quantity->findChild<QLineEdit*>(), Qt::LeftButton);
    QVERIFY(quantity->hasFocus());
    QCOMPARE(shown(quantity), yellow);
    QCOMPARE(shown(f->edtCodProd), white);
}

void tst_PartsScreen::workingCycle_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("quantity"); // typed
    QTest::addColumn<double>("written");
    QTest::addColumn<bool>("priced");

    QTest::newRow("one") << "101" << "1" << 1.0 << true;
    QTest::newRow("a thousand, shown grouped") << "101" << "1000" << 1000.0 << true;
    QTest::newRow("product without price") << "102" << "3" << 3.0 << false;
}

void tst_PartsScreen::workingCycle()
{
    QFETCH(QString, code);
    QFETCH(QString, quantity);
    QFETCH(double, written);
    QFETCH(bool, priced);

    auto f = openScreen();
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("0"));
    QCOMPARE(f->edtQTDE->value(), 1);
    f->edtCodProd->selectAll();
    QTest::keyClicks(f->edtCodProd, code);
    QVERIFY(lookupSettled(*f));
    QVERIFY(f->btnInserir->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->edtQTDE);
    QVERIFY(f->findChildren<ProductSearchScreen*>().isEmpty());
    f->edtQTDE->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), quantity);
    QCOMPARE(f->edtQTDE->value(), int(written));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(lookupSettled(*f));

    const auto rows = m_tdb->rows(QStringLiteral("select codprod, qt, ptabela, status, codproblema, usuario from solicitacaoitens"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), code);
    QCOMPARE(rows[0][1].toDouble(), written);
    QCOMPARE(!rows[0][2].isNull(), priced);
    QCOMPARE(rows[0][3].toString(), QStringLiteral("P"));
    QCOMPARE(rows[0][4].toInt(), 77);
    QCOMPARE(rows[0][5].toString(), QStringLiteral("ANA"));
    QCOMPARE(m_tdb->count(QStringLiteral("tecnicos"), QStringLiteral("codfunc=40 and tipo='O' and numped=500")), 1);

    // Fields reset, list reloaded with the new request first, focus back in the code.
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("0"));
    QCOMPARE(f->edtQTDE->value(), 1);
    QVERIFY(lookupSettled(*f));
    QVERIFY(!f->btnInserir->isEnabled());
    QCOMPARE(f->qryLista->recordCount(), 1);
    QCOMPARE(f->qryLista->asString(0, QStringLiteral("status")), QStringLiteral("P"));
    QTRY_COMPARE(QApplication::focusWidget(), f->edtCodProd);
    QVERIFY(m_messages->shown().isEmpty());
}

void tst_PartsScreen::insertStaysDisabledUntilAProductIsFound()
{
    auto f = openScreen();
    QVERIFY(!f->btnInserir->isEnabled());
    f->edtCodProd->setText(QStringLiteral("104"));
    QVERIFY(lookupSettled(*f));
    QVERIFY(f->btnInserir->isEnabled());
    f->edtCodProd->setText(QStringLiteral("999"));
    QVERIFY(lookupSettled(*f));
    QVERIFY(!f->btnInserir->isEnabled());
    f->edtCodProd->setText(QString());
    QVERIFY(lookupSettled(*f));
    QVERIFY(!f->btnInserir->isEnabled());
    // Enter in the quantity with nothing found writes nothing.
    f->edtQTDE->setFocus();
    QTest::keyClick(f->edtQTDE, Qt::Key_Return);
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);
}

void tst_PartsScreen::enterWithoutProductOpensSearchAndHandsBack()
{
    auto f = openScreen();
    bool sawSearch = false;
    QTimer::singleShot(0, this, [&] {
        const CloseSearchAtEnd guard;
        ProductSearchScreen* s = openSearch();
        QVERIFY(s);
        sawSearch = true;
        QCOMPARE(s->typeChoice->currentText(), QStringLiteral("TODOS"));
        QSignalSpy done(s, &ProductSearchScreen::searchFinished);
        QTest::keyClicks(s->edtProduto, QStringLiteral("alin"));
        QCOMPARE(s->edtProduto->text(), QStringLiteral("ALIN"));
        QTRY_VERIFY(!done.isEmpty() && !s->search()->isRunning());
        QCOMPARE(s->results->model()->rowCount(), 1);
        QTest::keyClick(s->edtProduto, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), s->results);
        QTest::keyClick(s->results, Qt::Key_Return);
    });
    QTest::keyClick(f->edtCodProd, Qt::Key_Return);
    QVERIFY(sawSearch);
    QVERIFY(f->findChildren<ProductSearchScreen*>().isEmpty());
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("104"));
    QVERIFY(lookupSettled(*f));
    QVERIFY(f->btnInserir->isEnabled());
    QCOMPARE(f->qryProcuraItens->asString(QStringLiteral("descricao")), QStringLiteral("ALINHAMENTO"));
    QTRY_COMPARE(f->focusWidget(), f->edtQTDE);
}

void tst_PartsScreen::searchEscLeavesTheRequestScreenAlone()
{
    auto f = openScreen();
    f->edtCodProd->setText(QStringLiteral("55"));
    QVERIFY(lookupSettled(*f));
    QTimer::singleShot(0, this, [&] {
        const CloseSearchAtEnd guard;
        ProductSearchScreen* s = openSearch();
        QVERIFY(s);
        QSignalSpy done(s, &ProductSearchScreen::searchFinished);
        QTest::keyClicks(s->edtProduto, QStringLiteral("FILTRO"));
        QTRY_VERIFY(!done.isEmpty() && !s->search()->isRunning());
        QTest::keyClick(s->focusWidget(), Qt::Key_Escape);
    });
    QTest::keyClick(f->edtCodProd, Qt::Key_Return);
    QVERIFY(f->findChildren<ProductSearchScreen*>().isEmpty());
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("55"));
    QVERIFY(!f->btnInserir->isEnabled());
}

void tst_PartsScreen::choosingWithoutRowsHandsBackNothing()
{
    auto f = openScreen();
    f->edtCodProd->setText(QStringLiteral("55"));
    ProductSearchScreen s(*m_session, f.get());
    QSignalSpy chosen(&s, &ProductSearchScreen::productChosen);
    s.show();
    // Before any search ran.
    s.DBGrid1DblClick();
    QVERIFY(s.isVisible());
    // After a search that found nothing.
    QSignalSpy done(&s, &ProductSearchScreen::searchFinished);
    s.edtProduto->setText(QStringLiteral("NADA ASSIM"));
    QVERIFY(done.wait(10000));
    QCOMPARE(s.results->model()->rowCount(), 0);
    s.DBGrid1DblClick();
    QVERIFY(s.isVisible());
    QCOMPARE(chosen.count(), 0);
}

// The server goes away while a code is typed: the look-up's failure is
// reported, and Enter asks the server again instead of offering the search
// as if the code matched no product.
void tst_PartsScreen::lostServerOnTheLookupIsNoMissingProduct()
{
    ThroughProxy link(*m_session);
    auto f = openScreen();
    link.proxy().setDown(true);
    f->edtCodProd->setText(QStringLiteral("101"));
    QVERIFY(lookupSettled(*f));
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 1);
    QVERIFY(!f->btnInserir->isEnabled());

    // A search that opened all the same is seen and closed from inside it.
    bool searchOpened = false;
    QTimer inside;
    inside.setSingleShot(true);
    connect(&inside, &QTimer::timeout, this, [&] {
        searchOpened = openSearch() != nullptr;
        const CloseSearchAtEnd guard;
    });
    inside.start(0);
    f->edtCodProd->setFocus();
    QTest::keyClick(f->edtCodProd, Qt::Key_Return);
    QVERIFY(lookupSettled(*f));
    QVERIFY(!searchOpened);
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 2);
    QVERIFY(!f->btnInserir->isEnabled());

    // Back again: the same Enter finds the product.
    link.proxy().setDown(false);
    f->edtCodProd->setFocus();
    QTest::keyClick(f->edtCodProd, Qt::Key_Return);
    QVERIFY(lookupSettled(*f));
    QVERIFY(f->findChildren<ProductSearchScreen*>().isEmpty());
    QVERIFY(f->btnInserir->isEnabled());
    QCOMPARE(f->qryProcuraItens->asString(QStringLiteral("descricao")), QStringLiteral("FILTRO DE OLEO"));
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 2);
    QCOMPARE(m_messages->shown().size(), 2);
}

// A product chosen in the search while the server is gone: the code comes
// back, its look-up fails, and that failure is shown, not left to read as a
// code without a product.
void tst_PartsScreen::lostServerOnTheHandBackIsReported()
{
    ThroughProxy link(*m_session);
    auto f = openScreen();
    f->edtCodProd->setText(QStringLiteral("55"));
    QVERIFY(lookupSettled(*f));
    bool chose = false;
    QTimer::singleShot(0, this, [&] {
        const CloseSearchAtEnd guard;
        ProductSearchScreen* s = openSearch();
        QVERIFY(s);
        QSignalSpy done(s, &ProductSearchScreen::searchFinished);
        QTest::keyClicks(s->edtProduto, QStringLiteral("FILTRO"));
        QTRY_VERIFY(!done.isEmpty() && !s->search()->isRunning());
        QCOMPARE(s->results->model()->rowCount(), 1);
        link.proxy().setDown(true);
        s->results->setFocus();
        QTest::keyClick(s->results, Qt::Key_Return);
        chose = true;
    });
    QTest::keyClick(f->edtCodProd, Qt::Key_Return);
    QVERIFY(chose);
    QVERIFY(f->findChildren<ProductSearchScreen*>().isEmpty());
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("101"));
    QVERIFY(lookupSettled(*f));
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 1);
    QVERIFY(!f->btnInserir->isEnabled());
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);
}

// A look-up held at the server: the window keeps handling its events, and
// every key typed meanwhile lands in the box (nothing veils the window);
// once the answer comes, the product of the whole code is shown.
void tst_PartsScreen::heldLookupKeepsTheWindowAndTheKeys()
{
    ThroughProxy link(*m_session);
    auto f = openScreen();
    auto* description = f->findChild<QLabel*>(QStringLiteral("lbl_descricao"));
    QVERIFY(description);
    f->edtCodProd->selectAll();
    link.proxy().holdWhenClientSends("codprod='10'", 3000, TcpProxy::Hold::Answer);
    typeAtOnce(QStringLiteral("10"));
    QTRY_COMPARE_WITH_TIMEOUT(link.proxy().holds(), 1, 10000);
    typeAtOnce(QStringLiteral("1"));
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("101"));
    Ticks ticks;
    QTRY_VERIFY(ticks.count >= 10);
    // All that while the answer was still held.
    QCOMPARE(link.proxy().heldPassed(), 0);
    QVERIFY(f->lookupPending());
    QCOMPARE(description->text(), QString());
    QTRY_COMPARE(f->lblProcurando->text(), QStringLiteral("LENDO DO SERVIDOR…"));
    // INSERIR clicked meanwhile waits for the answer.
    QVERIFY(f->btnInserir->isEnabled());
    f->btnInserir->click();
    QVERIFY(f->holdingKeys());
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);

    QVERIFY(lookupSettled(*f));
    QCOMPARE(link.proxy().heldPassed(), 1);
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 1);
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens"), QStringLiteral("codprod=101")), 1);
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("0"));
    QCOMPARE(description->text(), QString());
    QCOMPARE(f->lblProcurando->text(), QString());
    QVERIFY(!f->btnInserir->isEnabled());
    QVERIFY(m_messages->shown().isEmpty());
}

// A scanned code that matches no product, with its Enter: once the answer
// has come, the search is offered, as for a code typed by hand.
void tst_PartsScreen::unknownCodeAndEnterAtOnceOffersTheSearch()
{
    ThroughProxy link(*m_session);
    auto f = openScreen();
    SearchesDeclined searches;
    f->edtCodProd->selectAll();
    link.proxy().holdWhenClientSends("codprod='999'", 1000, TcpProxy::Hold::Answer);
    typeAtOnce(QStringLiteral("999\r"));
    QVERIFY(f->holdingKeys());
    QVERIFY(lookupSettled(*f));
    QCOMPARE(link.proxy().holds(), 1);
    QCOMPARE(searches.count, 1);
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("999"));
    QVERIFY(!f->btnInserir->isEnabled());
    QVERIFY(m_messages->shown().isEmpty());
}

// Two codes in a row, the first one's answer coming only after the second
// was typed (held on its way to the server, or on its way back): only the
// second's product is ever shown.
void tst_PartsScreen::newestCodeWins_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("statement held") << int(TcpProxy::Hold::Statement);
    QTest::newRow("answer held") << int(TcpProxy::Hold::Answer);
}

void tst_PartsScreen::newestCodeWins()
{
    QFETCH(int, held);
    ThroughProxy link(*m_session);
    auto f = openScreen();
    QStringList shown;
    connect(f->qryProcuraItens, &data::Dataset::dataChanged, this, [&] {
        if (f->qryProcuraItens->isActive() && !f->qryProcuraItens->isEmpty())
            shown << f->qryProcuraItens->asString(QStringLiteral("descricao"));
    });
    link.proxy().holdWhenClientSends("codprod='101'", 1500, TcpProxy::Hold(held));
    f->edtCodProd->setText(QStringLiteral("101"));
    QTRY_COMPARE_WITH_TIMEOUT(link.proxy().holds(), 1, 10000);
    f->edtCodProd->setText(QStringLiteral("104"));
    QTRY_COMPARE_WITH_TIMEOUT(link.proxy().heldPassed(), 1, 10000);
    QVERIFY(lookupSettled(*f));
    QCOMPARE(shown, QStringList{QStringLiteral("ALINHAMENTO")});
    QCOMPARE(f->findChild<QLabel*>(QStringLiteral("lbl_descricao"))->text(), QStringLiteral("ALINHAMENTO"));
    // INSERIR writes the product in the box.
    f->btnInserir->click();
    QCOMPARE(m_tdb->rows(QStringLiteral("select codprod from solicitacaoitens")).value(0).value(0).toString(),
             QStringLiteral("104"));
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 1);
    QVERIFY(m_messages->shown().isEmpty());
}

// A scanner types the code, Enter, the quantity and Enter at once, while the
// look-up is held at the server. Released, the request names the scanned
// product with the typed quantity, once; with the link cut instead, or a
// server that stopped answering (the keys wait a bounded time), nothing is
// written, the failure is told as a failure (never as a code without a
// product) and the search is not offered.
void tst_PartsScreen::codeAndEnterAtOnce_data()
{
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("silent");
    QTest::newRow("look-up released") << false << false;
    QTest::newRow("link cut") << true << false;
    QTest::newRow("server silent") << true << true;
}

void tst_PartsScreen::codeAndEnterAtOnce()
{
    QFETCH(bool, cut);
    QFETCH(bool, silent);
    ThroughProxy link(*m_session);
    auto f = openScreen();
    SearchesDeclined searches;
    f->edtCodProd->selectAll();
    if (silent)
        link.proxy().setSilent(true);
    else
        link.proxy().holdWhenClientSends("codprod='101'", cut ? 30000 : 1500, TcpProxy::Hold::Answer);
    Ticks ticks;
    QElapsedTimer took;
    took.start();
    typeAtOnce(QStringLiteral("101\r3\r"));
    // The keys after the code wait for its answer: none went into the code.
    QCOMPARE(f->edtCodProd->text(), QStringLiteral("101"));
    QVERIFY(f->holdingKeys());
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);
    if (cut && !silent) {
        QTRY_COMPARE_WITH_TIMEOUT(link.proxy().holds(), 1, 10000);
        link.proxy().setDown(true);
    }
    QVERIFY(lookupSettled(*f));
    const qint64 ms = took.elapsed();
    qInfo("the keys waited %lld ms", ms);
    // The window answered all along: about fifty ticks a second.
    QVERIFY2(ticks.count >= ms / 20 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks.count).arg(ms)));
    QCOMPARE(searches.count, 0);
    if (cut) {
        QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 0);
        const QStringList errors = m_messages->texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("A conexão com o servidor do banco de dados caiu")),
                 qPrintable(errors[0]));
        for (const char* wrong : {"encontrad", "Lost connection", "QMYSQL"})
            QVERIFY2(!errors[0].contains(QLatin1String(wrong), Qt::CaseInsensitive), wrong);
        QCOMPARE(m_messages->shown().size(), 1);
        QVERIFY(!f->btnInserir->isEnabled());
        QCOMPARE(f->edtCodProd->text(), QStringLiteral("101"));
    } else {
        const auto rows = m_tdb->rows(QStringLiteral("select codprod, qt from solicitacaoitens"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("101"));
        QCOMPARE(rows[0][1].toDouble(), 3.0);
        QCOMPARE(f->edtCodProd->text(), QStringLiteral("0"));
        QCOMPARE(f->qryLista->recordCount(), 1);
        QVERIFY(m_messages->shown().isEmpty());
    }
}

// The list of requests cannot be read when the screen opens: its place says
// so (never an empty list, which reads as "no requests"), the error is told
// once, nothing can be withdrawn from it, and LER NOVAMENTE reads it again;
// Esc leaves at any time.
void tst_PartsScreen::listNotReadOnOpening_data()
{
    QTest::addColumn<bool>("down"); // the server refuses; else the list's statement is cut
    QTest::newRow("server away") << true;
    QTest::newRow("statement cut") << false;
}

void tst_PartsScreen::listNotReadOnOpening()
{
    QFETCH(bool, down);
    m_tdb->exec(QStringLiteral("insert into solicitacaoitens (codprod, qt, status, numped, codproblema, usuario) "
                               "values (101, 2, 'P', 500, 77, 'BIA')"));
    ThroughProxy link(*m_session);
    auto fail = [&](bool on) {
        if (down)
            link.proxy().setDown(on);
        else
            link.proxy().cutWhenClientSends("solicitacaoitens.codsolicitacao desc", false, on ? 1000 : 0);
    };
    fail(true);
    auto f = openScreen();
    QVERIFY(f->listNotRead());
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 1);
    QVERIFY(f->pnlListaNaoLida->isVisible());
    QVERIFY(!f->requestList->isVisible());
    QCOMPARE(f->findChild<QLabel*>(QStringLiteral("lblListaNaoLida"))->text(), PartsRequestScreen::listNotReadText());
    QVERIFY(!f->btnExcluir->isEnabled());

    // Still away: still said so.
    f->btnLerLista->click();
    QVERIFY(f->listNotRead());
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 2);
    QVERIFY(f->pnlListaNaoLida->isVisible());

    fail(false);
    f->btnLerLista->click();
    QVERIFY(!f->listNotRead());
    QVERIFY(f->requestList->isVisible());
    QVERIFY(!f->pnlListaNaoLida->isVisible());
    QCOMPARE(f->qryLista->recordCount(), 1);
    QVERIFY(f->btnExcluir->isEnabled());
    QCOMPARE(m_messages->texts(QStringLiteral("error")).size(), 2);

    // Leaving needs nothing from the server.
    fail(true);
    QTest::keyClick(f->focusWidget() ? f->focusWidget() : f.get(), Qt::Key_Escape);
    QTRY_VERIFY(!f->isVisible());
}

// A pending request is withdrawn by the Delete key, the visible button or
// the list's menu, each after a question naming the product; one already
// answered by the stock room is not.
void tst_PartsScreen::withdrawal_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("way"); // "key", "button", "menu"
    QTest::addColumn<int>("answer");  // -1: no question
    QTest::addColumn<bool>("deleted");
    for (const char* way : {"key", "button", "menu"}) {
        QTest::addRow("pending, %s, yes", way) << "P" << way << 1 << true;
        QTest::addRow("pending, %s, no", way) << "P" << way << 0 << false;
    }
    QTest::newRow("approved") << "A" << "key" << -1 << false;
    QTest::newRow("refused") << "R" << "button" << -1 << false;
}

void tst_PartsScreen::withdrawal()
{
    QFETCH(QString, status);
    QFETCH(QString, way);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    m_tdb->exec(QStringLiteral("insert into solicitacaoitens (codprod, qt, status, numped, codproblema, usuario) "
                               "values (101, 2, ?, 500, 77, 'BIA'), (104, 1, 'P', 500, 78, 'ANA')"),
                {status});
    auto f = openScreen();
    QCOMPARE(f->qryLista->recordCount(), 1); // the other problem item's request is not listed
    QVERIFY(f->btnExcluir && f->btnExcluir->isVisible());
    if (answer >= 0)
        m_messages->answer(answer == 1);
    if (way == QLatin1String("key")) {
        f->requestList->setFocus();
        QTest::keyClick(f->requestList, Qt::Key_Delete);
    } else if (way == QLatin1String("button")) {
        f->btnExcluir->click();
    } else {
        f->withdrawAction->trigger();
    }
    QCOMPARE(m_messages->texts(QStringLiteral("ask")),
             answer >= 0 ? QStringList{QStringLiteral("Deseja excluir a solicitação de FILTRO DE OLEO (código 101, "
                                                      "quantidade 2)?")}
                         : QStringList{});
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens"), QStringLiteral("codproblema=77")), deleted ? 0 : 1);
    QCOMPARE(f->qryLista->recordCount(), deleted ? 0 : 1);
    QCOMPARE(m_messages->texts(QStringLiteral("warn")),
             answer >= 0 ? QStringList() : QStringList{QStringLiteral("Este item não está mais pendente de aprovação")});
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens"), QStringLiteral("codproblema=78")), 1);
}

// The header's ANO and COR show the order's own year and colour.
void tst_PartsScreen::yearAndColour()
{
    m_tdb->exec(QStringLiteral("update pedido set ano='2019', cor='PRATA' where numped=500"));
    data::Dataset header(m_session->db());
    header.setSql(QStringLiteral("select numped, placa, '' cliente, modelo, marca, ano, cor, dtpedido, HrPedido, "
                                 "dtprevisao, HrPrevEntrega from pedido where numped=:numped"));
    header.setParam(QStringLiteral("numped"), 500);
    header.open();
    PartsRequestScreen f(*m_session, WorkContext{&header, m_problem.get(), m_user}, nullptr);
    QCOMPARE(f.findChild<QLabel*>(QStringLiteral("DBTextANO"))->text(), QStringLiteral("2019"));
    QCOMPARE(f.findChild<QLabel*>(QStringLiteral("DBTextCOR"))->text(), QStringLiteral("PRATA"));
}

void tst_PartsScreen::withdrawalOfARowApprovedAfterLoading()
{
    m_tdb->exec(QStringLiteral("insert into solicitacaoitens (codprod, qt, status, numped, codproblema, usuario) "
                               "values (101, 1, 'P', 500, 77, 'BIA')"));
    auto f = openScreen();
    QCOMPARE(f->qryLista->asString(QStringLiteral("status")), QStringLiteral("P"));
    m_tdb->exec(QStringLiteral("update solicitacaoitens set status='A', usuarioApv='ESTOQUE'"));
    m_messages->answer(true);
    f->withdrawAction->trigger();
    QCOMPARE(m_tdb->count(QStringLiteral("solicitacaoitens")), 1);
    QCOMPARE(m_messages->shown().size(), 2); // the question, then the refusal
    QCOMPARE(m_messages->shown().last().text, QStringLiteral("Este item não está mais pendente de aprovação"));
    QCOMPARE(m_messages->shown().last().caption, QStringLiteral("Atenção"));
    // The list was read again and shows the approval.
    QCOMPARE(f->qryLista->asString(QStringLiteral("status")), QStringLiteral("A"));
    QCOMPARE(f->qryLista->asString(QStringLiteral("usuarioApv")), QStringLiteral("ESTOQUE"));
}

void tst_PartsScreen::rowColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("background"); // invalid: the grid's own
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("bold");

    QTest::newRow("pending") << "P" << false << QColor(255, 0, 0) << QColor(Qt::white) << false;
    QTest::newRow("approved") << "A" << false << QColor(0, 128, 0) << QColor(Qt::white) << false;
    QTest::newRow("refused") << "R" << false << QColor(Qt::black) << QColor(Qt::white) << false;
    QTest::newRow("pending selected keeps its colours") << "P" << true << QColor(255, 0, 0) << QColor(Qt::white) << true;
    QTest::newRow("other status") << "X" << false << QColor() << QColor() << false;
    QTest::newRow("other status selected") << "" << true << QColor() << QColor(Qt::black) << true;
}

void tst_PartsScreen::rowColours()
{
    QFETCH(QString, status);
    QFETCH(bool, selected);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(bool, bold);
    const RequestRowColours c = requestRowColours(status, selected);
    QCOMPARE(c.hasBackground, background.isValid());
    if (background.isValid())
        QCOMPARE(c.background, background);
    QCOMPARE(c.text, text);
    QCOMPARE(c.bold, bold);
}

QTEST_MAIN(tst_PartsScreen)
#include "tst_partsscreen.moc"
