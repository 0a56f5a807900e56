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
#include <QTemporaryFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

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

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The forms a secret takes in a line: as typed, and as a server echoes it
// inside a quoted literal (the client library's backslash escaping, or the
// quote doubled, with or without backslashes doubled). Longest first, so
// that a longer form is blanked before a shorter one inside it.
QStringList echoForms(const QString& secret)
{
    QString backslashed, doubled, bothDoubled;
    for (const QChar c : secret) {
        switch (c.unicode()) {
        case '\\':
            backslashed += QStringLiteral("\\\\");
            doubled += c;
            bothDoubled += QStringLiteral("\\\\");
            break;
        case '\'':
            backslashed += QStringLiteral("\\'");
            doubled += QStringLiteral("''");
            bothDoubled += QStringLiteral("''");
            break;
        case '"':
            backslashed += QStringLiteral("\\\"");
            doubled += c;
            bothDoubled += c;
            break;
        case '\n': backslashed += QStringLiteral("\\n"); doubled += c; bothDoubled += c; break;
        case '\r': backslashed += QStringLiteral("\\r"); doubled += c; bothDoubled += c; break;
        case 0: backslashed += QStringLiteral("\\0"); doubled += c; bothDoubled += c; break;
        case 0x1a: backslashed += QStringLiteral("\\Z"); doubled += c; bothDoubled += c; break;
        default:
            backslashed += c;
            doubled += c;
            bothDoubled += c;
        }
    }
    QStringList forms{secret, backslashed, doubled, bothDoubled};
    forms.removeDuplicates();
    std::sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return forms;
}

// Replaces each occurrence of `form` that stands as a whole token: a form
// beginning (ending) with a letter or digit must not have one just before
// (after) it.
void blankTokens(QString& text, const QString& form)
{
    if (form.isEmpty())
        return;
    const bool wordStart = isWordChar(form.front());
    const bool wordEnd = isWordChar(form.back());
    static const QString mask = QStringLiteral("***");
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(form, from);
        if (at < 0)
            return;
        const qsizetype after = at + form.size();
        const bool startOk = !wordStart || at == 0 || !isWordChar(text.at(at - 1));
        const bool endOk = !wordEnd || after >= text.size() || !isWordChar(text.at(after));
        if (startOk && endOk) {
            text.replace(at, form.size(), mask);
            from = at + mask.size();
        } else {
            from = at + 1;
        }
    }
}

QString redactWith(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        for (const QString& form : echoForms(secret))
            blankTokens(text, form);
    return text;
}

// One line: no line breaks or tabs inside a field, secrets blanked.
QString field(const QString& raw, const QStringList& secrets)
{
    QString text = redactWith(raw, secrets);
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

QString numbered(const QString& file, int n)
{
    return file + QLatin1Char('.') + QString::number(n);
}

// Only ever called with the lock file held: two processes past the limit at
// the same moment would otherwise each move the files along, and the second
// rename of the live file over ".1" would drop a whole older file.
void rotate(const State& s, const QString& file)
{
    if (s.keep <= 0) {
        QFile::remove(file);
        return;
    }
    QFile::remove(numbered(file, s.keep));
    for (int i = s.keep - 1; i >= 1; --i)
        if (QFileInfo::exists(numbered(file, i)))
            QFile::rename(numbered(file, i), numbered(file, i + 1));
    QFile::rename(file, numbered(file, 1));
}

#ifdef Q_OS_UNIX

// An advisory lock on the lock file beside the log, held while one line is
// written (and the files moved along). The kernel lets it go if the process
// dies, so a crashed terminal never blocks the others.
class FileLock
{
public:
    explicit FileLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return;
        int rc;
        do
            rc = ::flock(m_fd, LOCK_EX);
        while (rc < 0 && errno == EINTR);
        m_held = rc == 0;
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

int openForAppend(const QString& file)
{
    return ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

void appendLine(const State& s, const QString& file, const QByteArray& line)
{
    FileLock lock(file + QStringLiteral(".lock"));
    int fd = openForAppend(file);
    // A log that cannot be written never stops the terminal.
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // Without the lock the files are never moved: a late rotation is better
    // than a lost one.
    if (lock.held() && st.st_size > 0 && st.st_size + line.size() > s.maxBytes) {
        ::close(fd);
        rotate(s, file);
        fd = openForAppend(file);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
    }
    // One write for the whole line; a short one (a full disk, a size limit)
    // is taken back, so that the next line never starts inside a cut one.
    ssize_t n;
    do
        n = ::write(fd, line.constData(), size_t(line.size()));
    while (n < 0 && errno == EINTR);
    if (n != line.size() && lock.held()) {
        struct stat now;
        if (::fstat(fd, &now) == 0 && now.st_size > st.st_size) {
            const int rc = ::ftruncate(fd, st.st_size);
            Q_UNUSED(rc); // nothing more to do about a disk that refuses even that
        }
    }
    ::close(fd);
}

#else

void appendLine(const State& s, const QString& file, const QByteArray& line)
{
    // Qt's lock file: another process's lock is waited for, a dead one's
    // taken over.
    QLockFile lock(file + QStringLiteral(".lock"));
    const bool held = lock.tryLock(5000);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    qint64 start = f.size();
    if (held && start > 0 && start + line.size() > s.maxBytes) {
        f.close();
        rotate(s, file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        start = f.size();
    }
    const bool whole = f.write(line) == line.size() && f.flush();
    if (!whole && held)
        f.resize(start);
}

#endif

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
    appendLine(s, file, line);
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

QString redact(const QString& text, const QString& extra)
{
    QStringList secrets;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        secrets = s.secrets;
    }
    if (!extra.isEmpty())
        secrets << extra;
    return redactWith(text, secrets);
}

QString writableProblem()
{
    QString file;
    {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        file = pathLocked(s);
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        return QStringLiteral("%1 não é uma pasta").arg(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("a pasta %1 não pode ser criada").arg(folder);
    // Rotation creates and renames files in the folder: try it for real
    // (file permissions alone say nothing for root, or for a read-only disk).
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vantorel-check-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("a pasta %1 não pode ser gravada: %2").arg(folder, probe.errorString());
    probe.close();
    for (const QString& name : {file, file + QStringLiteral(".lock")}) {
        if (!QFileInfo::exists(name))
            continue;
        QFile f(name);
        if (QFileInfo(name).isDir() || !f.open(QIODevice::WriteOnly | QIODevice::Append))
            return QStringLiteral("%1 não pode ser gravado: %2")
                .arg(name, QFileInfo(name).isDir() ? QStringLiteral("é uma pasta") : f.errorString());
    }
    return {};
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
