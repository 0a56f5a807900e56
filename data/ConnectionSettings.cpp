#include "data/ConnectionSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace data {

ConnectionSettings ConnectionSettings::fromEnvironment()
{
    ConnectionSettings s;
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VANTOREL_DB_PORT", &ok);
    if (ok && port > 0 && port < 65536)
        s.port = port;
    if (qEnvironmentVariableIsSet("VANTOREL_DB_NAME"))
        s.database = qEnvironmentVariable("VANTOREL_DB_NAME");
    if (qEnvironmentVariableIsSet("VANTOREL_DB_USER"))
        s.user = qEnvironmentVariable("VANTOREL_DB_USER");
    if (qEnvironmentVariableIsSet("VANTOREL_DB_PASSWORD"))
        s.password = qEnvironmentVariable("VANTOREL_DB_PASSWORD");
    return s;
}

QString fallbackSysTxtPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\bkp\\sys.txt");
#else
    return QStringLiteral("/etc/vantorel/sys.txt");
#endif
}

QString sysTxtPath(const QString& executableDir, const QString& fallback)
{
    const QString beside = QDir(executableDir).filePath(QStringLiteral("sys.txt"));
    if (QFileInfo(beside).isFile())
        return beside;
    return fallback;
}

SysTxtResult readSysTxt(const QString& executableDir, const QString& fallback)
{
    SysTxtResult r;
    r.path = sysTxtPath(executableDir, fallback);
    if (!QFileInfo::exists(r.path)) {
        r.status = SysTxtStatus::Missing;
        return r;
    }
    QFile f(r.path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.status = SysTxtStatus::Unreadable;
        r.error = f.errorString();
        return r;
    }
    // Only the first line counts, up to its line break; blanks stay.
    QByteArray line;
    char c = 0;
    while (f.getChar(&c)) {
        if (c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    QStringDecoder decoder(QStringDecoder::System);
    r.host = decoder.decode(line);
    r.status = SysTxtStatus::Ok;
    return r;
}

} // namespace data
