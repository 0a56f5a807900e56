#pragma once

#include "screens/LoginDialog.h"
#include "screens/ScreenBase.h"
#include "workshop/Identifiers.h"

class QLabel;

namespace ui {
class GlowButton;
}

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
    const workshop::OrderNumber& numeroOS() const { return m_numped; }

    QLabel* orderNumberLabel() const { return m_dbText2; }
    ui::GlowButton* takeOverButton() const { return m_btnAssumir; }

    // The login, run for this screen's service order; replaceable (tests).
    LoginStep loginStep;

    void AdvGlowButton1Click();

    // Who logged in on this screen (ASSUMIR); empty while nobody did.
    const std::optional<workshop::UserContext>& loggedIn() const { return m_loggedIn; }

private:
    workshop::OrderNumber m_numped;
    std::optional<workshop::UserContext> m_loggedIn;
    QLabel* m_dbText2 = nullptr;
    ui::GlowButton* m_btnAssumir = nullptr;
};

