#include "widgets/DataMemo.h"

namespace ui {

DataMemo::DataMemo(data::Dataset* dataset, const QString& field, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_dataset(dataset)
    , m_field(field)
{
    setTabChangesFocus(true);
    if (dataset) {
        // Reload when the row moves or the rows are replaced, not on every
        // value change, so that a post does not reset the cursor.
        connect(dataset, &data::Dataset::currentChanged, this, &DataMemo::reload);
        connect(dataset, &data::Dataset::rowsReset, this, &DataMemo::reload);
    }
    reload();
}

void DataMemo::reload()
{
    if (!m_dataset || !m_dataset->isActive() || m_dataset->currentIndex() < 0 || !m_dataset->hasField(m_field))
        setPlainText(QString());
    else
        setPlainText(m_dataset->asString(m_field));
}

} // namespace ui
