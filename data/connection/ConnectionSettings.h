#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace data {

// Where a setting in effect came from.
enum class SettingOrigin { Default, File, Environment };

// How the link to the server is protected (`tls` under [database]).
//   Preferred: TLS whenever the server offers it, plain otherwise.
//   Required:  never work over a plain link.
//   Verify:    also the server's certificate against `ca`, and the host name
//              the terminal connected to.
enum class TlsMode { Preferred, Required, Verify };

// "preferred", "required", "verify".
QString tlsModeName(TlsMode mode);

// The origin of each setting that the settings file and the environment
// may give, and what was wrong with the file.
struct SettingsReport
{
    QString file;          // the settings file looked for
    bool fileFound = false; // something is there (a file, a folder, a link...)
    bool fileReadable = false;
    // Why what is there is not a settings file (a folder, a link that leads
    // nowhere, binary content, far too big); nothing of it is used then.
    QString notSettingsFile;
    // The file gives a password and its mode is wider than 600 or 640
    // (another user may read it, or someone besides its owner may change
    // it); the mode as chmod writes it ("644").
    bool passwordReadableByAll = false;
    QString passwordFileMode;
    SettingOrigin port = SettingOrigin::Default;
    SettingOrigin database = SettingOrigin::Default;
    SettingOrigin user = SettingOrigin::Default;
    SettingOrigin password = SettingOrigin::Default;
    SettingOrigin hosts = SettingOrigin::Default;
    SettingOrigin tls = SettingOrigin::Default;
    SettingOrigin ca = SettingOrigin::Default;
    SettingOrigin cert = SettingOrigin::Default;
    SettingOrigin key = SettingOrigin::Default;
    QStringList problems;  // unknown keys, a bad port... (never a value of the password); capped
    // Where the password in use may not be what was meant: blanks at either
    // end, quotes around it, quotes or blanks dropped from the file's line.
    QStringList passwordWarnings;
};

// At most this many problems are listed; one more line counts the rest.
constexpr int kMaxSettingsProblems = 20;

// Where the terminal finds its database. The host comes from the first line
// of sys.txt, read afresh at every connection attempt; everything else has a
// default that the settings file and then the environment may override.
struct ConnectionSettings
{
    QString host;
    int port = 3306;
    QString database = QStringLiteral("beleza");
    QString user = QStringLiteral("root");
    QString password; // never built in, logged or shown
    // More servers of the same database (the nodes of a cluster), tried in
    // order after the host when it cannot be used: "host" or "host:port",
    // comma-separated, as written; see data/connection/NodeList.h.
    QString hosts;
    // The link's protection and its files (PEM): the certificate authority
    // the server's certificate must come from, and the terminal's own
    // certificate and key for a server that asks for one. A `ca` makes the
    // client library check the server's certificate chain in every mode.
    // An unknown `tls` value counts as verify: a mistyped protection is
    // never a weaker one.
    TlsMode tls = TlsMode::Preferred;
    QString ca;
    QString cert;
    QString key;

    // Defaults, then the settings file (settingsFilePath()), then
    // VANTOREL_DB_PORT, VANTOREL_DB_NAME, VANTOREL_DB_USER,
    // VANTOREL_DB_PASSWORD, VANTOREL_DB_HOSTS, VANTOREL_DB_TLS,
    // VANTOREL_DB_CA, VANTOREL_DB_CERT and VANTOREL_DB_KEY from the
    // environment. The host is not touched.
    static ConnectionSettings fromEnvironment();
    // The same from a given settings file; report (when given) says where
    // each setting came from. A password found is registered with the log as
    // a secret, so that it never reaches a log line.
    static ConnectionSettings load(const QString& settingsFile, SettingsReport* report = nullptr);
};

// The settings file: VANTOREL_CONF when set, else /etc/vantorel/vantorel.conf
// (c:\bkp\vantorel.conf on Windows). An INI file:
//   [database]
//   port = 3306
//   name = beleza
//   user = root
//   password = ...
//   hosts = 10.0.0.12, 10.0.0.13:3307
//   tls = preferred | required | verify
//   ca = /etc/vantorel/ca.pem
//   cert = ...   key = ...
QString settingsFilePath();

// One value of the settings file by "section/key" (lower case), as written;
// empty when the file, or the key in it, is missing. For the terminal's own
// settings beside the connection's ([workshop] reminder_hours).
QString settingsFileValue(const QString& settingsFile, const QString& key);

// Words for a setting's origin, as --check prints them.
QString originText(SettingOrigin origin, const SettingsReport& report, const char* environmentVariable);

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

// The program's own sys.txt, the one every connection and --check go by.
SysTxtResult programSysTxt();

// What a person is told when sys.txt is in neither place; on a terminal,
// with both places looked for under it (beside the program, then `path`).
QString sysTxtMissingText();
QString sysTxtMissingLines(const QString& path);

using BeforeConnect = std::function<bool(ConnectionSettings&)>;
// How a program tells that sys.txt is missing (a box, a line on stderr).
using SysTxtMissing = std::function<void(const SysTxtResult&)>;

// The before-connect step of every connection: the host from the program's
// sys.txt, read afresh at each attempt. A missing file keeps the attempt from
// being made (false), after onMissing when given; an unreadable one is a
// DbError. Without onMissing it says nothing, as a connection off the
// window's thread must.
BeforeConnect sysTxtBeforeConnect(SysTxtMissing onMissing = {});

// The same test at start, before anything connects: false, after onMissing,
// when sys.txt is in neither place. An unreadable one is left to the first
// connection to report.
bool sysTxtPresent(const SysTxtMissing& onMissing);

} // namespace data
