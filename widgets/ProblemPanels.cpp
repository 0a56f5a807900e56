#include "widgets/ProblemPanels.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ui {

ProblemPanels::ProblemPanels(data::Dataset* dataset, QWidget* parent)
    : QScrollArea(parent)
    , m_dataset(dataset)
    , m_container(new QWidget)
{
    setObjectName(QStringLiteral("DBCtrlGrid1"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    setWidget(m_container);
    // Five panels in view.
    setMinimumHeight(5 * PanelHeight + 2 * frameWidth());
    // An order without problem items still has a list that takes the focus
    // and answers a double click and Enter, with the warning that it is empty.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->installEventFilter(this);
    m_container->installEventFilter(this);

    connect(m_dataset, &data::Dataset::rowsReset, this, &ProblemPanels::rebuild);
    connect(m_dataset, &data::Dataset::rowValuesChanged, this, &ProblemPanels::updateTexts);
    rebuild();
}

int ProblemPanels::rowOf(const QObject* o) const
{
    for (int i = 0; i < m_panels.size(); ++i)
        if (o == m_panels[i] || o == m_panels[i]->viewport())
            return i;
    return -1;
}

void ProblemPanels::rebuild()
{
    for (QPlainTextEdit* p : std::as_const(m_panels)) {
        p->removeEventFilter(this);
        p->viewport()->removeEventFilter(this);
        p->hide();
        p->deleteLater();
    }
    m_panels.clear();

    auto* layout = static_cast<QVBoxLayout*>(m_container->layout());
    const int n = m_dataset->isActive() ? m_dataset->recordCount() : 0;
    QFont f = font();
    f.setPixelSize(12);
    for (int row = 0; row < n; ++row) {
        auto* memo = new QPlainTextEdit(m_container);
        memo->setObjectName(QStringLiteral("RzDBMemo1"));
        memo->setReadOnly(true);
        memo->setFixedHeight(PanelHeight);
        memo->setMaximumWidth(PanelWidth);
        memo->setFrameShape(QFrame::Box);
        memo->setFrameShadow(QFrame::Plain);
        memo->setFont(f);
        QPalette pal = memo->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
        memo->setPalette(pal);
        memo->viewport()->setCursor(Qt::PointingHandCursor);
        memo->setPlainText(m_dataset->asString(row, QStringLiteral("descricao")));
        memo->installEventFilter(this);
        memo->viewport()->installEventFilter(this);
        layout->insertWidget(row, memo);
        m_panels << memo;
    }
}

void ProblemPanels::updateTexts()
{
    for (int row = 0; row < m_panels.size() && row < m_dataset->recordCount(); ++row) {
        const QString text = m_dataset->asString(row, QStringLiteral("descricao"));
        if (m_panels[row]->toPlainText() != text)
            m_panels[row]->setPlainText(text);
    }
}

bool ProblemPanels::isListArea(const QObject* o) const
{
    return o == this || o == viewport() || o == m_container;
}

bool ProblemPanels::eventFilter(QObject* watched, QEvent* event)
{
    if (m_panels.isEmpty() && isListArea(watched)) {
        if (event->type() == QEvent::MouseButtonPress)
            setFocus(Qt::MouseFocusReason);
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit openRequested();
            return true;
        }
    }
    const int row = rowOf(watched);
    if (row >= 0) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
            m_dataset->setCurrentIndex(row);
            break;
        case QEvent::MouseButtonDblClick:
            m_dataset->setCurrentIndex(row);
            emit openRequested();
            return true;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace ui
