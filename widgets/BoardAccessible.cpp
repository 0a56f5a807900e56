#include "widgets/BoardAccessible.h"

#include "widgets/BoardGrid.h"
#include "widgets/BoardPanel.h"
#include "workshop/Clock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

namespace ui {

namespace {

using Action = BoardGrid::Action;
constexpr Action kActions[] = {Action::Problems, Action::OnHold, Action::TakeOver};

QString actionWord(Action a)
{
    switch (a) {
    case Action::Problems: return QStringLiteral("Problemas");
    case Action::OnHold: return QStringLiteral("Aguardando aprovação");
    case Action::TakeOver: return QStringLiteral("Assumir");
    }
    return {};
}

QString orderOf(const BoardGrid* grid, int row)
{
    return grid->dataset()->asString(row, QStringLiteral("numped"));
}

// Every row of the board has its panel in the tree, on screen or scrolled
// away: a screen reader can read and act on all of them.
bool rowExists(const BoardGrid* grid, int row)
{
    return grid && grid->dataset() && row >= 0 && row < grid->dataset()->recordCount();
}

bool rowShown(const BoardGrid* grid, int row)
{
    return rowExists(grid, row) && !grid->panelRect(row).isEmpty();
}

// Asks for an action on the panel of one order, after the accessibility
// call that pressed it has returned: the action may ask a question, and its
// modal loop must not run inside a screen reader's call. By then the rows
// may have been read again: the order is looked up afresh, and an order no
// longer on the board is not acted on.
void pressLater(BoardGrid* grid, const QString& order, BoardGrid::Action action)
{
    QMetaObject::invokeMethod(
        grid,
        [grid = QPointer<BoardGrid>(grid), order, action] {
            if (!grid || !grid->dataset())
                return;
            for (int row = 0; row < grid->dataset()->recordCount(); ++row) {
                if (orderOf(grid, row) == order) {
                    grid->makeCurrent(row);
                    grid->actOnCurrent(action);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

QRect onScreen(const BoardGrid* grid, const QRect& r)
{
    return r.isEmpty() ? QRect() : QRect(grid->mapToGlobal(r.topLeft()), r.size());
}

// Interfaces of the painted parts: each knows its board and row, and is
// valid while that row is on screen.
class PartBase : public QAccessibleInterface
{
public:
    PartBase(BoardGrid* grid, int row) : m_grid(grid), m_row(row) {}
    bool isValid() const override { return rowExists(m_grid, m_row); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    int row() const { return m_row; }
    const BoardGrid* board() const { return m_grid.data(); }

protected:
    QPointer<BoardGrid> m_grid;
    int m_row;
};

class ActionPart : public PartBase, public QAccessibleActionInterface
{
public:
    ActionPart(BoardGrid* grid, int row, Action a) : PartBase(grid, row), m_action(a) {}
    Action action() const { return m_action; }

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !isValid();
        s.offscreen = !rowShown(m_grid, m_row);
        return s;
    }
    QRect rect() const override
    {
        return rowShown(m_grid, m_row) ? onScreen(m_grid, m_grid->actionRect(m_row, m_action)) : QRect();
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return QStringLiteral("O.S. %1 — %2").arg(orderOf(m_grid, m_row), actionWord(m_action));
        return {};
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            pressLater(m_grid, orderOf(m_grid, m_row), m_action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    Action m_action;
};

class PanelPart : public PartBase
{
public:
    using PartBase::PartBase;

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int index) const override
    {
        if (!isValid() || index < 0 || index >= 3)
            return nullptr;
        return cached(m_grid, m_row, int(index) + 1);
    }
    int childCount() const override { return isValid() ? 3 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < 3; ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < 3; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_grid->dataset()->currentIndex() == m_row;
        s.invisible = !isValid();
        s.offscreen = !rowShown(m_grid, m_row);
        return s;
    }
    QRect rect() const override { return rowShown(m_grid, m_row) ? onScreen(m_grid, m_grid->panelRect(m_row)) : QRect(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return QStringLiteral("O.S. %1").arg(orderOf(m_grid, m_row));
        if (t == QAccessible::Description) {
            // The panel's texts in the order they are laid out; a panel
            // scrolled away is laid out at the size it would have.
            QRect panel = m_grid->panelRect(m_row);
            if (panel.isEmpty())
                panel = QRect(QPoint(0, 0), m_grid->panelSize());
            const QList<BoardPanelItem> items = boardPanelItems(panel, *m_grid->dataset(), m_row,
                                                                false, workshop::now(), m_grid->countsOf(m_row));
            QStringList texts;
            for (const BoardPanelItem& it : items)
                if (it.kind == BoardPanelItem::Kind::Text && !it.fullText.isEmpty())
                    texts << it.fullText;
            return texts.join(QLatin1Char(' '));
        }
        return {};
    }

    // One interface per painted part, kept by Qt's registry while the part
    // is on screen: 0 the panel, 1 to 3 its actions.
    static QAccessibleInterface* cached(BoardGrid* grid, int row, int part);
};

QAccessibleInterface* ActionPart::parent() const
{
    return PanelPart::cached(m_grid, m_row, 0);
}

// The registry of parts by board; dropped when the board's rows change, as
// they then stand for other orders.
struct PartKey
{
    const BoardGrid* grid;
    int row;
    int part;
    friend bool operator==(const PartKey& a, const PartKey& b)
    {
        return a.grid == b.grid && a.row == b.row && a.part == b.part;
    }
};
size_t qHash(const PartKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.grid, k.row, k.part);
}
QHash<PartKey, QAccessible::Id>& registry()
{
    static QHash<PartKey, QAccessible::Id> r;
    return r;
}

void forget(const BoardGrid* grid)
{
    for (auto it = registry().begin(); it != registry().end();) {
        if (it.key().grid == grid) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = registry().erase(it);
        } else {
            ++it;
        }
    }
}

QAccessibleInterface* PanelPart::cached(BoardGrid* grid, int row, int part)
{
    if (!grid)
        return nullptr;
    const PartKey key{grid, row, part};
    if (const auto it = registry().constFind(key); it != registry().constEnd())
        return QAccessible::accessibleInterface(*it);
    if (!grid->property("accessibleWatched").toBool()) {
        grid->setProperty("accessibleWatched", true);
        QObject::connect(grid, &QObject::destroyed, [grid] { forget(grid); });
        QObject::connect(grid->dataset(), &data::Dataset::rowsReset, grid, [grid] { forget(grid); });
    }
    QAccessibleInterface* iface = part == 0 ? static_cast<QAccessibleInterface*>(new PanelPart(grid, row))
                                            : new ActionPart(grid, row, kActions[part - 1]);
    registry().insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

// The board itself: its children are the panels of all its rows.
class BoardInterface : public QAccessibleWidget
{
public:
    explicit BoardInterface(BoardGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    BoardGrid* grid() const { return static_cast<BoardGrid*>(widget()); }

    // One child per row, in the board's order.
    int childCount() const override { return grid()->dataset() ? grid()->dataset()->recordCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? PanelPart::cached(grid(), index, 0) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* panel = dynamic_cast<const PanelPart*>(child);
        if (!panel || panel->board() != grid() || panel->role() != QAccessible::ListItem || panel->row() >= childCount())
            return -1;
        return panel->row();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Only the panels on screen can be under a point.
        const int first = grid()->firstVisibleRow();
        const int last = std::min(childCount(), first + BoardGrid::Columns * BoardGrid::Rows);
        for (int row = first; row < last; ++row)
            if (QAccessibleInterface* c = child(row); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Quadro de serviços");
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QAccessibleInterface* boardAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ui::BoardGrid") && object && object->isWidgetType())
        return new BoardInterface(static_cast<BoardGrid*>(object));
    return nullptr;
}

void installBoardAccessibility()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(boardAccessibleFactory);
    }
}

} // namespace ui
