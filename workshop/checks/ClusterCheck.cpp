/*
 * Builds the text lines of the database check about the server nodes and the cluster: the
 * candidate nodes and where their list came from, the nodes passed over while connecting, the node
 * in use, and, on a Galera cluster, its status and every table whose writes it may not replicate.
 * A single server ends the report after the node lines. A database error while checking the
 * cluster becomes one line in the report instead of an exception.
 */
#include "workshop/checks/ClusterCheck.h"

#include "data/connection/DbError.h"
#include "data/connection/NodeList.h"
#include "data/rows/Statement.h"
#include "workshop/checks/SchemaCheck.h"

#include <QHash>
#include <QSet>

namespace workshop {

const QStringList& deletedTables()
{
    // Lower case, to match the table names read from information_schema, which are lowered.
    static const QStringList t = {QStringLiteral("solicitacaoitens"), QStringLiteral("imprimir")};
    return t;
}

namespace {

// Variable names are lowered as keys; a variable the server does not report is absent, and the
// caller shows "?".
QHash<QString, QString> wsrepStatus(data::Database& db)
{
    data::Statement st(db, QStringLiteral(R"(SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_size', 'wsrep_local_state_comment', 'wsrep_cluster_status', 'wsrep_ready'))"));
    st.exec();
    QHash<QString, QString> out;
    while (st.next())
        out.insert(st.value(0).toString().toLower(), st.value(1).toString());
    return out;
}

} // namespace

QStringList clusterCheckLines(data::Database& db, const data::SettingsReport& report,
                              const QVector<TableEngine>& engines)
{
    QStringList lines;
    const data::ConnectionSettings& s = db.settings();
    QStringList nodes;
    for (const data::Node& n : data::candidateNodes(s))
        nodes << n.text();
    QString origin;
    // Origin is shown only when the hosts do not come from the default.
    if (report.hosts != data::SettingOrigin::Default)
        origin = QStringLiteral("  (sys.txt, depois hosts de ") + data::originText(report.hosts, report, "VANTOREL_DB_HOSTS")
            + QLatin1Char(')');
    lines << QStringLiteral("nós:       ") + nodes.join(QStringLiteral(", ")) + origin;
    QStringList passed;
    // The attempt that ends in ": em uso" names the node in use; every other attempt names a node
    // passed over, and only as many as firstOf allows are listed.
    for (const QString& attempt : db.nodeAttempts())
        if (!attempt.endsWith(QStringLiteral(": em uso")))
            passed << attempt;
    for (const QString& attempt : data::firstOf(passed, data::MaxNodeListProblems))
        lines << QStringLiteral("AVISO:     nó passado: ") + attempt;
    lines << QStringLiteral("nó usado:  ") + db.nodeInUse();
    // Returns before any wsrep query, so a single server is never asked for cluster status.
    if (!db.isClusterNode()) {
        lines << QStringLiteral("cluster:   não (servidor único)");
        return lines;
    }

    // A DbError from either query adds one line; the lines written before it stay.
    try {
        const QHash<QString, QString> st = wsrepStatus(db);
        lines << QStringLiteral("cluster:   Galera, %1 nós, componente %2; este nó: %3")
                     .arg(st.value(QStringLiteral("wsrep_cluster_size"), QStringLiteral("?")),
                          st.value(QStringLiteral("wsrep_cluster_status"), QStringLiteral("?")),
                          st.value(QStringLiteral("wsrep_local_state_comment"), QStringLiteral("?")));

        // Galera replicates InnoDB rows only, and finds the row a delete
        // hits on the other nodes by its primary key.
        data::Statement keys(db, QStringLiteral(R"(select table_name from information_schema.table_constraints where table_schema = database() and constraint_type = 'PRIMARY KEY')"));
        keys.exec();
        QSet<QString> withKey;
        while (keys.next())
            withKey.insert(keys.value(0).toString().toLower());
        int unsafe = 0;
        for (const TableEngine& e : engines) {
            const QString& t = e.table;
            if (e.engine.isEmpty())
                continue; // missing: said by the schema check
            // A table that is both non-transactional and keyless gets only this warning and is
            // counted once.
            if (!e.transactional) {
                lines << QStringLiteral("AVISO:     cluster: %1 é %2; o cluster não replica suas gravações com segurança")
                             .arg(t, e.engine);
                ++unsafe;
            } else if (deletedTables().contains(t) && !withKey.contains(t)) {
                lines << QStringLiteral("AVISO:     cluster: %1 não tem chave primária e o terminal apaga linhas dela; "
                                        "o cluster não replica isso com segurança")
                             .arg(t);
                ++unsafe;
            }
        }
        // Written only when no table gave a warning.
        if (unsafe == 0)
            lines << QStringLiteral("cluster:   as tabelas que o terminal grava replicam com segurança");
    } catch (const data::DbError& e) {
        lines << QStringLiteral("cluster:   não verificado: ") + e.message();
    }
    return lines;
}

} // namespace workshop
