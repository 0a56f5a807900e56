#pragma once

#include <QPixmap>
#include <QString>

namespace ui {

// Picture files read from disk, decoded once and kept: the board paints its
// panels every second, each with a status picture. A file is looked at again
// (size and modification time) at most once per RecheckMs, and decoded again
// only when it changed, so a replaced picture still shows within a moment.
class PictureFileCache
{
public:
    static constexpr qint64 RecheckMs = 1000;

    static PictureFileCache& instance();

    bool exists(const QString& path);
    // The decoded picture; null when the file is missing or not a picture.
    QPixmap picture(const QString& path);

    // Files decoded since the program started (for the tests).
    int decodes() const { return m_decodes; }

private:
    struct Entry;
    Entry& entry(const QString& path);

    int m_decodes = 0;
};

} // namespace ui
