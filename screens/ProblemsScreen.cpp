/*
 * Shows one service order: its header in the top bar, its problem items as panels on the first
 * tab, and on the second the plate's other orders, the history of the chosen one and that
 * history's problems. Every read runs off the window's thread: m_reader does the whole load and
 * the refresh of the problem items, and m_historyReader does the history of the row chosen in the
 * other orders. Each worker fills its own datasets on the run's connection, moves their rows into
 * Rows, and delivers them to the window's thread, where adoptRows hands them to the window's
 * datasets. The flags m_loading, m_refreshing and m_historyReading drive the reading label and the
 * Atualizar button. m_adopting stops the adoption of the list from starting a second history read.
 */
#include "screens/ProblemsScreen.h"

#include "screens/Reported.h"
#include "screens/Saving.h"
#include "data/background/ActionWorker.h"
#include "data/AppLog.h"
#include "data/background/BackgroundQuery.h"
#include "data/connection/ErrorText.h"
#include "screens/WorkScreen.h"
#include "widgets/AccentLabel.h"
#include "widgets/DataGrid.h"
#include "widgets/DataLabel.h"
#include "widgets/DataMemo.h"
#include "widgets/Fonts.h"
#include "widgets/GlowButton.h"
#include "widgets/Messages.h"
#include "widgets/ProblemPanels.h"
#include "workshop/board/BoardActions.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/repair/ProblemStates.h"
#include "workshop/repair/Problems.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A navy label bound to one field of ds, in Tahoma 11; the object name is set only when one is
// given.
ui::DataLabel* value(data::Dataset* ds, const QString& field, QWidget* parent, const QString& name = {})
{
    ui::DataLabel* l = ui::navyDataLabel(ds, field, parent);
    l->setFont(ui::tahoma(11));
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// A centred heading 20 pixels high, white on navy, above each section of the tabs.
QLabel* titleBar(const QString& text, QWidget* parent)
{
    auto* l = new ui::AccentLabel(text, parent);
    l->setFont(ui::tahoma(11, true));
    l->setFixedHeight(20);
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background-color: navy; color: white;"));
    return l;
}

// Rows read off the window's thread, for a dataset to adopt.
struct Rows
{
    QStringList fields;
    std::vector<QVector<QVariant>> rows;
    bool read = false; // false: not read (the dataset is left closed)
};

// The rows come out marked read, so adoptRows will hand them on; the fields and rows are moved out
// of the dataset.
Rows takeRows(data::Dataset& ds)
{
    data::Dataset::Taken taken = ds.takeRows();
    return Rows{std::move(taken.fields), std::move(taken.rows), true};
}

// Rows that were not read are skipped, so the target keeps what it had or stays closed. Read rows
// are moved in, so each Rows is adopted once.
void adoptRows(data::Dataset& ds, Rows& rows)
{
    if (rows.read)
        ds.adopt(std::move(rows.fields), std::move(rows.rows));
}

// The history of one row of the plate's other orders: its items, and the
// problems of the order of the first item.
struct History
{
    Rows pedido;
    Rows problemas;
};

// Runs on the worker's connection. It reads the vehicle's history by plate, model and brand, then
// the problems of the order in the first history row.
History readHistory(data::Database& db, const QString& placa, const QString& modelo, const QString& marca)
{
    History h;
    data::Dataset pedido(db);
    pedido.setSql(workshop::vehicleHistorySql());
    pedido.setParam(QStringLiteral("placa"), placa);
    pedido.setParam(QStringLiteral("modelo"), modelo);
    pedido.setParam(QStringLiteral("marca"), marca);
    pedido.open();
    data::Dataset problemas(db);
    problemas.setSql(workshop::historyProblemsSql());
    // No history row: a number that matches no service order.
    problemas.setParam(QStringLiteral("numped"),
                       (pedido.isEmpty() ? workshop::OrderNumber()
                                         : workshop::OrderNumber::fromValue(pedido.value(0, QStringLiteral("NUMPED"))))
                           .bound());
    problemas.open();
    // Rows are taken only after both opens, because the problems query needed the first history
    // row's NUMPED.
    h.pedido = takeRows(pedido);
    h.problemas = takeRows(problemas);
    return h;
}

// The problem items of one order, read on the given connection and returned for adoption.
Rows readProblemItems(data::Database& db, const workshop::OrderNumber& numped)
{
    data::Dataset ds(db);
    ds.setSql(workshop::problemItemsSql());
    ds.setParam(QStringLiteral("numped"), numped.bound());
    ds.open();
    return takeRows(ds);
}

} // namespace

ProblemsScreen::ProblemsScreen(workshop::Session& session, const workshop::OrderNumber& numped, QWidget* parent)
    : ScreenBase(session, parent)
    , m_numped(numped)
    , m_header(new data::Dataset(session.db(), this))
    , m_qryDefeito(new data::Dataset(session.db(), this))
    , m_qryLista(new data::Dataset(session.db(), this))
    , m_qryPedido(new data::Dataset(session.db(), this))
    , m_qryProblemas(new data::Dataset(session.db(), this))
    , m_states(new workshop::ProblemStatesLoader(session.db().settings(), this))
    // Reads give up on a silent server within the actions' own bound.
    , m_reader(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("problems-screen"), session.db().settings(),
                                                       session.actions().beforeConnect(),
                                                       data::ActionWorker::ActionReadTimeout))
    , m_historyReader(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("problems-history"),
                                                              session.db().settings(), session.actions().beforeConnect(),
                                                              data::ActionWorker::ActionReadTimeout))
{
    // loggedInToAct calls this step when someone first opens a problem here.
    loginStep = defaultLoginStep(session);
    setObjectName(QStringLiteral("frmProblemas"));
    setWindowTitle(QStringLiteral("Descrição dos Problemas"));
    resize(1122, 624);

    // The order matters. The datasets need their SQL before widgets bind to them. buildHeader
    // inserts the fields at the left and adds the status block, and buildButtons then appends exit
    // and Atualizar after them. connectHandlers needs m_btnAtualizar and m_panels, which the
    // builders create.
    prepareQueries();
    buildHeader();
    buildButtons();
    // Body: the two tabs.
    auto* body = new QVBoxLayout(content());
    body->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(content());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    body->addWidget(m_pages);

    m_pages->addTab(buildProblemsPage(), QStringLiteral("PROBLEMAS RELATADOS"));
    m_pages->addTab(buildHistoryPage(), QStringLiteral("ÚLTIMOS SERVIÇOS"));
    connectHandlers();

    m_pages->setCurrentIndex(0);
    FormCreate();
    // The list has the keyboard from the start: the first Enter opens the
    // selected problem.
    m_panels->setFocus(Qt::OtherFocusReason);
}

// Only the SQL, parameters and keys are set here; the rows come from the background reads. The
// list, history and problems get no parameters, because the workers bind them on their own
// datasets. The problem items are keyed on codproblema, which a refresh relies on to keep the
// current problem.
void ProblemsScreen::prepareQueries()
{
    m_header->setObjectName(QStringLiteral("qryCabecalho"));
    m_header->setSql(workshop::orderHeaderSql());
    m_header->setParam(QStringLiteral("numped"), m_numped.bound());
    m_header->setKeyField(QStringLiteral("numped"));

    m_qryDefeito->setObjectName(QStringLiteral("qryDefeito"));
    m_qryDefeito->setSql(workshop::problemItemsSql());
    m_qryDefeito->setParam(QStringLiteral("numped"), m_numped.bound());
    m_qryDefeito->setKeyField(QStringLiteral("codproblema"));

    m_qryLista->setObjectName(QStringLiteral("qryLista"));
    m_qryLista->setSql(workshop::otherOrdersSql());
    m_qryPedido->setObjectName(QStringLiteral("QryPedido"));
    m_qryPedido->setSql(workshop::vehicleHistorySql());
    m_qryProblemas->setObjectName(QStringLiteral("qryProblemas"));
    m_qryProblemas->setSql(workshop::historyProblemsSql());
}

// The chosen service order, in the top bar beside the buttons.
void ProblemsScreen::buildHeader()
{
    topBar()->setFixedHeight(89);
    // The cast relies on the top bar's layout being a QHBoxLayout.
    auto* top = static_cast<QHBoxLayout*>(topBar()->layout());

    auto* left = new QWidget(topBar());
    auto* lg = new QGridLayout(left);
    lg->setContentsMargins(4, 2, 4, 2);
    lg->setVerticalSpacing(2);
    lg->addWidget(ui::caption(QStringLiteral("CLIENTE"), left), 0, 0);
    lg->addWidget(value(m_header, QStringLiteral("cliente"), left), 0, 1, 1, 3);
    lg->addWidget(ui::caption(QStringLiteral("PLACA"), left), 1, 0);
    lg->addWidget(value(m_header, QStringLiteral("placa"), left, QStringLiteral("DBText2")), 1, 1);
    lg->addWidget(ui::caption(QStringLiteral("MARCA"), left), 1, 2);
    lg->addWidget(value(m_header, QStringLiteral("marca"), left), 1, 3);
    lg->addWidget(ui::caption(QStringLiteral("MODELO"), left), 2, 0);
    lg->addWidget(value(m_header, QStringLiteral("modelo"), left), 2, 1);
    lg->addWidget(ui::caption(QStringLiteral("CHASSI"), left), 2, 2);
    lg->addWidget(value(m_header, QStringLiteral("numchassi"), left), 2, 3);
    // While the lists are read: the person sees it, and what failed.
    m_lblLendo = new QLabel(left);
    m_lblLendo->setObjectName(QStringLiteral("lblLendo"));
    m_lblLendo->setFont(ui::tahoma(11, true));
    m_lblLendo->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    // The reading or failure text spans all four columns under the order's fields.
    lg->addWidget(m_lblLendo, 3, 0, 1, 4);
    lg->setColumnStretch(3, 1);
    // Inserted first with stretch 1, the fields take the top bar's spare width, ahead of what the
    // bar already holds.
    top->insertWidget(0, left, 1);

    auto* right = new QWidget(topBar());
    auto* rg = new QGridLayout(right);
    rg->setContentsMargins(4, 2, 4, 2);
    rg->setVerticalSpacing(2);
    // The order's status, bold red across two columns, above the guarantee.
    auto* status = new ui::DataLabel(m_header, QStringLiteral("status_1"), right);
    status->setObjectName(QStringLiteral("DBText10"));
    status->setFont(ui::tahoma(11, true));
    status->setStyleSheet(QStringLiteral("color: rgb(213, 0, 0);"));
    rg->addWidget(status, 0, 0, 1, 2);
    rg->addWidget(ui::caption(QStringLiteral("GARANTIA"), right), 0, 2);
    rg->addWidget(value(m_header, QStringLiteral("osgarantia_1"), right), 0, 3);
    auto* pedido = ui::caption(QStringLiteral("OS"), right);
    pedido->setObjectName(QStringLiteral("PEDIDO"));
    rg->addWidget(pedido, 1, 0);
    rg->addWidget(value(m_header, QStringLiteral("numped"), right, QStringLiteral("DBText9")), 1, 1);
    rg->addWidget(ui::caption(QStringLiteral("DT. ENTRADA"), right), 2, 0);
    rg->addWidget(value(m_header, QStringLiteral("dtpedido"), right), 2, 1);
    rg->addWidget(ui::caption(QStringLiteral("HR. ENTRADA"), right), 2, 2);
    rg->addWidget(value(m_header, QStringLiteral("HrPedido"), right), 2, 3);
    rg->addWidget(ui::caption(QStringLiteral("DT. PREVISÃO"), right), 3, 0);
    rg->addWidget(value(m_header, QStringLiteral("dtprevisao"), right), 3, 1);
    rg->addWidget(ui::caption(QStringLiteral("HR. PREVISÃO"), right), 3, 2);
    rg->addWidget(value(m_header, QStringLiteral("HrPrevEntrega"), right), 3, 3);
    top->addWidget(right);
}

// The exit button over "Atualizar", at the right of the top bar.
void ProblemsScreen::buildButtons()
{
    auto* top = static_cast<QHBoxLayout*>(topBar()->layout());
    addExitButton();
    // addExitButton puts btnSair straight into the top layout; taking it out lets the vertical box
    // hold it above Atualizar.
    top->removeWidget(btnSair());
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnSair());
    m_btnAtualizar = makeButton(QStringLiteral("Atualizar"), -1, topBar());
    m_btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
    m_btnAtualizar->setFixedSize(109, 35);
    buttons->addWidget(m_btnAtualizar);
    top->addLayout(buttons);
}

// The problem items of the order, one panel each.
QWidget* ProblemsScreen::buildProblemsPage()
{
    auto* tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    auto* t1 = new QVBoxLayout(tab1);
    t1->setContentsMargins(0, 0, 0, 0);
    t1->setSpacing(0);
    t1->addWidget(titleBar(QStringLiteral("DESCRIÇÃO DOS PROBLEMAS"), tab1));
    // The panels show m_qryDefeito and follow its current row; their openRequested leads to
    // RzDBMemo1DblClick.
    m_panels = new ui::ProblemPanels(m_qryDefeito, tab1);
    t1->addWidget(m_panels, 1);
    return tab1;
}

// The plate's other orders, the history of the chosen one and its problems.
QWidget* ProblemsScreen::buildHistoryPage()
{
    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    auto* t2 = new QVBoxLayout(tab2);
    t2->setContentsMargins(0, 0, 0, 0);
    t2->setSpacing(0);
    t2->addWidget(titleBar(QStringLiteral("ÚLTIMOS SERVIÇOS"), tab2));
    m_dbGrid1 = new ui::DataGrid(m_qryLista,
                                 {{QStringLiteral("numped"), QStringLiteral("OS")},
                                  {QStringLiteral("dtpedido"), QStringLiteral("DATA")},
                                  {QStringLiteral("placa"), QStringLiteral("PLACA")},
                                  {QStringLiteral("modelo"), QStringLiteral("MODELO")},
                                  {QStringLiteral("marca"), QStringLiteral("MARCA")},
                                  {QStringLiteral("qtde"), QStringLiteral("QTDE")},
                                  {QStringLiteral("Orcamentista"), QStringLiteral("ORÇAMENTISTA"), 200},
                                  {QStringLiteral("Responsavel"), QStringLiteral("RESPONSÁVEL"), 200},
                                  {QStringLiteral("Tecnico"), QStringLiteral("TÉCNICO"), 200}},
                                 tab2);
    m_dbGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // The other-orders grid and the memo have fixed heights, so the history grid takes the tab's
    // remaining height.
    m_dbGrid1->setFixedHeight(129);
    t2->addWidget(m_dbGrid1);
    t2->addWidget(titleBar(QStringLiteral("HISTÓRICO"), tab2));
    m_dbGrid2 = new ui::DataGrid(m_qryPedido,
                                 {{QStringLiteral("dtpedido"), QStringLiteral("DATA")},
                                  {QStringLiteral("numped"), QStringLiteral("PEDIDO")},
                                  {QStringLiteral("descricao"), QStringLiteral("PRODUTO / SERVIÇO"), 315},
                                  {QStringLiteral("qt"), QStringLiteral("QTDE"), 55},
                                  {QStringLiteral("cliente"), QStringLiteral("CLIENTE"), 275}},
                                 tab2);
    m_dbGrid2->setObjectName(QStringLiteral("DBGrid2"));
    t2->addWidget(m_dbGrid2, 1);
    t2->addWidget(titleBar(QStringLiteral("DEFEITOS RELATADOS"), tab2));
    m_memo2 = new ui::DataMemo(m_qryProblemas, QStringLiteral("descricao"), tab2);
    m_memo2->setObjectName(QStringLiteral("RzDBMemo2"));
    m_memo2->setReadOnly(true);
    // Read-only and disabled: the memo only shows the history's reported problems.
    m_memo2->setEnabled(false);
    m_memo2->setFixedHeight(127);
    t2->addWidget(m_memo2);
    return tab2;
}

void ProblemsScreen::connectHandlers()
{
    connect(m_btnAtualizar, &QPushButton::clicked, this, &ProblemsScreen::btnAtualizarClick);
    connect(m_panels, &ui::ProblemPanels::openRequested, this, &ProblemsScreen::RzDBMemo1DblClick);
    // Each new current row of the other orders reads its history, unless the row changed because
    // the load adopted rows.
    connect(m_qryLista, &data::Dataset::currentChanged, this, &ProblemsScreen::dasListaDataChange);
    // Fresh problem states go straight to the panels after each load, refresh or return from the
    // work screen.
    connect(m_states, &workshop::ProblemStatesLoader::statesRead, m_panels, &ui::ProblemPanels::setStates);
    // A failed read leaves no state shown rather than an old one.
    connect(m_states, &workshop::ProblemStatesLoader::readFailed, m_panels, [this] { m_panels->setStates({}); });
}

ProblemsScreen::~ProblemsScreen() = default;

// Reads the header, the other orders, the first order's history and the problem items in one
// background run, and adopts them all together on success. On failure nothing is adopted, and
// every dataset keeps what it had.
void ProblemsScreen::startLoad()
{
    m_loading = true;
    showReading();
    // The history's first row comes with the load: no read of its own.
    m_historyReader->cancel();
    m_historyReading = false;
    // One bundle of everything read, shared so the delivered function on the window's thread can
    // take it from the worker.
    struct Loaded
    {
        Rows header;
        Rows lista;
        History history;
        Rows defeito;
    };
    // The order number is copied into the worker, which builds its own datasets on run.db() and
    // reads none of the window's.
    m_reader->start([this, numped = m_numped](data::BackgroundQuery::Run& run) {
        try {
            // A connect that fails throws DbError and lands in the catch below, like any failed
            // open.
            run.connect();
            data::Database& db = run.db();
            auto out = std::make_shared<Loaded>();
            data::Dataset header(db);
            header.setSql(workshop::orderHeaderSql());
            header.setParam(QStringLiteral("numped"), numped.bound());
            header.open();
            // The plate and the number shown in the header.
            data::Dataset lista(db);
            lista.setSql(workshop::otherOrdersSql());
            lista.setParam(QStringLiteral("placa"), header.isEmpty() ? QString() : header.asString(QStringLiteral("placa")));
            lista.setParam(QStringLiteral("numped"),
                           (header.isEmpty() ? workshop::OrderNumber()
                                             : workshop::OrderNumber::fromValue(header.value(QStringLiteral("numped"))))
                               .bound());
            lista.open();
            // The history step for its first row.
            if (!lista.isEmpty())
                out->history = readHistory(db, lista.asString(0, QStringLiteral("placa")),
                                           lista.asString(0, QStringLiteral("modelo")), lista.asString(0, QStringLiteral("marca")));
            // The header is taken only after the list's parameters have read its plate and number,
            // and the list after readHistory read its first row.
            out->header = takeRows(header);
            out->lista = takeRows(lista);
            out->defeito = readProblemItems(db, numped);
            run.deliver([this, out] {
                adoptRows(*m_header, out->header);
                // Closing first means that, when the list is empty and no history was read, the
                // history grid is left closed rather than showing an earlier vehicle.
                m_qryPedido->close();
                // Adopting the list moves its current row; the guard keeps dasListaDataChange from
                // starting a history read the load has already done.
                m_adopting = true;
                adoptRows(*m_qryLista, out->lista);
                m_adopting = false;
                adoptRows(*m_qryPedido, out->history.pedido);
                adoptRows(*m_qryProblemas, out->history.problemas);
                adoptRows(*m_qryDefeito, out->defeito);
                m_loading = false;
                showReading();
                // The states are read only after the items are in, so the panels get states for
                // the rows they show.
                m_states->read(m_numped);
                emit loaded(true);
            });
        } catch (const data::DbError& e) {
            // The error is copied to the window's thread; the flag is cleared before readFailed,
            // so its showReading no longer counts the load.
            run.deliver([this, e] {
                m_loading = false;
                readFailed(QStringLiteral("Os problemas desta O.S. não puderam ser lidos do servidor, e nada foi gravado."), e);
                emit loaded(false);
            });
        }
    });
}

// Blocks the caller in a nested event loop until loaded is emitted, and returns its result. The
// connection is made before startLoad so no answer can be missed. It is dropped afterwards, so a
// later load started by Atualizar does not reach this loop once it is gone.
bool ProblemsScreen::load()
{
    QEventLoop loop;
    bool ok = false;
    const auto c = connect(this, &ProblemsScreen::loaded, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    startLoad();
    loop.exec();
    disconnect(c);
    return ok;
}

void ProblemsScreen::showReading()
{
    // The label comes from isReading(); the button from the load and refresh flags only, so a
    // history read does not disable Atualizar.
    m_lblLendo->setText(isReading() ? QStringLiteral("LENDO DO SERVIDOR…") : QString());
    m_btnAtualizar->setEnabled(!m_loading && !m_refreshing);
}

// showReading runs first and the failure text then replaces the label. The text stays until the
// next showReading. The person gets the message with the error put for them, plus the server's own
// text.
void ProblemsScreen::readFailed(const QString& what, const data::DbError& e)
{
    // The board finds out at once that the server is away.
    if (e.connectionLost())
        emit session().db().connectionLost();
    showReading();
    m_lblLendo->setText(QStringLiteral("NÃO FOI POSSÍVEL LER DO SERVIDOR"));
    ui::reportError(what + QStringLiteral("\n\n") + data::forPerson(e), e.serverText());
}

void ProblemsScreen::dasListaDataChange()
{
    if (m_adopting)
        return;
    historyStep();
}

// The history grid is closed at once, so a new row never shows the previous row's history while
// its own is read.
void ProblemsScreen::historyStep()
{
    // The problem list of the first tab is left as it is.
    m_qryPedido->close();
    // No current row: any history read in flight is cancelled and the label cleared, leaving the
    // history closed.
    if (!m_qryLista->isActive() || m_qryLista->isEmpty() || m_qryLista->currentIndex() < 0) {
        m_historyReader->cancel();
        m_historyReading = false;
        showReading();
        return;
    }
    m_historyReading = true;
    showReading();
    // Plate, model and brand are copied from the current row now, on the window's thread; the
    // worker reads nothing from the window's datasets.
    m_historyReader->start([this, placa = m_qryLista->asString(QStringLiteral("placa")),
                            modelo = m_qryLista->asString(QStringLiteral("modelo")),
                            marca = m_qryLista->asString(QStringLiteral("marca"))](data::BackgroundQuery::Run& run) {
        try {
            run.connect();
            auto h = std::make_shared<History>(readHistory(run.db(), placa, modelo, marca));
            run.deliver([this, h] {
                // The problems are closed and then both datasets are filled from the new history
                // together.
                m_qryProblemas->close();
                adoptRows(*m_qryPedido, h->pedido);
                adoptRows(*m_qryProblemas, h->problemas);
                m_historyReading = false;
                showReading();
                emit historyRead(true);
            });
        } catch (const data::DbError& e) {
            run.deliver([this, e] {
                m_historyReading = false;
                readFailed(QStringLiteral("O histórico deste veículo não pôde ser lido do servidor, e nada foi gravado."), e);
                emit historyRead(false);
            });
        }
    });
}

// Ignored while a load or refresh runs. A screen whose header was never read loads everything
// again; otherwise only the problem items are read again, on m_reader.
void ProblemsScreen::btnAtualizarClick()
{
    if (m_loading || m_refreshing)
        return;
    // A load that failed is made again whole: the header too.
    if (!m_header->isActive()) {
        startLoad();
        return;
    }
    m_refreshing = true;
    showReading();
    m_reader->start([this, numped = m_numped](data::BackgroundQuery::Run& run) {
        try {
            run.connect();
            auto rows = std::make_shared<Rows>(readProblemItems(run.db(), numped));
            run.deliver([this, rows] {
                // The current problem stays on its key.
                adoptRows(*m_qryDefeito, *rows);
                m_refreshing = false;
                showReading();
                // The states are read again so the panels match the refreshed items.
                m_states->read(m_numped);
                emit refreshed(true);
            });
        } catch (const data::DbError& e) {
            run.deliver([this, e] {
                m_refreshing = false;
                readFailed(QStringLiteral("A lista de problemas não pôde ser atualizada, e nada foi gravado. "
                                          "Ela mostra o que foi lido antes."),
                           e);
                emit refreshed(false);
            });
        }
    });
}

// Reached by a double click on a panel or Enter on the list. The problem is checked again on the
// server before the work screen opens.
void ProblemsScreen::RzDBMemo1DblClick()
{
    // Nothing to open before the list is in.
    if (m_loading)
        return;
    if (!m_qryDefeito->isActive() || m_qryDefeito->isEmpty() || m_qryDefeito->currentIndex() < 0) {
        ui::messages().warn(QStringLiteral("Não registros de defeitos"), QStringLiteral("Atenção"));
        return;
    }
    // Read again on the action connection: the window paints meanwhile, says
    // that it reads, and a silent server is given up within its bound.
    const auto found = runReading(session(), this, [codproblema = workshop::ProblemCode::fromValue(
                                                        m_qryDefeito->value(QStringLiteral("codproblema")))](
                                                       data::Database& db) {
        data::Dataset q(db);
        q.setSql(workshop::problemItemSql());
        q.setParam(QStringLiteral("codproblema"), codproblema.bound());
        q.open();
        return q.recordCount() > 0;
    });
    // No answer from the read: the screen does nothing more.
    if (!found)
        return;
    // A login is asked only when the problem is still there. When the item query finds no row, the
    // person is told that the service is already being done.
    if (*found && !loggedInToAct())
        return;
    if (*found) {
        openWorkScreen();
        // The repair may have moved on there.
        m_states->read(m_numped);
    } else
        ui::messages().warn(QStringLiteral("Este serviço já está sendo executado"), QStringLiteral("Atenção"));
}

// The first successful login is kept in m_user, so later problems opened from this screen ask no
// more.
bool ProblemsScreen::loggedInToAct()
{
    if (m_user)
        return true;
    // Whoever logged in last is not assumed to be the one acting now.
    const LoginAnswer login = loginStep ? loginStep(this, {}) : LoginAnswer{};
    // No user, or a user whose code is 0, refuses the action.
    if (!login.user || workshop::codeValue(login.user->CODUSUARIO) == 0)
        return false;
    // The person is known from here on, for every problem opened here.
    m_user = login.user;
    return true;
}

void ProblemsScreen::openWorkScreen()
{
    // The work screen runs modally inside runReported, for the current work context.
    runReported([this] {
        WorkScreen screen(session(), workContext(), this);
        screen.exec();
    });
}

// Enter opens a problem only while the panels have the focus; every other key, and Enter
// elsewhere, goes to ScreenBase.
bool ProblemsScreen::FormKeyDown(QKeyEvent* e)
{
    // Enter on the problem list opens its current problem (or says that the
    // list is empty).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && QApplication::focusWidget() == m_panels) {
        RzDBMemo1DblClick();
        return true;
    }
    return ScreenBase::FormKeyDown(e);
}
