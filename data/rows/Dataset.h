#pragma once

#include "data/connection/Database.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <vector>

namespace data {

// The result of a SELECT held in memory, with a current row, as the screens
// use it: fields by name without regard to case (NULL reads as empty text),
// Refresh that keeps the current row by its key, Locate, and notifications.
class Dataset : public QObject
{
    Q_OBJECT
public:
    explicit Dataset(Database& db, QObject* parent = nullptr);

    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    // Parameters are bound by name (":numped"), never spliced.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void clearParams();
    // The column that identifies a row, for Refresh and Locate.
    void setKeyField(const QString& field) { m_keyField = field; }

    void open();    // runs the statement; first row current; throws DbError
    void close();   // drops the result
    void refresh(); // runs it again, keeping the current row by key when it still exists
    bool isActive() const { return m_active; }
    // Takes rows read elsewhere (a background read) in place of the held
    // ones, as a refresh would: the current row stays on its key when it is
    // still there, else on its place. Opens the dataset when closed.
    void adopt(QStringList fields, std::vector<QVector<QVariant>> rows);
    // The other side of adopt: the rows read, handed over whole (no copy),
    // for a dataset on another thread to adopt; this one is closed after.
    struct Taken
    {
        QStringList fields;
        std::vector<QVector<QVariant>> rows;
    };
    Taken takeRows();

    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int row);

    // Makes the first row whose field equals value current; false when none.
    bool locate(const QString& field, const QVariant& value);

    const QStringList& fields() const { return m_fields; }
    int fieldIndex(const QString& field) const;
    bool hasField(const QString& field) const { return fieldIndex(field) >= 0; }

    // Current row. A field missing from the result is an error.
    QVariant value(const QString& field) const;
    QString asString(const QString& field) const;
    // Any row.
    QVariant value(int row, const QString& field) const;
    QString asString(int row, const QString& field) const;
    QVariant value(int row, int column) const;

    // Changes the held copy of the current row after the program wrote it.
    void setValue(const QString& field, const QVariant& value);

    // Frees rows that were replaced: a big set on a low-priority thread of
    // its own, so that the window's thread never spends a refresh's worth of
    // time freeing texts. Anything that drops many rows uses it.
    static void releaseRows(std::vector<QVector<QVariant>>&& rows);

signals:
    // Every replacement of the rows (open, refresh, adopt, close) is
    // announced before the held rows change and reported once they have:
    // a model over the dataset brackets its reset with the two.
    void rowsAboutToBeReset();
    void rowsReset();
    void currentChanged(int row);
    void rowValuesChanged(int row);
    void dataChanged();          // current row moved or its values changed

private:
    void load();
    void setRows(QStringList fields, std::vector<QVector<QVariant>> rows);
    QVariant currentKey() const;
    void afterReload(const QVariant& key, int oldIndex);
    // Ends a replacement of the rows: the given row is current.
    void rowsReplaced(int current);
    int checkedIndex(const QString& field) const;

    Database& m_db;
    QString m_sql;
    std::vector<std::pair<QString, QVariant>> m_params;
    QString m_keyField;
    bool m_active = false;
    int m_current = -1;
    QStringList m_fields;
    QHash<QString, int> m_index; // lower-case name -> column
    std::vector<QVector<QVariant>> m_rows;
};

} // namespace data
