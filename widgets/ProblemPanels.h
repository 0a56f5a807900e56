#pragma once

#include "data/rows/Dataset.h"
#include "workshop/repair/ProblemStates.h"

#include <QHash>

#include <QListView>

namespace data {
class DatasetModel;
}

namespace ui {

// The repeated-panel list of the problem items (DBCtrlGrid1): one read-only
// text panel per row of the dataset, newest first as the dataset holds them,
// five in view. The list's current row is the dataset's, both ways; a click
// makes a panel's row current, a double click on a panel asks for that row to
// be opened. A list without rows still takes the focus and answers a double
// click, so that the screen can say it is empty. Under its description each
// panel says where its repair stands ("em conserto · JOAO · 1:05:09
// trabalhado"), once a read of the states has said it.
class ProblemPanels : public QListView
{
    Q_OBJECT
public:
    static constexpr int PanelHeight = 95;
    static constexpr int PanelWidth = 1091;

    explicit ProblemPanels(data::Dataset* dataset, QWidget* parent = nullptr);

    int count() const;
    QString panelText(int row) const;
    // The states by problem code, replaced whole; a panel whose problem is
    // not in them shows no state line.
    void setStates(QHash<qint64, workshop::ProblemStatus> states);
    // The state line of a row's panel; empty when none is known.
    QString stateText(int row) const;
    const workshop::ProblemStatus* stateOf(int row) const;
    // Where a row's panel lies in the viewport.
    QRect panelRect(int row) const;

signals:
    void openRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    data::Dataset* m_dataset;
    data::DatasetModel* m_model;
    QHash<qint64, workshop::ProblemStatus> m_states;
};

} // namespace ui
