/*
 * Builds the take-over dialog for one waiting service order. On construction it copies the waiting
 * list's current row (plate, model, year, make, colour, client) into fixed labels and keeps the
 * order number, so a later rebuild of the list changes neither. ASSUMIR runs the replaceable login
 * step for that number. When the login did not take the order over itself and returned a user with
 * a positive CODFUNC, takeOverFromScreen runs on the action connection, the board is refreshed,
 * and a warning names whoever took the order elsewhere. The screen then closes, except when that
 * write did not run through.
 */
#include "screens/TakeOverScreen.h"

#include "screens/Reported.h"
#include "screens/Saving.h"
#include "widgets/DataLabel.h"
#include "widgets/Fonts.h"
#include "widgets/GlowButton.h"
#include "widgets/Messages.h"
#include "widgets/Pictures.h"
#include "workshop/board/BoardActions.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Value text for the order's data: Tahoma at size 11, in navy.
QLabel* dataText(const QString& text, QWidget* parent)
{
    QLabel* l = ui::fontLabel(text, ui::tahoma(11), parent);
    l->setStyleSheet(QStringLiteral("color: navy;"));
    return l;
}

QLabel* icon(const QPixmap& pm, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(20, 20);
    // Scaled keeping the aspect ratio, so the 40-pixel car drawing shrinks into the 20 x 20 box.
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
    // Without an active list or a current row, every field is empty and the order number stays
    // default-built.
    const bool hasRow = pend.isActive() && pend.currentIndex() >= 0;
    auto field = [&](const char* name) {
        const QString f = QString::fromLatin1(name);
        // A column the list lacks shows as empty text instead of failing.
        return hasRow && pend.hasField(f) ? ui::displayText(pend.value(f)) : QString();
    };
    // Held by value: the login and the write act on this number, even after the list is rebuilt.
    m_numped = hasRow ? workshop::OrderNumber::fromValue(pend.value(QStringLiteral("numped"))) : workshop::OrderNumber();

    addExitButton();

    content()->setFixedHeight(116);
    auto* body = new QVBoxLayout(content());
    body->setContentsMargins(8, 6, 8, 6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    // Three rows of caption and value pairs in columns 1 to 6, each row led by an icon in column
    // 0.
    grid->addWidget(icon(ui::drawPicture(ui::Picture::DesignCar, 40), content()), 0, 0);
    grid->addWidget(ui::caption(QStringLiteral("PLACA"), content()), 0, 1);
    grid->addWidget(dataText(field("placa"), content()), 0, 2);
    grid->addWidget(ui::caption(QStringLiteral("MODELO"), content()), 0, 3);
    grid->addWidget(dataText(field("modelo"), content()), 0, 4);
    grid->addWidget(ui::caption(QStringLiteral("ANO"), content()), 0, 5);
    grid->addWidget(dataText(field("ano"), content()), 0, 6);

    grid->addWidget(icon(style()->standardPixmap(QStyle::SP_FileDialogDetailedView), content()), 1, 0);
    grid->addWidget(ui::caption(QStringLiteral("O.S."), content()), 1, 1);
    m_dbText2 = dataText(m_numped.text(), content());
    m_dbText2->setObjectName(QStringLiteral("DBText2"));
    grid->addWidget(m_dbText2, 1, 2);
    grid->addWidget(ui::caption(QStringLiteral("MARCA"), content()), 1, 3);
    grid->addWidget(dataText(field("marca"), content()), 1, 4);
    grid->addWidget(ui::caption(QStringLiteral("COR"), content()), 1, 5);
    grid->addWidget(dataText(field("cor"), content()), 1, 6);

    grid->addWidget(icon(style()->standardPixmap(QStyle::SP_DirHomeIcon), content()), 2, 0);
    grid->addWidget(ui::caption(QStringLiteral("CLIENTE"), content()), 2, 1);
    // The client name spans columns 2 to 6, one row by five columns.
    grid->addWidget(dataText(field("cliente"), content()), 2, 2, 1, 5);
    // Column 4, which holds model and make, takes the spare width.
    grid->setColumnStretch(4, 1);
    body->addLayout(grid);

    auto* line = new QFrame(content());
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    body->addWidget(line);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_btnAssumir = makeButton(QStringLiteral("ASSUMIR"), PicAssumir, content());
    m_btnAssumir->setObjectName(QStringLiteral("AdvGlowButton1"));
    m_btnAssumir->setFixedHeight(30);
    bottom->addWidget(m_btnAssumir);
    body->addLayout(bottom);

    connect(m_btnAssumir, &QPushButton::clicked, this, &TakeOverScreen::AdvGlowButton1Click);

    // Last, once every button exists, so that it clears each button's default flags.
    FormCreate();
}

TakeOverScreen::~TakeOverScreen() = default;

void TakeOverScreen::AdvGlowButton1Click()
{
    // The login itself makes the user the technician of this screen's order
    // while it still has none; when it did not (another terminal was first,
    // its write failed, or it was replaced), the screen's own assignment
    // finds out why.
    const LoginAnswer login = loginStep ? loginStep(this, m_numped) : LoginAnswer{};
    // A new try forgets the last one's person.
    m_loggedIn = login.user;

    // Only when the login did not already take the order and returned a user with a positive
    // CODFUNC.
    if (!login.tookOver && login.user && workshop::codeValue(login.user->CODFUNC) > 0) {
        // Copies of the user and the number go to the action thread; the screen's datasets are not
        // touched there.
        const auto r = runSaving(session(), this, [who = *login.user, numped = m_numped](data::Database& db) {
            return workshop::takeOverFromScreen(db, who, numped);
        });
        // On an error the screen stays open; the mechanic may try again or leave.
        if (!r)
            return;
        // The board's lists are refreshed whether or not this terminal got the order.
        runReported([this] { session().refreshBoth(); });
        // Not assigned but with a name: another terminal got the order first.
        if (!r->assigned && !r->takenBy.isEmpty())
            ui::messages().warn(QStringLiteral("Esta O.S. já foi assumida por %1 em outro terminal.").arg(r->takenBy),
                                QStringLiteral("Atenção"));
    }
    // Also reached when nobody logged in, or when the login took the order itself.
    close();
}
