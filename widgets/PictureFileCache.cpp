/*
 * Keeps, per file path, what was last seen of the file and its decoded pixmap, in a function-local
 * hash that lasts for the whole program. entry refreshes existence, modification time and size at
 * most once per RecheckMs, and drops the pixmap when any of them changed. picture then decodes
 * lazily on the next request and counts each decode.
 */
#include "widgets/PictureFileCache.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

namespace ui {

struct PictureFileCache::Entry
{
    qint64 checkedAt = -1; // monotonic ms of the last look at the file
    bool exists = false;
    QDateTime modified;
    qint64 size = -1;
    bool decoded = false;
    QPixmap pixmap;
};

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

PictureFileCache& PictureFileCache::instance()
{
    static PictureFileCache cache;
    return cache;
}

PictureFileCache::Entry& PictureFileCache::entry(const QString& path)
{
    static QHash<QString, Entry> entries;
    Entry& e = entries[path];
    const qint64 now = monotonicMs();
    // Inside the window the stored answer is used as is: a file checked at 5000 ms is not looked
    // at again before 6000 ms.
    if (e.checkedAt >= 0 && now - e.checkedAt < RecheckMs)
        return e;
    e.checkedAt = now;
    const QFileInfo fi(path);
    const bool exists = fi.isFile();
    const QDateTime modified = exists ? fi.lastModified() : QDateTime();
    const qint64 size = exists ? fi.size() : -1;
    if (exists != e.exists || modified != e.modified || size != e.size) {
        e.exists = exists;
        e.modified = modified;
        e.size = size;
        e.decoded = false;
        e.pixmap = QPixmap();
    }
    return e;
}

bool PictureFileCache::exists(const QString& path)
{
    return entry(path).exists;
}

QPixmap PictureFileCache::picture(const QString& path)
{
    Entry& e = entry(path);
    if (!e.exists)
        return {};
    if (!e.decoded) {
        e.pixmap.load(path);
        // Set even when loading fails, so a file that is not a picture stays a null pixmap until
        // its size or time changes.
        e.decoded = true;
        ++m_decodes;
    }
    return e.pixmap;
}

} // namespace ui
