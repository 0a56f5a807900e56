/*
 * The wall display's window and its process entry point. A BoardLoader refreshes the board in the
 * background, driven by the refresh and probe timers. onRefreshed adopts each snapshot into the
 * session's dataset and keeps its per-order counts, while failures go to the StaleBoard banner.
 * Layout is worked out again on each call: grid() picks columns and rows from the window size,
 * rowsShown() takes the slice of rows for m_page, and panelRect() places each one. paintEvent
 * draws from those and records what it drew. start() must follow construction, since nothing loads
 * or ticks before it.
 */
#include "app/WallWindow.h"

#include "data/PictureFolder.h"
#include "app/Screenshot.h"
#include "data/background/BackgroundThread.h"
#include "data/connection/ConnectionSettings.h"
#include "widgets/Fonts.h"
#include "widgets/Pictures.h"
#include "widgets/StaleBoard.h"
#include "widgets/Veil.h"
#include "widgets/WallPanel.h"
#include "workshop/board/BoardTiming.h"
#include "workshop/Clock.h"

#include <QApplication>
#include <QTextStream>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBannerHeight = 60;
const QColor kHeaderBackground{0, 0, 128};
// With kMostDown, this bounds the grid search to at most 4 × 4 = 16 panels per page.
constexpr int kMostAcross = 4;
constexpr int kMostDown = 4;

} // namespace

WallWindow::WallWindow(workshop::Session& session, workshop::BoardLoader::BeforeConnect beforeConnect,
                       QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("frmPainel"));
    setWindowTitle(QStringLiteral("VANTOREL | PAINEL"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 233, 216));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The banner's retry refreshes with IfBusy::Skip, so a retry that comes while a refresh is
    // running is dropped rather than queued.
    m_staleBoard = new ui::StaleBoard(
        this, 32, kBannerHeight, [this] { m_loader->refresh(workshop::BoardLoader::IfBusy::Skip); }, this);
    // Repaints on each change of stale state, so the veil over the board appears or goes at once.
    connect(m_staleBoard, &ui::StaleBoard::staleChanged, this, qOverload<>(&QWidget::update));
    layout->addWidget(m_staleBoard->banner());
    layout->addStretch(1);

    // Parented to the window, so Qt deletes the loader with it.
    m_loader = new workshop::BoardLoader(m_session.db().settings(), std::move(beforeConnect), this);
    connect(m_loader, &workshop::BoardLoader::refreshed, this, &WallWindow::onRefreshed);
    connect(m_loader, &workshop::BoardLoader::refreshFailed, this, &WallWindow::onRefreshFailed);

    // Every 15 s nextPage moves on one page, wrapping to the first.
    m_pageTimer.setInterval(PageInterval);
    connect(&m_pageTimer, &QTimer::timeout, this, &WallWindow::nextPage);
    // The terminal's timing: the minute refresh as the safety net, the
    // probe for everything else.
    const workshop::BoardTiming timing = workshop::boardTiming();
    m_refreshTimer.setInterval(timing.refreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { m_loader->minuteRefresh(); });
    m_probeTimer.setObjectName(QStringLiteral("TimerSonda"));
    m_probeTimer.setInterval(timing.probeMs);
    connect(&m_probeTimer, &QTimer::timeout, this, [this] { m_loader->probe(); });
    // The time left ticks.
    m_tickTimer.setInterval(1000);
    connect(&m_tickTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void WallWindow::start()
{
    // The first refresh is queued rather than skipped, so a busy loader cannot leave the board
    // empty until the next minute.
    m_loader->refresh(workshop::BoardLoader::IfBusy::Queue);
    m_pageTimer.start();
    m_refreshTimer.start();
    // A probe interval of zero or less leaves probing off, and only the minute refresh runs.
    if (m_probeTimer.interval() > 0)
        m_probeTimer.start();
    m_tickTimer.start();
}

void WallWindow::fillScreen(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // In a bare X session nobody acts on "full screen", and the window would
    // keep the size it was made with: it takes the screen's size itself, and
    // a window manager, where there is one, then makes it full screen.
    if (screen)
        setGeometry(screen->availableGeometry());
    showFullScreen();
}

// Tries every grid from 1 × 1 to 4 × 4. It keeps the one with the most panels whose large text
// still reaches the minimum; on equal counts, such as 2 × 2 against 4 × 1, the larger text wins.
WallWindow::Grid WallWindow::gridFor(const QSize& area, int screenHeight)
{
    const int minimum = minimumLargeText(screenHeight);
    Grid best;
    // If no grid reaches the minimum, the result stays one panel sized to the whole area. For a
    // 1080-pixel screen the minimum is 1080 / 24 = 45 pixels.
    best.largeText = ui::WallPanelLayout::largeTextFor(area);
    for (int across = 1; across <= kMostAcross; ++across) {
        for (int down = 1; down <= kMostDown; ++down) {
            const int large = ui::WallPanelLayout::largeTextFor(QSize(area.width() / across, area.height() / down));
            if (large < minimum)
                continue;
            const int count = across * down;
            const int bestCount = best.columns * best.rows;
            if (count > bestCount || (count == bestCount && large > best.largeText))
                best = Grid{across, down, large};
        }
    }
    return best;
}

QLabel* WallWindow::banner() const
{
    return m_staleBoard->banner();
}

bool WallWindow::staleMode() const
{
    return m_staleBoard->isStale();
}

// The header sits under the banner while that shows. Its height always comes from the whole
// window's height, so it does not shrink when the banner appears.
QRect WallWindow::headerArea() const
{
    QRect r = rect();
    if (banner()->isVisible())
        r.setTop(banner()->geometry().bottom() + 1);
    r.setHeight(headerHeight(height()));
    return r;
}

QRect WallWindow::boardArea() const
{
    QRect r = rect();
    r.setTop(headerArea().bottom() + 1);
    return r;
}

WallWindow::Grid WallWindow::grid() const
{
    // Chosen for the screen without the banner, so that the pages stay the
    // same while it shows; the panels then share what is left.
    Grid g = gridFor(QSize(width(), height() - headerHeight(height())), height());
    // The banner takes height from the board, so the text size is worked out again for the room
    // actually left, keeping the columns and rows.
    const QRect area = boardArea();
    g.largeText = ui::WallPanelLayout::largeTextFor(QSize(area.width() / g.columns, area.height() / g.rows));
    return g;
}

// Ceiling division with a floor of one page. For example, 10 rows at 4 per page give (10 + 3) / 4
// = 3 pages, and an inactive or empty dataset still gives 1, so the modulo in nextPage never
// divides by zero.
int WallWindow::pageCount() const
{
    const int count = m_session.qryOS().isActive() ? m_session.qryOS().recordCount() : 0;
    return std::max(1, (count + panelsPerPage() - 1) / panelsPerPage());
}

void WallWindow::nextPage()
{
    m_page = (m_page + 1) % pageCount();
    update();
}

QList<int> WallWindow::rowsShown() const
{
    QList<int> out;
    const data::Dataset& ds = m_session.qryOS();
    if (!ds.isActive())
        return out;
    // m_page is clamped because the grid can change with the window or banner before m_page is
    // corrected. On the last page the loop stops at recordCount, so 10 rows at 4 per page show
    // rows 8 and 9 on page 2.
    const int first = std::min(m_page, pageCount() - 1) * panelsPerPage();
    for (int row = first; row < std::min(ds.recordCount(), first + panelsPerPage()); ++row)
        out << row;
    return out;
}

QRect WallWindow::panelRect(int indexOnPage) const
{
    const QRect area = boardArea();
    const int w = area.width() / columns();
    const int h = area.height() / rows();
    // Fills row by row. Index 5 with 4 columns lands in column 1 of row 1. Pixels left over from
    // the integer division stay blank at the right and bottom.
    return QRect(area.left() + (indexOnPage % columns()) * w, area.top() + (indexOnPage / columns()) * h, w, h);
}

QString WallWindow::panelText(int indexOnPage) const
{
    const QList<int> shown = rowsShown();
    // An index past the panels on this page gives an empty string.
    if (indexOnPage < 0 || indexOnPage >= shown.size())
        return {};
    const int row = shown.at(indexOnPage);
    const data::Dataset& ds = m_session.qryOS();
    bool isNumber = false;
    const qint64 order = ds.value(row, QStringLiteral("numped")).toLongLong(&isNumber);
    // Without a numeric "numped", or with no counts read for that order, the panel gets a null
    // counts pointer.
    const auto it = isNumber ? m_counts.constFind(order) : m_counts.constEnd();
    QStringList texts;
    // The same items the panel is painted with.
    for (const ui::BoardPanelItem& item : ui::wallPanelItems(panelRect(indexOnPage), grid().largeText, ds, row,
                                                             workshop::now(), it == m_counts.constEnd() ? nullptr : &*it))
        if (item.kind == ui::BoardPanelItem::Kind::Text && !item.fullText.isEmpty())
            texts << item.fullText;
    return texts.join(QLatin1Char(' '));
}

void WallWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QDateTime now = workshop::now();
    const QString folder = data::statusPictureFolder();
    const data::Dataset& ds = m_session.qryOS();
    Painting painting;

    // The header: which page of how many, and the time.
    painting.header = headerArea();
    // The header text is three fifths of the header's height, never under 12.
    painting.headerFont = ui::tahoma(std::max(12, painting.header.height() * 3 / 5), true);
    // Shown 1-based and clamped, so a page past the end is never named.
    painting.pageText = QStringLiteral("PÁGINA %1/%2").arg(std::min(m_page, pageCount() - 1) + 1).arg(pageCount());
    painting.timeText = QLocale().toString(now.time(), QStringLiteral("HH:mm"));
    p.fillRect(painting.header, kHeaderBackground);
    p.setFont(painting.headerFont);
    p.setPen(Qt::white);
    // A third of the header's height is kept clear at each side.
    const QRect headerText = painting.header.adjusted(painting.header.height() / 3, 0, -painting.header.height() / 3, 0);
    p.drawText(headerText, Qt::AlignLeft | Qt::AlignVCenter, painting.pageText);
    p.drawText(headerText, Qt::AlignRight | Qt::AlignVCenter, painting.timeText);

    const int large = grid().largeText;
    const QList<int> shown = rowsShown();
    for (int i = 0; i < shown.size(); ++i) {
        const int row = shown.at(i);
        const QRect target = panelRect(i);
        bool isNumber = false;
        const qint64 order = ds.value(row, QStringLiteral("numped")).toLongLong(&isNumber);
        const auto it = isNumber ? m_counts.constFind(order) : m_counts.constEnd();
        painting.panels << target;
        painting.items << ui::paintWallPanel(p, target, large, ds, row, now, folder,
                                             it == m_counts.constEnd() ? nullptr : &*it);
    }
    // Only the board is veiled; the header with the page and the time stays readable.
    if (staleMode())
        ui::paintVeil(p, boardArea());
    // Kept for lastPainting(), which reports the last paint as drawn.
    m_painting = std::move(painting);
}

void WallWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A new size can change the grid and with it the page count.
    m_page = std::min(m_page, pageCount() - 1);
}

void WallWindow::keyPressEvent(QKeyEvent* e)
{
    // A keyboard left on the display's computer ends it.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WallWindow::onRefreshed(const workshop::BoardSnapshot& snap)
{
    m_session.qryOS().adopt(snap.lists.boardFields, snap.lists.board);
    m_counts = snap.counts;
    // A snapshot with fewer rows can leave m_page past the last page.
    m_page = std::min(m_page, pageCount() - 1);
    m_staleBoard->rowsRead(snap.readAt);
    update();
    emit refreshed(true);
}

void WallWindow::onRefreshFailed(const QString& message, bool connectionLost)
{
    m_staleBoard->refreshFailed(message, connectionLost);
    emit refreshed(false);
}

int runWallDisplay(const QString& screenshotFile)
{
    // Without sys.txt the process writes the missing lines to stderr and ends with 1, before any
    // window exists.
    if (!data::sysTxtPresent(
            [](const data::SysTxtResult& r) { QTextStream(stderr) << data::sysTxtMissingLines(r.path); }))
        return 1;
    workshop::Session session(QStringLiteral("vantorel-painel"));
    // The wall display connects only in the background, as the board's
    // refresh does.
    WallWindow window(session, data::sysTxtBeforeConnect());
    window.setCursor(Qt::BlankCursor);
    window.fillScreen(QGuiApplication::primaryScreen());
    // A TV switched to another resolution: the display follows.
    if (QScreen* screen = window.screen())
        QObject::connect(screen, &QScreen::availableGeometryChanged, &window,
                         [&window, screen] { window.fillScreen(screen); });
    if (!screenshotFile.isEmpty())
        screenshotAfterFirstRefresh(window, &WallWindow::refreshed, screenshotFile);
    window.start();
    const int code = QApplication::exec();
    // The loader is stopped after the event loop returns, while the window and session it serves
    // still exist.
    window.loader()->stop();
    return data::endProcess(code);
}
