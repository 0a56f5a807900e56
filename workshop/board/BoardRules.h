#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>

#include <functional>

// Painting rules of the service-order board and of the waiting list:
// the status strip and remaining time of a panel, its status picture and
// the colours of a waiting-list row. Colours are plain 0xRRGGBB values so
// that these rules stay free of any GUI type.
namespace workshop {

// Colours of the board panel.
constexpr quint32 kStripGreen = 0x008000;
constexpr quint32 kStripOrange = 0xF88607;
constexpr quint32 kStripRed = 0xFF0000;
constexpr quint32 kNavy = 0x000080;    // data texts
constexpr quint32 kDarkRed = 0xD50000; // status text
constexpr quint32 kMaroon = 0x800000;  // technician
constexpr quint32 kBlack = 0x000000;   // client name off the current panel
constexpr quint32 kCurrentClientRed = 0xFF0000; // client name on the current panel

enum class Strip { Green, Orange, Red };

quint32 stripColour(Strip strip);
// "green", "orange" or "red", for print-outs.
QString stripName(Strip strip);

// What a panel shows about its promised delivery: the visible strip and,
// unless the delivery lies on a later day, the remaining-time text.
struct RemainingTime
{
    Strip strip = Strip::Green;
    bool timeShown = false;
    QString text;
};

// A promised date later than today is green with no time shown. A promised
// date before today is overdue: red and "ESGOTADO", whatever the time of
// day. On the day itself (also when there is no promised date) the times
// of day decide, compared as times in whole seconds: before the promised
// time orange, from it on red, with DifHora as the text. No promised time
// counts as midnight.
RemainingTime remainingTime(const QDate& promisedDate, const QTime& promisedTime,
                            const QDateTime& now, const QString& longTimeFormat);

// The time left from inicio to fim, written as a time of day in
// longTimeFormat ("02:39:45" in "HH:mm:ss"), or "ESGOTADO" once inicio is
// past fim. Both are taken in whole seconds; an invalid time is midnight.
QString DifHora(const QTime& inicio, const QTime& fim, const QString& longTimeFormat);

// The status picture of a board panel: the seven rules are gone through in
// order and the last one that applies and whose file exists in folder wins.
// Empty when none does, and the panel then shows its design picture rather
// than whatever the previous panel showed. fileExists decides whether a
// path is there (QFileInfo::exists when not given); the folder is read at
// every painting, so pictures can be replaced while the program runs.
QString statusPictureFile(const QString& status, const QString& tipopedido,
                          const QString& osgarantia, const QString& folder,
                          const std::function<bool(const QString&)>& fileExists = {});

// Colours of a waiting-list row. rule is the number (1-10) of the rule that
// gave them, 0 when no rule applies; the grid then keeps its own colours
// and background and text are meaningless.
struct RowColours
{
    int rule = 0;
    quint32 background = 0;
    quint32 text = 0;
};

// The ten colour rules, compared exactly on the row's texts; the last one
// that applies wins (a warranty order under inspection is yellow, a bonus
// one black).
RowColours waitingListColours(const QString& status, const QString& dtfatura,
                              const QString& tipopedido, const QString& osgarantia);

// Short English name of a colour rule for support print-outs ("inspection",
// "warranty", ...); "none" for 0 and for numbers that are no rule.
QString waitingListRuleName(int rule);

} // namespace workshop
