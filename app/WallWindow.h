#pragma once

#include "widgets/BoardPanel.h"
#include "workshop/board/BoardLoader.h"
#include "workshop/board/Session.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

class QLabel;
class QScreen;

namespace ui {
class StaleBoard;
}

// The board for a screen on the workshop's wall: the panels of the board
// drawn large enough to be read across the floor, a page at a time, with the
// time left ticking and the same banner when the server is away. It has no
// login, no actions and no waiting list, and it only ever reads: the same
// background refresh as the terminal, on a user that may hold SELECT alone.
class WallWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageInterval = 15000;

    explicit WallWindow(workshop::Session& session, workshop::BoardLoader::BeforeConnect beforeConnect = {},
                        QWidget* parent = nullptr);

    // The first refresh; the timers run from here on.
    void start();

    // Shows the display over the whole of the screen, whether or not a
    // window manager is there to act on "full screen".
    void fillScreen(QScreen* screen);

    // How the panels are laid out in an area: as many as fit with the plate
    // and the time left at least MinimumLargeText(height) pixels high.
    struct Grid
    {
        int columns = 1;
        int rows = 1;
        int largeText = 1; // pixel height of the plate and the time left
    };
    static Grid gridFor(const QSize& area, int screenHeight);
    // The plate's and the time's height the grid keeps to: 1/24 of the
    // screen's height, and never under 24 pixels.
    static int minimumLargeText(int screenHeight) { return std::max(24, screenHeight / 24); }
    static int headerHeight(int screenHeight) { return std::max(24, screenHeight / 18); }

    // What the last paint drew: the header with the page and the time, and
    // each panel with its elements, as drawn.
    struct Painting
    {
        QRect header;
        QString pageText;
        QString timeText;
        QFont headerFont;
        QList<QRect> panels;
        QList<QList<ui::BoardPanelItem>> items;
    };
    const Painting& lastPainting() const { return m_painting; }

    data::Dataset& board() { return m_session.qryOS(); }
    workshop::BoardLoader* loader() const { return m_loader; }
    // The same banner and retries as the terminal's (see ui::StaleBoard).
    ui::StaleBoard* staleBoard() const { return m_staleBoard; }
    QLabel* banner() const;
    bool staleMode() const;
    QTimer& pageTimer() { return m_pageTimer; }
    QTimer& refreshTimer() { return m_refreshTimer; }
    QTimer& probeTimer() { return m_probeTimer; }

    Grid grid() const;
    int columns() const { return grid().columns; }
    int rows() const { return grid().rows; }
    int panelsPerPage() const { return columns() * rows(); }
    int pageCount() const;
    int page() const { return m_page; }
    void nextPage();
    // The board rows on the page shown, and where each one is drawn.
    QList<int> rowsShown() const;
    QRect panelRect(int indexOnPage) const;
    // The texts drawn on a panel of the page shown, in the order they are
    // laid out (what a screen reader would be told).
    QString panelText(int indexOnPage) const;

signals:
    void refreshed(bool ok);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void onRefreshed(const workshop::BoardSnapshot& snap);
    void onRefreshFailed(const QString& message, bool connectionLost);
    QRect headerArea() const;
    QRect boardArea() const;

    workshop::Session& m_session;
    workshop::BoardLoader* m_loader = nullptr;
    ui::StaleBoard* m_staleBoard = nullptr;
    QHash<qint64, workshop::OrderCounts> m_counts;
    QTimer m_pageTimer;
    QTimer m_refreshTimer;
    QTimer m_probeTimer;
    QTimer m_tickTimer;
    int m_page = 0;
    Painting m_painting;
};

// `vantorel --painel`: the wall display, full screen, until it is closed.
// With a file, draws it after its first refresh into that PNG and ends.
int runWallDisplay(const QString& screenshotFile = {});
