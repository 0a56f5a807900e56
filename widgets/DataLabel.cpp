/*
 * Turns a dataset field's value into screen text and keeps a label showing that text for the
 * dataset's current row. setDataset drops the previous dataChanged connection before making a new
 * one, then reloads. reload blanks the label when there is no dataset, it is inactive, it has no
 * current row or it lacks the field; otherwise it formats the value through displayText.
 */
#include "widgets/DataLabel.h"

#include "data/rows/Values.h"
#include "workshop/TextHelpers.h"

#include <QLocale>

namespace ui {

QString displayText(const QVariant& v)
{
    if (data::isNullValue(v))
        return {};
    // A default-constructed QLocale, so dates and times follow the application's default locale,
    // which is the system's unless it has been changed.
    const QLocale loc;
    switch (v.typeId()) {
    case QMetaType::QDate:
        return loc.toString(v.toDate(), workshop::regionalShortDateFormat(loc));
    case QMetaType::QTime:
        return loc.toString(v.toTime(), workshop::regionalLongTimeFormat(loc));
    default:
        return data::valueText(v);
    }
}

DataLabel::DataLabel(data::Dataset* dataset, const QString& field, QWidget* parent)
    : AccentLabel(parent)
    , m_field(field)
{
    setDataset(dataset);
}

void DataLabel::setDataset(data::Dataset* dataset)
{
    // Without this, the previously bound dataset would keep reloading this label after a switch.
    if (m_conn)
        disconnect(m_conn);
    m_dataset = dataset;
    if (dataset)
        m_conn = connect(dataset, &data::Dataset::dataChanged, this, &DataLabel::reload);
    reload();
}

void DataLabel::reload()
{
    if (!m_dataset || !m_dataset->isActive() || m_dataset->currentIndex() < 0 || !m_dataset->hasField(m_field)) {
        setText(QString());
        return;
    }
    setText(displayText(m_dataset->value(m_field)));
}

DataLabel* navyDataLabel(data::Dataset* dataset, const QString& field, QWidget* parent)
{
    auto* l = new DataLabel(dataset, field, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(pal);
    return l;
}

} // namespace ui
