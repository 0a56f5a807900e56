#include "workshop/repair/RepairReminder.h"

#include "data/connection/ConnectionSettings.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/TextHelpers.h"
#include "workshop/repair/WorkedTime.h"

#include <QHash>
#include <QSet>

namespace workshop {

int reminderHours()
{
    // As the connection's settings: the settings file, then the environment.
    const QString text = qEnvironmentVariableIsSet("VANTOREL_REMINDER_HOURS")
        ? qEnvironmentVariable("VANTOREL_REMINDER_HOURS")
        : data::settingsFileValue(data::settingsFilePath(), QStringLiteral("workshop/reminder_hours"));
    bool ok = false;
    const int h = text.trimmed().toInt(&ok);
    return ok && h >= 1 ? h : DefaultReminderHours;
}

namespace {

struct Reminded
{
    QDate day;
    QSet<qint64> repairs; // named by the day's reminders
};

QHash<qint64, Reminded>& reminded()
{
    static QHash<qint64, Reminded> byUser;
    return byUser;
}

} // namespace

bool reminderDue(qint64 codusur, const QDate& day, const QList<RunningRepair>& repairs)
{
    if (repairs.isEmpty())
        return false;
    Reminded& r = reminded()[codusur];
    if (r.day != day) {
        r.day = day;
        r.repairs.clear();
    }
    bool news = false;
    for (const RunningRepair& repair : repairs)
        if (!r.repairs.contains(repair.codproblema)) {
            news = true;
            r.repairs.insert(repair.codproblema);
        }
    return news;
}

void forgetReminders()
{
    reminded().clear();
}

QString longRunningRepairsSql()
{
    // Time worked is never more than the time since the start, so the hours
    // since the start pick the candidates; their pauses are then read.
    return QStringLiteral(R"(select problemaitens.numped, pedido.placa, problemaitens.descricao,
 problemaitens.dtinicio, problemaitens.hrinicio, problemaitens.codproblema,
 current_date, current_time
 from problemaitens
 left join pedido on pedido.numped = problemaitens.numped
 where problemaitens.status = 'M'
 and problemaitens.dtfim is null
 and problemaitens.codusur = :codusur
 and problemaitens.hrinicio is not null
 and timestamp(problemaitens.dtinicio, problemaitens.hrinicio) < now() - interval :horas hour
 order by problemaitens.dtinicio, problemaitens.hrinicio, problemaitens.codproblema)");
}

QList<RunningRepair> longRunningRepairs(data::Database& db, qint64 codusur, int hours)
{
    data::Statement st(db, longRunningRepairsSql());
    st.bind(QStringLiteral("codusur"), codusur).bind(QStringLiteral("horas"), hours).exec();
    QList<RunningRepair> candidates;
    QList<qint64> codes;
    qint64 now = 0;
    while (st.next()) {
        RunningRepair r;
        r.numped = data::valueText(st.value(0));
        r.placa = data::valueText(st.value(1));
        r.descricao = data::valueText(st.value(2));
        r.dtinicio = data::dateValue(st.value(3));
        r.hrinicio = data::timeValue(st.value(4));
        r.codproblema = data::integerValue(st.value(5));
        now = wallSeconds(st.value(6), st.value(7));
        candidates << r;
        codes << r.codproblema;
    }
    if (candidates.isEmpty())
        return candidates;
    const auto logEvents = readRepairLogEvents(db, codes);
    QList<RunningRepair> out;
    for (RunningRepair& r : candidates) {
        // Under repair: no finish stamp.
        const RepairStamps stamps = repairStamps(r.dtinicio, r.hrinicio, QVariant(), QVariant());
        const WorkedTime w = repairWorkedTime(stamps, logEvents.value(r.codproblema), now);
        if (w.paused)
            continue; // waiting, not forgotten
        r.workedSeconds = w.seconds();
        if (r.workedSeconds > qint64(hours) * 3600)
            out << r;
    }
    return out;
}

RunningRepairsReader::RunningRepairsReader(const data::ConnectionSettings& settings,
                                           data::BackgroundQuery::BeforeConnect beforeConnect, QObject* parent)
    : QObject(parent)
    , m_query(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("reminder"), settings,
                                                      std::move(beforeConnect)))
{
}

RunningRepairsReader::~RunningRepairsReader()
{
    // The login has gone on: a read still under way is cut off and left to
    // end on its own thread, never waited for here.
    m_query->beginStop();
}

namespace {

// Caps every statement of the session at the server, so that a read given
// up by the login does not go on there: MariaDB counts in seconds, MySQL in
// milliseconds (SELECTs only). A server that knows neither is left as is.
void capStatements(data::Database& db, int ms)
{
    try {
        data::Statement(db, QStringLiteral(R"(set session max_statement_time = :s)"))
            .bind(QStringLiteral("s"), ms / 1000.0)
            .exec();
        return;
    } catch (const data::DbError& e) {
        if (e.connectionLost())
            throw;
    }
    try {
        data::Statement(db, QStringLiteral(R"(set session max_execution_time = :ms)"))
            .bind(QStringLiteral("ms"), ms)
            .exec();
    } catch (const data::DbError& e) {
        if (e.connectionLost())
            throw;
    }
}

} // namespace

void RunningRepairsReader::read(qint64 codusur, int hours)
{
    m_query->start([this, codusur, hours](data::BackgroundQuery::Run& run) {
        try {
            if (run.connect())
                capStatements(run.db(), ReminderWaitMs);
            auto repairs = longRunningRepairs(run.db(), codusur, hours);
            run.deliver([this, codusur, repairs = std::move(repairs)] { emit repairsRead(codusur, repairs); });
        } catch (const data::DbError& e) {
            // The server's words, for the log: nobody is shown this.
            run.deliver([this, codusur, why = e.serverText()] { emit readFailed(codusur, why); });
        }
    });
}

namespace {

// The problem on one line, cut to a length a message box can show.
QString oneLine(const QString& text)
{
    QString s = text.simplified();
    constexpr int max = 60;
    if (s.size() > max)
        s = s.left(max - 3).trimmed() + QStringLiteral("...");
    return s;
}

} // namespace

QString reminderText(const QList<RunningRepair>& repairs, int hours, const QLocale& locale)
{
    QString text = hours == 1 ? QStringLiteral("Você tem consertos em andamento iniciados há mais de 1 hora:\n")
                              : QStringLiteral("Você tem consertos em andamento iniciados há mais de %1 horas:\n")
                                    .arg(hours);
    for (const RunningRepair& r : repairs) {
        QString started = r.dtinicio.isValid()
            ? locale.toString(r.dtinicio, regionalShortDateFormat(locale))
            : QString();
        if (r.hrinicio.isValid())
            started += QLatin1Char(' ') + locale.toString(r.hrinicio, regionalLongTimeFormat(locale));
        text += QStringLiteral("\nO.S. %1 - placa %2 - %3 - iniciado em %4")
                    .arg(r.numped, r.placa.isEmpty() ? QStringLiteral("-") : r.placa, oneLine(r.descricao),
                         started.trimmed());
    }
    text += QStringLiteral("\n\nFinalize os que já terminaram.");
    return text;
}

} // namespace workshop
