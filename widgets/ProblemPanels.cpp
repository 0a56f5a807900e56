/*
 * Shows a dataset's problem rows as a vertical list of fixed-size panels, each holding the row's
 * description and, when one is known, its repair state. ProblemPanels wraps the dataset in a
 * one-column DatasetModel and holds a map of states keyed by the row's codproblema, which
 * setStates replaces wholesale. The delegate paints each panel, asks the view for that row's state
 * and rings the current panel. A double click makes the clicked row current in the dataset and
 * emits openRequested.
 */
#include "widgets/ProblemPanels.h"

#include "data/rows/DatasetModel.h"
#include "widgets/CurrentRowLink.h"
#include "widgets/FocusRing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace ui {

namespace {

// Height in pixels of the state line under the description; it is taken from the text area only
// when the row has a state.
constexpr int kStateLine = 16;

QColor stateColour(workshop::ProblemState state)
{
    switch (state) {
    case workshop::ProblemState::NotStarted: return QColor(64, 64, 64);
    case workshop::ProblemState::UnderRepair: return QColor(0, 0, 128);
    case workshop::ProblemState::Paused: return QColor(168, 80, 0);
    case workshop::ProblemState::Finished: return QColor(0, 110, 0);
    }
    // Reached only for a value outside the four listed states.
    return Qt::black;
}

// Draws a problem item as its panel: the description on the tooltip colour
// in a plain box, in 12-pixel text wrapped at the panel's width, and its
// state in bold on the panel's last line.
class ProblemPanelDelegate : public QStyledItemDelegate
{
public:
    explicit ProblemPanelDelegate(ProblemPanels* panels)
        : QStyledItemDelegate(panels)
        , m_panels(panels)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // Panels are as wide as the viewport, up to PanelWidth, so a narrow list shrinks them
        // instead of scrolling sideways.
        const int width = view ? view->viewport()->width() : ProblemPanels::PanelWidth;
        return {std::min(width, int(ProblemPanels::PanelWidth)), ProblemPanels::PanelHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, option.palette.color(QPalette::ToolTipBase));
        painter->setPen(option.palette.color(QPalette::WindowText));
        // Shrunk by one pixel so the 1-pixel frame lies inside r rather than on the next panel's
        // first row.
        painter->drawRect(r.adjusted(0, 0, -1, -1));
        // The frame's pixel and the text's margin, as a text box lays it out.
        const workshop::ProblemStatus* state = m_panels->stateOf(index.row());
        // With a state, the text ends 21 pixels above r's bottom; the 16-pixel state line then
        // runs from bottom-20 to bottom-5, inside the same 5-pixel margin.
        const QRect text = r.adjusted(5, 5, -5, state ? -5 - kStateLine : -5);
        QFont f = option.font;
        f.setPixelSize(12);
        painter->setFont(f);
        painter->setPen(option.palette.color(QPalette::Text));
        // Clipping inside the frame keeps a long description off the border; text that does not
        // fit is cut off.
        painter->setClipRect(r.adjusted(1, 1, -1, -1));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
        if (state) {
            f.setBold(true);
            painter->setFont(f);
            painter->setPen(stateColour(state->state));
            painter->drawText(QRect(text.left(), text.bottom() + 1, text.width(), kStateLine),
                              Qt::AlignLeft | Qt::AlignVCenter, workshop::problemStatusText(*state));
        }
        // Restored before the ring so that the clip rectangle does not cut into the ring.
        painter->restore();
        // The current panel carries the focus ring while the list has the
        // keyboard, the quiet ring otherwise.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (view && view->currentIndex() == index) {
            // One pixel in, so the ring sits inside the frame line.
            const QRect ring = r.adjusted(1, 1, -1, -1);
            if (option.state & QStyle::State_HasFocus)
                paintFocusRing(*painter, ring);
            else
                paintQuietRing(*painter, ring);
        }
    }

private:
    ProblemPanels* m_panels;
};

} // namespace

ProblemPanels::ProblemPanels(data::Dataset* dataset, QWidget* parent)
    : QListView(parent)
    , m_dataset(dataset)
    , m_model(new data::DatasetModel(dataset, {{QStringLiteral("descricao"), QString()}}, this))
{
    setObjectName(QStringLiteral("DBCtrlGrid1"));
    setModel(m_model);
    setItemDelegate(new ProblemPanelDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Adjust lays the items out again when the viewport resizes, which picks up the
    // width-dependent size hints.
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSpacing(0);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Five panels in view.
    setMinimumHeight(5 * PanelHeight + 2 * frameWidth());
    setFocusPolicy(Qt::StrongFocus);

    new CurrentRowLink(this, dataset, QItemSelectionModel::ClearAndSelect);
}

int ProblemPanels::count() const
{
    return m_model->rowCount();
}

QString ProblemPanels::panelText(int row) const
{
    return m_model->index(row, 0).data().toString();
}

void ProblemPanels::setStates(QHash<qint64, workshop::ProblemStatus> states)
{
    m_states = std::move(states);
    viewport()->update();
}

const workshop::ProblemStatus* ProblemPanels::stateOf(int row) const
{
    // Bounds are checked against the dataset's record count; a row outside it has no state.
    if (row < 0 || row >= m_dataset->recordCount())
        return nullptr;
    // A row whose codproblema has no entry in the map gets nullptr and is drawn without a state
    // line.
    const auto it = m_states.constFind(m_dataset->value(row, QStringLiteral("codproblema")).toLongLong());
    // The pointer refers into m_states and stays good only until the next setStates.
    return it == m_states.constEnd() ? nullptr : &*it;
}

QString ProblemPanels::stateText(int row) const
{
    const workshop::ProblemStatus* s = stateOf(row);
    return s ? workshop::problemStatusText(*s) : QString();
}

QRect ProblemPanels::panelRect(int row) const
{
    return visualRect(m_model->index(row, 0));
}

void ProblemPanels::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The base handling runs first, then the clicked row is made current so that handlers of
    // openRequested see it.
    QListView::mouseDoubleClickEvent(e);
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) {
        m_dataset->setCurrentIndex(idx.row());
        emit openRequested();
    } else if (m_model->rowCount() == 0) {
        emit openRequested();
    }
    e->accept();
}

} // namespace ui
