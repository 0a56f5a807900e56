#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace data {

struct ConnectionSettings;

// One database server the terminal may use.
struct Node
{
    QString host;
    int port = 3306;

    // "host:port" ("[v6]:port" for an IPv6 address), as logs and --check show it.
    QString text() const;
    bool operator==(const Node& other) const = default;
};

// Reads a node list: entries separated by commas, each a host name or an
// IPv4 address, or an IPv6 address in brackets, with an optional ":port"
// (1 to 65535); an entry without a port takes `defaultPort`. Blank entries
// are ignored; anything else is left out and named in `problems`, the first
// MaxNodeListProblems of them and then how many more.
constexpr int MaxNodeListProblems = 20;
QList<Node> parseNodeList(const QString& text, int defaultPort, QStringList* problems = nullptr);

// The nodes a connection tries, in order: the settings' host (sys.txt's)
// and port first, then the `hosts` list; each node once. Empty when no host
// is known.
QList<Node> candidateNodes(const ConnectionSettings& settings);

// The first `max` of `lines`, then "e mais N" for the rest: what a message
// or a log line says of a long node list stays short.
QStringList firstOf(const QStringList& lines, int max);

} // namespace data
