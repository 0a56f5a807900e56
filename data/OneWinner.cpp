#include "data/OneWinner.h"

#include "data/AppLog.h"
#include "data/Statement.h"

#include <QRandomGenerator>
#include <QThread>

#include <atomic>

namespace data {

namespace {

std::atomic<qint64> g_reruns{0};

// Two conflicting writes on different nodes are rare on a workshop floor. A
// pause or a resume claims its row twice (see Repair), so two of them at once
// can refuse each other more than once before one goes through: a fifth
// refusal in a row means the order is busy, and the person is told.
constexpr int kAttempts = 5;

} // namespace

bool lostToAnotherNode(const DbError& e)
{
    return e.nativeCode().trimmed() == QLatin1String("1213");
}

bool nodeNotReady(const DbError& e)
{
    // 1047: WSREP has not yet prepared node for application use.
    return e.nativeCode().trimmed() == QLatin1String("1047");
}

qint64 clusterRerunCount()
{
    return g_reruns.load();
}

QString lostWriteNotDoneText()
{
    return QStringLiteral("A conexão com o servidor caiu durante a gravação e nada foi gravado. Tente novamente.");
}

namespace detail {

// One read that returns once this node has applied every write the cluster
// committed before it.
void waitUntilApplied(Database& db)
{
    data::Statement wait(db, QStringLiteral(R"(SET STATEMENT wsrep_sync_wait=1 FOR SELECT 1)"));
    wait.exec();
}

bool prepareRerun(Database& db, const DbError& e, int attempt)
{
    const bool notReady = nodeNotReady(e);
    if (!lostToAnotherNode(e) && !notReady)
        return false;
    if (attempt >= kAttempts)
        return false;
    if (notReady) {
        db.close();
    } else {
        // The winner's write may not be applied on this node yet, and a rerun
        // reading the old row would only lose once more: one read that waits
        // until the node has applied what the cluster committed.
        try {
            waitUntilApplied(db);
        } catch (const DbError&) {
            // The rerun meets whatever this met, and is told as usual.
        }
        // Two terminals refused by each other would meet again at once; a
        // few milliseconds apart, one of them goes first.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 40 * attempt));
    }
    ++g_reruns;
    applog::note(QStringLiteral("%1: ação repetida após recusa do cluster (%2)")
                     .arg(db.connectionName(), e.nativeCode().trimmed()));
    return true;
}

void failAfterReruns(const DbError& e)
{
    // The server's own words are no help to a mechanic; nothing was written.
    if (lostToAnotherNode(e))
        throw DbError(recordInUseText(), e.nativeCode(), false, e.serverText());
    if (nodeNotReady(e))
        throw DbError(QStringLiteral("O servidor do banco de dados não está pronto. Tente novamente."), e.nativeCode(),
                      true, e.serverText());
    throw e;
}

bool reopenAfterLoss(Database& db)
{
    try {
        db.close();
        if (!db.open(false))
            return false;
        // The lost write, if it was committed, may not be applied on the
        // node the connection moved to yet.
        if (db.isClusterNode())
            waitUntilApplied(db);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace detail

} // namespace data
