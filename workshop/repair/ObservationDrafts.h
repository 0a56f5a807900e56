#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace workshop {

// A mechanic's observation that could not be saved on the server, kept on
// the workstation until the same problem item is opened again and the
// observation is saved then.
struct ObservationDraft
{
    QString text;
    // The stored observation the text was typed over: a draft is a change to
    // that text, so a colleague's newer text is kept beside it, never under it.
    QString base;
    bool baseKnown = true; // false for a file written before the base was kept
    QString user;          // who typed it
    QDateTime savedAt;     // when it was kept here
    QString file;          // where it was read from (empty for one not yet kept)
    QByteArray contents;   // the file as read: one rewritten since is not removed
};

// What is kept on this workstation for one problem item.
struct KeptDrafts
{
    QList<ObservationDraft> drafts; // read whole; oldest first
    QStringList unreadable;         // files of the item that could not be read: left as they are
};

// One file per database, problem item and window: two windows of the same
// user (or two processes) keep their own drafts side by side. Each file is
// written whole or not at all (a temporary file renamed over it).
class ObservationDrafts
{
public:
    // `folder` empty: the program's data folder on this workstation.
    // `owner` names this window's files; empty: one of its own, unique to
    // this process and instance.
    explicit ObservationDrafts(const QString& folder = QString(), const QString& owner = QString());

    QString folder() const { return m_folder; }

    // Writes this window's draft of the item, replacing only its own earlier
    // one. False, with a reason in Portuguese in `error`, when it could not.
    bool keep(const QString& database, const QString& codproblema, const ObservationDraft& draft,
              QString* error = nullptr);
    // Every draft of the item, whichever window kept it.
    KeptDrafts find(const QString& database, const QString& codproblema) const;
    // Removes this window's own draft of the item.
    void discard(const QString& database, const QString& codproblema);
    // Removes drafts that were read whole and are saved or kept elsewhere
    // now; a file its window rewrote since it was read stays.
    void discard(const QList<ObservationDraft>& drafts);

private:
    QString ownFile(const QString& database, const QString& codproblema) const;

    QString m_folder;
    QString m_owner;
};

} // namespace workshop
