#include "data/AppLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

namespace applog {

namespace {

struct State
{
    QMutex mutex;
    QString folder; // override; empty for the default
    qint64 maxBytes = 1024 * 1024;
    int keep = 2;
    QStringList secrets;
    QHash<QString, Link> links;
};

State& state()
{
    static State s;
    return s;
}

QString defaultFolder()
{
    if (qEnvironmentVariableIsSet("VANTOREL_LOG_DIR"))
        return qEnvironmentVariable("VANTOREL_LOG_DIR");
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vantorel");
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vantorel");
#endif
}

QString pathLocked(const State& s)
{
    const QString folder = s.folder.isEmpty() ? defaultFolder() : s.folder;
    return QDir(folder).filePath(QStringLiteral("vantorel.log"));
}

// One line: no line breaks or tabs inside a field, secrets blanked.
QString field(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        text.replace(secret, QStringLiteral("***"));
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

void rotate(const State& s, const QString& file)
{
    if (s.keep <= 0) {
        QFile::remove(file);
        return;
    }
    QFile::remove(file + QLatin1Char('.') + QString::number(s.keep));
    for (int i = s.keep - 1; i >= 1; --i)
        QFile::rename(file + QLatin1Char('.') + QString::number(i), file + QLatin1Char('.') + QString::number(i + 1));
    QFile::rename(file, file + QStringLiteral(".1"));
}

void writeLocked(State& s, const QString& kind, const QStringList& fields)
{
    QStringList parts;
    const QDateTime now = QDateTime::currentDateTime();
    parts << now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) << QString::number(QCoreApplication::applicationPid()) << kind;
    for (const QString& f : fields)
        parts << field(f, s.secrets);
    const QByteArray line = parts.join(QLatin1Char('\t')).toUtf8() + '\n';

    const QString file = pathLocked(s);
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QFileInfo info(file);
    if (info.exists() && info.size() > 0 && info.size() + line.size() > s.maxBytes)
        rotate(s, file);
    QFile f(file);
    // A log that cannot be written never stops the terminal.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(line);
}

void write(const QString& kind, const QStringList& fields)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    writeLocked(s, kind, fields);
}

QString orNone(const QString& v)
{
    return v.trimmed().isEmpty() ? QStringLiteral("-") : v;
}

} // namespace

void action(const QString& user, const QString& order, const QString& item, const QString& what)
{
    write(QStringLiteral("ACAO"), {QStringLiteral("usuario=") + orNone(user), QStringLiteral("os=") + orNone(order),
                                   QStringLiteral("problema=") + orNone(item), what});
}

void error(const QString& text)
{
    write(QStringLiteral("ERRO"), {text});
}

void note(const QString& text)
{
    write(QStringLiteral("INFO"), {text});
}

void connection(Link link, const QString& connectionName, const QString& detail)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    const auto it = s.links.constFind(connectionName);
    const bool known = it != s.links.constEnd();
    if (known && *it == link)
        return;
    s.links.insert(connectionName, link);
    QString text;
    if (link == Link::Up)
        text = known ? QStringLiteral("conexão restabelecida") : QStringLiteral("conexão aberta");
    else
        text = known ? QStringLiteral("conexão perdida") : QStringLiteral("sem conexão");
    QStringList fields{text, connectionName};
    if (!detail.isEmpty())
        fields << detail;
    writeLocked(s, QStringLiteral("CONEXAO"), fields);
}

void addSecret(const QString& secret)
{
    if (secret.isEmpty())
        return;
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.secrets.contains(secret))
        s.secrets << secret;
}

QString path()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return pathLocked(s);
}

void setLimits(qint64 maxBytes, int keep)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.maxBytes = maxBytes;
    s.keep = keep;
}

void setDirectory(const QString& folder)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.folder = folder;
}

void resetConnectionStates()
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.links.clear();
}

} // namespace applog
