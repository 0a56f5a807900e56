#include "screens/PartsRequestScreen.h"

#include "data/AppLog.h"
#include "data/background/ActionWorker.h"
#include "data/background/BackgroundQuery.h"
#include "data/connection/DbError.h"
#include "screens/ProductSearchScreen.h"
#include "screens/Reported.h"
#include "screens/Saving.h"
#include "widgets/AccentLabel.h"
#include "widgets/DataGrid.h"
#include "widgets/DataLabel.h"
#include "widgets/Fonts.h"
#include "widgets/GlowButton.h"
#include "widgets/Messages.h"
#include "widgets/RowStyleDelegate.h"
#include "workshop/parts/PartsRequests.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>


RequestRowColours requestRowColours(const QString& status, bool selected)
{
    RequestRowColours c;
    if (selected) {
        c.bold = true;
        c.text = Qt::black;
    }
    if (status == QLatin1String("P")) {
        c.hasBackground = true;
        c.background = QColor(255, 0, 0);
        c.text = Qt::white;
    } else if (status == QLatin1String("A")) {
        c.hasBackground = true;
        c.background = QColor(0, 128, 0);
        c.text = Qt::white;
    } else if (status == QLatin1String("R")) {
        c.hasBackground = true;
        c.background = Qt::black;
        c.text = Qt::white;
    }
    return c;
}

namespace {

const QString kNotPending = QStringLiteral("Este item não está mais pendente de aprovação");
const QString kAtencao = QStringLiteral("Atenção");

ui::DataLabel* navyValue(data::Dataset* ds, const QString& field, QWidget* parent, bool bold = false)
{
    ui::DataLabel* l = ui::navyDataLabel(ds, field, parent);
    l->setObjectName(QStringLiteral("lbl_") + field);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

PartsRequestScreen::PartsRequestScreen(workshop::Session& session, WorkContext ctx, QWidget* parent)
    : ScreenBase(session, parent)
    , m_ctx(ctx)
    // The look-up gives up on a silent server within the actions' own bound.
    , m_lookup(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("parts-lookup"), session.db().settings(),
                                                       session.actions().beforeConnect(),
                                                       data::ActionWorker::ActionReadTimeout))
{
    setObjectName(QStringLiteral("frmSolicitacao"));
    setWindowTitle(QStringLiteral("Solicitação de Peças"));
    resize(1209, 547 + 41);

    createQueries();
    buildHeader();
    addExitButton();
    auto* body = new QVBoxLayout(content());
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildEntryPanel());
    m_listPages = new QStackedWidget(content());
    m_listPages->setObjectName(QStringLiteral("listPages"));
    m_listPages->addWidget(buildRequestList());
    m_listPages->addWidget(buildListNotRead());
    body->addWidget(m_listPages, 1);
    buildWithdrawMenu();
    setTabOrder(edtCodProd, edtQTDE);
    setTabOrder(edtQTDE, btnInserir);
    setTabOrder(btnInserir, requestList);
    connectHandlers();

    FormCreate();
    ListaProdutos();
    edtCodProd->setFocus();
}

void PartsRequestScreen::createQueries()
{
    qryLista = new data::Dataset(session().db(), this);
    qryLista->setObjectName(QStringLiteral("qryLista"));
    qryProcuraItens = new data::Dataset(session().db(), this);
    qryProcuraItens->setObjectName(QStringLiteral("qryProcuraItens"));
}

// The chosen service order, in the top bar.
void PartsRequestScreen::buildHeader()
{
    auto* header = new QWidget(topBar());
    auto* hl = new QGridLayout(header);
    hl->setContentsMargins(4, 0, 4, 0);
    hl->setHorizontalSpacing(6);
    hl->setVerticalSpacing(0);
    const std::pair<const char*, const char*> left[] = {
        {"PLACA", "placa"}, {"O.S.", "numped"}, {"CLIENTE", "cliente"}, {"MODELO", "modelo"}, {"MARCA", "marca"}};
    int col = 0;
    for (const auto& [title, field] : left) {
        hl->addWidget(ui::boldLabel(QString::fromUtf8(title), header), 0, col);
        auto* v = navyValue(m_ctx.header, QString::fromLatin1(field), header);
        if (QLatin1String(field) == QLatin1String("numped"))
            v->setObjectName(QStringLiteral("DBText2"));
        hl->addWidget(v, 1, col++);
    }
    // The order's year and colour, from the same header row.
    for (const auto& [title, field] : {std::pair{"ANO", "ano"}, std::pair{"COR", "cor"}}) {
        hl->addWidget(ui::boldLabel(QString::fromUtf8(title), header), 0, col);
        auto* v = navyValue(m_ctx.header, QString::fromLatin1(field), header);
        v->setObjectName(QStringLiteral("DBText%1").arg(QLatin1String(title)));
        hl->addWidget(v, 1, col++);
    }
    hl->setColumnStretch(col++, 1);
    const std::pair<const char*, const char*> right[] = {{"DT. ENTRADA", "dtpedido"},
                                                         {"HR. ENTRADA", "HrPedido"},
                                                         {"DT. PREVISÃO", "dtprevisao"},
                                                         {"HR. PREVISÃO", "HrPrevEntrega"}};
    for (const auto& [title, field] : right) {
        hl->addWidget(ui::boldLabel(QString::fromUtf8(title), header), 0, col);
        hl->addWidget(navyValue(m_ctx.header, QString::fromLatin1(field), header), 1, col++);
    }
    topBar()->setFixedHeight(71);
    static_cast<QHBoxLayout*>(topBar()->layout())->insertWidget(0, header, 1);
}

// The code, the quantity and "INSERIR", over what the code found.
QFrame* PartsRequestScreen::buildEntryPanel()
{
    auto* Panel3 = new QFrame(content());
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* pl = new QGridLayout(Panel3);
    pl->setContentsMargins(8, 4, 8, 4);
    pl->addWidget(ui::boldLabel(QStringLiteral("CÓDIGO PRODUTO/SERVIÇO:"), Panel3), 0, 0);
    pl->addWidget(ui::boldLabel(QStringLiteral("QTDE:"), Panel3), 0, 1);

    edtCodProd = new QLineEdit(QStringLiteral("0"), Panel3);
    edtCodProd->setObjectName(QStringLiteral("edtCodProd"));
    edtCodProd->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtCodProd));
    QFont big = edtCodProd->font();
    big.setBold(true);
    big.setPixelSize(16);
    edtCodProd->setFont(big);
    edtCodProd->setFixedWidth(160);
    pl->addWidget(edtCodProd, 1, 0);

    edtQTDE = new QSpinBox(Panel3);
    edtQTDE->setObjectName(QStringLiteral("edtQTDE"));
    edtQTDE->setRange(-999999999, 999999999);
    edtQTDE->setGroupSeparatorShown(true);
    edtQTDE->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtQTDE->setValue(1);
    edtQTDE->setFixedWidth(110);
    pl->addWidget(edtQTDE, 1, 1);

    btnInserir = makeButton(QStringLiteral("INSERIR"), PicInserir, Panel3);
    btnInserir->setObjectName(QStringLiteral("btnInserir"));
    btnInserir->setEnabled(false); // until the lookup has found a product
    pl->addWidget(btnInserir, 1, 2);

    btnExcluir = makeButton(QStringLiteral("EXCLUIR SOLICITAÇÃO"), -1, Panel3);
    btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    btnExcluir->setToolTip(QStringLiteral("Excluir a solicitação selecionada na lista (tecla Delete)"));
    pl->addWidget(btnExcluir, 1, 4);

    auto* found = new QHBoxLayout;
    found->addWidget(ui::boldLabel(QStringLiteral("ITEM/SERVIÇO:"), Panel3));
    found->addWidget(navyValue(qryProcuraItens, QStringLiteral("descricao"), Panel3, true), 1);
    found->addWidget(ui::boldLabel(QStringLiteral("ESTOQUE:"), Panel3));
    found->addWidget(navyValue(qryProcuraItens, QStringLiteral("qtestoque"), Panel3));
    lblProcurando = new QLabel(Panel3);
    lblProcurando->setObjectName(QStringLiteral("lblProcurando"));
    lblProcurando->setFont(ui::tahoma(11, true));
    lblProcurando->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    found->addWidget(lblProcurando);
    pl->addLayout(found, 2, 0, 1, 4);
    pl->setColumnStretch(3, 1);
    // No shorter than the captions and boxes need: a squeezed row cuts the
    // accent off a capital.
    Panel3->setFixedHeight(std::max(75, pl->sizeHint().height()));
    return Panel3;
}

ui::DataGrid* PartsRequestScreen::buildRequestList()
{
    requestList = new ui::DataGrid(qryLista,
                               {{QStringLiteral("dtsolicitacao"), QStringLiteral("DATA"), 76},
                                {QStringLiteral("hrsolicitacao"), QStringLiteral("HORA"), 73},
                                {QStringLiteral("usuario"), QStringLiteral("SOLICITANTE"), -1},
                                {QStringLiteral("codprod"), QStringLiteral("CÓDIGO"), 73},
                                {QStringLiteral("descricao"), QStringLiteral("DESCRIÇÃO"), 324},
                                {QStringLiteral("und"), QStringLiteral("UND"), -1},
                                {QStringLiteral("qt"), QStringLiteral("QTDE."), -1},
                                {QStringLiteral("status"), QStringLiteral("STATUS"), -1},
                                {QStringLiteral("usuarioApv"), QStringLiteral("APROVADO POR"), 133},
                                {QStringLiteral("dtApv"), QStringLiteral("DT.APROV"), 74},
                                {QStringLiteral("hrApv"), QStringLiteral("HR.APROV."), 76}},
                               content());
    requestList->setObjectName(QStringLiteral("DBGrid1"));
    // The request rows in their status colours, dates and times as the
    // regional formats write them.
    requestList->datasetModel()->setRowRule({QStringLiteral("status")}, [](int role, int, const QStringList& t) -> QVariant {
        const bool selected = role == ui::SelectedBackgroundRole || role == ui::SelectedForegroundRole;
        const RequestRowColours c = requestRowColours(t.at(0), selected);
        switch (role) {
        case Qt::BackgroundRole:
        case ui::SelectedBackgroundRole:
            return c.hasBackground ? QVariant(c.background) : QVariant();
        case Qt::ForegroundRole:
        case ui::SelectedForegroundRole:
            return c.text.isValid() ? QVariant(c.text) : QVariant();
        default:
            return {};
        }
    });
    requestList->setItemDelegate(new ui::RowStyleDelegate(requestList, ui::RowStyleDelegate::Text::Regional));
    return requestList;
}

// In the list's place when it could not be read, so that a list that was not
// read never looks like a problem item without requests.
QFrame* PartsRequestScreen::buildListNotRead()
{
    pnlListaNaoLida = new QFrame(content());
    pnlListaNaoLida->setObjectName(QStringLiteral("pnlListaNaoLida"));
    auto* l = new QVBoxLayout(pnlListaNaoLida);
    l->addStretch(1);
    auto* text = new QLabel(listNotReadText(), pnlListaNaoLida);
    text->setObjectName(QStringLiteral("lblListaNaoLida"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(ui::tahoma(11, true));
    text->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0);"));
    l->addWidget(text);
    btnLerLista = makeButton(QStringLiteral("LER NOVAMENTE"), -1, pnlListaNaoLida);
    btnLerLista->setObjectName(QStringLiteral("btnLerLista"));
    l->addWidget(btnLerLista, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return pnlListaNaoLida;
}

QString PartsRequestScreen::listNotReadText()
{
    return QStringLiteral("NÃO FOI POSSÍVEL LER DO SERVIDOR A LISTA DE SOLICITAÇÕES DESTE PROBLEMA.\n"
                          "Toque em LER NOVAMENTE para tentar outra vez, ou saia desta tela.");
}

void PartsRequestScreen::showListRead(bool read)
{
    m_listNotRead = !read;
    m_listPages->setCurrentWidget(read ? static_cast<QWidget*>(requestList) : pnlListaNaoLida);
    // Nothing is withdrawn from a list that is not shown.
    btnExcluir->setEnabled(read);
}

// The pop-up menu that withdraws the selected request (as Delete does).
void PartsRequestScreen::buildWithdrawMenu()
{
    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    withdrawAction = popupMenu->addAction(QStringLiteral("EXCLUIR"));
    withdrawAction->setObjectName(QStringLiteral("EXCLUIR1"));
    requestList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(requestList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu->popup(requestList->viewport()->mapToGlobal(pos)); });
}

void PartsRequestScreen::connectHandlers()
{
    connect(withdrawAction, &QAction::triggered, this, &PartsRequestScreen::EXCLUIR1Click);
    connect(requestList, &ui::DataGrid::keyPressed, this, [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_Delete) {
            e->accept();
            EXCLUIR1Click();
        }
    });
    connect(edtCodProd, &QLineEdit::textChanged, this, &PartsRequestScreen::edtCodProdChange);
    connect(qryProcuraItens, &data::Dataset::dataChanged, this, &PartsRequestScreen::dscProcuraItensDataChange);
    connect(btnInserir, &QPushButton::clicked, this, &PartsRequestScreen::btnInserirClick);
    connect(btnExcluir, &QPushButton::clicked, this, &PartsRequestScreen::EXCLUIR1Click);
    connect(btnLerLista, &QPushButton::clicked, this, &PartsRequestScreen::ListaProdutos);
    m_slowLookup.setSingleShot(true);
    m_slowLookup.setInterval(400);
    connect(&m_slowLookup, &QTimer::timeout, this, &PartsRequestScreen::showLookupWaiting);
    m_holdLimit.setSingleShot(true);
    m_holdLimit.setInterval(HoldLimitMs);
    connect(&m_holdLimit, &QTimer::timeout, this, &PartsRequestScreen::lookupGivenUp);
}

PartsRequestScreen::~PartsRequestScreen() = default;

void PartsRequestScreen::ListaProdutos()
{
    // Read off the window's thread, under a veil: a silent server holds the
    // veil up to the read limit and is then told, never the window frozen.
    // While the screen opens, the veil lies over the screen it opens from.
    const auto codproblema = workshop::ProblemCode::fromValue(m_ctx.problem->value(QStringLiteral("codproblema")));
    if (!qryLista->isActive())
        workshop::prepareRequestList(*qryLista, codproblema); // its key; read again, it keeps its current row
    QWidget* shown = isVisible() || !parentWidget() ? static_cast<QWidget*>(this) : parentWidget()->window();
    auto read = runReading(session(), shown, [codproblema](data::Database& db) {
        data::Dataset list(db);
        workshop::prepareRequestList(list, codproblema);
        list.open();
        return list.takeRows();
    });
    if (read)
        qryLista->adopt(std::move(read->fields), std::move(read->rows));
    // A list not read is said so in its place (the error was reported),
    // never shown as an empty one or as the rows of an earlier read.
    showListRead(read.has_value());
}

void PartsRequestScreen::edtCodProdChange()
{
    // Until the answer for the text now in the box has come, no product is
    // shown for it: the answer for an earlier text would name the wrong one.
    qryProcuraItens->close();
    m_lookupState = Lookup::Pending;
    m_slowLookup.start();
    const QString code = edtCodProd->text();
    m_lookup->start([this, code](data::BackgroundQuery::Run& run) {
        try {
            auto found = std::make_shared<data::Dataset::Taken>(workshop::readProductLookup(run, code));
            run.deliver([this, code, found] { lookupAnswered(code, std::move(found->fields), std::move(found->rows)); });
        } catch (const data::DbError& e) {
            run.deliver([this, code, e] { lookupFailed(code, e); });
        }
    });
    dscProcuraItensDataChange();
}

void PartsRequestScreen::lookupAnswered(const QString& code, QStringList fields, std::vector<QVector<QVariant>> rows)
{
    // Only the newest look-up delivers; the text is checked all the same.
    if (code != edtCodProd->text())
        return;
    qryProcuraItens->adopt(std::move(fields), std::move(rows));
    m_lookupState = qryProcuraItens->isEmpty() ? Lookup::Missing : Lookup::Found;
    lookupEnded();
}

void PartsRequestScreen::lookupFailed(const QString& code, const data::DbError& e)
{
    if (code != edtCodProd->text())
        return;
    // A look-up that failed is no answer: the code is not taken for one that
    // matches no product, and the failure is told as one.
    m_lookupState = Lookup::Failed;
    qryProcuraItens->close();
    m_slowLookup.stop();
    lblProcurando->clear();
    dscProcuraItensDataChange();
    // The board finds out at once that the server is away.
    if (e.connectionLost())
        emit session().db().connectionLost();
    applog::error(QStringLiteral("consulta do produto %1: ").arg(code) + e.serverText());
    reportDbError(e);
    // The keys that waited for this answer take it as it is: they do not
    // ask the server again.
    m_mayAskAgain = !m_holding;
    lookupEnded();
}

void PartsRequestScreen::lookupGivenUp()
{
    if (m_lookupState != Lookup::Pending)
        return;
    // The keys have waited as long as a person can: the look-up is given up
    // and told as a server that did not answer.
    m_lookup->cancel();
    lookupFailed(edtCodProd->text(),
                 data::DbError(QStringLiteral("Lost connection to server: no answer to the product look-up in %1 ms")
                                   .arg(HoldLimitMs),
                               QStringLiteral("2013"), true));
}

void PartsRequestScreen::lookupEnded()
{
    m_slowLookup.stop();
    lblProcurando->clear();
    if (m_lookupState != Lookup::Failed)
        m_mayAskAgain = true;
    dscProcuraItensDataChange();
    if (m_holding)
        handleHeld();
    m_mayAskAgain = true;
}

void PartsRequestScreen::showLookupWaiting()
{
    if (m_lookupState == Lookup::Pending)
        lblProcurando->setText(QStringLiteral("LENDO DO SERVIDOR…"));
}

void PartsRequestScreen::hold(QKeyEvent* e)
{
    std::unique_ptr<QKeyEvent> held(e ? static_cast<QKeyEvent*>(e->clone()) : nullptr);
    // The one being handled again goes back first, before the keys that
    // came after it.
    if (m_handlingOne)
        m_held.push_front(std::move(held));
    else
        m_held.push_back(std::move(held));
    if (!m_holding) {
        m_holding = true;
        m_holdLimit.start();
    }
    showLookupWaiting();
}

void PartsRequestScreen::handleHeld()
{
    m_holding = false;
    m_holdLimit.stop();
    // Each in its turn, as if the answer had been there when it came: a key
    // goes to the control that has the focus by then (Enter in the code
    // moved it on to the quantity). One that needs another answer holds the
    // rest again.
    while (!m_holding && !m_held.empty() && isVisible()) {
        std::unique_ptr<QKeyEvent> next = std::move(m_held.front());
        m_held.pop_front();
        m_handlingOne = true;
        if (next) {
            QWidget* to = focusWidget() ? focusWidget() : this;
            QCoreApplication::sendEvent(to, next.get());
        } else {
            btnInserirClick();
        }
        m_handlingOne = false;
    }
}

void PartsRequestScreen::dscProcuraItensDataChange()
{
    // While the answer is on its way, "INSERIR" waits for it when clicked.
    btnInserir->setEnabled(m_lookupState == Lookup::Pending
                           || (qryProcuraItens->isActive() && qryProcuraItens->recordCount() > 0));
}

void PartsRequestScreen::receiveProductCode(const QString& code)
{
    if (edtCodProd->text() == code)
        edtCodProdChange(); // no change signal for the same text
    else
        edtCodProd->setText(code);
}

void PartsRequestScreen::btnInserirClick()
{
    if (m_lookupState == Lookup::Pending) {
        hold(nullptr);
        return;
    }
    if (m_lookupState != Lookup::Found || !qryProcuraItens->isActive() || qryProcuraItens->isEmpty())
        return;
    const workshop::UserContext& u = m_ctx.user;
    workshop::NewPartsRequest r;
    r.codusuario = u.CODUSUARIO;
    r.usuario = u.USUARIO;
    r.codfunc = u.CODFUNC;
    r.codbox = u.CODBOX;
    r.codprod = edtCodProd->text();
    r.quantity = edtQTDE->value();
    r.ptabela = qryProcuraItens->value(QStringLiteral("punit"));
    r.numped = workshop::OrderNumber::fromValue(m_ctx.header->value(QStringLiteral("numped")));
    r.codproblema = workshop::ProblemCode::fromValue(m_ctx.problem->value(QStringLiteral("codproblema")));
    if (!runSaving(session(), this, [r](data::Database& db) { workshop::insertPartsRequest(db, r); }))
        return;
    edtCodProd->setText(QStringLiteral("0"));
    edtQTDE->setValue(1);
    ListaProdutos();
}

void PartsRequestScreen::EXCLUIR1Click()
{
    if (!qryLista->isActive() || qryLista->currentIndex() < 0)
        return;
    if (qryLista->asString(QStringLiteral("status")) != QLatin1String("P")) {
        ui::messages().warn(kNotPending, kAtencao);
        return;
    }
    // A key or a click in the wrong row costs the stock room a request:
    // the question names what would go.
    if (!ui::messages().ask(QStringLiteral("Deseja excluir a solicitação de %1 (código %2, quantidade %3)?")
                                .arg(qryLista->asString(QStringLiteral("descricao")).trimmed(),
                                     qryLista->asString(QStringLiteral("codprod")),
                                     qryLista->asString(QStringLiteral("qt"))),
                            kAtencao))
        return;
    const auto deleted = runSaving(session(), this,
                                   [code = qryLista->value(QStringLiteral("codsolicitacao")), who = m_ctx.user,
                                    numped = workshop::OrderNumber::fromValue(m_ctx.header->value(QStringLiteral("numped"))),
                                    codproblema = workshop::ProblemCode::fromValue(
                                        m_ctx.problem->value(QStringLiteral("codproblema")))](data::Database& db) {
                                       return workshop::withdrawPartsRequest(db, code, who, numped, codproblema);
                                   });
    if (deleted)
        ListaProdutos();
    // Approved or refused at the stock room since the list was read.
    if (deleted && !*deleted)
        ui::messages().warn(kNotPending, kAtencao);
}

void PartsRequestScreen::openProductSearch()
{
    // The search reports its own failures while it is open, and the code it
    // hands back is looked up (and a failure reported) by this screen.
    ProductSearchScreen search(session(), this);
    connect(&search, &ProductSearchScreen::productChosen, this, &PartsRequestScreen::receiveProductCode);
    search.exec();
}

bool PartsRequestScreen::edtCodProdKeyDown(QKeyEvent* e)
{
    // Enter waits for the answer for the code in the box. After a failed
    // look-up it asks the server again; the search opens only for a code the
    // server said matches nothing.
    switch (m_lookupState) {
    case Lookup::Pending:
        hold(e);
        return false;
    case Lookup::Failed:
        if (m_mayAskAgain) {
            edtCodProdChange();
            hold(e);
            return false;
        }
        return true;
    case Lookup::Found:
        return true;
    case Lookup::None:
    case Lookup::Missing:
        openProductSearch();
        return true;
    }
    return true;
}

bool PartsRequestScreen::edtQTDEKeyDown(QKeyEvent* e)
{
    // As in the code: the answer for the code in the box first.
    if (m_lookupState == Lookup::Pending || (m_lookupState == Lookup::Failed && m_mayAskAgain)) {
        if (m_lookupState == Lookup::Failed)
            edtCodProdChange();
        hold(e);
        return false;
    }
    if (btnInserir->isEnabled())
        btnInserir->click();
    return true;
}

void PartsRequestScreen::edtQTDEExit()
{
    // After the focus change in progress has finished.
    QMetaObject::invokeMethod(edtCodProd, [e = edtCodProd] { e->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

bool PartsRequestScreen::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this && QApplication::activeModalWidget() == this) {
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
            // While keys wait for the look-up, every key after them waits
            // too, in its order; Esc alone leaves at once.
            if (m_holding && ke->key() != Qt::Key_Escape && w == (focusWidget() ? focusWidget() : this)) {
                hold(ke);
                return true;
            }
            // Only the control that has the focus acts, not its parents as
            // the key travels up.
            if (enter && w == QApplication::focusWidget()) {
                if (w == edtCodProd && !edtCodProdKeyDown(ke))
                    return true;
                if ((w == edtQTDE || w->parentWidget() == edtQTDE) && !edtQTDEKeyDown(ke))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut && w == edtQTDE) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edtQTDEExit();
        }
    }
    return ScreenBase::eventFilter(watched, event);
}

void PartsRequestScreen::done(int r)
{
    // Nothing waits any more for a screen that closed.
    m_held.clear();
    m_holding = false;
    m_holdLimit.stop();
    m_slowLookup.stop();
    m_lookup->cancel();
    ScreenBase::done(r);
}
