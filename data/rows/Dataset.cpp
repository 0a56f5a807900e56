/*
 * Holds a query's rows in memory with a current row. load binds the named parameters, runs the
 * statement and reads every row. setRows rebuilds the lower-case field index, swaps the new rows
 * in and passes the old ones to releaseRows. Its callers then place the current row: open and a
 * first adopt take the first row, while refresh and a later adopt go through afterReload, which
 * looks for the old key and otherwise keeps the old position. Each replacement emits
 * rowsAboutToBeReset before the rows change, and rowsReset, currentChanged and dataChanged after.
 */
#include "data/rows/Dataset.h"

#include "data/background/BackgroundThread.h"

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"

#include <QThreadPool>

#include <memory>
#include <utility>

namespace data {

namespace {

// Below this many rows the old rows are simply freed where they are.
constexpr size_t kReleaseAwayFrom = 1000;

// One thread frees replaced rows; at exit it finishes what it was given.
class RowsReleaser : public QThreadPool
{
public:
    // With a single thread, large frees run one at a time, in the order they were queued.
    RowsReleaser() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(RowsReleaser, rowsReleaser)

} // namespace

void Dataset::releaseRows(std::vector<QVector<QVariant>>&& rows)
{
    // Freeing tens of thousands of rows of texts takes the window's thread
    // tens of milliseconds at each refresh of a big board: a pooled thread
    // frees them instead. The values are plain data, nothing else refers to
    // them once replaced (shared copies only lose a reference).
    if (rows.size() < kReleaseAwayFrom) {
        // Small sets are freed right here on the caller's thread.
        rows.clear();
        return;
    }
    // The job holds the only owner: with a shared owner here too, the job
    // could drop its share first and the window's thread free them after all.
    auto* doomed = new std::vector<QVector<QVariant>>(std::move(rows));
    // The job calls yieldToTheWindow before the delete.
    rowsReleaser()->start([doomed] {
        yieldToTheWindow();
        delete doomed;
    });
}

Dataset::Dataset(Database& db, QObject* parent)
    : QObject(parent)
    , m_db(db)
{
}

void Dataset::setSql(const QString& sql)
{
    m_sql = sql;
}

void Dataset::setParam(const QString& name, const QVariant& value)
{
    // A leading colon is dropped, and names match without regard to case, so ":NumPed" and then
    // "numped" set one parameter.
    const QString key = name.startsWith(u':') ? name.mid(1) : name;
    for (auto& p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    // New names keep their order, and load binds them in that order.
    m_params.emplace_back(key, value);
}

QVariant Dataset::param(const QString& name) const
{
    for (const auto& p : m_params)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

void Dataset::clearParams()
{
    m_params.clear();
}

void Dataset::load()
{
    // If the statement or the read throws, setRows is never reached and the held rows stay as they
    // were.
    Statement st(m_db, m_sql);
    for (const auto& [name, value] : m_params)
        st.bind(name, value);
    st.exec();
    QStringList fields;
    std::vector<QVector<QVariant>> rows;
    RowReader::readAll(st, fields, rows);
    setRows(std::move(fields), std::move(rows));
}

void Dataset::setRows(QStringList fields, std::vector<QVector<QVariant>> rows)
{
    QHash<QString, int> index;
    // When two columns share a name, for example from a join, the first one wins.
    for (int i = 0; i < fields.size(); ++i) {
        const QString key = fields.at(i).toLower();
        if (!index.contains(key))
            index.insert(key, i);
    }
    // setRows opens the reset but does not close it: its caller's rowsReplaced or afterReload
    // emits rowsReset.
    emit rowsAboutToBeReset();
    m_fields = std::move(fields);
    m_index = std::move(index);
    // std::exchange moves the new rows in and hands the old ones over to be freed.
    releaseRows(std::exchange(m_rows, std::move(rows)));
}

void Dataset::open()
{
    // Reopening runs a full close first. If load then throws, the dataset stays closed.
    if (m_active)
        close();
    load();
    m_active = true;
    rowsReplaced(m_rows.empty() ? -1 : 0);
}

void Dataset::close()
{
    // A dataset that is already closed closes without any signal. Here the rows are cleared on
    // this thread rather than through releaseRows.
    const bool was = m_active;
    if (was)
        emit rowsAboutToBeReset();
    m_active = false;
    m_rows.clear();
    m_current = -1;
    if (was) {
        emit rowsReset();
        emit currentChanged(-1);
        emit dataChanged();
    }
}

void Dataset::refresh()
{
    if (!m_active) {
        open();
        return;
    }
    // The key and position are taken before load replaces the rows.
    const QVariant key = currentKey();
    const int oldIndex = m_current;
    try {
        load();
    } catch (...) {
        // The old rows are gone with the failed statement, as a closed dataset.
        close();
        throw;
    }
    afterReload(key, oldIndex);
}

void Dataset::adopt(QStringList fields, std::vector<QVector<QVariant>> rows)
{
    // A closed dataset adopts like open: it becomes active on the first row, or on -1 when the set
    // is empty.
    if (!m_active) {
        setRows(std::move(fields), std::move(rows));
        m_active = true;
        rowsReplaced(m_rows.empty() ? -1 : 0);
        return;
    }
    const QVariant key = currentKey();
    const int oldIndex = m_current;
    setRows(std::move(fields), std::move(rows));
    afterReload(key, oldIndex);
}

Dataset::Taken Dataset::takeRows()
{
    // The fields are copied and the rows moved out, so the close below emits its resets over an
    // empty set.
    Taken out{m_fields, std::exchange(m_rows, {})};
    close();
    return out;
}

QVariant Dataset::currentKey() const
{
    // Gives an invalid QVariant when there is no key field, the key field is absent from the
    // result, or there is no current row.
    const int keyCol = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    if (keyCol < 0 || m_current < 0)
        return {};
    return m_rows[static_cast<size_t>(m_current)][keyCol];
}

void Dataset::afterReload(const QVariant& key, int oldIndex)
{
    int current = m_rows.empty() ? -1 : 0;
    const int newKeyCol = m_keyField.isEmpty() ? -1 : fieldIndex(m_keyField);
    bool found = false;
    // Rows are compared with QVariant equality, and the first match wins.
    if (newKeyCol >= 0 && key.isValid()) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i][newKeyCol] == key) {
                current = static_cast<int>(i);
                found = true;
                break;
            }
        }
    }
    // If the key is gone, the old position is kept, clamped to the new size. For example, old
    // index 7 with 5 rows left gives 4. If there was no current row, the first row becomes
    // current.
    if (!found && oldIndex >= 0 && !m_rows.empty())
        current = std::min(oldIndex, static_cast<int>(m_rows.size()) - 1);
    rowsReplaced(current);
}

void Dataset::rowsReplaced(int current)
{
    m_current = current;
    emit rowsReset();
    emit currentChanged(m_current);
    emit dataChanged();
}

void Dataset::setCurrentIndex(int row)
{
    // An empty set only resets the index, with no signal.
    if (m_rows.empty()) {
        m_current = -1;
        return;
    }
    // For example, 12 with 10 rows gives 9, and -3 gives 0. An unchanged row emits nothing.
    row = std::clamp(row, 0, static_cast<int>(m_rows.size()) - 1);
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
    emit dataChanged();
}

bool Dataset::locate(const QString& field, const QVariant& value)
{
    const int col = fieldIndex(field);
    if (col < 0)
        return false;
    // Values are compared as their valueText texts, not as QVariants as afterReload does.
    const QString wanted = valueText(value);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (valueText(m_rows[i][col]) == wanted) {
            setCurrentIndex(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString& field) const
{
    return m_index.value(field.toLower(), -1);
}

int Dataset::checkedIndex(const QString& field) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(field));
    return col;
}

QVariant Dataset::value(const QString& field) const
{
    // A missing field throws even when there is no current row, because the field is checked
    // first.
    const int col = checkedIndex(field);
    if (m_current < 0 || m_current >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<size_t>(m_current)][col];
}

QString Dataset::asString(const QString& field) const
{
    return valueText(value(field));
}

QVariant Dataset::value(int row, const QString& field) const
{
    return value(row, checkedIndex(field));
}

QVariant Dataset::value(int row, int column) const
{
    // Out-of-range indexes give an invalid QVariant instead of throwing.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= m_fields.size())
        return {};
    return m_rows[static_cast<size_t>(row)][column];
}

QString Dataset::asString(int row, const QString& field) const
{
    return valueText(value(row, field));
}

void Dataset::setValue(const QString& field, const QVariant& value)
{
    const int col = checkedIndex(field);
    // A bad field name still throws. With no current row the call does nothing.
    if (m_current < 0)
        return;
    // Only the held copy changes: nothing is written to the database here.
    m_rows[static_cast<size_t>(m_current)][col] = value;
    emit rowValuesChanged(m_current);
    emit dataChanged();
}

} // namespace data
