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

// Reads a node list: entries separated by commas, each "host" or
// "host:port" ("[v6 address]:port" for IPv6); an entry without a port takes
// `defaultPort`. Blank entries are ignored; a bad one is left out and named
// in `problems`.
QList<Node> parseNodeList(const QString& text, int defaultPort, QStringList* problems = nullptr);

// The nodes a connection tries, in order: the settings' host (sys.txt's)
// and port first, then the `hosts` list; each node once. Empty when no host
// is known.
QList<Node> candidateNodes(const ConnectionSettings& settings);

} // namespace data
