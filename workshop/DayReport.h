#pragma once

#include "workshop/OpeningHours.h"
#include "workshop/WorkedTime.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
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

// Adds up a report's figures from its statements' rows, fed in the order the
// statements run: the starts, the finished repairs, their log events, the
// log's counts. A code's login is the first non-empty one fed. No database
// here: the rows come as plain values.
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
class DayReportTally
{
public:
    DayReportTally(const QDate& from, const QDate& to, const OpeningHours& hours = OpeningHours::standard(),
                   qint64 now = 0);
    // The moment a repair still under repair is counted up to (wallSeconds).
    void setNow(qint64 now) { m_now = now; }

    void addStarted(qint64 codusur, const QString& login, int started);
    // A repair finished on or after the first date and started by the last;
    // finishedOnDates counts it as a finish. Its stamps are wallSeconds(),
    // none without a time of day (then no time is counted for it).
    void addFinished(qint64 codproblema, qint64 codusur, const QString& login, bool finishedOnDates,
                     std::optional<qint64> start, std::optional<qint64> end);
    // A repair worked on the dates for the time within the opening hours:
    // started by the last date and finished on or after the first, or not
    // finished; `underRepair` when it is not finished and under repair now.
    void addWorked(qint64 codproblema, qint64 codusur, const QString& login, bool underRepair,
                   std::optional<qint64> start, std::optional<qint64> end);
    // The first day whose log rows matter: the earliest start of the repairs
    // with a time. Invalid when there is none (no log rows to read).
    QDate eventsSince() const;
    // A row of the log's events (kind as logEventKind() numbers it); kept
    // only for the repairs fed, so the pass over the log stays small.
    void addEvent(qint64 codproblema, qint64 kind, qint64 at);
    void addLogCounts(qint64 codusur, const QString& login, int reopens, int pauses);

    // The figures with the time worked credited, by login, then code.
    DayReport result();

private:
    struct Finished
    {
        qint64 start = 0;
        qint64 end = 0;
        qint64 codusur = 0;
    };
    struct Worked
    {
        qint64 start = 0;
        std::optional<qint64> end;
        bool underRepair = false;
        qint64 codusur = 0;
        QString login;
    };
    struct EventRow
    {
        qint64 codproblema = 0;
        RepairEvent event;
    };

    TechnicianFigures& figures(qint64 codusur, const QString& login);
    void credit(const Finished& repair, std::vector<RepairEvent>& events);

    void creditOpenHours(const QHash<qint64, std::vector<RepairEvent>>& events);

    QDate m_from;
    QDate m_to;
    OpeningHours m_hours;
    qint64 m_now = 0;
    QMap<qint64, TechnicianFigures> m_byCode;
    QHash<qint64, Finished> m_repairs; // by problem code
    QHash<qint64, Worked> m_worked;    // by problem code
    std::vector<EventRow> m_events;
};

// A date as typed on the command line: ISO (2026-12-01) or the Brazilian
// form (01/12/2026). Invalid date when neither.
QDate parseReportDate(const QString& text);

// What is wrong with the dates typed (as parsed into from and to): which
// one is not a date, or that the first is later than the last, naming both.
QString reportDatesProblem(const QStringList& typed, const QDate& from, const QDate& to);

} // namespace workshop
