#include "workshop/repair/ObservationDrafts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <mutex>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace workshop {

namespace {

// Only letters, digits and '_' reach a file name: a database name or a code
// is never a path, and '-' stays free to separate the parts.
QString safePart(const QString& s)
{
    QString out;
    for (const QChar c : s)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : QChar(u'_');
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString newOwner()
{
    return QStringLiteral("p%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
}

enum class Read { Whole, OtherItem, Unreadable };

Read readDraft(const QString& path, const QString& database, const QString& codproblema, ObservationDraft& d)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Read::Unreadable;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Read::Unreadable;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return Read::Unreadable;
    const QJsonObject o = doc.object();
    const QJsonValue code = o.value(QStringLiteral("codproblema"));
    const QJsonValue text = o.value(QStringLiteral("texto"));
    if (!code.isString() || !text.isString())
        return Read::Unreadable;
    // The file name is folded; what is inside tells the item exactly.
    if (code.toString() != codproblema)
        return Read::OtherItem;
    const QJsonValue db = o.value(QStringLiteral("banco"));
    if (db.isString() && db.toString() != database)
        return Read::OtherItem;
    d.text = text.toString();
    const QJsonValue base = o.value(QStringLiteral("base"));
    d.baseKnown = base.isString();
    d.base = base.toString();
    d.user = o.value(QStringLiteral("usuario")).toString();
    d.savedAt = QDateTime::fromString(o.value(QStringLiteral("guardado_em")).toString(), Qt::ISODateWithMs);
    d.file = path;
    d.contents = bytes;
    return Read::Whole;
}

// A file-size limit on the workstation must make a write fail, not end the
// program with SIGXFSZ while the mechanic's text is still only on screen.
void failWritesPastTheSizeLimit()
{
#ifdef SIGXFSZ
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
#endif
}

// Writes the whole file or nothing. Unbuffered, so that a full disk or a
// size limit shows at the write itself and not only when a buffer is
// flushed; then to the disk, then read back, and only then renamed over the
// earlier draft, which stays as it was on any failure before the rename.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    failWritesPastTheSizeLimit();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(bytes) != bytes.size() || f.error() != QFileDevice::NoError || !f.flush()) {
        f.cancelWriting();
        return false;
    }
#ifdef Q_OS_UNIX
    if (::fsync(f.handle()) != 0) {
        f.cancelWriting();
        return false;
    }
#endif
    if (!f.commit())
        return false;
    // The rename landed; what is there must be what was written.
    QFile check(path);
    return check.open(QIODevice::ReadOnly) && check.readAll() == bytes && check.error() == QFileDevice::NoError;
}

} // namespace

ObservationDrafts::ObservationDrafts(const QString& folder, const QString& owner)
    : m_folder(folder.isEmpty()
                   ? QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                         .filePath(QStringLiteral("observacoes"))
                   : folder)
    , m_owner(owner.isEmpty() ? newOwner() : safePart(owner))
{
}

QString ObservationDrafts::ownFile(const QString& database, const QString& codproblema) const
{
    return QDir(m_folder).filePath(safePart(database) + u'-' + safePart(codproblema) + u'-' + m_owner
                                   + QStringLiteral(".json"));
}

bool ObservationDrafts::keep(const QString& database, const QString& codproblema, const ObservationDraft& draft,
                             QString* error)
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(m_folder));
        return false;
    }
    QJsonObject o;
    o.insert(QStringLiteral("banco"), database);
    o.insert(QStringLiteral("codproblema"), codproblema);
    o.insert(QStringLiteral("texto"), draft.text);
    o.insert(QStringLiteral("base"), draft.base);
    o.insert(QStringLiteral("usuario"), draft.user);
    o.insert(QStringLiteral("guardado_em"), draft.savedAt.toString(Qt::ISODateWithMs));
    const QString path = ownFile(database, codproblema);
    if (!writeWhole(path, QJsonDocument(o).toJson())) {
        if (error)
            *error = QStringLiteral("não foi possível gravar o arquivo %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

KeptDrafts ObservationDrafts::find(const QString& database, const QString& codproblema) const
{
    KeptDrafts found;
    const QString stem = safePart(database) + u'-' + safePart(codproblema);
    // The item's own name (a file of an earlier version) and one per window.
    const QFileInfoList files = QDir(m_folder).entryInfoList(
        {stem + QStringLiteral(".json"), stem + QStringLiteral("-*.json")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : files) {
        ObservationDraft d;
        switch (readDraft(fi.absoluteFilePath(), database, codproblema, d)) {
        case Read::Whole:
            found.drafts.append(d);
            break;
        case Read::Unreadable:
            found.unreadable.append(fi.absoluteFilePath());
            break;
        case Read::OtherItem:
            break;
        }
    }
    std::stable_sort(found.drafts.begin(), found.drafts.end(),
                     [](const ObservationDraft& a, const ObservationDraft& b) { return a.savedAt < b.savedAt; });
    return found;
}

void ObservationDrafts::discard(const QString& database, const QString& codproblema)
{
    QFile::remove(ownFile(database, codproblema));
}

void ObservationDrafts::discard(const QList<ObservationDraft>& drafts)
{
    for (const ObservationDraft& d : drafts) {
        if (d.file.isEmpty())
            continue;
        QFile f(d.file);
        if (f.open(QIODevice::ReadOnly) && f.readAll() == d.contents) {
            f.close();
            f.remove();
        }
    }
}

} // namespace workshop
