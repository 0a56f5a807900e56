/*
 * Tracks whether a board's rows are stale. rowsRead and refreshFailed both go through setStale,
 * and refreshFailed also writes the banner's text and tool tip. setStale restarts or stops the
 * retry timer on every call, but it shows or hides the banner and emits staleChanged only when the
 * state actually changes.
 */
#include "widgets/StaleBoard.h"

#include "widgets/StaleBanner.h"

#include <QLabel>

#include <utility>

namespace ui {

StaleBoard::StaleBoard(QWidget* bannerParent, int fontPixels, int bannerHeight, std::function<void()> retry,
                       QObject* parent)
    : QObject(parent)
    , m_banner(staleBanner(bannerParent, fontPixels, bannerHeight))
    , m_retry(std::move(retry))
{
    m_retryTimer.setObjectName(QStringLiteral("TimerReconexao"));
    m_retryTimer.setInterval(RetryInterval);
    // An empty retry function is skipped, so the timer can run without a callback.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_retry)
            m_retry();
    });
}

void StaleBoard::rowsRead(const QDateTime& readAt)
{
    m_readAt = readAt;
    setStale(false);
}

void StaleBoard::refreshFailed(const QString& message, bool connectionLost)
{
    // m_readAt is the time of the last successful read, so the banner dates the rows that are
    // still shown.
    m_banner->setText(bannerText(m_readAt, connectionLost, message));
    m_banner->setToolTip(message);
    setStale(true);
}

QString StaleBoard::bannerText(const QDateTime& readAt, bool connectionLost, const QString& message)
{
    // The server's message is collapsed to one line and cut to 80 characters to keep the banner on
    // its single line; for example "Timeout\n  expired" becomes "FALHA AO ATUALIZAR: Timeout
    // expired".
    const QString head = connectionLost ? QStringLiteral("SEM CONEXÃO COM O SERVIDOR")
                                        : QStringLiteral("FALHA AO ATUALIZAR: ") + message.simplified().left(80);
    if (!readAt.isValid())
        return head + QStringLiteral(" — sem dados");
    return head + QStringLiteral(" — dados das ") + readAt.toString(QStringLiteral("HH:mm"));
}

void StaleBoard::setStale(bool stale)
{
    // Each failure starts the wait for the next try afresh.
    if (stale)
        m_retryTimer.start();
    else
        m_retryTimer.stop();
    // The timer is handled before this check, so repeated failures restart it, while the banner
    // and the signal change only on a transition.
    if (stale == m_stale)
        return;
    m_stale = stale;
    m_banner->setVisible(stale);
    emit staleChanged(stale);
}

} // namespace ui
