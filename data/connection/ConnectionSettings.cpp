#include "data/connection/ConnectionSettings.h"

#include "data/AppLog.h"
#include "data/connection/DbError.h"
#include "data/connection/NodeList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <tuple>

namespace data {

namespace {

// The INI file read by hand: a value is the text after '=' to the end of the
// line with the blanks around it dropped, and one pair of surrounding double
// quotes removed (the way to keep blanks at either end), so that a password
// may hold any character, commas and semicolons included.
struct IniValues
{
    QHash<QString, QString> values; // "section/key", lower case
    QStringList problems;
    qsizetype droppedProblems = 0;
    // How the password was written, for the warnings of --check.
    bool passwordTrailingBlanks = false; // unquoted, blanks before the line's end dropped
    bool passwordQuoted = false;         // one pair of quotes removed

    void problem(const QString& text)
    {
        if (problems.size() < kMaxSettingsProblems)
            problems << text;
        else
            ++droppedProblems;
    }
};

// A settings file is a few lines; anything much bigger is not one, and is
// never read whole into memory.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

// Bytes no text file holds (NUL and the control characters other than tab,
// line feed, carriage return and form feed).
bool looksBinary(const QByteArray& bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return true;
    }
    return false;
}

IniValues parseIni(const QByteArray& bytes)
{
    IniValues ini;
    QString section;
    int lineNo = 0;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString line : lines) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            ini.problem(QStringLiteral("linha %1 sem '='").arg(lineNo));
            continue;
        }
        const QString key = section + QLatin1Char('/') + t.left(eq).trimmed().toLower();
        QString value = t.mid(eq + 1).trimmed();
        const bool quoted = value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'));
        if (quoted)
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("database/password")) {
            ini.passwordQuoted = quoted;
            ini.passwordTrailingBlanks = !quoted && !value.isEmpty() && line.back().isSpace();
        }
        ini.values.insert(key, value);
    }
    return ini;
}

// What is at the path when it is not a settings file one can read; empty for
// a regular file (or nothing at all: see exists).
QString notASettingsFile(const QString& path, bool* exists)
{
    const QFileInfo info(path);
    *exists = info.exists() || info.isSymLink();
    if (!*exists)
        return {};
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("link simbólico que não leva a um arquivo (destino ausente ou laço de links)");
    if (info.isDir())
        return QStringLiteral("é uma pasta");
    if (!info.isFile())
        return QStringLiteral("não é um arquivo comum");
    if (info.size() > kMaxSettingsBytes)
        return QStringLiteral("grande demais (%1 bytes)").arg(info.size());
    return {};
}

// The file read with its size bounded; notSettings says why it is not a
// settings file, error why it could not be read.
QByteArray readSettingsBytes(const QString& path, bool* exists, QString* notSettings, QString* error)
{
    *notSettings = notASettingsFile(path, exists);
    if (!*exists || !notSettings->isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    const QByteArray bytes = f.read(kMaxSettingsBytes + 1);
    if (bytes.size() > kMaxSettingsBytes) {
        *notSettings = QStringLiteral("grande demais");
        return {};
    }
    if (looksBinary(bytes)) {
        *notSettings = QStringLiteral("conteúdo binário");
        return {};
    }
    return bytes;
}

bool blankAtEitherEnd(const QString& text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

bool inQuotes(const QString& text)
{
    return text.size() >= 2
        && ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
            || (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\''))));
}

// A TLS setting's value: "preferred", "required", "verify" in any case;
// anything else is reported and taken as verify.
TlsMode parseTlsMode(const QString& text, const QString& where, QStringList* problems)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("preferred"))
        return TlsMode::Preferred;
    if (t == QLatin1String("required"))
        return TlsMode::Required;
    if (t != QLatin1String("verify"))
        *problems << QStringLiteral("%1 inválido: \"%2\" (use preferred, required ou verify); usado verify")
                         .arg(where, text);
    return TlsMode::Verify;
}

// A file of the TLS settings: the driver's option string cannot carry a ';'.
bool validTlsPath(const QString& path, const QString& where, QStringList* problems)
{
    if (!path.contains(QLatin1Char(';')))
        return true;
    *problems << QStringLiteral("%1: o caminho não pode conter ';' (ignorado)").arg(where);
    return false;
}

// The mode of a file as chmod writes it ("640"), and whether it is wider
// than owner read-write and group read: someone besides the owner and the
// group could read it, or someone besides the owner could change it.
QString fileMode(const QString& path, bool* tooOpen)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const int owner = ((p & QFileDevice::ReadOwner) ? 4 : 0) | ((p & QFileDevice::WriteOwner) ? 2 : 0)
        | ((p & QFileDevice::ExeOwner) ? 1 : 0);
    const int group = ((p & QFileDevice::ReadGroup) ? 4 : 0) | ((p & QFileDevice::WriteGroup) ? 2 : 0)
        | ((p & QFileDevice::ExeGroup) ? 1 : 0);
    const int other = ((p & QFileDevice::ReadOther) ? 4 : 0) | ((p & QFileDevice::WriteOther) ? 2 : 0)
        | ((p & QFileDevice::ExeOther) ? 1 : 0);
    *tooOpen = other != 0 || (group & ~4) != 0 || (owner & 1) != 0;
    return QStringLiteral("%1%2%3").arg(owner).arg(group).arg(other);
}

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
    return load(settingsFilePath());
}

namespace {

// The password as the file gives it, and what --check should say of how it
// was written (never the password itself) and of the file's permissions.
void takeFilePassword(const IniValues& ini, const QString& settingsFile, ConnectionSettings& s, SettingsReport& r)
{
    s.password = ini.values.value(QStringLiteral("database/password"));
    r.password = SettingOrigin::File;
#ifndef Q_OS_WIN
    if (!s.password.isEmpty()) {
        bool tooOpen = false;
        r.passwordFileMode = fileMode(settingsFile, &tooOpen);
        r.passwordReadableByAll = tooOpen;
    }
#endif
    // Said without the password itself: how it was taken, where
    // that may not be what was meant.
    if (ini.passwordTrailingBlanks)
        r.passwordWarnings << QStringLiteral("os espaços no fim da linha da senha foram ignorados; se fazem "
                                             "parte dela, escreva a senha entre aspas");
    if (ini.passwordQuoted)
        r.passwordWarnings << QStringLiteral("as aspas em volta da senha foram retiradas; se fazem parte "
                                             "dela, escreva-a entre mais um par de aspas");
    if (blankAtEitherEnd(s.password))
        r.passwordWarnings << QStringLiteral("a senha começa ou termina com espaço");
    if (inQuotes(s.password))
        r.passwordWarnings << QStringLiteral("a senha está entre aspas, que fazem parte dela");
}

// The settings file's values over the defaults; its own problems after those
// found on the way.
void takeFileValues(IniValues& ini, const QString& settingsFile, ConnectionSettings& s, SettingsReport& r)
{
    static const QStringList known{QStringLiteral("database/port"), QStringLiteral("database/name"),
                                   QStringLiteral("database/user"), QStringLiteral("database/password"),
                                   QStringLiteral("database/hosts"), QStringLiteral("database/tls"),
                                   QStringLiteral("database/ca"), QStringLiteral("database/cert"),
                                   QStringLiteral("database/key"), QStringLiteral("workshop/reminder_hours"),
                                   QStringLiteral("workshop/opening_hours"), QStringLiteral("workshop/probe_seconds"),
                                   QStringLiteral("workshop/refresh_seconds")};
    for (auto it = ini.values.constBegin(); it != ini.values.constEnd(); ++it)
        if (!known.contains(it.key()))
            ini.problem(QStringLiteral("chave desconhecida: %1").arg(it.key()));
    if (ini.values.contains(QStringLiteral("database/port"))) {
        if (validPort(ini.values.value(QStringLiteral("database/port")), &s.port))
            r.port = SettingOrigin::File;
        else
            ini.problem(QStringLiteral("porta inválida: %1").arg(ini.values.value(QStringLiteral("database/port"))));
    }
    if (ini.values.contains(QStringLiteral("database/name"))) {
        s.database = ini.values.value(QStringLiteral("database/name"));
        r.database = SettingOrigin::File;
    }
    if (ini.values.contains(QStringLiteral("database/user"))) {
        s.user = ini.values.value(QStringLiteral("database/user"));
        r.user = SettingOrigin::File;
    }
    if (ini.values.contains(QStringLiteral("database/password")))
        takeFilePassword(ini, settingsFile, s, r);
    if (ini.values.contains(QStringLiteral("database/hosts"))) {
        s.hosts = ini.values.value(QStringLiteral("database/hosts"));
        r.hosts = SettingOrigin::File;
    }
    if (ini.values.contains(QStringLiteral("database/tls"))) {
        s.tls = parseTlsMode(ini.values.value(QStringLiteral("database/tls")), QStringLiteral("tls"), &r.problems);
        r.tls = SettingOrigin::File;
    }
    for (auto [key, field, origin] : {std::tuple{"database/ca", &s.ca, &r.ca},
                                      std::tuple{"database/cert", &s.cert, &r.cert},
                                      std::tuple{"database/key", &s.key, &r.key}}) {
        const QString k = QString::fromLatin1(key);
        if (ini.values.contains(k) && validTlsPath(ini.values.value(k), k.mid(9), &r.problems)) {
            *field = ini.values.value(k);
            *origin = SettingOrigin::File;
        }
    }
    if (ini.droppedProblems > 0)
        ini.problems << QStringLiteral("mais %1 avisos não mostrados").arg(ini.droppedProblems);
    r.problems << ini.problems;
}

// The environment's values over the file's, each used exactly as it stands.
void takeEnvironmentValues(ConnectionSettings& s, SettingsReport& r)
{
    if (qEnvironmentVariableIsSet("VANTOREL_DB_PORT")) {
        if (validPort(qEnvironmentVariable("VANTOREL_DB_PORT"), &s.port))
            r.port = SettingOrigin::Environment;
        else
            r.problems << QStringLiteral("VANTOREL_DB_PORT inválida: %1").arg(qEnvironmentVariable("VANTOREL_DB_PORT"));
    }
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
        // The environment's value is used exactly as it stands.
        if (blankAtEitherEnd(s.password))
            r.passwordWarnings << QStringLiteral("VANTOREL_DB_PASSWORD começa ou termina com espaço (usada como está)");
        if (inQuotes(s.password))
            r.passwordWarnings << QStringLiteral("VANTOREL_DB_PASSWORD está entre aspas, que fazem parte da senha");
    }
    if (qEnvironmentVariableIsSet("VANTOREL_DB_HOSTS")) {
        s.hosts = qEnvironmentVariable("VANTOREL_DB_HOSTS");
        r.hosts = SettingOrigin::Environment;
    }
    if (qEnvironmentVariableIsSet("VANTOREL_DB_TLS")) {
        s.tls = parseTlsMode(qEnvironmentVariable("VANTOREL_DB_TLS"), QStringLiteral("VANTOREL_DB_TLS"), &r.problems);
        r.tls = SettingOrigin::Environment;
    }
    for (auto [name, field, origin] : {std::tuple{"VANTOREL_DB_CA", &s.ca, &r.ca},
                                       std::tuple{"VANTOREL_DB_CERT", &s.cert, &r.cert},
                                       std::tuple{"VANTOREL_DB_KEY", &s.key, &r.key}}) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        const QString value = qEnvironmentVariable(name);
        if (validTlsPath(value, QString::fromLatin1(name), &r.problems)) {
            *field = value;
            *origin = SettingOrigin::Environment;
        }
    }
}

} // namespace

ConnectionSettings ConnectionSettings::load(const QString& settingsFile, SettingsReport* report)
{
    ConnectionSettings s;
    SettingsReport local;
    SettingsReport& r = report ? *report : local;
    r = SettingsReport{};
    r.file = settingsFile;

    QString notSettings, readError;
    const QByteArray bytes = settingsFile.isEmpty()
        ? QByteArray()
        : readSettingsBytes(settingsFile, &r.fileFound, &notSettings, &readError);
    if (!notSettings.isEmpty()) {
        // Nothing of it is used: junk must not become a user or a password.
        r.notSettingsFile = notSettings;
    } else if (!readError.isEmpty()) {
        r.problems << QStringLiteral("não pode ser lido: %1").arg(readError);
    } else if (r.fileFound) {
        r.fileReadable = true;
        IniValues ini = parseIni(bytes);
        takeFileValues(ini, settingsFile, s, r);
    }

    takeEnvironmentValues(s, r);
    if (r.hosts != SettingOrigin::Default)
        parseNodeList(s.hosts, s.port, &r.problems);
    applog::addSecret(s.password);
    return s;
}

QString tlsModeName(TlsMode mode)
{
    switch (mode) {
    case TlsMode::Required: return QStringLiteral("required");
    case TlsMode::Verify: return QStringLiteral("verify");
    case TlsMode::Preferred: break;
    }
    return QStringLiteral("preferred");
}

QString settingsFilePath()
{
    if (qEnvironmentVariableIsSet("VANTOREL_CONF"))
        return qEnvironmentVariable("VANTOREL_CONF");
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\bkp\\vantorel.conf");
#else
    return QStringLiteral("/etc/vantorel/vantorel.conf");
#endif
}

QString settingsFileValue(const QString& settingsFile, const QString& key)
{
    if (settingsFile.isEmpty())
        return {};
    bool exists = false;
    QString notSettings, error;
    const QByteArray bytes = readSettingsBytes(settingsFile, &exists, &notSettings, &error);
    if (!exists || !notSettings.isEmpty() || !error.isEmpty())
        return {};
    return parseIni(bytes).values.value(key.toLower());
}

QString originText(SettingOrigin origin, const SettingsReport& report, const char* environmentVariable)
{
    switch (origin) {
    case SettingOrigin::File: return QStringLiteral("arquivo ") + report.file;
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

SysTxtResult programSysTxt()
{
    return readSysTxt(QCoreApplication::applicationDirPath());
}

QString sysTxtMissingText()
{
    return QStringLiteral("Arquivo sys.txt não encontrato. Por favor, entre em contato com o suporte");
}

QString sysTxtMissingLines(const QString& path)
{
    // Both places, in the order they are tried, as --check lists them: the
    // one beside the program is often the one IT meant.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sys.txt"));
    QString places = path;
    if (QFileInfo(beside).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        places = beside + QStringLiteral(" e em ") + path;
    return sysTxtMissingText() + QStringLiteral("\n(procurado em ") + places + QStringLiteral(")\n");
}

BeforeConnect sysTxtBeforeConnect(SysTxtMissing onMissing)
{
    return [onMissing = std::move(onMissing)](ConnectionSettings& s) {
        const SysTxtResult r = programSysTxt();
        if (r.status == SysTxtStatus::Missing) {
            if (onMissing)
                onMissing(r);
            return false;
        }
        if (r.status == SysTxtStatus::Unreadable)
            throw DbError(r.path + QStringLiteral(": ") + r.error);
        s.host = r.host;
        return true;
    };
}

bool sysTxtPresent(const SysTxtMissing& onMissing)
{
    const SysTxtResult r = programSysTxt();
    if (r.status != SysTxtStatus::Missing)
        return true;
    if (onMissing)
        onMissing(r);
    return false;
}

} // namespace data
