/*
 * Turns a comma-separated server list into Node values and builds the ordered list of nodes a
 * connection tries. parseNodeList trims each entry and hands it to parseEntry, which accepts
 * bracketed IPv6, bare IPv6, host:port and plain host forms, with parsePort checking the port.
 * candidateNodes puts the settings' host first, then appends listed nodes not already present.
 */
#include "data/NodeList.h"

#include "data/ConnectionSettings.h"

namespace data {

QString Node::text() const
{
    // Brackets keep an IPv6 address's colons apart from the port's, e.g. host "::1" with port 3306
    // gives "[::1]:3306".
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

namespace {

bool parsePort(const QString& text, int* port)
{
    bool ok = false;
    const int p = text.toInt(&ok);
    // Only 1 to 65535 pass, and *port is written only on success.
    if (!ok || p <= 0 || p >= 65536)
        return false;
    *port = p;
    return true;
}

bool parseEntry(const QString& entry, int defaultPort, Node* node)
{
    node->port = defaultPort;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        // Rejects "[]" (close 1) and a missing "]" (close -1).
        if (close < 2)
            return false;
        node->host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (rest.isEmpty())
            return true;
        // After "]" only ":port" may follow, e.g. "[fe80::1]:3307" gives 3307, while "[::1]x" is
        // refused.
        return rest.startsWith(QLatin1Char(':')) && parsePort(rest.mid(1), &node->port);
    }
    const qsizetype colons = entry.count(QLatin1Char(':'));
    if (colons > 1) {
        node->host = entry; // a bare IPv6 address: no port can follow it
        return true;
    }
    if (colons == 1) {
        node->host = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!parsePort(entry.section(QLatin1Char(':'), 1).trimmed(), &node->port))
            return false;
    } else {
        node->host = entry;
    }
    // A blank inside a name is a typo, never a host.
    return !node->host.isEmpty() && !node->host.contains(QLatin1Char(' '));
}

} // namespace

QList<Node> parseNodeList(const QString& text, int defaultPort, QStringList* problems)
{
    QList<Node> out;
    const QStringList entries = text.split(QLatin1Char(','));
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        Node node;
        if (parseEntry(entry, defaultPort, &node))
            out << node;
        else if (problems)
            problems->append(QStringLiteral("nó inválido na lista de servidores: %1").arg(entry));
    }
    return out;
}

QList<Node> candidateNodes(const ConnectionSettings& settings)
{
    QList<Node> out;
    // sys.txt's host goes as written, as it always has.
    if (!settings.host.trimmed().isEmpty())
        out << Node{settings.host, settings.port};
    for (const Node& n : parseNodeList(settings.hosts, settings.port)) {
        // Equality compares host text and port, so a listed "db:3306" is dropped when the settings
        // already give host "db", port 3306.
        if (!out.contains(n))
            out << n;
    }
    return out;
}

} // namespace data
