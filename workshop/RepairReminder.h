#pragma once

#include "data/Database.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

namespace workshop {

// A problem item that a mechanic left under repair.
struct RunningRepair
{
    QString numped;
    QString placa;
    QString descricao;
    QDate dtinicio;
    QTime hrinicio;
    qint64 codproblema = 0;
    qint64 workedSeconds = 0; // start to now, less the pauses
};

// How many hours a repair may run before the login reminds its mechanic of
// it: [workshop] reminder_hours of the settings file, overridden by
// VANTOREL_REMINDER_HOURS; 8 when unset or not a whole number of at least 1.
int reminderHours();
inline constexpr int DefaultReminderHours = 8;

// The statement: binds :codusur and :horas.
QString longRunningRepairsSql();

// The problem items under repair ("M", not finished) that the user started
// and worked on for more than `hours` hours by the server's clock (the time
// since the start less the pauses), oldest first; a paused one is waiting,
// and left out. Two read-only statements. A start without its time of day
// counts from the start of its day. Throws data::DbError.
QList<RunningRepair> longRunningRepairs(data::Database& db, qint64 codusur, int hours);

// Whether the reminder of `repairs` is due for this user on `day`: once a
// day per user, and again that day only when the list holds a repair that no
// earlier reminder of the day named (one more left running). Remembers what
// it answers yes to, for as long as the program runs. Window's thread only.
bool reminderDue(qint64 codusur, const QDate& day, const QList<RunningRepair>& repairs);
// Forgets every reminder given (a new day starts afresh by itself).
void forgetReminders();

// The notice's text: one line per repair (O.S., plate, problem, started at).
QString reminderText(const QList<RunningRepair>& repairs, int hours, const QLocale& locale);

} // namespace workshop
