#include "data/connection/OneWinner.h"

#include "data/AppLog.h"
#include "data/connection/NodeList.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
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

QString lostWriteUnknownText()
{
    return QStringLiteral("A conexão com o servidor caiu durante a gravação e o servidor não respondeu: ainda não se sabe "
                          "se ela foi feita. Não repita agora: aguarde um minuto e confira na tela se ela aparece "
                          "antes de tentar de novo.");
}

QString lostWriteToCheckText()
{
    return QStringLiteral("A conexão com o servidor caiu durante a gravação. Confira na tela se ela foi feita antes de "
                          "tentar de novo.");
}

QString lostNothingWrittenText()
{
    return QStringLiteral("Não foi possível falar com o servidor do banco de dados e nada foi gravado. Confira se a rede "
                          "e o servidor estão funcionando e tente novamente.");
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

namespace {

// The cluster's view as one node sees it: whether that node is in the
// primary component, and its members' client addresses.
struct ClusterView
{
    bool primary = false;
    QStringList members;
};

ClusterView clusterView(Database& db)
{
    data::Statement st(db, QStringLiteral(
        R"(SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_status', 'wsrep_incoming_addresses'))"));
    st.exec();
    QStringList fields;
    Rows rows;
    RowReader::readAll(st, fields, rows);
    ClusterView view;
    for (const auto& row : rows) {
        const QString name = row.value(0).toString().toLower();
        const QString value = row.value(1).toString().trimmed();
        if (name == QLatin1String("wsrep_cluster_status"))
            view.primary = value.compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
        else if (name == QLatin1String("wsrep_incoming_addresses"))
            for (const QString& member : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                view.members << member.trimmed();
    }
    return view;
}

} // namespace

bool givenUpByTheCluster(Database& db, const Database::LostSession& lost)
{
    if (lost.clusterAddress.isEmpty())
        return false;
    QStringList others;
    for (const Node& node : candidateNodes(db.settings()))
        if (node.text() != lost.node)
            others << node.text();
    if (others.isEmpty())
        return false;
    db.close();
    db.setOnlyNode(others.join(QLatin1Char(',')));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            if (db.isOpen() || db.open(false)) {
                const ClusterView view = clusterView(db);
                if (view.primary && !view.members.contains(lost.clusterAddress)) {
                    // Out of the primary component, the lost node can commit
                    // nothing more; what it committed before reached this
                    // node first, and is applied once this read returns.
                    waitUntilApplied(db);
                    applog::note(QStringLiteral("%1: o nó %2 (%3) da sessão %4 perdida durante uma gravação saiu do "
                                                "cluster; a gravação é conferida no nó %5")
                                     .arg(db.connectionName(), lost.node, lost.clusterAddress)
                                     .arg(lost.id)
                                     .arg(db.nodeInUse()));
                    return true;
                }
            }
        } catch (const DbError& e) {
            db.close();
            applog::note(QStringLiteral("%1: à espera de que o cluster deixe o nó %2: %3")
                             .arg(db.connectionName(), lost.node, e.serverText()));
        }
        if (waited.elapsed() > Database::GivenUpWaitMs) {
            db.close();
            return false;
        }
        QThread::msleep(250);
    }
}

Settled settleLostSession(Database& db)
{
    const Database::LostSession lost = db.takeLostSession();
    if (!lost.valid())
        return Settled::NothingSent;
    db.close();
    // Only the node that held the session knows it; a node that stopped
    // answering is given up sooner than an ordinary read would be.
    db.setOnlyNode(lost.node);
    struct Restore
    {
        Database& db;
        int readTimeout;
        ~Restore()
        {
            db.setOnlyNode({});
            db.setReadTimeout(readTimeout);
        }
    } restore{db, db.readTimeout()};
    db.setReadTimeout(std::min(db.readTimeout(), Database::SettleReadTimeout));
    // The node does not answer: on a cluster, once the others have given it
    // up, a row read on one of them tells for good.
    const auto silentNode = [&] {
        return givenUpByTheCluster(db, lost) ? Settled::Over : Settled::Unknown;
    };
    try {
        if (!db.open(false))
            return silentNode();
        data::Statement kill(db, QStringLiteral(R"(kill connection :id)"));
        kill.bind(QStringLiteral("id"), lost.id);
        try {
            kill.exec();
        } catch (const DbError& e) {
            // 1094: no such session any more, which is what is wanted.
            if (e.nativeCode().trimmed() != QLatin1String("1094"))
                throw;
        }
        // A session in the middle of its COMMIT finishes it (or rolls it
        // back) before it leaves the list.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            data::Statement listed(db, QStringLiteral(R"(select id from information_schema.processlist where id=:id)"));
            listed.bind(QStringLiteral("id"), lost.id);
            if (!listed.exists())
                break;
            if (waited.elapsed() > Database::SettleWaitMs) {
                applog::note(QStringLiteral("%1: sessão %2 perdida durante uma gravação ainda listada no servidor %3")
                                 .arg(db.connectionName())
                                 .arg(lost.id)
                                 .arg(lost.node));
                db.close();
                return Settled::Unknown;
            }
            QThread::msleep(50);
        }
        return Settled::Over;
    } catch (const DbError& e) {
        applog::note(QStringLiteral("%1: o servidor %2 da sessão %3 perdida durante uma gravação não respondeu: %4")
                         .arg(db.connectionName(), lost.node)
                         .arg(lost.id)
                         .arg(e.serverText()));
        db.close();
        return silentNode();
    }
}

} // namespace detail

} // namespace data
