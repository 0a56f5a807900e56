#pragma once

#include "workshop/Session.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog: asks for the login name (or user code) and the password
// of the mechanic about to act, and fills the user context. Worked with the
// keyboard only: Enter in the name moves to the password, leaving the
// password runs the check, Esc cancels. Its buttons lie below the visible
// area on purpose.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(workshop::Session& session, QWidget* parent = nullptr);

    QLineEdit* ValorNome() const { return m_nome; }
    QLineEdit* ValorSenha() const { return m_senha; }
    QPushButton* BitBtn1() const { return m_ok; }
    QPushButton* BitBtn2() const { return m_cancel; }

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
    QLineEdit* m_nome;
    QLineEdit* m_senha;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_checking = false;
    bool m_exitQueued = false;
};

// The login dialog while it is shown.
extern LoginDialog* Login;

// Opens the login dialog modally over parent and destroys it when it closes.
// Openers judge the outcome by the user context, not by a result.
void showLogin(workshop::Session& session, QWidget* parent);
