/*
 * Turns a problem item's state into the Portuguese words and status line the panel shows, and
 * reads the states of all of an order's problem items. The read takes the items' stamps first,
 * then the system log only for the items that were started, and classifies each item from both
 * with the worked time up to the server's clock. ProblemStatesLoader runs that same read on its
 * BackgroundQuery's own connection. It takes the server's time first, then delivers either the
 * states or a DbError's message as a signal.
 */
#include "workshop/repair/ProblemStates.h"

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/TextHelpers.h"
#include "workshop/repair/WorkedTime.h"

namespace workshop {

QString problemStateWord(ProblemState state)
{
    switch (state) {
    case ProblemState::NotStarted: return QStringLiteral("não iniciado");
    case ProblemState::UnderRepair: return QStringLiteral("em conserto");
    case ProblemState::Paused: return QStringLiteral("pausado");
    case ProblemState::Finished: return QStringLiteral("finalizado");
    }
    // Reached only by a value outside the four states, which gets empty text.
    return {};
}

QString problemStatusText(const ProblemStatus& status)
{
    if (status.state == ProblemState::NotStarted)
        return problemStateWord(status.state);
    QStringList parts{problemStateWord(status.state)};
    // A blank or whitespace-only who is left out, so the line has two parts, such as "pausado ·
    // <time> trabalhado".
    if (!status.who.trimmed().isEmpty())
        parts << status.who.trimmed();
    parts << durationText(status.seconds) + QStringLiteral(" trabalhado");
    return parts.join(QStringLiteral(" · "));
}

QString problemStatesSql()
{
    return QStringLiteral(
        R"(select codproblema, status, dtinicio, hrinicio, dtfim, hrfim, usuario, usuarioFim from problemaitens where numped=:numped)");
}

QHash<qint64, ProblemStatus> readProblemStatuses(data::Database& db, const OrderNumber& numped, qint64 serverNow)
{
    struct Item
    {
        qint64 code;
        QVector<QVariant> row;
    };
    QList<Item> items;
    {
        data::Statement st(db, problemStatesSql());
        st.bind(QStringLiteral("numped"), numped.bound()).exec();
        QStringList fields;
        data::Rows rows;
        data::RowReader::readAll(st, fields, rows);
        // The columns follow problemStatesSql: 0 codproblema, 1 status, 2 to 5 the start and
        // finish dates and times, 6 usuario and 7 usuarioFim.
        for (auto& row : rows)
            items.append({data::integerValue(row.at(0)), std::move(row)});
    }
    QList<qint64> started;
    // Only started items are looked up in the log, so an order with none started asks the log for
    // no rows.
    for (const Item& it : items)
        if (repairStamps(it.row.at(2), it.row.at(3), it.row.at(4), it.row.at(5)).start)
            started << it.code;
    const QHash<qint64, std::vector<RepairEvent>> logs = readRepairLogEvents(db, started);

    QHash<qint64, ProblemStatus> out;
    for (const Item& it : items) {
        const QVector<QVariant>& r = it.row;
        ProblemStatus s;
        const RepairStamps stamps = repairStamps(r.at(2), r.at(3), r.at(4), r.at(5));
        // Not started: the default status, with no who and 0 seconds.
        if (!stamps.start) {
            out.insert(it.code, s);
            continue;
        }
        // As the work screen's clock: finished once its finish is stamped,
        // running while under repair ("M") with no finish date.
        const bool finished = stamps.finish.has_value();
        const bool running = data::isNullValue(r.at(4)) && data::valueText(r.at(1)) == QLatin1String("M");
        const WorkedTime w = repairWorkedTime(stamps, logs.value(it.code), serverNow);
        // An item that was started but is neither finished nor running, such as one with status
        // 'P' and no finish date, shows as under repair with 0 seconds.
        s.seconds = running || finished ? w.seconds() : 0;
        if (finished) {
            s.state = ProblemState::Finished;
            s.who = data::valueText(r.at(7));
        } else {
            // Only a running repair can show as paused; it is paused when its log rows say so.
            s.state = running && w.paused ? ProblemState::Paused : ProblemState::UnderRepair;
            s.who = data::valueText(r.at(6));
        }
        out.insert(it.code, s);
    }
    return out;
}

ProblemStatesLoader::ProblemStatesLoader(const data::ConnectionSettings& settings, QObject* parent)
    : QObject(parent)
    , m_query(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("problem-states"), settings))
{
}

ProblemStatesLoader::~ProblemStatesLoader()
{
    // Stops the query before the loader goes, because the work and its deliveries capture this.
    m_query->stop();
}

void ProblemStatesLoader::read(const OrderNumber& numped)
{
    m_query->start([this, numped](data::BackgroundQuery::Run& run) {
        try {
            run.connect();
            // The server's clock, not the workstation's, ends a repair still under way.
            const QDateTime now = serverNow(run.db());
            auto states = readProblemStatuses(run.db(), numped, wallSeconds(now.date(), now.time()));
            run.deliver([this, states = std::move(states)] { emit statesRead(states); });
        } catch (const data::DbError& e) {
            // Only a DbError is caught; its message reaches the window through readFailed.
            run.deliver([this, message = e.message()] { emit readFailed(message); });
        }
    });
}

} // namespace workshop
