#pragma once

#include "data/rows/Dataset.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace ui {

// A multi-line text control bound to one field of a dataset's current row.
// What is typed stays in the control until the screen posts it; `modified`
// tells whether the text differs from the row.
class DataMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    DataMemo(data::Dataset* dataset, const QString& field, QWidget* parent = nullptr);
    QString field() const { return m_field; }
    data::Dataset* dataset() const { return m_dataset; }
    void reload();

private:
    QPointer<data::Dataset> m_dataset;
    QString m_field;
};

} // namespace ui
