/*
 * Builds the database connection settings from a hand-read INI file and the environment, and finds
 * the host in sys.txt. load starts from the struct's defaults, overlays the file's database keys,
 * then the VANTOREL_DB_* variables. It records in a SettingsReport where each value came from and
 * every problem found, and registers the winning password with the log's redaction. readSysTxt
 * picks sys.txt beside the executable, or else the fallback path, and returns its first line as
 * the host.
 */
#include "data/ConnectionSettings.h"

#include "data/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace data {

namespace {

// The INI file read by hand: a value is taken as written up to the end of the
// line (blanks around it dropped, one pair of surrounding double quotes
// removed), so that a password may hold any character, commas and
// semicolons included.
struct IniValues
{
    // A later line with the same section and key overwrites the earlier one.
    QHash<QString, QString> values; // "section/key", lower case
    // Messages in Portuguese, each with the 1-based line number.
    QStringList problems;
};

IniValues readIni(QFile& f)
{
    IniValues ini;
    QString section;
    int lineNo = 0;
    // The whole file is decoded as UTF-8; the '\r' stripped below makes CRLF files read the same.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        // Only a whole line can be a comment: a ';' or '#' after a value stays part of that value.
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char(';')))
            continue;
        // Keys before any header get an empty section, so they are stored as "/key" and later
        // reported as unknown.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // Catches both a line with no '=' and one starting with it ("=x"). The split is at the
        // first '=', so "password = a=b" gives the value "a=b".
        if (eq <= 0) {
            ini.problems << QStringLiteral("linha %1 sem '='").arg(lineNo);
            continue;
        }
        const QString key = t.left(eq).trimmed().toLower();
        QString value = t.mid(eq + 1).trimmed();
        // Quotes go only when both ends have one: "\"\"" becomes empty, while a lone "\"" stays.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        ini.values.insert(section + QLatin1Char('/') + key, value);
    }
    return ini;
}

// Accepts 1 to 65535 after trimming. On failure *port is left as it was, so "70000" keeps the
// default or the file's port.
bool validPort(const QString& text, int* port)
{
    bool ok = false;
    const int p = text.trimmed().toInt(&ok);
    if (!ok || p <= 0 || p >= 65536)
        return false;
    *port = p;
    return true;
}

} // namespace

ConnectionSettings ConnectionSettings::fromEnvironment()
{
    // Goes through load, so the file's values apply before the environment's; no report is kept.
    return load(settingsFilePath());
}

ConnectionSettings ConnectionSettings::load(const QString& settingsFile, SettingsReport* report)
{
    ConnectionSettings s;
    SettingsReport local;
    // With no report from the caller, a local one absorbs the bookkeeping. A passed report is
    // reset first.
    SettingsReport& r = report ? *report : local;
    r = SettingsReport{};
    r.file = settingsFile;

    // A missing file is no problem: fileFound stays false and only the defaults and the
    // environment apply.
    if (!settingsFile.isEmpty() && QFileInfo(settingsFile).isFile()) {
        r.fileFound = true;
        QFile f(settingsFile);
        if (f.open(QIODevice::ReadOnly)) {
            r.fileReadable = true;
            const IniValues ini = readIni(f);
            r.problems = ini.problems;
            static const QStringList known{QStringLiteral("database/port"), QStringLiteral("database/name"),
                                           QStringLiteral("database/user"), QStringLiteral("database/password"),
                                           QStringLiteral("workshop/reminder_hours")};
            // Any other key, for example one under the wrong section, is reported but otherwise
            // ignored.
            for (auto it = ini.values.constBegin(); it != ini.values.constEnd(); ++it)
                if (!known.contains(it.key()))
                    r.problems << QStringLiteral("chave desconhecida: %1").arg(it.key());
            if (ini.values.contains(QStringLiteral("database/port"))) {
                if (validPort(ini.values.value(QStringLiteral("database/port")), &s.port))
                    r.port = SettingOrigin::File;
                else
                    r.problems << QStringLiteral("porta inválida: %1").arg(ini.values.value(QStringLiteral("database/port")));
            }
            if (ini.values.contains(QStringLiteral("database/name"))) {
                s.database = ini.values.value(QStringLiteral("database/name"));
                r.database = SettingOrigin::File;
            }
            if (ini.values.contains(QStringLiteral("database/user"))) {
                s.user = ini.values.value(QStringLiteral("database/user"));
                r.user = SettingOrigin::File;
            }
            if (ini.values.contains(QStringLiteral("database/password"))) {
                s.password = ini.values.value(QStringLiteral("database/password"));
                r.password = SettingOrigin::File;
                // Set only for a non-empty password in a file that other users may read.
                r.passwordReadableByAll = !s.password.isEmpty()
                    && (QFileInfo(settingsFile).permissions() & QFileDevice::ReadOther);
            }
        } else {
            r.problems << QStringLiteral("não pode ser lido: %1").arg(f.errorString());
        }
    }

    // The environment comes after the file, so it overrides it. An invalid port here keeps the
    // file's port or the default.
    if (qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        if (validPort(qEnvironmentVariable("VANTOREL_DB_PORT"), &s.port))
            r.port = SettingOrigin::Environment;
        else
            r.problems << QStringLiteral("VANTOREL_DB_PORT inválida: %1").arg(qEnvironmentVariable("VANTOREL_DB_PORT"));
    }
    // A variable that is set but empty still overrides, leaving an empty database name.
    if (qEnvironmentVariableIsSet("VANTOREL_DB_NAME")) {
        s.database = qEnvironmentVariable("VANTOREL_DB_NAME");
        r.database = SettingOrigin::Environment;
    }
    if (qEnvironmentVariableIsSet("VANTOREL_DB_USER")) {
        s.user = qEnvironmentVariable("VANTOREL_DB_USER");
        r.user = SettingOrigin::Environment;
    }
    if (qEnvironmentVariableIsSet("VANTOREL_DB_PASSWORD")) {
        s.password = qEnvironmentVariable("VANTOREL_DB_PASSWORD");
        r.password = SettingOrigin::Environment;
    }
    // An empty password is ignored by addSecret.
    applog::addSecret(s.password);
    return s;
}

QString settingsFilePath()
{
    // VANTOREL_CONF wins even when empty; load then finds no file.
    if (qEnvironmentVariableIsSet("VANTOREL_CONF"))
        return qEnvironmentVariable("VANTOREL_CONF");
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\bkp\\vantorel.conf");
#else
    return QStringLiteral("/etc/vantorel/vantorel.conf");
#endif
}

// The key is "section/key" in any case. An absent file, an unreadable file or a missing key all
// give an empty text, just like an empty value. Problems are dropped.
QString settingsFileValue(const QString& settingsFile, const QString& key)
{
    QFile f(settingsFile);
    if (settingsFile.isEmpty() || !QFileInfo(settingsFile).isFile() || !f.open(QIODevice::ReadOnly))
        return {};
    return readIni(f).values.value(key.toLower());
}

QString originText(SettingOrigin origin, const SettingsReport& report, const char* environmentVariable)
{
    switch (origin) {
    case SettingOrigin::File: return QStringLiteral("arquivo ") + report.file;
    // The variable's name is used only for this origin.
    case SettingOrigin::Environment: return QStringLiteral("ambiente ") + QString::fromLatin1(environmentVariable);
    case SettingOrigin::Default: break;
    }
    return QStringLiteral("padrão");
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
    // Beside the executable only counts as a regular file. The fallback is returned unchecked, and
    // readSysTxt decides.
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
    // Read byte by byte up to the first '\n'. A file with no line break is read whole, and an
    // empty file gives an empty host with status Ok.
    char c = 0;
    while (f.getChar(&c)) {
        if (c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    // Decoded with the system's locale encoding, unlike the INI file's UTF-8.
    QStringDecoder decoder(QStringDecoder::System);
    r.host = decoder.decode(line);
    r.status = SysTxtStatus::Ok;
    return r;
}

} // namespace data
