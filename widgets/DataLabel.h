#pragma once

#include "data/rows/Dataset.h"

#include "widgets/AccentLabel.h"
#include <QPointer>

namespace ui {

// A label that shows one field of a dataset's current row and follows it.
// Dates and times are shown in the workstation's regional formats.
class DataLabel : public AccentLabel
{
    Q_OBJECT
public:
    DataLabel(data::Dataset* dataset, const QString& field, QWidget* parent = nullptr);
    void setDataset(data::Dataset* dataset);
    QString field() const { return m_field; }
    void reload();

private:
    QPointer<data::Dataset> m_dataset;
    QString m_field;
    QMetaObject::Connection m_conn;
};

// A data label in navy, as the screens show the values of a header.
DataLabel* navyDataLabel(data::Dataset* dataset, const QString& field, QWidget* parent);

// Text of a value as the screens show it.
QString displayText(const QVariant& v);

} // namespace ui
