#pragma once

#include "data/background/BackgroundQuery.h"
#include "data/connection/ConnectionSettings.h"
#include "data/connection/Database.h"
#include "workshop/Identifiers.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace workshop {

// Where a problem item's repair stands, as its stamps and the system log
// tell it together.
enum class ProblemState { NotStarted, UnderRepair, Paused, Finished };

struct ProblemStatus
{
    ProblemState state = ProblemState::NotStarted;
    QString who;      // who started it (under repair, paused), who finished it (finished)
    qint64 seconds = 0; // time worked up to the read (finished: up to the finish)
};

// "não iniciado", "em conserto", "pausado", "finalizado".
QString problemStateWord(ProblemState state);
// The line a problem's panel shows: "em conserto · JOAO · 1:05:09
// trabalhado"; the state alone before the start.
QString problemStatusText(const ProblemStatus& status);

// The status, start and finish stamps and users of the order's problem
// items. Binds :numped.
QString problemStatesSql();

// Every problem item of the order with its state, who has it and the time
// worked: one read of the items and one of their rows in the system log,
// with `serverNow` (server wall seconds) as the end of a repair still under
// way. Throws data::DbError.
QHash<qint64, ProblemStatus> readProblemStatuses(data::Database& db, const OrderNumber& numped, qint64 serverNow);

// The same read in the background: the log has no index the rows could use,
// and its history must never hold up the window. The newest request wins.
class ProblemStatesLoader : public QObject
{
    Q_OBJECT
public:
    explicit ProblemStatesLoader(const data::ConnectionSettings& settings, QObject* parent = nullptr);
    ~ProblemStatesLoader() override;

    void read(const OrderNumber& numped);

signals:
    void statesRead(const QHash<qint64, workshop::ProblemStatus>& states);
    void readFailed(const QString& message);

private:
    std::unique_ptr<data::BackgroundQuery> m_query;
};

} // namespace workshop
