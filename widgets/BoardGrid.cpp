/*
 * Lays out and paints one panel per dataset row, eight at a time in two columns. A vertical scroll
 * bar moves them one line of two panels per step. Every panel's place is computed from the scroll
 * value and panelSize, so scrolling needs only a repaint, while a new row count also resets the
 * scroll range. Clicks and keys go through makeCurrent, which scrolls to the row and makes it the
 * dataset's current one. A picture's click or key ends in actionClicked with the row and action.
 */
#include "widgets/BoardGrid.h"

#include "data/PictureFolder.h"
#include "widgets/BoardAccessible.h"
#include "widgets/BoardPanel.h"
#include "widgets/Pictures.h"
#include "widgets/Veil.h"
#include "workshop/Clock.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace ui {

BoardGrid::BoardGrid(data::Dataset* dataset, QWidget* parent)
    : QWidget(parent)
    , m_dataset(dataset)
    , m_scroll(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("DBCtrlGrid1"));
    // Called on each construction, but the factory is installed only the first time, before this
    // board is asked for an interface.
    installBoardAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // Two panels across at the smallest width that holds a panel's elements,
    // so that a 1024-pixel-wide screen shows the board and the waiting list.
    setMinimumSize(BoardPanelLayout::MinimumWidth * Columns + m_scroll->sizeHint().width(),
                   BoardPanelLayout::MinimumHeight * 2);
    // Panel places derive from the scroll value, so a scroll needs only a repaint.
    connect(m_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    // A changed row count changes the number of two-panel lines, hence the scroll range.
    connect(dataset, &data::Dataset::rowsReset, this, [this] {
        syncScrollBar();
        update();
    });
    // A current index of -1 scrolls nowhere but still repaints.
    connect(dataset, &data::Dataset::currentChanged, this, [this](int row) {
        if (row >= 0)
            ensureVisible(row);
        update();
    });
    connect(dataset, &data::Dataset::rowValuesChanged, this, qOverload<>(&QWidget::update));
}

QSize BoardGrid::panelSize() const
{
    // The scroll bar's width comes off first and the rest is split between the columns: 830 pixels
    // with a 30-pixel bar gives panels 400 wide.
    const int w = std::max(200, (width() - m_scroll->sizeHint().width()) / Columns);
    const int h = std::max(BoardPanelLayout::MinimumHeight, height() / Rows);
    return {w, h};
}

int BoardGrid::firstVisibleRow() const
{
    // The scroll value counts lines of two panels: value 3 shows rows 6 to 13.
    return m_scroll->value() * Columns;
}

QRect BoardGrid::panelRect(int row) const
{
    const int first = firstVisibleRow();
    // Rows before the window or past its eight slots get an empty rect.
    if (row < first || row >= first + Columns * Rows)
        return {};
    const QSize s = panelSize();
    const int i = row - first;
    // With first row 6, row 9 is slot 3: second column, second line.
    return QRect((i % Columns) * s.width(), (i / Columns) * s.height(), s.width(), s.height());
}

QRect BoardGrid::actionRect(int row, Action a) const
{
    const QRect panel = panelRect(row);
    if (panel.isEmpty())
        return {};
    // The picture index follows the enum's order: Problems 0, OnHold 1, TakeOver 2.
    return BoardPanelLayout::actionRect(panel, static_cast<int>(a));
}

QRect BoardGrid::actionHitRect(int row, Action a) const
{
    const QRect panel = panelRect(row);
    if (panel.isEmpty())
        return {};
    return BoardPanelLayout::actionHitRect(panel, static_cast<int>(a));
}

QString BoardGrid::actionToolTip(int row, Action a) const
{
    if (!m_dataset || row < 0 || row >= m_dataset->recordCount())
        return {};
    const QString order = m_dataset->asString(row, QStringLiteral("numped"));
    switch (a) {
    case Action::Problems: return QStringLiteral("Problemas da O.S. %1 (Enter)").arg(order);
    case Action::OnHold: return QStringLiteral("Colocar a O.S. %1 como AGUARDANDO APROVAÇÃO (F7)").arg(order);
    case Action::TakeOver: return QStringLiteral("Assumir o serviço da O.S. %1 (F8)").arg(order);
    }
    return {};
}

bool BoardGrid::event(QEvent* e)
{
    // Over a picture, the tooltip lasts while the pointer stays in that picture's hit rect.
    // Elsewhere, any shown tooltip is hidden and the event is still consumed, so the base handler
    // shows nothing.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int row = rowAt(help->pos());
        for (Action a : {Action::Problems, Action::OnHold, Action::TakeOver}) {
            if (row >= 0 && actionHitRect(row, a).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), actionToolTip(row, a), this, actionHitRect(row, a));
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void BoardGrid::syncScrollBar()
{
    const int count = m_dataset ? m_dataset->recordCount() : 0;
    // Lines round up, and the range lets the last four lines fill the window: 11 rows make 6 lines
    // and a range of 0 to 2.
    const int lines = (count + Columns - 1) / Columns;
    m_scroll->setRange(0, std::max(0, lines - Rows));
    m_scroll->setPageStep(Rows);
}

void BoardGrid::ensureVisible(int row)
{
    const int line = row / Columns;
    if (line < m_scroll->value())
        m_scroll->setValue(line);
    else if (line >= m_scroll->value() + Rows)
        m_scroll->setValue(line - Rows + 1);
}

void BoardGrid::makeCurrent(int row)
{
    if (!m_dataset || row < 0 || row >= m_dataset->recordCount())
        return;
    ensureVisible(row);
    m_dataset->setCurrentIndex(row);
    update();
}

void BoardGrid::resizeEvent(QResizeEvent*)
{
    const int sw = m_scroll->sizeHint().width();
    // The bar takes the right edge, and panelSize leaves its width out of the columns.
    m_scroll->setGeometry(width() - sw, 0, sw, height());
    syncScrollBar();
}

void BoardGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!m_dataset || !m_dataset->isActive())
        return;
    const QDateTime now = workshop::now();
    const QString folder = data::statusPictureFolder();
    const int first = firstVisibleRow();
    const int last = std::min(m_dataset->recordCount(), first + Columns * Rows);
    for (int row = first; row < last; ++row)
        paintBoardPanel(p, panelRect(row), *m_dataset, row, row == m_dataset->currentIndex(), now, folder,
                        countsOf(row));
    // The veil covers the panels but not the focus ring drawn after it.
    if (m_dimmed)
        paintVeil(p, rect());
    // With the keyboard on the board, its current panel carries a thick
    // black ring, seen at arm's length: the keys act on that panel.
    const QRect current = panelRect(m_dataset->currentIndex());
    // A current index of -1 lies before any first row, so no ring is drawn. The ring is inset by
    // half its width, plus one pixel on the right and bottom, so the whole pen stays inside the
    // panel.
    if (hasFocus() && !current.isEmpty()) {
        p.setPen(QPen(Qt::black, FocusRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(current.adjusted(FocusRingWidth / 2, FocusRingWidth / 2, -FocusRingWidth / 2 - 1,
                                    -FocusRingWidth / 2 - 1));
    }
}

void BoardGrid::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void BoardGrid::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

void BoardGrid::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

const workshop::OrderCounts* BoardGrid::countsOf(int row) const
{
    if (!m_dataset)
        return nullptr;
    bool isNumber = false;
    // An order value that isn't a whole number never matches and gets null, as does an order
    // missing from the counts.
    const qint64 order = m_dataset->value(row, QStringLiteral("numped")).toLongLong(&isNumber);
    const auto it = isNumber ? m_counts.constFind(order) : m_counts.constEnd();
    return it == m_counts.constEnd() ? nullptr : &*it;
}

void BoardGrid::setCounts(QHash<qint64, workshop::OrderCounts> counts)
{
    m_counts = std::move(counts);
    update();
}

int BoardGrid::rowAt(const QPoint& pos) const
{
    if (!m_dataset)
        return -1;
    const int first = firstVisibleRow();
    const int last = std::min(m_dataset->recordCount(), first + Columns * Rows);
    for (int row = first; row < last; ++row)
        if (panelRect(row).contains(pos))
            return row;
    return -1;
}

void BoardGrid::mousePressEvent(QMouseEvent* e)
{
    // Any press takes the keyboard, even outside the panels or with another button.
    setFocus();
    const int row = rowAt(e->position().toPoint());
    if (row < 0 || e->button() != Qt::LeftButton)
        return;
    makeCurrent(row);
    // A press off the pictures only makes the panel current.
    for (Action a : {Action::Problems, Action::OnHold, Action::TakeOver}) {
        if (actionHitRect(row, a).contains(e->position().toPoint())) {
            emit actionClicked(row, a);
            return;
        }
    }
}

void BoardGrid::actOnCurrent(Action a)
{
    if (!m_dataset || m_dataset->isEmpty())
        return;
    // With no current row (-1), the action falls on the first row.
    const int row = std::max(0, m_dataset->currentIndex());
    makeCurrent(row);
    emit actionClicked(row, a);
}

void BoardGrid::wheelEvent(QWheelEvent* e)
{
    // A touchpad or a high-resolution wheel sends parts of a notch (120):
    // they add up to a line instead of each being rounded to nothing.
    m_wheelRemainder += e->angleDelta().y();
    // Three deltas of 40 make one line; -130 makes -1 line and keeps -10, as integer division
    // rounds towards zero.
    const int lines = m_wheelRemainder / 120;
    m_wheelRemainder -= lines * 120;
    if (lines != 0)
        m_scroll->setValue(m_scroll->value() - lines);
    e->accept();
}

void BoardGrid::keyPressEvent(QKeyEvent* e)
{
    if (!m_dataset || m_dataset->isEmpty())
        return QWidget::keyPressEvent(e);
    // Moves with no current row start from row 0.
    const int cur = std::max(0, m_dataset->currentIndex());
    switch (e->key()) {
    // Down moves one line and is clamped to the last row: with 11 rows, it goes from row 9 to row
    // 10 rather than 11.
    case Qt::Key_Down: makeCurrent(std::min(m_dataset->recordCount() - 1, cur + Columns)); break;
    case Qt::Key_Up: makeCurrent(std::max(0, cur - Columns)); break;
    case Qt::Key_Right: makeCurrent(std::min(m_dataset->recordCount() - 1, cur + 1)); break;
    case Qt::Key_Left: makeCurrent(std::max(0, cur - 1)); break;
    case Qt::Key_PageDown: makeCurrent(std::min(m_dataset->recordCount() - 1, cur + Columns * Rows)); break;
    case Qt::Key_PageUp: makeCurrent(std::max(0, cur - Columns * Rows)); break;
    // The current panel's actions, each as its picture's click.
    case Qt::Key_Return:
    case Qt::Key_Enter: actOnCurrent(Action::Problems); break;
    case Qt::Key_F7: actOnCurrent(Action::OnHold); break;
    case Qt::Key_F8: actOnCurrent(Action::TakeOver); break;
    default: QWidget::keyPressEvent(e);
    }
}

} // namespace ui
