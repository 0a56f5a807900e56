#include "screens/PartsRequestScreen.h"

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
    body->addWidget(buildRequestList(), 1);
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
}

PartsRequestScreen::~PartsRequestScreen() = default;

void PartsRequestScreen::ListaProdutos()
{
    // Read off the window's thread, under a veil: a silent server holds the
    // veil up to the read limit and is then told, never the window frozen.
    // While the screen opens, the veil lies over the screen it opens from.
    const QString codproblema = m_ctx.problem->asString(QStringLiteral("codproblema"));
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
}

void PartsRequestScreen::edtCodProdChange()
{
    // A look-up that failed is no answer: it is reported, and the code is
    // not taken for one that matches no product.
    m_lookupFailed = !runReported([this] {
        workshop::prepareProductLookup(*qryProcuraItens, edtCodProd->text());
        qryProcuraItens->open();
    });
    dscProcuraItensDataChange();
}

void PartsRequestScreen::dscProcuraItensDataChange()
{
    btnInserir->setEnabled(qryProcuraItens->isActive() && qryProcuraItens->recordCount() > 0);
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
    if (!qryProcuraItens->isActive() || qryProcuraItens->isEmpty())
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
    r.numped = m_ctx.header->asString(QStringLiteral("numped"));
    r.codproblema = m_ctx.problem->asString(QStringLiteral("codproblema"));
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
                                    numped = m_ctx.header->asString(QStringLiteral("numped")),
                                    codproblema = m_ctx.problem->asString(QStringLiteral("codproblema"))](data::Database& db) {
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

void PartsRequestScreen::edtCodProdKeyDown()
{
    // After a failed look-up Enter asks the server again; the search opens
    // only for a code the server said matches nothing.
    if (m_lookupFailed)
        edtCodProdChange();
    if (m_lookupFailed || (qryProcuraItens->isActive() && qryProcuraItens->recordCount() > 0))
        return;
    openProductSearch();
}

void PartsRequestScreen::edtQTDEKeyDown()
{
    if (btnInserir->isEnabled())
        btnInserir->click();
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
            // Only the control that has the focus acts, not its parents as
            // the key travels up.
            if (enter && w == QApplication::focusWidget()) {
                if (w == edtCodProd)
                    edtCodProdKeyDown();
                else if (w == edtQTDE || w->parentWidget() == edtQTDE)
                    edtQTDEKeyDown();
            }
        } else if (event->type() == QEvent::FocusOut && w == edtQTDE) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edtQTDEExit();
        }
    }
    return ScreenBase::eventFilter(watched, event);
}
