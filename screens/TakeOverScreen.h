#pragma once

#include "screens/ScreenBase.h"

#include <functional>

class QLabel;

namespace ui {
class GlowButton;
}

// Shows the login dialog over `parent`; a successful check fills the user
// context. The actions judge the outcome by CODUSUARIO / CODFUNC only.
using LoginStep = std::function<void(QWidget* parent)>;

// The login dialog of the terminal, created, shown modally and destroyed.
LoginStep defaultLoginStep(workshop::Session& session);

// The take-over screen: a waiting service order and its one action,
// "ASSUMIR": a login, then the logged-in mechanic becomes its technician.
// The service order is the waiting list's current row when the screen
// opens; the screen keeps that number (and what it shows) even when the
// waiting list is rebuilt while it is open.
class TakeOverScreen : public ScreenBase
{
    Q_OBJECT
public:
    explicit TakeOverScreen(workshop::Session& session, QWidget* parent = nullptr);
    ~TakeOverScreen() override;

    // The service order the screen was opened for.
    const QString& numeroOS() const { return m_numped; }

    QLabel* DBText2() const { return m_dbText2; }
    ui::GlowButton* AdvGlowButton1() const { return m_btnAssumir; }

    // The login; replaceable (tests).
    LoginStep loginStep;

    void AdvGlowButton1Click();

protected:
    void done(int r) override;

private:
    QString m_numped;
    QLabel* m_dbText2 = nullptr;
    ui::GlowButton* m_btnAssumir = nullptr;
};

// The take-over screen while it is open.
extern TakeOverScreen* frmAssumir;
