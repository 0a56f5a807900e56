/*
 * Reads a comma-separated list of database servers into host/port nodes, and builds the ordered
 * list of nodes a connection tries. parseNodeList trims each entry and hands it to parseEntry,
 * which checks the host and the optional port. Refused entries become Portuguese problem lines,
 * capped in number. candidateNodes puts the settings' host first, then the parsed list, and drops
 * repeats by comparing Node::text().
 */
#include "data/connection/NodeList.h"

#include "data/connection/ConnectionSettings.h"

#include <QSet>

namespace data {

QString Node::text() const
{
    // Any host with a ':' is bracketed so the port's colon stays unambiguous: host "::1" with port
    // 3306 gives "[::1]:3306".
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

namespace {

// At most five characters, all digits, so toInt cannot overflow and "+80", " 80" and "" fail; the
// range check then refuses "0" and "99999". The port is written only on success, so a caller's
// default survives a failure.
bool parsePort(const QString& text, int* port)
{
    // Digits only: no sign, no blank, no second colon.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int p = text.toInt();
    if (p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

// A host name or an IPv4 address: labels of letters, digits, '-' and '_'
// between single dots.
bool isHostName(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    qsizetype label = 0;
    for (const QChar c : host) {
        if (c == u'.') {
            // A leading dot, or two dots in a row, leaves an empty label and is refused.
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'-' || c == u'_';
        if (!ok || ++label > 63)
            return false;
    }
    // A trailing dot ends with an empty label, so "db." is refused.
    return label > 0;
}

bool isIpv4Address(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (const QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

// Groups of one to four hexadecimal digits between colons, one "::" at
// most, an IPv4 address as the last two groups, and a zone after '%'.
bool isIpv6Address(const QString& address)
{
    const qsizetype zone = address.indexOf(u'%');
    const QString bare = zone < 0 ? address : address.left(zone);
    // A zone must pass the host-name rules, so "fe80::1%eth0" passes and an empty zone after '%'
    // is refused.
    if (zone >= 0 && !isHostName(address.mid(zone + 1)))
        return false;
    const qsizetype gap = bare.indexOf(QStringLiteral("::"));
    if (gap >= 0 && bare.indexOf(QStringLiteral("::"), gap + 1) >= 0)
        return false;
    int groups = 0;
    // Adds into the shared group counter. An empty side (an address starting or ending with "::")
    // adds nothing. Only the last part of the right side may be a dotted IPv4 address, which
    // counts as two groups.
    const auto countGroups = [&groups](const QString& side, bool lastSide) {
        if (side.isEmpty())
            return true;
        const QStringList parts = side.split(u':');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& p = parts.at(i);
            if (lastSide && i == parts.size() - 1 && p.contains(u'.')) {
                if (!isIpv4Address(p))
                    return false;
                groups += 2;
                continue;
            }
            if (p.isEmpty() || p.size() > 4)
                return false;
            for (const QChar c : p)
                if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
                    return false;
            ++groups;
        }
        return true;
    };
    // Without "::" exactly eight groups are needed. With it, fewer than eight, since the gap
    // stands for at least one group: "1::2" counts 2 and passes, "1:2:3:4:5:6:7::8" counts 8 and
    // fails.
    if (gap < 0)
        return countGroups(bare, true) && groups == 8;
    return countGroups(bare.left(gap), false) && countGroups(bare.mid(gap + 2), true) && groups < 8;
}

// Why an entry cannot be used, or empty when it can.
QString parseEntry(const QString& entry, int defaultPort, Node* node)
{
    // Set first so an entry without a port keeps the default.
    node->port = defaultPort;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        // The host is the text between the brackets, and after ']' only nothing or ':port' may
        // follow: "[::1]:3307" gives host "::1" and port 3307, while "[::1]x" is refused.
        if (close < 0 || !isIpv6Address(entry.mid(1, close - 1)))
            return QStringLiteral("endereço IPv6 inválido entre colchetes");
        node->host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (rest.isEmpty())
            return {};
        if (!rest.startsWith(u':') || !parsePort(rest.mid(1), &node->port))
            return QStringLiteral("porta inválida (de 1 a 65535)");
        return {};
    }
    const qsizetype colon = entry.indexOf(u':');
    // Two or more colons without brackets: a valid IPv6 address such as "::1" is answered with its
    // bracketed form, anything else with the host:porta hint.
    if (colon >= 0 && entry.indexOf(u':', colon + 1) >= 0) {
        if (isIpv6Address(entry))
            return QStringLiteral("escreva um endereço IPv6 entre colchetes: [%1]").arg(entry);
        return QStringLiteral("mais de um ':'; escreva host:porta");
    }
    // "db1:3307" gives host db1 and port 3307, while "db1:" fails later because parsePort refuses
    // an empty port.
    node->host = colon < 0 ? entry : entry.left(colon);
    if (!isHostName(node->host))
        return QStringLiteral("não é um nome de servidor nem um endereço IPv4");
    if (colon >= 0 && !parsePort(entry.mid(colon + 1), &node->port))
        return QStringLiteral("porta inválida (de 1 a 65535)");
    return {};
}

// A long list never floods a report: its first problems, then a count.
QString shown(const QString& entry)
{
    // An entry is cut to 60 characters plus an ellipsis, and tabs are written as \t, so the quoted
    // entry stays one short visible line.
    constexpr qsizetype Longest = 60;
    QString out = entry.size() > Longest ? entry.left(Longest) + QStringLiteral("…") : entry;
    out.replace(u'\t', QStringLiteral("\\t"));
    return out;
}

} // namespace

QList<Node> parseNodeList(const QString& text, int defaultPort, QStringList* problems)
{
    QList<Node> out;
    int dropped = 0;
    const QStringList entries = text.split(u',');
    for (const QString& raw : entries) {
        // Only blanks around an entry go; a tab or blank inside stays and is refused.
        const QString entry = raw.trimmed();
        // Blank entries, such as those from ",," or a trailing comma, are skipped without a
        // problem line.
        if (entry.isEmpty())
            continue;
        Node node;
        const QString why = parseEntry(entry, defaultPort, &node);
        if (why.isEmpty()) {
            out << node;
        } else if (problems) {
            // Counts every line already in `problems`, including the caller's own, so a list
            // passed in with 20 lines makes each new problem only add to the dropped count.
            if (problems->size() < MaxNodeListProblems)
                problems->append(QStringLiteral("nó inválido na lista de servidores: \"%1\": %2").arg(shown(entry), why));
            else
                ++dropped;
        }
    }
    // The count line comes after the cap, so the function can leave MaxNodeListProblems plus one
    // of its own lines.
    if (problems && dropped > 0)
        problems->append(QStringLiteral("mais %1 nós inválidos não mostrados").arg(dropped));
    return out;
}

QList<Node> candidateNodes(const ConnectionSettings& settings)
{
    QList<Node> out;
    // sys.txt's host goes as written, as it always has.
    if (!settings.host.trimmed().isEmpty())
        out << Node{settings.host, settings.port};
    // Each node once, in a time that grows with the list, not its square.
    QSet<QString> seen{out.isEmpty() ? QString() : out.first().text()};
    for (const Node& n : parseNodeList(settings.hosts, settings.port)) {
        if (!seen.contains(n.text())) {
            seen.insert(n.text());
            out << n;
        }
    }
    return out;
}

// A list no longer than `max` comes back unchanged. Otherwise 7 lines with max 5 give the first 5
// and "e mais 2".
QStringList firstOf(const QStringList& lines, int max)
{
    if (lines.size() <= max)
        return lines;
    QStringList out = lines.first(max);
    out << QStringLiteral("e mais %1").arg(lines.size() - max);
    return out;
}

} // namespace data
