#pragma once

#include <QDateTime>
#include <QVariant>
#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace data {
class Database;
class Statement;
}

namespace workshop {

// What the board's tables look like to a cheap question: the newest key of
// the log and the time of the last change the server keeps in memory for
// each table the board reads. Two marks that differ say that something the
// board shows may have changed; equal marks say nothing did, with one care:
// the change times have a one-second grain (see BoardProbeRule).
struct BoardMark
{
    QDateTime serverNow; // the server's clock when the mark was read (microseconds)
    // The session that read it (its connection id): another one than the
    // last mark's was opened after a loss, maybe on another server.
    qint64 session = 0;
    QVariantList values; // the newest log key, then one change time per table
    QDateTime newest;    // the newest of the change times; invalid when none
    // A change committed after the mark was read may still carry the
    // newest change time, so that the mark would not move: the mark was read
    // within that time's second, or just after it (see StampLagMs).
    bool recent = false;

    bool operator==(const BoardMark& other) const { return values == other.values; }

    // How long after the end of a change time's second a commit may still
    // be stamped with it: the server stamps a commit with a coarse clock
    // that runs a few milliseconds behind the one NOW() reads.
    static constexpr int StampLagMs = 50;
};

// The tables whose change times are asked for: those the board's statement
// and its counts read. Fixed names, never a value from outside.
const QStringList& boardProbeTables();

// One row: the server's clock, the session's id, the log's newest key, and the change time of
// each of boardProbeTables(). Each part is a key lookup (the log's primary
// key, the data dictionary by schema and table name), whatever the history.
QString boardMarkSql();
data::Statement boardMarkStatement(data::Database& db);
// Reads the row of a statement made by boardMarkStatement() and run.
BoardMark readBoardMark(data::Statement& ran); // throws data::DbError
// The mark of one such row; throws data::DbError when it is not one.
BoardMark boardMarkFromRow(const QVector<QVariant>& row);

// Whether a probe's mark asks for a refresh, against the mark read at the
// start of the last refresh (the baseline).
class BoardProbeRule
{
public:
    // A refresh read this mark before its rows.
    void setBaseline(const BoardMark& mark);
    void clear() { m_hasBaseline = false; }
    bool hasBaseline() const { return m_hasBaseline; }
    // The baseline was read within its newest change's second: a probe once
    // that second is over asks for one more read.
    bool baselineRecent() const { return m_hasBaseline && m_baseline.recent; }

    // True when the board must be read again: the mark moved, or the
    // baseline was recent and the newest change time's second (and the
    // stamp's lag after it) is over: a change later in that second moved
    // nothing, and one more read settles it.
    bool needsRefresh(const BoardMark& probe) const;

private:
    BoardMark m_baseline;
    bool m_hasBaseline = false;
};

// On a server whose data dictionary answers change times from a cache
// (MySQL 8 keeps them for a day by default), asks this session for the
// current ones. Other servers do not know the setting and keep their own
// answer, which is current already.
void askCurrentChangeTimes(data::Database& db); // throws data::DbError when the connection is lost

} // namespace workshop
