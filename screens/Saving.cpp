#include "screens/Saving.h"

#include "widgets/Veil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFont>
#include <QPainter>
#include <QPointer>

SavingVeil::SavingVeil(QWidget* window, const QString& shown)
    : QWidget(window)
    , m_window(window)
    , m_text(shown.isEmpty() ? text() : shown)
{
    setObjectName(QStringLiteral("veuGravando"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_NoSystemBackground);
    // Every click and key of the program is taken while the action runs.
    qApp->installEventFilter(this);
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }
}

SavingVeil::~SavingVeil()
{
    qApp->removeEventFilter(this);
}

QString SavingVeil::text()
{
    return QStringLiteral("Gravando…");
}

QString SavingVeil::readingText()
{
    return QStringLiteral("Lendo…");
}

void SavingVeil::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ui::paintVeil(p, rect());
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    const QString& t = m_text;
    const QFontMetrics fm(f);
    const QSize box(fm.horizontalAdvance(t) + 48, fm.height() + 24);
    const QRect r(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(QColor(0, 0, 128));
    p.drawText(r, Qt::AlignCenter, t);
}

bool SavingVeil::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_window)
            setGeometry(m_window->rect());
        break;
    case QEvent::Close:
        // The screen stays until the action has ended.
        if (watched == m_window) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace saving {

bool runOnActionThread(workshop::Session& session, QWidget* window, std::function<void(data::Database&)> job,
                       const QString& veilText)
{
    QEventLoop loop;
    auto ended = std::make_shared<bool>(false);
    SavingVeil veil(window, veilText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    session.actions().run(session.db().settings(), std::move(job), &loop, [ended, &loop] {
        *ended = true;
        loop.quit();
    });
    // The window paints and its timers run meanwhile; the veil takes the
    // person's input. Left early only when the program is ending.
    loop.exec();
    QApplication::restoreOverrideCursor();
    // A button pressed as the action began (the press that left a text field
    // and saved it) lost its release to the veil: it must not stay down.
    if (QPointer<QWidget> w = window) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isDown())
                b->setDown(false);
    }
    return *ended;
}

void report(workshop::Session& session, const data::DbError& e)
{
    // The board finds out at once that the server is away.
    if (e.connectionLost())
        emit session.db().connectionLost();
    reportDbError(e);
}

} // namespace saving
