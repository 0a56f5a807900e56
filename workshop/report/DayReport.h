#pragma once

#include "workshop/board/OpeningHours.h"
#include "workshop/repair/WorkedTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace workshop {

// One technician's figures over the dates of a report. A technician is a
// user code as the repair stamps and the system log carry it.
struct TechnicianFigures
{
    qint64 codusur = 0;
    QString login;       // the login stamped with the code
    int started = 0;     // problem items whose repair started on the dates (who started)
    int finished = 0;    // problem items finished on the dates (who finished)
    qint64 seconds = 0;  // time worked on the dates on finished items (who finished)
    int reopens = 0;     // reopen rows of the system log on the dates (who reopened)
    int pauses = 0;      // pause rows of the system log on the dates (who paused)
    // Time worked on the dates within the opening hours on the repairs they
    // started, finished or not (an open one up to the report's moment):
    // each repair on its own, and with overlapping repairs counted once.
    qint64 openSeconds = 0;
    qint64 openUnion = 0;
};

// The workshop's day in numbers, for one or more dates. Read only.
struct DayReport
{
    QDate from;
    QDate to;
    QString openingHours; // as the setting reads: "seg-sáb 08:00-18:00"
    QList<TechnicianFigures> technicians; // by login, then code
    TechnicianFigures total() const;
};

// Adds up a report's figures from its statements' rows, one row at a time,
// keeping per-technician running totals: first the log's rows (each once),
// then the problem items in the order of their code, each worked out as it
// comes with its own log events and then dropped. No database here: the
// rows come as plain values.
//
// The time of a repair is the time worked: from its start to its finish
// less its pauses, and from each reopen to the finish after it, split by the
// day it was worked; only what falls on the dates counts, credited to who
// finished it.
//
// Beside it, the time within the opening hours: every repair worked on the
// dates, finished then, finished later or still under repair (up to `now`),
// credited to who started it, cut to the dates' opening hours; each
// technician's sum of those, and the union of their intervals, where
// repairs that ran at the same time count once.
//
// A code's login is the first non-empty of: the greatest login of the
// repairs it started on the dates, the login of the first repair it
// finished, the greatest login of its reopen and pause rows, the login of
// the first repair it started that counts time (greatest as a case-blind
// comparison, as the office's collations compare).
//
// The log events are the only thing held until the problem items come:
// 16 bytes each, sorted in blocks and merged by problem code.
class DayReportTally
{
public:
    DayReportTally(const QDate& from, const QDate& to, const OpeningHours& hours = OpeningHours::standard(),
                   qint64 now = 0);
    ~DayReportTally();
    DayReportTally(const DayReportTally&) = delete;
    DayReportTally& operator=(const DayReportTally&) = delete;

    // The moment a repair still under repair is counted up to (wallSeconds).
    void setNow(qint64 now) { m_now = now; }
    // Events per sorted block (64 Ki unless set).
    void setBlockEvents(size_t events) { m_blockEvents = std::max<size_t>(1, events); }

    // A pause, resume, finish or reopen row of the log (kind as
    // logEventKind() numbers it) dated from the earliest start that counts to
    // the last date;
    // `onDates` when dated on the report's dates. Its problem code and stamp
    // (wallSeconds) are missing when the row has none.
    // Logins come as UTF-8; a null view is a NULL.
    void addLogRow(std::optional<qint64> codproblema, qint64 kind, std::optional<qint64> at, bool onDates,
                   qint64 codusur, QByteArrayView login);

    // A problem item that counts for the dates in any way, in ascending order
    // of codproblema (out of order costs a new pass over the events, never a
    // wrong figure). Stamps are wallSeconds(), none without a time of day.
    struct Repair
    {
        qint64 codproblema = 0;
        qint64 codusur = 0;       // who started it
        QByteArrayView login;     // UTF-8; null for NULL
        qint64 codusurFim = 0;    // who finished it
        QByteArrayView loginFim;
        bool started = false;     // started on the dates
        bool finishedSet = false; // finished on or after the first date and started by the last (or never)
        bool finishedOnDates = false;
        bool worked = false;      // started by the last date, finished on or after the first or not at all
        bool underRepair = false; // not finished and under repair now
        std::optional<qint64> start;
        std::optional<qint64> end;
    };
    void addRepair(const Repair& repair);

    // The figures with the time worked credited, by login, then code.
    DayReport result();

private:
    struct Event
    {
        qint64 codproblema = 0;
        qint64 atKind = 0; // at * 8 + kind
    };
    struct Logins
    {
        QByteArray started;  // greatest
        bool startedSet = false;
        QByteArray finished; // first non-empty
        QByteArray log;      // greatest
        bool logSet = false;
        QByteArray worked;   // first non-empty
    };

    TechnicianFigures& figures(qint64 codusur);
    void sealBlock();
    void startMerge();
    // This repair's events (log rows), in time order then kind.
    void takeEvents(qint64 codproblema, std::vector<RepairEvent>& out);
    void addOpenTime(qint64 codusur, const QList<WorkInterval>& intervals);

    QDate m_from;
    QDate m_to;
    OpeningHours m_hours;
    qint64 m_now = 0;
    qint64 m_windowFrom = 0;
    qint64 m_windowTo = 0;
    std::vector<WorkInterval> m_open; // the opening hours over the dates
    QMap<qint64, TechnicianFigures> m_byCode;
    QHash<qint64, Logins> m_logins;
    // Per technician, the opening-hours time of their repairs as disjoint
    // intervals (from -> to): the union, kept as it grows.
    QHash<qint64, std::map<qint64, qint64>> m_union;

    // The events: sorted blocks, then a merge over them.
    std::vector<std::vector<Event>> m_blocks;
    std::vector<Event> m_filling;
    size_t m_blockEvents = 64 * 1024; // 1 MB a block
    struct Cursor
    {
        const Event* at;
        const Event* end;
    };
    std::vector<Cursor> m_heap;
    bool m_merging = false;
    qint64 m_lastRepair = std::numeric_limits<qint64>::min();
    std::vector<RepairEvent> m_scratch;
};

// A date as typed on the command line: ISO (2026-12-01) or the Brazilian
// form (01/12/2026). Invalid date when neither.
QDate parseReportDate(const QString& text);

// What is wrong with the dates typed (as parsed into from and to): which
// one is not a date, or that the first is later than the last, naming both.
QString reportDatesProblem(const QStringList& typed, const QDate& from, const QDate& to);

} // namespace workshop
