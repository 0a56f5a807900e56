#pragma once

#include <QString>
#include <optional>

namespace data {

// Where the terminal finds its database. The host comes from the first line
// of sys.txt, read afresh at every connection attempt; everything else has a
// default that the environment may override.
struct ConnectionSettings
{
    QString host;
    int port = 3306;
    QString database = QStringLiteral("beleza");
    QString user = QStringLiteral("root");
    QString password; // never built in, logged or shown

    // Defaults, then VANTOREL_DB_PORT, VANTOREL_DB_NAME, VANTOREL_DB_USER and
    // VANTOREL_DB_PASSWORD from the environment. The host is not touched.
    static ConnectionSettings fromEnvironment();
};

// sys.txt beside the executable wins; otherwise the fixed fallback path.
QString fallbackSysTxtPath();
QString sysTxtPath(const QString& executableDir, const QString& fallback = fallbackSysTxtPath());

enum class SysTxtStatus { Ok, Missing, Unreadable };

struct SysTxtResult
{
    SysTxtStatus status = SysTxtStatus::Missing;
    QString path;
    QString host;  // the first line, unchanged (trailing blanks kept)
    QString error; // when unreadable
};

// Reads the first line of the settings file found for executableDir.
SysTxtResult readSysTxt(const QString& executableDir, const QString& fallback = fallbackSysTxtPath());

} // namespace data
