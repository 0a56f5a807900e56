#pragma once

#include "data/rows/Dataset.h"
#include "workshop/board/BoardCounts.h"

#include <QHash>

#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace ui {

// The board: one panel per row of the board's dataset, two across and four
// down, scrolling through the rows. The current panel is the dataset's
// current row; a click on a panel makes it current, and a click on one of its
// three pictures asks for that picture's action on that panel's row.
class BoardGrid : public QWidget
{
    Q_OBJECT
public:
    enum class Action { Problems, OnHold, TakeOver };

    static constexpr int Columns = 2;
    static constexpr int Rows = 4;
    // The ring around the current panel while the board has the keyboard.
    static constexpr int FocusRingWidth = 4;

    explicit BoardGrid(data::Dataset* dataset, QWidget* parent = nullptr);

    // Row of the first visible panel.
    int firstVisibleRow() const;
    QRect panelRect(int row) const;           // in widget coordinates; empty when not visible
    QRect actionRect(int row, Action a) const; // the picture's place in the panel
    QRect actionHitRect(int row, Action a) const; // where a click reaches it
    // What a picture does, for its tooltip: its action, the row's order and
    // the key that does the same ("Problemas da O.S. 120 (Enter)").
    QString actionToolTip(int row, Action a) const;

    // Panels shown under a pale veil: still readable, plainly not current.
    void setDimmed(bool dimmed);
    bool dimmed() const { return m_dimmed; }

    // Makes the row visible (scrolls) and current.
    void makeCurrent(int row);
    // Asks for an action on the current panel, as a click on its picture.
    void actOnCurrent(Action a);

    // What holds each order up, by service order number, as the last
    // refresh read it; replaced whole. A panel whose order is not in it
    // shows no counts line.
    void setCounts(QHash<qint64, workshop::OrderCounts> counts);
    const QHash<qint64, workshop::OrderCounts>& counts() const { return m_counts; }
    // The counts of one row's order; null when the last refresh had none.
    const workshop::OrderCounts* countsOf(int row) const;
    data::Dataset* dataset() const { return m_dataset; }
    // The size every panel is drawn at.
    QSize panelSize() const;

signals:
    void actionClicked(int row, ui::BoardGrid::Action action);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void syncScrollBar();
    void ensureVisible(int row);
    int rowAt(const QPoint& pos) const;

    QPointer<data::Dataset> m_dataset;
    QHash<qint64, workshop::OrderCounts> m_counts;
    QScrollBar* m_scroll = nullptr;
    int m_wheelRemainder = 0; // wheel movement not yet a whole line
    bool m_dimmed = false;
};

} // namespace ui
