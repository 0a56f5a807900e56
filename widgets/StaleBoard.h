#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;
class QWidget;

namespace ui {

// What a board does while its rows are not current, the terminal's and the
// wall display's alike: the red banner over it says why and when the rows
// shown were read, a refresh is tried again every RetryInterval in the
// background until one works, and the window hears when its rows turn stale
// or current (to dim them, or paint again). No message box: the banner is
// the report, and the rows stay.
class StaleBoard : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryInterval = 10000;

    // The banner is made in `bannerParent`, hidden, its text `fontPixels`
    // high in a line of `bannerHeight`; `retry` asks for a refresh.
    StaleBoard(QWidget* bannerParent, int fontPixels, int bannerHeight, std::function<void()> retry,
               QObject* parent = nullptr);

    QLabel* banner() const { return m_banner; }
    QTimer& retryTimer() { return m_retryTimer; }
    bool isStale() const { return m_stale; }

    // A refresh brought rows read at `readAt`: the banner goes, the retries
    // stop.
    void rowsRead(const QDateTime& readAt);
    // A refresh failed: the banner says so (the server's words in its tool
    // tip), and the retries run, from now.
    void refreshFailed(const QString& message, bool connectionLost);

    // The banner's text for rows read at `readAt` (invalid: none yet).
    static QString bannerText(const QDateTime& readAt, bool connectionLost, const QString& message);

signals:
    void staleChanged(bool stale);

private:
    void setStale(bool stale);

    QLabel* m_banner = nullptr;
    QTimer m_retryTimer;
    std::function<void()> m_retry;
    QDateTime m_readAt;
    bool m_stale = false;
};

} // namespace ui
