#include "screens/WorkScreen.h"

#include "screens/PartsRequestScreen.h"
#include "screens/PauseReasonDialog.h"
#include "screens/Reported.h"
#include "screens/Saving.h"
#include "widgets/DataGrid.h"
#include "widgets/DataLabel.h"
#include "widgets/DataMemo.h"
#include "widgets/Fonts.h"
#include "widgets/GlowButton.h"
#include "widgets/Messages.h"
#include "data/connection/ErrorText.h"
#include "widgets/Pictures.h"
#include "widgets/RowStyleDelegate.h"
#include "data/AppLog.h"
#include "data/background/BackgroundQuery.h"
#include "workshop/repair/ItemLines.h"
#include "workshop/parts/PartsRequests.h"

#include <QDateTime>
#include <QDir>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>


namespace {

const QString kAtencao = QStringLiteral("Atenção");

// The item lines of the problem, read on whichever connection the caller
// runs on, for the screen's dataset to adopt.
data::Dataset::Taken readItemLines(data::Database& db, const workshop::RepairTarget& t)
{
    data::Dataset ds(db);
    ds.setSql(workshop::itemListSql());
    workshop::bindItemLines(ds, t.codproblema, t.problemNumped);
    ds.open();
    return ds.takeRows();
}

ui::DataLabel* value(data::Dataset* ds, const char* field, QWidget* parent)
{
    return ui::navyDataLabel(ds, QString::fromLatin1(field), parent);
}

QLabel* picture(ui::Picture which, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(ui::drawPicture(which, 20));
    l->setFixedSize(20, 20);
    return l;
}

} // namespace

WorkScreen::WorkScreen(workshop::Session& session, WorkContext ctx, QWidget* parent)
    : ScreenBase(session, parent)
    , m_ctx(ctx)
    , m_qryItensPedido(new data::Dataset(session.db(), this))
{
    setObjectName(QStringLiteral("frmMenu"));
    m_qryItensPedido->setObjectName(QStringLiteral("qryItensPedido"));
    m_qryItensPedido->setKeyField(QStringLiteral("coditem"));
    setWindowTitle(QStringLiteral("Menu"));
    resize(778, 645 + 41);
    buildLayout();
    m_timerConserto.setObjectName(QStringLiteral("TimerConserto"));
    m_timerConserto.setInterval(1000);
    connect(&m_timerConserto, &QTimer::timeout, this, &WorkScreen::TimerConsertoTimer);
    // The read gives up on a silent server within the actions' own bound.
    m_reader = std::make_unique<data::BackgroundQuery>(this, QStringLiteral("work-screen"), session.db().settings(),
                                                       session.actions().beforeConnect(),
                                                       data::ActionWorker::ActionReadTimeout);
    FormCreate();
    openRepair();
    offerDraft();
}

// The user's box on the problem's lines, the item list, the buttons: one
// job off the window's thread, so the screen shows at once whatever the
// server does. An error stops the remaining steps; the screen still opens,
// and can be left.
void WorkScreen::openRepair()
{
    const workshop::RepairTarget t = target();
    m_qryItensPedido->setSql(workshop::itemListSql());
    workshop::bindItemLines(*m_qryItensPedido, t.codproblema, t.problemNumped);
    readState(true);
}

QString WorkScreen::readingText()
{
    return QStringLiteral("LENDO DO SERVIDOR…");
}

QString WorkScreen::notReadText()
{
    return QStringLiteral("NÃO FOI POSSÍVEL LER");
}

void WorkScreen::setReading(bool reading)
{
    m_reading = reading;
    // No action on buttons that may be stale: each comes back with the
    // answer (showView). Leaving stays possible.
    if (reading) {
        for (ui::GlowButton* b : {m_btnIniciar, m_btnFinalizar, m_btnPausar, m_btnRetomar, m_btnReabrir, m_btnSolicitacao})
            b->setEnabled(false);
        m_timerConserto.stop();
        m_lblPausado->clear();
        m_lblTempoConserto->setText(readingText());
    } else {
        m_btnSolicitacao->setEnabled(true);
        m_btnReabrir->setEnabled(true);
    }
}

void WorkScreen::readState(bool opening)
{
    setReading(true);
    struct Read
    {
        std::optional<data::Dataset::Taken> lines;
        RepairView view;
    };
    m_reader->start([this, opening, t = target(), u = m_ctx.user](data::BackgroundQuery::Run& run) {
        bool boxSent = false;
        bool boxDone = !opening;
        try {
            run.connect();
            auto read = std::make_shared<Read>();
            if (opening) {
                // A write, sent once: never run again by the reader.
                workshop::Repair(run.db(), t, u).assignBox(&boxSent);
                boxDone = true;
                read->lines = readItemLines(run.db(), t);
            }
            // The buttons and the clock from one read of the item's log rows.
            read->view = readView(run.db(), t, u);
            run.deliver([this, read] {
                if (read->lines)
                    m_qryItensPedido->adopt(std::move(read->lines->fields), std::move(read->lines->rows));
                setReading(false);
                showView(read->view);
                emit readEnded(true);
            });
        } catch (const data::DbError& e) {
            const int box = !opening ? 0 : boxDone ? 2 : boxSent ? 1 : 0;
            run.deliver([this, e, box] { stateNotRead(e, box); });
        }
    });
}

void WorkScreen::stateNotRead(const data::DbError& e, int boxWrite)
{
    // The board finds out at once that the server is away.
    if (e.connectionLost())
        emit session().db().connectionLost();
    m_reading = false;
    m_lblTempoConserto->setText(notReadText());
    QString what;
    switch (boxWrite) {
    case 0:
        what = QStringLiteral("Este conserto não pôde ser lido do servidor, e nada foi gravado.");
        break;
    case 1:
        what = QStringLiteral("Este conserto não pôde ser lido do servidor. Nenhum conserto foi iniciado, pausado ou "
                              "finalizado; o box dos itens deste problema pode ou não ter ficado gravado.");
        break;
    default:
        what = QStringLiteral("Este conserto não pôde ser lido do servidor. Só o box dos itens deste problema foi "
                              "gravado; nenhum conserto foi iniciado, pausado ou finalizado.");
        break;
    }
    ui::reportError(what + QStringLiteral("\n\n") + data::forPerson(e)
                        + QStringLiteral("\n\nOs botões do conserto ficam desligados: saia desta tela e abra o "
                                         "problema de novo."),
                    e.serverText()); // the server's words go to the log
    emit readEnded(false);
}

QString WorkScreen::draftKey() const
{
    data::Dataset* p = m_ctx.problem;
    if (!p || !p->isActive() || p->currentIndex() < 0)
        return {};
    return p->asString(QStringLiteral("codproblema"));
}

void WorkScreen::offerDraft()
{
    const QString key = draftKey();
    if (key.isEmpty())
        return;
    const workshop::KeptDrafts kept = m_drafts.find(session().db().settings().database, key);
    if (!kept.unreadable.isEmpty()) {
        QStringList files;
        for (const QString& f : kept.unreadable)
            files << QDir::toNativeSeparators(f);
        ui::messages().warn(QStringLiteral("Uma observação deste problema guardada neste computador não pôde ser lida. "
                                           "Nada foi apagado; avise o suporte:\n%1")
                                .arg(files.join(u'\n')),
                            kAtencao);
    }
    if (kept.drafts.isEmpty())
        return;
    // Each draft is a change to the text it was typed over: put over the
    // text stored now the same way a post merges two screens' texts, so a
    // colleague's newer words and every window's draft are all kept.
    const QString loaded = m_ctx.problem->asString(QStringLiteral("ObsMecanico"));
    QString text = loaded;
    bool changedSince = false; // the stored text is not the one a draft was typed over
    for (const workshop::ObservationDraft& d : kept.drafts) {
        // A draft kept without its base: what it grew from, when it did.
        const QString base = d.baseKnown ? d.base : d.text.startsWith(text) ? text : QString();
        const workshop::MergedObservation m = workshop::mergeObservation(text, base, d.text);
        text = m.text;
        changedSince = changedSince || (m.merged && base != loaded);
    }
    m_claimed = kept.drafts;
    if (text == loaded)
        return; // saved already: the files go with the next save
    // What was typed when the server was gone comes back into the field; it
    // is saved as any observation is, when the field is left or the screen.
    m_memo2->setPlainText(text);
    QString notice;
    if (kept.drafts.size() == 1) {
        notice = QStringLiteral("Esta observação não pôde ser gravada no servidor em %1 e ficou guardada "
                                "neste computador. Ela foi colocada de volta no campo "
                                "OBSERVAÇÃO DO MECÂNICO e será gravada ao sair do campo ou da tela.")
                     .arg(kept.drafts.first().savedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    } else {
        notice = QStringLiteral("%1 observações deste problema não puderam ser gravadas no servidor e ficaram guardadas "
                                "neste computador (a última em %2). Elas foram colocadas de volta no campo "
                                "OBSERVAÇÃO DO MECÂNICO, uma depois da outra, e serão gravadas ao sair do campo ou da tela.")
                     .arg(kept.drafts.size())
                     .arg(kept.drafts.last().savedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    }
    if (changedSince)
        notice += QStringLiteral(" A observação gravada no servidor mudou desde então: ela foi mantida e o texto "
                                 "guardado aqui foi acrescentado depois dela.");
    ui::messages().inform(notice, kAtencao);
}

bool WorkScreen::keepDraft(const QString& text, const QString& base, QString* error)
{
    const QString key = draftKey();
    if (key.isEmpty()) {
        *error = QStringLiteral("problema sem código");
        return false;
    }
    workshop::ObservationDraft d;
    d.text = text;
    d.base = base;
    d.user = m_ctx.user.USUARIO;
    d.savedAt = QDateTime::currentDateTime();
    return m_drafts.keep(session().db().settings().database, key, d, error);
}

WorkScreen::~WorkScreen() = default;

void WorkScreen::buildLayout()
{
    addExitButton();
    QWidget* body = content();
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(4);
    v->addWidget(buildUpperBlock(body));
    v->addWidget(ui::boldLabel(QStringLiteral("PRODUTOS INFORMADOS PARA O CONSERTO"), body));
    v->addWidget(buildItemGrid(body), 1);
    setTabOrders();
    connectButtons();
}

// The order's header, the description, the observation and the buttons.
QWidget* WorkScreen::buildUpperBlock(QWidget* body)
{
    auto* upper = new QWidget(body);
    auto* uv = new QVBoxLayout(upper);
    uv->setContentsMargins(0, 0, 0, 0);
    uv->setSpacing(2);
    uv->addWidget(buildOrderHeader(upper));
    addProblemTexts(upper, uv);
    uv->addLayout(buildButtons(upper));
    // The design height, or what the captions need at their font's full
    // height: a squeezed row cuts the accent off a capital.
    upper->setFixedHeight(std::max(309, uv->sizeHint().height()));
    return upper;
}

QFrame* WorkScreen::buildOrderHeader(QWidget* upper)
{
    auto* header = new QFrame(upper);
    header->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 2, 4, 2);
    auto* left = new QGridLayout;
    left->setVerticalSpacing(1);
    data::Dataset* h = m_ctx.header;
    int row = 0;
    left->addWidget(picture(ui::Picture::DesignCar, header), row, 0);
    left->addWidget(ui::boldLabel(QStringLiteral("PLACA"), header), row, 1);
    left->addWidget(value(h, "placa", header), row++, 2);
    left->addWidget(ui::boldLabel(QStringLiteral("CHASSI"), header), row, 1);
    left->addWidget(value(h, "numchassi", header), row++, 2);
    left->addWidget(ui::boldLabel(QStringLiteral("MODELO"), header), row, 1);
    left->addWidget(value(h, "modelo", header), row++, 2);
    left->addWidget(ui::boldLabel(QStringLiteral("MARCA"), header), row, 1);
    left->addWidget(value(h, "marca", header), row++, 2);
    left->addWidget(picture(ui::Picture::Problems, header), row, 0);
    left->addWidget(ui::boldLabel(QStringLiteral("NÚMERO DA OS"), header), row, 1);
    m_dbText4 = value(h, "numped", header);
    m_dbText4->setObjectName(QStringLiteral("DBText4"));
    m_dbText4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    left->addWidget(m_dbText4, row++, 2);
    left->addWidget(picture(ui::Picture::TakeOver, header), row, 0);
    left->addWidget(ui::boldLabel(QStringLiteral("CLIENTE"), header), row, 1);
    left->addWidget(value(h, "cliente", header), row++, 2);
    left->setColumnStretch(2, 1);
    hl->addLayout(left, 1);

    auto* sep = new QFrame(header);
    sep->setFrameShape(QFrame::VLine);
    hl->addWidget(sep);
    auto* right = new QGridLayout;
    right->setVerticalSpacing(1);
    right->addWidget(picture(ui::Picture::EmInspecao, header), 0, 0);
    right->addWidget(picture(ui::Picture::Aprovado, header), 4, 0);
    const std::pair<const char*, const char*> rightFields[] = {
        {"ANO", "ano"}, {"KILOMETRAGEM", "kilometragem"}, {"DT. ENTRADA", "dtpedido"}, {"HR. ENTRADA", "HrPedido"},
        {"COR", "cor"}, {"RESPONSÁVEL", "Tecnico"}, {"DT. PREVISÃO", "dtprevisao"}, {"HR. PREVISÃO", "HrPrevEntrega"}};
    row = 0;
    for (const auto& [title, field] : rightFields) {
        right->addWidget(ui::boldLabel(QString::fromUtf8(title), header), row, 1);
        right->addWidget(value(h, field, header), row++, 2);
    }
    hl->addLayout(right);
    return header;
}

// The description's line with the repair clock, the description and the
// mechanic's observation.
void WorkScreen::addProblemTexts(QWidget* upper, QVBoxLayout* uv)
{
    QFont memoFont(QStringLiteral("Tahoma"));
    memoFont.setPixelSize(12);
    // The description's caption shares its line with the repair clock.
    auto* descriptionLine = new QHBoxLayout;
    descriptionLine->addWidget(ui::boldLabel(QStringLiteral("DESCRIÇÃO DO PROBLEMA"), upper));
    descriptionLine->addStretch(1);
    m_lblTempoConserto = ui::boldLabel(QString(), upper);
    m_lblTempoConserto->setObjectName(QStringLiteral("lblTempoConserto"));
    m_lblTempoConserto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette clockPalette = m_lblTempoConserto->palette();
    clockPalette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    m_lblTempoConserto->setPalette(clockPalette);
    m_lblPausado = ui::boldLabel(QString(), upper);
    m_lblPausado->setObjectName(QStringLiteral("lblPausado"));
    QPalette pausedPalette = m_lblPausado->palette();
    pausedPalette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_lblPausado->setPalette(pausedPalette);
    // Room kept for the longest clock texts, so that a pause, a resume or a
    // clock past a hundred hours never widens the window or moves the header.
    m_lblPausado->setMinimumWidth(m_lblPausado->fontMetrics().horizontalAdvance(QStringLiteral("PAUSADO HÁ 000:00:00")));
    m_lblTempoConserto->setMinimumWidth(
        m_lblTempoConserto->fontMetrics().horizontalAdvance(QStringLiteral("TEMPO DE CONSERTO 000:00:00")));
    for (QLabel* l : {m_lblPausado, m_lblTempoConserto})
        l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    descriptionLine->addWidget(m_lblPausado);
    descriptionLine->addSpacing(8);
    descriptionLine->addWidget(m_lblTempoConserto);
    uv->addLayout(descriptionLine);
    m_memo1 = new ui::DataMemo(m_ctx.problem, QStringLiteral("descricao"), upper);
    m_memo1->setObjectName(QStringLiteral("RzDBMemo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setFixedHeight(59);
    m_memo1->setFont(memoFont);
    m_memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffe1; }"));
    uv->addWidget(m_memo1);

    uv->addWidget(ui::boldLabel(QStringLiteral("OBSERVAÇÃO DO MECÂNICO"), upper));
    m_memo2 = new ui::DataMemo(m_ctx.problem, QStringLiteral("ObsMecanico"), upper);
    m_memo2->setObjectName(QStringLiteral("RzDBMemo2"));
    m_memo2->setFixedHeight(59);
    m_memo2->setFont(memoFont);
    m_memo2->setStyleSheet(QStringLiteral("QPlainTextEdit { background: yellow; }"));
    uv->addWidget(m_memo2);
}

QHBoxLayout* WorkScreen::buildButtons(QWidget* upper)
{
    auto* buttons = new QHBoxLayout;
    m_btnIniciar = makeButton(QStringLiteral("INICIAR CONSERTO"), PicInserir, upper);
    m_btnIniciar->setObjectName(QStringLiteral("btnIniciar"));
    m_btnSolicitacao = makeButton(QStringLiteral("SOLICITAÇÃO DE PEÇAS E SERVIÇOS"), PicAssumir, upper);
    m_btnSolicitacao->setObjectName(QStringLiteral("btnSolicitacao"));
    m_btnFinalizar = makeButton(QStringLiteral("FINALIZAR O CONSERTO"), PicSair, upper);
    m_btnFinalizar->setObjectName(QStringLiteral("btnFinalizar"));
    for (ui::GlowButton* b : {m_btnIniciar, m_btnSolicitacao, m_btnFinalizar}) {
        // The design size, widened for a caption that does not fit it: the
        // font stays readable.
        b->setFixedSize(std::max(177, b->sizeHint().width()), 41);
    }
    // Pause and resume share one place: a paused repair offers the resume.
    m_btnPausar = makeButton(QStringLiteral("PAUSAR"), -1, upper);
    m_btnPausar->setObjectName(QStringLiteral("btnPausar"));
    m_btnRetomar = makeButton(QStringLiteral("RETOMAR"), -1, upper);
    m_btnRetomar->setObjectName(QStringLiteral("btnRetomar"));
    // A finished repair has nothing to pause: its place offers the reopen.
    m_btnReabrir = makeButton(QStringLiteral("REABRIR"), -1, upper);
    m_btnReabrir->setObjectName(QStringLiteral("btnReabrir"));
    const int pauseWidth = std::max({100, m_btnPausar->sizeHint().width(), m_btnRetomar->sizeHint().width(),
                                     m_btnReabrir->sizeHint().width()});
    for (ui::GlowButton* b : {m_btnPausar, m_btnRetomar, m_btnReabrir})
        b->setFixedSize(pauseWidth, 41);
    m_btnPausar->setEnabled(false);
    m_btnRetomar->hide();
    m_btnReabrir->hide();
    buttons->addWidget(m_btnIniciar);
    buttons->addStretch(1);
    buttons->addWidget(m_btnPausar);
    buttons->addWidget(m_btnRetomar);
    buttons->addWidget(m_btnReabrir);
    buttons->addStretch(1);
    buttons->addWidget(m_btnSolicitacao);
    buttons->addStretch(1);
    buttons->addWidget(m_btnFinalizar);
    return buttons;
}

ui::DataGrid* WorkScreen::buildItemGrid(QWidget* body)
{
    m_grid = new ui::DataGrid(m_qryItensPedido,
                              {{QStringLiteral("codprod"), QStringLiteral("CÓDIGO"), 61},
                               {QStringLiteral("referencia"), QStringLiteral("REFERENCIA"), 94},
                               {QStringLiteral("descricao"), QStringLiteral("DESCRIÇÃO"), 310},
                               {QStringLiteral("qt"), QStringLiteral("QTDE"), 70}},
                              body);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    // Every column but REFERENCIA in 12-pixel Tahoma; the row's product kind
    // decides its colours, and the selected row is bold in 9 points.
    m_grid->datasetModel()->setRowRule({QStringLiteral("revenda")}, [](int role, int column, const QStringList& t) -> QVariant {
        switch (role) {
        case Qt::FontRole: {
            if (column == 1)
                return {};
            QFont f;
            f.setPixelSize(12);
            return f;
        }
        case ui::SelectedFontRole: {
            QFont f;
            f.setPointSize(9);
            return f;
        }
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case ui::SelectedBackgroundRole:
        case ui::SelectedForegroundRole: {
            const bool selected = role == ui::SelectedBackgroundRole || role == ui::SelectedForegroundRole;
            const CellStyle style = itemCellStyle(t.at(0), selected);
            if (!style.custom)
                return {};
            return role == Qt::BackgroundRole || role == ui::SelectedBackgroundRole ? style.background : style.text;
        }
        default:
            return {};
        }
    });
    m_grid->setItemDelegate(new ui::RowStyleDelegate(m_grid));
    return m_grid;
}

void WorkScreen::setTabOrders()
{
    // Tab order: exit, description, the three buttons, observation, grid.
    setTabOrder(btnSair(), m_memo1);
    setTabOrder(m_memo1, m_btnIniciar);
    setTabOrder(m_btnIniciar, m_btnPausar);
    setTabOrder(m_btnPausar, m_btnRetomar);
    setTabOrder(m_btnRetomar, m_btnReabrir);
    setTabOrder(m_btnReabrir, m_btnSolicitacao);
    setTabOrder(m_btnSolicitacao, m_btnFinalizar);
    setTabOrder(m_btnFinalizar, m_memo2);
    setTabOrder(m_memo2, m_grid);
}

void WorkScreen::connectButtons()
{
    connect(m_btnIniciar, &QPushButton::clicked, this, &WorkScreen::btnIniciarClick);
    connect(m_btnFinalizar, &QPushButton::clicked, this, &WorkScreen::btnFinalizarClick);
    connect(m_btnPausar, &QPushButton::clicked, this, &WorkScreen::btnPausarClick);
    connect(m_btnRetomar, &QPushButton::clicked, this, &WorkScreen::btnRetomarClick);
    connect(m_btnSolicitacao, &QPushButton::clicked, this, &WorkScreen::btnSolicitacaoClick);
    connect(m_btnReabrir, &QPushButton::clicked, this, &WorkScreen::btnReabrirClick);
}

WorkScreen::CellStyle WorkScreen::itemCellStyle(const QString& revenda, bool selected)
{
    CellStyle s;
    const bool service = revenda == QLatin1String("N");
    if (service) {
        s.custom = true;
        s.background = QColor(Qt::yellow);
        s.text = QColor(Qt::black);
    }
    if (selected) {
        s.custom = true;
        s.bold = true;
        s.text = QColor(Qt::black);
        s.background = service ? QColor(Qt::yellow) : QColor(Qt::white);
    }
    return s;
}

workshop::RepairTarget WorkScreen::target() const
{
    workshop::RepairTarget t;
    data::Dataset* p = m_ctx.problem;
    if (p && p->isActive() && p->currentIndex() >= 0) {
        t.codproblema = workshop::ProblemCode::fromValue(p->value(QStringLiteral("codproblema")));
        t.problemNumped = workshop::OrderNumber::fromValue(p->value(QStringLiteral("numped")));
    }
    data::Dataset* h = m_ctx.header;
    if (h && h->isActive() && h->currentIndex() >= 0)
        t.headerNumped = workshop::OrderNumber::fromValue(h->value(QStringLiteral("numped")));
    t.descricao = m_memo1 ? m_memo1->toPlainText() : QString();
    return t;
}

WorkScreen::RepairView WorkScreen::readView(data::Database& db, const workshop::RepairTarget& t,
                                            const workshop::UserContext& u)
{
    RepairView v;
    // Two key lookups of the item and one read of its log rows: the clock's
    // rows give the pause buttons too (the log read once, not twice).
    v.buttons = workshop::Repair(db, t, u).stampButtons();
    v.clock = workshop::readRepairClock(db, t.codproblema);
    if (v.buttons.underRepair) {
        v.buttons.pausar = !v.clock.pausedByLog;
        v.buttons.retomar = v.clock.pausedByLog;
    }
    v.read = true;
    return v;
}

void WorkScreen::showView(const RepairView& v)
{
    if (!v.read)
        return;
    const workshop::RepairButtons& b = v.buttons;
    m_btnIniciar->setEnabled(b.iniciar);
    m_btnFinalizar->setEnabled(b.finalizar);
    m_btnPausar->setEnabled(b.pausar);
    m_btnRetomar->setEnabled(b.retomar);
    // One button of the pause's place at a time (REABRIR when dtfim is set:
    // finished); the one leaving is hidden first, since two shown together
    // even for a moment would widen the window for good.
    const std::pair<ui::GlowButton*, bool> place[] = {
        {m_btnPausar, !b.retomar && b.finalizar}, {m_btnRetomar, b.retomar}, {m_btnReabrir, !b.finalizar}};
    for (const auto& [button, shown] : place)
        if (!shown)
            button->hide();
    for (const auto& [button, shown] : place)
        if (shown)
            button->show();

    m_repairClock = v.clock;
    if (m_repairClock.running)
        m_timerConserto.start();
    else
        m_timerConserto.stop();
    TimerConsertoTimer();
}

void WorkScreen::LiberaBotoes()
{
    readState(false);
}

void WorkScreen::TimerConsertoTimer()
{
    const QDateTime now = workshop::serverNow(session().db());
    m_lblTempoConserto->setText(workshop::repairClockText(m_repairClock, now));
    m_lblPausado->setText(workshop::pausedClockText(m_repairClock, now));
}

void WorkScreen::afterTransition(workshop::Transition t, const RepairView& v)
{
    showView(v);
    if (t != workshop::Transition::Done)
        ui::messages().warn(workshop::refusalText(t), kAtencao);
}

namespace {

// A transition done on the action's connection, and the screen as read
// after it. The read is no part of the action: when it fails, the action
// still counts as done and the screen keeps what it shows.
struct TransitionDone
{
    workshop::Transition transition = workshop::Transition::FoundMissing;
    WorkScreen::RepairView view;
    QString refusal;              // told before anything was written
    bool pending = false;         // a parts request still pending: nothing written
    bool notStarted = false;      // a finish of a repair never started: nothing written
    bool orderComplete = false;   // the finish completed the order
};

template <typename Write>
TransitionDone writeThenRead(data::Database& db, const workshop::RepairTarget& t, const workshop::UserContext& u,
                             Write&& write)
{
    TransitionDone out;
    out.transition = write();
    try {
        out.view = WorkScreen::readView(db, t, u);
    } catch (const data::DbError& e) {
        applog::error(QStringLiteral("botões não lidos após a gravação: ") + e.serverText());
    }
    return out;
}

} // namespace

void WorkScreen::btnPausarClick()
{
    // The reason dialog asks the question itself: one step.
    PauseReasonDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString reason = dialog.reasonText();
    const auto r = runSaving(session(), this, [t = target(), u = m_ctx.user, reason](data::Database& db) {
        workshop::Repair repair(db, t, u);
        TransitionDone out;
        out.refusal = repair.pauseTextRefusal(reason);
        if (!out.refusal.isEmpty())
            return out;
        return writeThenRead(db, t, u, [&] { return repair.pause(reason); });
    });
    if (!r)
        return;
    if (!r->refusal.isEmpty()) {
        ui::messages().warn(r->refusal, kAtencao);
        return;
    }
    afterTransition(r->transition, r->view);
}

void WorkScreen::btnRetomarClick()
{
    if (!ui::messages().ask(QStringLiteral("Deseja RETOMAR o serviço agora?"), kAtencao))
        return;
    const auto r = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        workshop::Repair repair(db, t, u);
        return writeThenRead(db, t, u, [&] { return repair.resume(); });
    });
    if (r)
        afterTransition(r->transition, r->view);
}

void WorkScreen::btnIniciarClick()
{
    // The item list read again, off the window's thread, and swapped in.
    const auto lines = runSaving(session(), this, [t = target()](data::Database& db) { return readItemLines(db, t); });
    if (!lines)
        return;
    m_qryItensPedido->adopt(lines->fields, lines->rows);
    if (m_qryItensPedido->isEmpty()) {
        ui::messages().warn(QStringLiteral("Não tem itens lançados na OS"), kAtencao);
        return;
    }
    if (!ui::messages().ask(QStringLiteral("Deseja INICIAR o serviço agora?"), kAtencao))
        return;
    const auto r = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        workshop::Repair repair(db, t, u);
        if (repair.hasPendingRequest()) {
            TransitionDone out;
            out.pending = true;
            return out;
        }
        return writeThenRead(db, t, u, [&] { return repair.start(); });
    });
    if (!r)
        return;
    if (r->pending) {
        ui::messages().warn(QStringLiteral("Ainda existem solicitações de peças pendentes"), kAtencao);
        return;
    }
    afterTransition(r->transition, r->view);
}

void WorkScreen::btnFinalizarClick()
{
    // What would refuse the finish is checked before the question, so a
    // mechanic who says yes is not refused afterwards; the pending requests
    // are named, with what to do about them. Both are checked again with the
    // finish itself, as before.
    struct Before
    {
        bool notStarted = false;
        QList<workshop::PendingPartsRequest> pending;
    };
    const auto before = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        Before b;
        b.notStarted = workshop::Repair(db, t, u).notStarted();
        if (!b.notStarted)
            b.pending = workshop::pendingPartsRequests(db, t.headerNumped, t.codproblema);
        return b;
    });
    if (!before)
        return;
    if (before->notStarted) {
        ui::messages().warn(QStringLiteral("O problema ainda não foi iniciado"), kAtencao);
        return;
    }
    if (!before->pending.isEmpty()) {
        ui::messages().warn(workshop::pendingPartsRequestsText(before->pending, QLocale()), kAtencao);
        return;
    }
    if (!ui::messages().ask(QStringLiteral("Deseja FINALIZAR o serviço agora?"), kAtencao))
        return;
    const auto r = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        workshop::Repair repair(db, t, u);
        TransitionDone out;
        if (repair.notStarted()) {
            out.notStarted = true;
            return out;
        }
        if (repair.hasPendingRequest()) {
            out.pending = true;
            return out;
        }
        bool complete = false;
        out = writeThenRead(db, t, u, [&] {
            const workshop::FinishResult f = repair.finish();
            complete = f.orderComplete;
            return f.transition;
        });
        out.orderComplete = complete;
        return out;
    });
    if (!r)
        return;
    if (r->notStarted) {
        ui::messages().warn(QStringLiteral("O problema ainda não foi iniciado"), kAtencao);
        return;
    }
    if (r->pending) {
        ui::messages().warn(QStringLiteral("Ainda existem solicitações de peças pendentes"), kAtencao);
        return;
    }
    if (r->transition != workshop::Transition::Done) {
        showView(r->view);
        ui::messages().warn(workshop::refusalText(r->transition), kAtencao);
        return;
    }
    if (r->orderComplete)
        ui::messages().inform(QStringLiteral("Veículo já pode ser entrege ao cliente"), kAtencao);
    showView(r->view);
    if (btnSair())
        btnSair()->click();
}

void WorkScreen::btnSolicitacaoClick()
{
    // The dates alone: no pass over the log for a question about dtfim.
    const auto buttons = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        return workshop::Repair(db, t, u).stampButtons();
    });
    if (!buttons)
        return;
    if (!buttons->finalizar && !reopenFinished()) // dtfim is set: finished
        return;
    PartsRequestScreen screen(session(), m_ctx, this);
    screen.exec();
}

void WorkScreen::btnReabrirClick()
{
    reopenFinished();
}

bool WorkScreen::reopenFinished()
{
    if (!ui::messages().ask(QStringLiteral("Esse serviço já está finalizado. Deseja reabrir?"), kAtencao))
        return false;
    const auto r = runSaving(session(), this, [t = target(), u = m_ctx.user](data::Database& db) {
        workshop::Repair repair(db, t, u);
        return writeThenRead(db, t, u, [&] { return repair.reopen(); });
    });
    if (!r)
        return false;
    showView(r->view);
    if (r->transition != workshop::Transition::Done) {
        // Reopened meanwhile elsewhere: what the screen showed is gone.
        ui::messages().warn(r->transition == workshop::Transition::FoundUnderRepair
                                ? QStringLiteral("Este conserto já foi reaberto em outro terminal.")
                                : workshop::refusalText(r->transition),
                            kAtencao);
        return false;
    }
    return true;
}

bool WorkScreen::postObservation(bool leaving)
{
    m_unkept.clear();
    data::Dataset* p = m_ctx.problem;
    if (!p || !p->isActive() || p->currentIndex() < 0)
        return true;
    const QString text = m_memo2->toPlainText();
    const QString loaded = p->asString(QStringLiteral("ObsMecanico"));
    // A text left as it was opened is never written (see
    // Repair::postObservation), and no kept draft waits on this save: no
    // round trip to the server, so that leaving never waits on it.
    if (text == loaded && m_claimed.isEmpty())
        return true;
    ObservationSent sent;
    if (session().offline()) {
        // Known to be without the server: no wait on a connection attempt.
        sent.failure = QStringLiteral("Sem conexão com o servidor.");
    } else {
        sent = sendObservation(text, loaded, p->asString(QStringLiteral("UsurObs")).isEmpty());
        if (sent.failure.isEmpty()) {
            observationStored(sent.post, loaded);
            return true;
        }
    }
    // Nothing typed is lost: the text is kept on this workstation and
    // offered again the next time this problem item is opened.
    if (text == loaded)
        return false; // nothing new to keep
    keepObservation(text, loaded, sent, leaving);
    return false;
}

WorkScreen::ObservationSent WorkScreen::sendObservation(const QString& text, const QString& loaded,
                                                        bool usurObsEmpty)
{
    // On the action's connection, while the screen shows that it is
    // saving; a failure keeps the text on the workstation instead of an
    // error box.
    struct Posted
    {
        workshop::ObservationPost post;
        std::optional<data::DbError> error;
    };
    auto posted = std::make_shared<Posted>();
    const bool ran = saving::runOnActionThread(
        session(), this, [posted, t = target(), u = m_ctx.user, text, loaded, usurObsEmpty](data::Database& db) {
            try {
                posted->post = workshop::Repair(db, t, u).postObservation(text, loaded, usurObsEmpty);
            } catch (const data::DbError& e) {
                posted->error = e;
            }
        });
    ObservationSent sent;
    sent.post = posted->post;
    const workshop::ObservationPost& r = sent.post;
    if (!ran) {
        sent.failure = QStringLiteral("programa encerrado durante a gravação");
    } else if (posted->error) {
        applog::error(QStringLiteral("observação não gravada: ") + posted->error->serverText());
        if (posted->error->connectionLost())
            emit session().db().connectionLost();
        sent.failure = data::forPerson(*posted->error);
    }
    if (sent.failure.isEmpty() && r.gone) {
        sent.gone = true;
        sent.failure = QStringLiteral("problema excluído em outro terminal");
    }
    // A text its column cannot hold (a character of another alphabet on
    // a latin1 table, or too long) was refused before anything was
    // written: kept like any text the server did not take.
    if (sent.failure.isEmpty() && !r.refusal.isEmpty())
        sent.failure = r.refusal;
    return sent;
}

void WorkScreen::observationStored(const workshop::ObservationPost& r, const QString& loaded)
{
    data::Dataset* p = m_ctx.problem;
    m_drafts.discard(session().db().settings().database, draftKey());
    m_drafts.discard(m_claimed);
    m_claimed.clear();
    m_draftNoticeFor.clear();
    if (r.stored != loaded)
        p->setValue(QStringLiteral("ObsMecanico"), r.stored);
    if (r.stamped) {
        const workshop::UserContext& u = m_ctx.user;
        p->setValue(QStringLiteral("UsurObs"), u.USUARIO);
        p->setValue(QStringLiteral("CodUsurObs"), u.CODUSUARIO);
    }
    if (r.merged) {
        if (!m_leaving)
            m_memo2->setPlainText(r.stored);
        ui::messages().warn(QStringLiteral("A observação foi alterada em outro terminal enquanto esta tela estava aberta. "
                                           "O texto do colega foi mantido e o seu foi acrescentado depois dele."),
                            kAtencao);
    }
}

void WorkScreen::keepObservation(const QString& text, const QString& loaded, const ObservationSent& sent,
                                 bool leaving)
{
    QString keepError;
    QString notice;
    char outcome = 0;
    if (!keepDraft(text, loaded, &keepError)) {
        m_unkept = QStringLiteral("A observação não pôde ser gravada no servidor (%1) nem guardada neste computador (%2).")
                       .arg(sent.failure.simplified(), keepError);
        // Leaving asks instead: the text is lost if the screen closes.
        if (leaving)
            return;
        outcome = 'u';
        notice = m_unkept
            + QStringLiteral(" O texto continua no campo OBSERVAÇÃO DO MECÂNICO, mas será perdido se esta tela for fechada.");
    } else {
        // Their text is in this window's own draft now.
        m_drafts.discard(m_claimed);
        m_claimed.clear();
        outcome = sent.gone ? 'g' : 'k';
        notice = sent.gone ? QStringLiteral("Este problema foi excluído em outro terminal e a observação não foi gravada. "
                                            "O texto ficou guardado neste computador, na pasta %1.")
                                 .arg(QDir::toNativeSeparators(m_drafts.folder()))
                           : QStringLiteral("A observação não pôde ser gravada no servidor (%1). Ela ficou guardada "
                                            "neste computador e será oferecida de novo quando este problema for aberto.")
                                 .arg(sent.failure.simplified());
    }
    // One notice per text and outcome, not one per time the field is left.
    const QString noticeFor = QChar::fromLatin1(outcome) + text;
    if (m_draftNoticeFor != noticeFor) {
        m_draftNoticeFor = noticeFor;
        ui::messages().warn(notice, kAtencao);
    }
}

void WorkScreen::RzDBMemo2Exit()
{
    postObservation();
}

void WorkScreen::btnSairClick()
{
    // The screen can always be left: an observation that could not be saved
    // has been kept on the workstation; when even that failed, the mechanic
    // decides whether to leave the text behind.
    postObservation(true);
    if (!m_unkept.isEmpty()
        && !ui::messages().ask(m_unkept + QStringLiteral(" Se sair agora, o texto digitado será perdido. "
                                                          "Deseja sair mesmo assim?"),
                               kAtencao))
        return;
    m_leaving = true;
    // A read still under way is of no use any more: nothing of it is shown,
    // and the screen's end stops its thread (its socket shut).
    m_reader->cancel();
    m_reading = false;
    ScreenBase::btnSairClick();
}

bool WorkScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the observation posts it; losing the focus to another window
    // (a message box, another program) is not leaving it.
    if (watched == m_memo2 && event->type() == QEvent::FocusOut && !m_leaving) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            RzDBMemo2Exit();
    }
    return ScreenBase::eventFilter(watched, event);
}
