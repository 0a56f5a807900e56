#include "screens/LoginDialog.h"

#include "screens/Reported.h"
#include "screens/Saving.h"
#include "data/AppLog.h"
#include "widgets/CaseValidator.h"
#include "widgets/Fonts.h"
#include "widgets/Messages.h"
#include "workshop/board/BoardActions.h"
#include "workshop/login/Login.h"
#include "workshop/Clock.h"
#include "workshop/login/LoginThrottle.h"
#include "workshop/repair/RepairReminder.h"

#include <QApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

QLabel* whiteLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* l = ui::fontLabel(text, font, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
    return l;
}

// What the dialog says while the check runs.
QString checkingText()
{
    return QStringLiteral("Verificando usuário e senha…");
}

// Right after a successful login: the repairs this mechanic left running for
// longer than the set hours, in one notice; the action goes on after OK.
// The read goes by the log, whose cost grows with the garage's history: it
// runs in the background, and the login waits for it at most
// workshop::ReminderWaitMs, with the dialog still showing that it checks.
// It only reads: when it fails or is late, the login goes on without the
// reminder, and the log says why. Only the answer for this user and this
// read is ever shown.
void remindRunningRepairs(workshop::Session& session, QWidget* dialog, const workshop::UserContext& who)
{
    const int hours = workshop::reminderHours();
    const qint64 codusur = workshop::codeValue(who.CODUSUARIO);
    std::optional<QList<workshop::RunningRepair>> running;
    QString failure;
    {
        QEventLoop loop;
        SavingVeil veil(dialog, checkingText());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        workshop::RunningRepairsReader reader(session.db().settings());
        QObject::connect(&reader, &workshop::RunningRepairsReader::repairsRead, &loop,
                         [&](qint64 who, const QList<workshop::RunningRepair>& repairs) {
                             if (who != codusur)
                                 return;
                             running = repairs;
                             loop.quit();
                         });
        QObject::connect(&reader, &workshop::RunningRepairsReader::readFailed, &loop,
                         [&](qint64 who, const QString& why) {
                             if (who != codusur)
                                 return;
                             failure = why;
                             loop.quit();
                         });
        QTimer bound;
        bound.setSingleShot(true);
        bound.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(workshop::ReminderWaitMs);
        reader.read(codusur, hours);
        loop.exec();
        QApplication::restoreOverrideCursor();
        // The reader goes here: a late answer is never delivered.
    }
    if (!running) {
        applog::note(failure.isEmpty()
                         ? QStringLiteral("lembrete de consertos em andamento não lido em %1 ms (usuário %2): o login "
                                          "seguiu sem ele")
                               .arg(workshop::ReminderWaitMs)
                               .arg(codusur)
                         : QStringLiteral("lembrete de consertos em andamento não lido (usuário %1): %2; o login "
                                          "seguiu sem ele")
                               .arg(codusur)
                               .arg(applog::redact(failure)));
        return;
    }
    // Once a day per user, unless one more repair has joined the list: a
    // notice before every action would soon be clicked away unread.
    if (workshop::reminderDue(codusur, workshop::now().date(), *running))
        ui::messages().inform(workshop::reminderText(*running, hours, QLocale()), QStringLiteral("Atenção"));
}

} // namespace

LoginDialog::LoginDialog(workshop::Session& session, const workshop::OrderNumber& takeOverOrder, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_takeOverOrder(takeOverOrder)
    , m_throttle(&workshop::LoginThrottle::shared())
{
    setObjectName(QStringLiteral("Login"));
    setWindowTitle(QStringLiteral("Quorvane - Sistema de Gerenciamento de Autorizada"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(385, 171);
    setFont(ui::tahoma(11));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xAB, 0xAB, 0xAB)); // the desktop's application workspace grey
    setPalette(pal);

    auto* lfuncao = whiteLabel(QStringLiteral("Login do Sistema"), ui::tahoma(16, true), this);
    lfuncao->setObjectName(QStringLiteral("lfuncao"));
    lfuncao->setAlignment(Qt::AlignCenter);
    lfuncao->setGeometry(0, 8, 385, 22);
    auto* programa = whiteLabel(QStringLiteral("Vantorel"), ui::tahoma(15, true), this);
    programa->setAlignment(Qt::AlignCenter);
    programa->setGeometry(0, 28, 385, 20);

    auto* lblNome = whiteLabel(QStringLiteral("Usuário:"), ui::tahoma(12), this);
    lblNome->setGeometry(180, 54, 60, 18);
    auto* lblSenha = whiteLabel(QStringLiteral("Senha:"), ui::tahoma(12), this);
    lblSenha->setGeometry(180, 81, 60, 18);

    auto* site = whiteLabel(QStringLiteral("www.vantorel.com.br"), ui::tahoma(9), this);
    site->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    site->setGeometry(185, 136, 192, 13);
    auto* fone = whiteLabel(QStringLiteral("Telefone: (11) 4000-0000"), ui::tahoma(9), this);
    fone->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fone->setGeometry(185, 150, 192, 13);

    m_nome = new QLineEdit(this);
    m_nome->setObjectName(QStringLiteral("ValorNome"));
    m_nome->setAccessibleName(QStringLiteral("Usuário"));
    m_nome->setGeometry(242, 50, 125, 26);
    m_nome->setMaxLength(15);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::Monospace);
    courier.setPixelSize(16);
    courier.setBold(true);
    m_nome->setFont(courier);
    m_nome->setValidator(new ui::CaseValidator(ui::CaseValidator::Case::Upper, m_nome));

    m_senha = new QLineEdit(this);
    m_senha->setObjectName(QStringLiteral("ValorSenha"));
    m_senha->setAccessibleName(QStringLiteral("Senha"));
    m_senha->setGeometry(242, 80, 125, 20);
    m_senha->setMaxLength(7);
    m_senha->setEchoMode(QLineEdit::Password);
    m_senha->setFont(ui::tahoma(11));
    m_senha->setValidator(new ui::CaseValidator(ui::CaseValidator::Case::Lower, m_senha));

    // Both buttons lie below the window's lower edge: never seen, only
    // reached by the keyboard.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_ok->setGeometry(142, 179, 75, 25);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    m_cancel->setGeometry(260, 187, 75, 25);
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Where the wait after wrong passwords counts down: left of the boxes,
    // clear of everything else.
    m_espera = whiteLabel(QString(), ui::tahoma(9, true), this);
    m_espera->setObjectName(QStringLiteral("lblEspera"));
    m_espera->setWordWrap(true);
    m_espera->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_espera->setGeometry(10, 54, 165, 76);
    QPalette waitPal = m_espera->palette();
    waitPal.setColor(QPalette::WindowText, QColor(0xFF, 0xE0, 0x80));
    m_espera->setPalette(waitPal);
    m_espera->hide();
    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(1000);
    connect(m_waitTimer, &QTimer::timeout, this, &LoginDialog::refreshWait);
    // Another name has its own count.
    connect(m_nome, &QLineEdit::textChanged, this, &LoginDialog::refreshWait);

    setTabOrder(m_nome, m_senha);
    setTabOrder(m_senha, m_ok);
    setTabOrder(m_ok, m_cancel);

    connect(m_ok, &QPushButton::clicked, this, &LoginDialog::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &LoginDialog::BitBtn2Click);

    // The dialog sees the keys of its controls first, and notices when the
    // password box is left.
    for (QWidget* w : {static_cast<QWidget*>(m_nome), static_cast<QWidget*>(m_senha),
                       static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
        w->installEventFilter(this);
}

void LoginDialog::FormActivate()
{
    m_nome->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QScreen* screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()))
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

void LoginDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0.0, QColor(0x1F, 0x3A, 0x68));
    g.setColorAt(0.55, QColor(0x2E, 0x5C, 0x9E));
    g.setColorAt(1.0, QColor(0x12, 0x24, 0x44));
    p.fillRect(rect(), g);
    p.setPen(QColor(255, 255, 255, 60));
    p.drawLine(12, 46, width() - 12, 46);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter only moves on; in the password box that is what runs the
            // check, by leaving it.
            focusNextChild();
            return true;
        }
        if (ke->key() == Qt::Key_Escape) {
            m_cancel->click();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_senha) {
        // Only a move to another control of the dialog leaves the box; the
        // window losing the focus to a message box does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !m_checking
            && !m_exitQueued && isVisible()) {
            // Run after the focus change has finished, not inside it.
            m_exitQueued = true;
            QMetaObject::invokeMethod(this, &LoginDialog::ValorSenhaExit, Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::keyPressEvent(QKeyEvent* e)
{
    // Esc is the cancel button's (see eventFilter); keep QDialog's own
    // reject() out of the way for keys that reach the dialog itself.
    if (e->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void LoginDialog::ValorSenhaExit()
{
    m_exitQueued = false;
    if (m_checking || !isVisible())
        return;
    okClicked();
    m_nome->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::okClicked()
{
    if (m_checking)
        return;
    setResult(QDialog::Accepted);
    BitBtn1Click();
    if (result() == QDialog::Accepted && isVisible())
        done(QDialog::Accepted);
}

void LoginDialog::setThrottle(workshop::LoginThrottle* throttle)
{
    m_throttle = throttle;
    refreshWait();
}

void LoginDialog::refreshWait()
{
    const qint64 ms = m_throttle->remainingMs(m_nome->text());
    if (ms <= 0) {
        m_espera->hide();
        m_waitTimer->stop();
        return;
    }
    const qint64 seconds = (ms + 999) / 1000;
    m_espera->setText(QStringLiteral("Muitas senhas erradas para este usuário. Aguarde %1 s para tentar de novo.")
                          .arg(seconds));
    m_espera->show();
    if (!m_waitTimer->isActive())
        m_waitTimer->start();
}

void LoginDialog::BitBtn1Click()
{
    const QString name = m_nome->text().trimmed();
    // While the name must wait, the try is not even checked: no answer of
    // the server can tell a guess apart then.
    if (const qint64 wait = m_throttle->remainingMs(name); wait > 0) {
        applog::note(QStringLiteral("login recusado: usuário %1, tentativa antes do fim da espera (%2 s restantes)")
                         .arg(name)
                         .arg((wait + 999) / 1000));
        m_senha->clear();
        setResult(0);
        refreshWait();
        m_nome->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_checking = true;
    // The statements run on the actions' connection, away from the window's
    // thread: the dialog keeps painting and says that it checks, takes no
    // key or click meanwhile (no second check, no Esc half-way), and a
    // silent server gives up within the actions' bound.
    auto read = std::make_shared<workshop::LoginRead>();
    const bool ran = saving::runOnActionThread(
        m_session, this,
        [read, typed = m_nome->text(), password = m_senha->text(), order = m_takeOverOrder](data::Database& db) {
            *read = workshop::readLogin(db, typed, password, order);
        },
        checkingText());
    if (!ran) {
        // The program is ending.
        m_checking = false;
        setResult(0);
        return;
    }
    // Stored step by step, as read, over the terminal's last login; only the
    // lists' refresh can fail here.
    workshop::UserContext who = m_session.lastLogin();
    const bool stored = runReported([&] { workshop::applyLogin(m_session, *read, who, m_takeOverOrder); });
    m_tookOver = read->tookOver;
    if (read->userFound())
        m_user = who;
    if (read->error) {
        saving::report(m_session, *read->error);
        if (!read->userFound()) {
            // Nobody was found: the dialog stays, with the name, for another
            // try once the server answers.
            m_senha->clear();
            setResult(0);
            m_nome->setFocus(Qt::OtherFocusReason);
        }
        // Otherwise the dialog ends as accepted, with what was read before
        // the error: the user is known, and may act.
        m_checking = false;
        return;
    }
    if (stored) {
        switch (read->outcome) {
        case workshop::LoginOutcome::Ok:
            m_throttle->succeeded(name);
            setResult(QDialog::Accepted);
            remindRunningRepairs(m_session, this, who);
            break;
        case workshop::LoginOutcome::WrongCredentials:
            // The name and the moment, never what was typed as the password.
            m_throttle->failed(name);
            applog::note(QStringLiteral("login recusado: usuário %1, senha ou login errado (%2ª seguida)")
                             .arg(name)
                             .arg(m_throttle->failures(name)));
            refreshWait();
            ui::messages().warn(QStringLiteral("Senha ou login errado."), QStringLiteral("Informação"));
            m_senha->clear();
            setResult(0);
            m_nome->setFocus(Qt::OtherFocusReason);
            break;
        case workshop::LoginOutcome::Refused:
            ui::messages().warn(QStringLiteral("Você está cadastrado no sistema, mas, não \r"
                                               "possui autorização para usá-lo neste momento. \r\r"
                                               "Consulte o administrador do sistema."),
                                QStringLiteral("Login não autorizado"));
            setResult(0);
            m_session.requestTerminate();
            // The program is ending; the dialog ends with it.
            m_checking = false;
            done(0);
            return;
        }
    }
    m_checking = false;
}

void LoginDialog::BitBtn2Click()
{
    setResult(0);
    done(QDialog::Rejected);
}

LoginAnswer showLogin(workshop::Session& session, QWidget* parent, const workshop::OrderNumber& takeOverOrder)
{
    LoginDialog dialog(session, takeOverOrder, parent);
    dialog.exec();
    return {dialog.user(), dialog.tookOver()};
}

LoginStep defaultLoginStep(workshop::Session& session)
{
    return [&session](QWidget* parent, const workshop::OrderNumber& takeOverOrder) {
        return showLogin(session, parent, takeOverOrder);
    };
}
