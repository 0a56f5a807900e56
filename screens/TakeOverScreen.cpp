#include "screens/TakeOverScreen.h"

#include "data/DbError.h"
#include "widgets/DataLabel.h"
#include "widgets/GlowButton.h"
#include "widgets/Messages.h"
#include "widgets/Pictures.h"
#include "workshop/BoardActions.h"
#include "workshop/UserContext.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "screens/LoginDialog.h"

TakeOverScreen* frmAssumir = nullptr;

LoginStep defaultLoginStep(workshop::Session& session)
{
    return [&session](QWidget* parent) { showLogin(session, parent); };
}

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLabel* dataText(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: navy;"));
    return l;
}

QLabel* icon(const QPixmap& pm, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(20, 20);
    l->setPixmap(pm.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return l;
}

} // namespace

TakeOverScreen::TakeOverScreen(workshop::Session& session, QWidget* parent)
    : ScreenBase(session, parent)
    , loginStep(defaultLoginStep(session))
{
    setObjectName(QStringLiteral("frmAssumir"));
    setWindowTitle(QStringLiteral("Assumir Serviço"));
    setFixedHeight(157);

    // What the screen shows is the waiting list's current row as the screen
    // opens, held here: the login rebuilds the list while the screen is open.
    data::Dataset& pend = session.qryPendentes();
    const bool hasRow = pend.isActive() && pend.currentIndex() >= 0;
    auto field = [&](const char* name) {
        const QString f = QString::fromLatin1(name);
        return hasRow && pend.hasField(f) ? ui::displayText(pend.value(f)) : QString();
    };
    m_numped = hasRow ? pend.asString(QStringLiteral("numped")) : QString();
    workshop::openTakeOverOrder() = m_numped;

    addExitButton();

    Panel2()->setFixedHeight(116);
    auto* body = new QVBoxLayout(Panel2());
    body->setContentsMargins(8, 6, 8, 6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    grid->addWidget(icon(ui::drawPicture(ui::Picture::DesignCar, 40), Panel2()), 0, 0);
    grid->addWidget(caption(QStringLiteral("PLACA"), Panel2()), 0, 1);
    grid->addWidget(dataText(field("placa"), Panel2()), 0, 2);
    grid->addWidget(caption(QStringLiteral("MODELO"), Panel2()), 0, 3);
    grid->addWidget(dataText(field("modelo"), Panel2()), 0, 4);
    grid->addWidget(caption(QStringLiteral("ANO"), Panel2()), 0, 5);
    grid->addWidget(dataText(field("ano"), Panel2()), 0, 6);

    grid->addWidget(icon(style()->standardPixmap(QStyle::SP_FileDialogDetailedView), Panel2()), 1, 0);
    grid->addWidget(caption(QStringLiteral("O.S."), Panel2()), 1, 1);
    m_dbText2 = dataText(m_numped, Panel2());
    m_dbText2->setObjectName(QStringLiteral("DBText2"));
    grid->addWidget(m_dbText2, 1, 2);
    grid->addWidget(caption(QStringLiteral("MARCA"), Panel2()), 1, 3);
    grid->addWidget(dataText(field("marca"), Panel2()), 1, 4);
    grid->addWidget(caption(QStringLiteral("COR"), Panel2()), 1, 5);
    grid->addWidget(dataText(field("cor"), Panel2()), 1, 6);

    grid->addWidget(icon(style()->standardPixmap(QStyle::SP_DirHomeIcon), Panel2()), 2, 0);
    grid->addWidget(caption(QStringLiteral("CLIENTE"), Panel2()), 2, 1);
    grid->addWidget(dataText(field("cliente"), Panel2()), 2, 2, 1, 5);
    grid->setColumnStretch(4, 1);
    body->addLayout(grid);

    auto* line = new QFrame(Panel2());
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_btnAssumir = makeButton(QStringLiteral("ASSUMIR"), PicAssumir, Panel2());
    m_btnAssumir->setObjectName(QStringLiteral("AdvGlowButton1"));
    m_btnAssumir->setFixedHeight(30);
    bottom->addWidget(m_btnAssumir);
    body->addLayout(bottom);

    connect(m_btnAssumir, &QPushButton::clicked, this, &TakeOverScreen::AdvGlowButton1Click);

    FormCreate();
}

TakeOverScreen::~TakeOverScreen()
{
    if (workshop::openTakeOverOrder() == m_numped)
        workshop::openTakeOverOrder().clear();
}

void TakeOverScreen::done(int r)
{
    workshop::openTakeOverOrder().clear();
    ScreenBase::done(r);
}

void TakeOverScreen::AdvGlowButton1Click()
{
    workshop::UserContext& ctx = workshop::userContext();
    ctx.CODUSUARIO = QStringLiteral("0");
    ctx.CODFUNC = QStringLiteral("0");
    if (loginStep)
        loginStep(this);

    if (workshop::codeValue(ctx.CODFUNC) > 0) {
        workshop::ScreenTakeOver r;
        try {
            r = workshop::takeOverFromScreen(session().db(), ctx.CODFUNC, m_numped);
            session().refreshBoth();
        } catch (const data::DbError& e) {
            // The screen stays open; the mechanic may try again or leave.
            ui::reportError(e.message());
            return;
        }
        if (!r.assigned && !r.takenBy.isEmpty())
            ui::messages().warn(QStringLiteral("Esta O.S. já foi assumida por %1 em outro terminal.").arg(r.takenBy),
                                QStringLiteral("Atenção"));
    }
    close();
}
