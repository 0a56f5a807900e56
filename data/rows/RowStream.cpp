/*
 * Streams the rows of a statement either straight through the MySQL or MariaDB client library or,
 * as a fallback, through the Qt SQL driver. The client's C functions are found at run time with
 * dlsym, in the global scope or in the already loaded client library, and cached once complete.
 * The constructor picks the path: with a raw connection handle it sends the statement with
 * mysql_real_query and mysql_use_result, and otherwise it runs Statement::exec. next() then fills
 * either the client's row pointers or held text copies, and isNull, bytes, integer and text read
 * whichever is current.
 */
#include "data/rows/RowStream.h"

#include "data/rows/Values.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <charconv>
#include <mutex>
#include <vector>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#ifdef Q_OS_LINUX
#include <link.h>
#endif
#endif

namespace data {

namespace {

// The client library's C functions used here (the types stay opaque).
struct ClientFunctions
{
    int (*realQuery)(void*, const char*, unsigned long) = nullptr;
    void* (*useResult)(void*) = nullptr;
    char** (*fetchRow)(void*) = nullptr;
    unsigned long* (*fetchLengths)(void*) = nullptr;
    unsigned int (*numFields)(void*) = nullptr;
    void (*freeResult)(void*) = nullptr;
    unsigned int (*errorNumber)(void*) = nullptr;
    const char* (*errorText)(void*) = nullptr;
    // The stream reads row by row only when all eight pointers are found. A partial set makes
    // clientFunctions look them up again on its next call.
    bool complete() const
    {
        return realQuery && useResult && fetchRow && fetchLengths && numFields && freeResult && errorNumber
            && errorText;
    }
};

#ifdef Q_OS_LINUX
int findClientLibrary(dl_phdr_info* info, size_t, void* found)
{
    const QByteArray name(info->dlpi_name);
    // Matches either client library by a substring of the loaded object's path. Returning 1 stops
    // dl_iterate_phdr at the first match.
    if (name.contains("libmariadb") || name.contains("libmysqlclient")) {
        *static_cast<QByteArray*>(found) = name;
        return 1;
    }
    return 0;
}
#endif

ClientFunctions lookUpClientFunctions()
{
    {
        ClientFunctions c;
#ifdef Q_OS_UNIX
        void* lib = RTLD_DEFAULT;
        // RTLD_DEFAULT finds the symbols only when the library sits in the global scope. A library
        // loaded privately stays hidden from it, hence the search of loaded objects by name.
        if (!dlsym(lib, "mysql_use_result")) {
            lib = nullptr;
#ifdef Q_OS_LINUX
            QByteArray path;
            dl_iterate_phdr(&findClientLibrary, &path);
            // Already loaded by the driver: only a reference, never unloaded.
            if (!path.isEmpty())
                lib = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
#endif
        }
        // Without a library handle every pointer stays null, so complete() is false and the caller
        // falls back to the driver.
        if (!lib)
            return c;
        // Casts each dlsym result to the exact pointer type of the member it fills; a missing
        // symbol leaves that member null.
        auto get = [lib](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(dlsym(lib, name)); };
        get(c.realQuery, "mysql_real_query");
        get(c.useResult, "mysql_use_result");
        get(c.fetchRow, "mysql_fetch_row");
        get(c.fetchLengths, "mysql_fetch_lengths");
        get(c.numFields, "mysql_num_fields");
        get(c.freeResult, "mysql_free_result");
        get(c.errorNumber, "mysql_errno");
        get(c.errorText, "mysql_error");
#endif
        return c;
    }
}

// Looked up again until found: the driver loads the library with the first
// connection.
const ClientFunctions& clientFunctions()
{
    // The mutex serialises lookups and writes to the static cache between callers.
    static std::mutex lock;
    static ClientFunctions found;
    std::lock_guard<std::mutex> hold(lock);
    if (!found.complete())
        found = lookUpClientFunctions();
    return found;
}

void* clientHandle(const QSqlDatabase& db)
{
    const QSqlDriver* driver = db.driver();
    if (!driver)
        return nullptr;
    const QVariant h = driver->handle();
    // The driver's handle is a QVariant holding the client's connection pointer. Any other type
    // name yields no handle, which sends the constructor down the driver path.
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<void* const*>(h.constData());
}

QByteArray serverText(const QVariant& v)
{
    // Rebuilds the text the server would send for a value read through the driver, so the fallback
    // path gives bytes() the same form: ISO dates, HH:mm:ss times, raw bytes, and everything else
    // as UTF-8 text.
    if (isNullValue(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    case QMetaType::QByteArray: return v.toByteArray();
    default: return v.toString().toUtf8();
    }
}

} // namespace

struct RowStream::Impl
{
    Statement& st;
    const ClientFunctions* fn = nullptr; // row by row when set
    void* mysql = nullptr;
    void* result = nullptr;
    // row and lengths are owned by the client library and replaced by each fetchRow, so they
    // describe only the current row.
    char** row = nullptr;
    unsigned long* lengths = nullptr;
    unsigned int fields = 0;
    // The driver's way: the row's values as text.
    std::vector<QByteArray> held;
    std::vector<bool> heldNull;

    explicit Impl(Statement& s)
        : st(s)
    {
    }
    ~Impl() { release(); }
    void release()
    {
        // result is cleared after freeing, so a release from next() followed by the destructor
        // frees it only once.
        if (result)
            fn->freeResult(result); // reads and drops what is left
        result = nullptr;
        row = nullptr;
    }
    QSqlError lastError() const
    {
        const QString text = QString::fromUtf8(fn->errorText(mysql));
        return QSqlError(text, text, QSqlError::StatementError, QString::number(fn->errorNumber(mysql)));
    }
};

RowStream::RowStream(Statement& st, bool allowRowByRow)
    : d(std::make_unique<Impl>(st))
{
    Database& db = st.database();
    // Without permission or the full set of functions, the statement runs through the driver and
    // next() walks its held answer.
    if (!allowRowByRow || !rowByRowAvailable()) {
        st.exec();
        return;
    }
    // Sends the statement at most twice. A first failure that runAgainAfterLoss accepts is retried
    // after ensureOpen; any later failure goes to fail.
    for (int attempt = 0;; ++attempt) {
        db.ensureOpen();
        d->mysql = clientHandle(db.handle());
        // No raw client handle means the connection is not one the client functions can drive, so
        // the driver path is used.
        if (!d->mysql) {
            st.exec();
            return;
        }
        d->fn = &clientFunctions();
        // mysql_real_query takes no bound parameters, so the values are written into the text by
        // withValues.
        const QByteArray sql = st.withValues().toUtf8();
        if (d->fn->realQuery(d->mysql, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) {
            d->result = d->fn->useResult(d->mysql);
            if (d->result) {
                d->fields = d->fn->numFields(d->result);
                return;
            }
            // useResult returning null with error number 0 means the statement produced no result
            // set. That case is thrown as a DbError rather than retried.
            if (d->fn->errorNumber(d->mysql) == 0) {
                // A statement with no rows at all: not a read.
                const QString text = QStringLiteral("RowStream: a instrução não devolve linhas");
                throw DbError(text);
            }
        }
        const QSqlError e = d->lastError();
        if (attempt > 0 || !db.runAgainAfterLoss(e, true))
            db.fail(e);
    }
}

RowStream::~RowStream() = default;

bool RowStream::rowByRowAvailable()
{
    return clientFunctions().complete();
}

bool RowStream::rowByRow() const
{
    return d->fn != nullptr;
}

bool RowStream::next()
{
    // Driver path: copies the current row into held as server-style text, so bytes() returns the
    // same form on both paths.
    if (!d->fn) {
        QSqlQuery& q = d->st.query();
        if (!q.next()) {
            // The driver holds the whole answer: an error here was already
            // one of exec's.
            return false;
        }
        const int n = q.record().count();
        d->held.resize(n);
        d->heldNull.resize(n);
        for (int i = 0; i < n; ++i) {
            const QVariant v = q.value(i);
            d->heldNull[i] = isNullValue(v);
            d->held[i] = serverText(v);
        }
        return true;
    }
    if (!d->result)
        return false;
    d->row = d->fn->fetchRow(d->result);
    if (d->row) {
        d->lengths = d->fn->fetchLengths(d->result);
        return true;
    }
    // A null fetchRow is either the end of the rows or a cut answer, and only the error number
    // tells them apart.
    const unsigned int code = d->fn->errorNumber(d->mysql);
    if (code == 0) {
        d->release();
        return false;
    }
    // Cut part way: the connection is gone, whatever came before.
    const QSqlError e = d->lastError();
    d->release();
    d->st.database().fail(e);
}

bool RowStream::isNull(int column) const
{
    if (!d->fn)
        return column < 0 || column >= int(d->heldNull.size()) || d->heldNull[column];
    // In the client's row, a null pointer marks SQL NULL. Column numbers outside 0..fields-1, and
    // any read before the first row, also read as NULL.
    return !d->row || column < 0 || unsigned(column) >= d->fields || !d->row[column];
}

QByteArrayView RowStream::bytes(int column) const
{
    if (isNull(column))
        return {};
    if (!d->fn)
        return QByteArrayView(d->held[column]);
    // The view points into the current row's buffer, so it is valid only until the next call to
    // next(). The length comes from fetchLengths because a value may hold zero bytes.
    return QByteArrayView(d->row[column], qsizetype(d->lengths[column]));
}

qint64 RowStream::integer(int column) const
{
    const QByteArrayView b = bytes(column);
    qint64 v = 0;
    if (b.isEmpty())
        return 0;
    const char* first = b.data();
    const char* last = first + b.size();
    // std::from_chars rejects a leading plus sign, so it is skipped: "+42" gives 42, while "abc"
    // fails and gives 0.
    if (*first == '+')
        ++first;
    const auto r = std::from_chars(first, last, v);
    return r.ec == std::errc() ? v : 0;
}

QString RowStream::text(int column) const
{
    // NULL gives a null QString, distinct from the empty QString of an empty value.
    return isNull(column) ? QString() : QString::fromUtf8(bytes(column));
}

} // namespace data
