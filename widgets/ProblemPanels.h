#pragma once

#include "data/Dataset.h"

#include <QScrollArea>

class QPlainTextEdit;

namespace ui {

// The repeated-panel list of the problem items (DBCtrlGrid1): one read-only
// text panel (RzDBMemo1) per row of the dataset, five in view. A click or the
// focus in a panel makes its row current; a double click or Enter in it asks
// for that row to be opened.
class ProblemPanels : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int PanelHeight = 95;
    static constexpr int PanelWidth = 1091;

    explicit ProblemPanels(data::Dataset* dataset, QWidget* parent = nullptr);

    QList<QPlainTextEdit*> panels() const { return m_panels; }
    // The row of a panel, -1 for anything else.
    int rowOf(const QObject* o) const;
    // Whether the widget is the list itself (its empty area), not a panel.
    bool isListArea(const QObject* o) const;

signals:
    void openRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void updateTexts();

    data::Dataset* m_dataset;
    QWidget* m_container;
    QList<QPlainTextEdit*> m_panels;
};

} // namespace ui
