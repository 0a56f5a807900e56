#pragma once

#include "workshop/board/Session.h"
#include "workshop/Identifiers.h"
#include "workshop/login/UserContext.h"

#include <QDialog>

#include <functional>
#include <optional>

namespace workshop {
class LoginThrottle;
}

class QLabel;
class QTimer;
class QLineEdit;
class QPushButton;

// The login dialog: asks for the login name (or user code) and the password
// of the mechanic about to act, and says who logged in. Worked with the
// keyboard only: Enter in the name moves to the password, leaving the
// password runs the check, Esc cancels. Its buttons lie below the visible
// area on purpose.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // takeOverOrder: the service order of the take-over screen the login
    // comes from, or none.
    explicit LoginDialog(workshop::Session& session, const workshop::OrderNumber& takeOverOrder = {},
                         QWidget* parent = nullptr);

    // The check made the user the technician of the take-over order.
    bool tookOver() const { return m_tookOver; }
    // Who logged in: set once the check found a user who may act (also when
    // a later step of it failed: then with what was read before the error);
    // empty when cancelled, refused, or no user was found.
    const std::optional<workshop::UserContext>& user() const { return m_user; }

    QLineEdit* nameEdit() const { return m_nome; }
    QLineEdit* passwordEdit() const { return m_senha; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The countdown shown while tries for the typed name must wait.
    QLabel* waitLabel() const { return m_espera; }
    // The throttle of wrong passwords (the program's one unless set: tests).
    void setThrottle(workshop::LoginThrottle* throttle);
    // Shows the wait left for the name in the box, and hides it once over;
    // the dialog runs it every second while there is one.
    void refreshWait();

    // Handlers.
    void FormActivate();
    void ValorSenhaExit();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // The OK button's whole click: mark the dialog accepted, run the check,
    // and end the dialog when the check left it accepted.
    void okClicked();

    workshop::Session& m_session;
    workshop::OrderNumber m_takeOverOrder;
    bool m_tookOver = false;
    std::optional<workshop::UserContext> m_user;
    QLineEdit* m_nome;
    QLineEdit* m_senha;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QLabel* m_espera;
    QTimer* m_waitTimer;
    workshop::LoginThrottle* m_throttle;
    bool m_checking = false;
    bool m_exitQueued = false;
};

// What a login ended with, as its opener acts on it.
struct LoginAnswer
{
    // Who logged in (LoginDialog::user()); empty: nobody.
    std::optional<workshop::UserContext> user;
    // The login made the user the technician of the take-over order.
    bool tookOver = false;
};

// Opens the login dialog modally over parent and destroys it when it closes;
// says who logged in, and whether the login made the user the technician of
// takeOverOrder.
LoginAnswer showLogin(workshop::Session& session, QWidget* parent, const workshop::OrderNumber& takeOverOrder = {});

// The login as the screens run it: over `parent`, for the take-over order or
// none; returns what showLogin() returns. Replaceable (tests).
using LoginStep = std::function<LoginAnswer(QWidget* parent, const workshop::OrderNumber& takeOverOrder)>;

// The login dialog of the terminal, created, shown modally and destroyed.
LoginStep defaultLoginStep(workshop::Session& session);
