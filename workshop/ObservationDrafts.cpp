/*
 * Keeps a mechanic's unsaved observation as a small JSON file on the workstation, one file per
 * database and problem item. keep() writes the draft's text, user and time together with the
 * item's code, find() reads it back only when the stored code matches the one asked for, and
 * discard() deletes the file. All three build the same path through fileFor(), which folds the
 * database name and the code into a safe file name under the folder chosen at construction.
 */
#include "workshop/ObservationDrafts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace workshop {

namespace {

// Only letters, digits and '_' reach a file name: a database name or a code
// is never a path.
QString safePart(const QString& s)
{
    // Each character that is not an ASCII letter, an ASCII digit or '_' becomes '_', so "db.01"
    // gives "db_01" and "é" gives "_"; different inputs can therefore fold to one name.
    QString out;
    for (const QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : QChar(u'_');
    // An empty part still yields "_", so the name never starts with a bare '-' or is just ".json".
    return out.isEmpty() ? QStringLiteral("_") : out;
}

} // namespace

// The folder is only fixed here; it is created on the first keep(), so find() and discard() on a
// fresh workstation simply find no file.
ObservationDrafts::ObservationDrafts(const QString& folder)
    : m_folder(folder.isEmpty()
                   ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                         .filePath(QStringLiteral("observacoes"))
                   : folder)
{
}

QString ObservationDrafts::fileFor(const QString& database, const QString& codproblema) const
{
    return QDir(m_folder).filePath(safePart(database) + u'-' + safePart(codproblema) + QStringLiteral(".json"));
}

bool ObservationDrafts::keep(const QString& database, const QString& codproblema, const ObservationDraft& draft)
{
    // A folder that cannot be created makes keep() fail before any file is touched.
    if (!QDir().mkpath(m_folder))
        return false;
    QJsonObject o;
    o.insert(QStringLiteral("codproblema"), codproblema);
    o.insert(QStringLiteral("texto"), draft.text);
    o.insert(QStringLiteral("usuario"), draft.user);
    o.insert(QStringLiteral("guardado_em"), draft.savedAt.toString(Qt::ISODate));
    // QSaveFile writes to a temporary file and replaces the old draft only on commit, so a failed
    // write leaves the earlier draft as it was.
    QSaveFile f(fileFor(database, codproblema));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(o).toJson());
    return f.commit();
}

std::optional<ObservationDraft> ObservationDrafts::find(const QString& database, const QString& codproblema) const
{
    QFile f(fileFor(database, codproblema));
    // No file means no draft; this is also the case after discard().
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // A truncated or unreadable file is treated as no draft rather than as an error.
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // The file name is folded; the code inside tells the item exactly.
    if (o.value(QStringLiteral("codproblema")).toString() != codproblema)
        return std::nullopt;
    ObservationDraft d;
    d.text = o.value(QStringLiteral("texto")).toString();
    d.user = o.value(QStringLiteral("usuario")).toString();
    // A missing or malformed time comes back as an invalid QDateTime; the text is still returned.
    d.savedAt = QDateTime::fromString(o.value(QStringLiteral("guardado_em")).toString(), Qt::ISODate);
    return d;
}

void ObservationDrafts::discard(const QString& database, const QString& codproblema)
{
    // The result of remove is ignored, so discarding a draft that does not exist is harmless.
    QFile::remove(fileFor(database, codproblema));
}

} // namespace workshop
