#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace workshop {

// A mechanic's observation that could not be saved on the server, kept on
// the workstation until the same problem item is opened again and the
// observation is saved then.
struct ObservationDraft
{
    QString text;
    QString user;      // who typed it
    QDateTime savedAt; // when it was kept here
};

// One file per database and problem item, under the workstation's data
// folder for the program; written whole or not at all.
class ObservationDrafts
{
public:
    // `folder` empty: the program's data folder on this workstation.
    explicit ObservationDrafts(const QString& folder = QString());

    QString folder() const { return m_folder; }

    bool keep(const QString& database, const QString& codproblema, const ObservationDraft& draft);
    std::optional<ObservationDraft> find(const QString& database, const QString& codproblema) const;
    void discard(const QString& database, const QString& codproblema);

private:
    QString fileFor(const QString& database, const QString& codproblema) const;

    QString m_folder;
};

} // namespace workshop
