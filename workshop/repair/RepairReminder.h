#pragma once

#include "data/background/BackgroundQuery.h"
#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTime>

#include <memory>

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
// has no time worked (the rule of repairStamps), so it is never listed.
// Throws data::DbError.
QList<RunningRepair> longRunningRepairs(data::Database& db, qint64 codusur, int hours);

// The same read in the background, for the login: it reads problemaitens and
// the system log, whose cost grows with the garage's history, so it never
// runs on the window's thread. The login waits for it at most
// ReminderWaitMs and goes on without the reminder after that; each
// statement is also capped at the server (where the server knows how), so
// that logins on a long log do not leave their reads running there.
inline constexpr int ReminderWaitMs = 2000;

class RunningRepairsReader : public QObject
{
    Q_OBJECT
public:
    explicit RunningRepairsReader(const data::ConnectionSettings& settings,
                                  data::BackgroundQuery::BeforeConnect beforeConnect = {},
                                  QObject* parent = nullptr);
    // Stops the read without waiting for it: a statement still at the
    // server is interrupted, and nothing more is delivered.
    ~RunningRepairsReader() override;

    // Reads longRunningRepairs(codusur, hours); the answer comes as one of
    // the signals, on this object's thread, for this request only.
    void read(qint64 codusur, int hours);

signals:
    void repairsRead(qint64 codusur, const QList<workshop::RunningRepair>& repairs);
    void readFailed(qint64 codusur, const QString& why);

private:
    std::unique_ptr<data::BackgroundQuery> m_query;
};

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
