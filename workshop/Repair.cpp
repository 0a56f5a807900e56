/*
 * Builds the SQL for an order's item lines and carries out a problem item's changes of state:
 * start, finish, reopen and the mechanic's observation. Each change runs in a transaction as a
 * conditional UPDATE whose affected-row count tells whether this terminal made the change; on zero
 * rows the method returns before commit. A changed state also writes a log_sistema row inside the
 * transaction and, only after commit, an application log entry, so that log records committed work
 * alone.
 */
#include "workshop/Repair.h"

#include "data/AppLog.h"
#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/Clock.h"
#include "workshop/PrintQueue.h"
#include "workshop/Technicians.h"
#include "workshop/TextHelpers.h"

#include <QLocale>
#include <QStringList>

namespace workshop {

namespace {

// Column list for lines that have a technician, joined to cadfunc for the name; perdesc is the
// discount on the table price, e.g. ptabela 200 and punit 150 give round(50*100/200,2) = 25.00.
const QString kFirstSelect = QStringLiteral(
    "SELECT cadprod.referencia,\tpedidoitens.numped,               \n"
    "pedidoitens.codprod,cadprod.und,          \n"
    "round(((pedidoitens.ptabela-pedidoitens.punit)*100)/pedidoitens.ptabela,2) perdesc,\n"
    "cadprod.descricao,cadprod.revenda,cadprod.codfabricante,cadprod.ean13,        \n"
    "pedidoitens.qt,                           \n"
    "pedidoitens.punit,                        \n"
    "pedidoitens.vldesc,pedidoitens.coditem,   \n"
    "pedidoitens.vlliq,pedidoitens.ptabela,    \n"
    "pedidoitens.codfunc, cadfunc.nome, cadprod.und         ");

// Same columns for lines with no technician: codfunc 0 and a blank name stand in for cadfunc,
// because UNION needs both halves to have matching columns.
const QString kSecondSelect = QStringLiteral(
    "SELECT cadprod.referencia,\tpedidoitens.numped,               \n"
    "pedidoitens.codprod,cadprod.und,          \n"
    "round(((pedidoitens.ptabela-pedidoitens.punit)*100)/pedidoitens.ptabela,2) perdesc,\n"
    "cadprod.descricao,cadprod.revenda,cadprod.codfabricante,cadprod.ean13,        \n"
    "pedidoitens.qt,                           \n"
    "pedidoitens.punit,                        \n"
    "pedidoitens.vldesc,pedidoitens.coditem,   \n"
    "pedidoitens.vlliq,pedidoitens.ptabela,    \n"
    " CAST(0 as SIGNED  ) as codfunc, ' ' as nome, cadprod.und     ");

QString digits(const QVariant& v)
{
    return SoNumeros(data::valueText(v));
}

} // namespace

// The two halves differ only in the technician filter (a cadfunc match, or codfunc 0 or NULL), and
// each needs its own parameter names, which bindItemLines fills with the same values. The group by
// belongs to the second half only, and UNION, not UNION ALL, drops lines repeated across halves.
QString itemLinesSql(const QString& firstSelect, const QString& secondSelect)
{
    return firstSelect + QStringLiteral("\n"
           "FROM pedidoitens,cadprod,pedido,cadfunc   \n"
           "WHERE cadprod.codprod=pedidoitens.codprod \n"
           "AND pedido.numped=pedidoitens.numped      \n"
           "AND cadprod.codprod=pedidoitens.codprod   \n"
           "AND cadfunc.codfunc = pedidoitens.codfunc \n"
           "AND pedidoitens.codproblema=:codproblema1\n"
           "AND pedidoitens.numped=:numped1\n"
           " union \n")
        + secondSelect + QStringLiteral("\n"
           "FROM pedidoitens,cadprod,pedido   \n"
           "WHERE cadprod.codprod=pedidoitens.codprod \n"
           "AND pedido.numped=pedidoitens.numped      \n"
           "AND cadprod.codprod=pedidoitens.codprod   \n"
           "AND (pedidoitens.codfunc = 0 \n"
           "or pedidoitens.codfunc is null) \n"
           "AND pedidoitens.numped=:numped2\n"
           "AND pedidoitens.codproblema=:codproblema2\n"
           " group by pedidoitens.coditem   ");
}

QString itemListSql()
{
    return itemLinesSql(kFirstSelect, kSecondSelect);
}

// Reuses the same filter with coditem as the only column, so the keys match the lines itemListSql
// shows.
QString itemKeysSql()
{
    // A derived table over a UNION is always materialised, which is what lets
    // an UPDATE of pedidoitens read pedidoitens here.
    return QStringLiteral("select lista.coditem from (\n")
        + itemLinesSql(QStringLiteral("SELECT pedidoitens.coditem"), QStringLiteral("SELECT pedidoitens.coditem"))
        + QStringLiteral("\n) lista");
}

void bindItemLines(data::Dataset& ds, const QVariant& codproblema, const QVariant& numped)
{
    // Both halves must be bound: each named parameter appears once in the text.
    ds.setParam(QStringLiteral("codproblema1"), codproblema);
    ds.setParam(QStringLiteral("numped1"), numped);
    ds.setParam(QStringLiteral("numped2"), numped);
    ds.setParam(QStringLiteral("codproblema2"), codproblema);
}

Repair::Repair(data::Database& db, RepairTarget target, const UserContext& user)
    : m_db(db)
    , m_target(std::move(target))
    , m_user(user)
{
}

// Strips every code unit at or below 32 (space and control characters) from both ends: "\t abc \n"
// gives "abc", and text of such characters alone gives an empty string because b meets e.
QString Repair::trimmed(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

void Repair::assignBox()
{
    data::Statement s(m_db, QStringLiteral("update pedidoitens set codbox=:codbox\n"
                                           " where codproblema=:codproblema"));
    // Every line of the problem item gets the user's box, whatever its order.
    s.bind(QStringLiteral("codbox"), SoNumeros(m_user.CODBOX))
        .bind(QStringLiteral("codproblema"), digits(m_target.codproblema))
        .exec();
}

RepairButtons Repair::buttons()
{
    // The start button stays enabled while dtinicio is empty, the finish button while dtfim is
    // empty.
    data::Statement s(m_db, QStringLiteral("select dtinicio,dtfim from problemaitens where codproblema=:codproblema"));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema).exec();
    RepairButtons b;
    if (s.next()) {
        b.iniciar = data::valueText(s.value(0)).isEmpty();
        b.finalizar = data::valueText(s.value(1)).isEmpty();
    }
    // No row: both fields read as empty text, both buttons enabled.
    return b;
}

bool Repair::hasPendingRequest()
{
    // A request still in status 'P' for this order and problem item counts as pending.
    data::Statement s(m_db, QStringLiteral("select * from solicitacaoitens\n"
                                           "where status='P'\n"
                                           "and numped=:numped\n"
                                           "and codproblema=:codproblema"));
    s.bind(QStringLiteral("numped"), digits(m_target.headerNumped))
        .bind(QStringLiteral("codproblema"), digits(m_target.codproblema));
    return s.exists();
}

bool Repair::notStarted()
{
    // True only when a row with this code exists and has no start date.
    data::Statement s(m_db, QStringLiteral("select * from  problemaitens \n"
                                           " where dtinicio is null\n"
                                           " and codproblema=:codproblema"));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema);
    return s.exists();
}

void Repair::writeLog(const char* action)
{
    // Date and time come from the server's clock, not the terminal's.
    data::Statement s(m_db, QStringLiteral("insert into log_sistema \n"
                                           "SET data = current_date\n"
                                           ", log = :log\n"
                                           ", hora = current_time\n"
                                           ", numped = :numped\n"
                                           ", codusur= :codusur\n"
                                           ", usuario =:usuario\n"
                                           ", codproblema=:codproblema"));
    // The action text leads the log text; RepairEvents.cpp recognises its rows by such leading
    // texts with LIKE, so the action must stay first.
    s.bind(QStringLiteral("log"), QString::fromUtf8(action) + m_target.descricao)
        .bind(QStringLiteral("numped"), m_target.headerNumped)
        .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codproblema"), m_target.codproblema)
        .exec();
}

Transition Repair::start()
{
    // Order and function codes are bound as text passed through SoNumeros.
    const QString numped = digits(m_target.headerNumped);
    const QString codfunc = SoNumeros(m_user.CODFUNC);
    // The technician record is a check and an insert: serialise them across
    // terminals for this order, from before the transaction to after commit.
    TecnicosLock lock(m_db, numped.toLongLong());
    data::Transaction tx(m_db);

    // A NULL status is neither 'M' nor 'F': such an item can be started.
    data::Statement upd(m_db, QStringLiteral("update problemaitens set \n"
                                             "  status ='M'\n"
                                             ", codusur= :codusur\n"
                                             ", usuario =:usuario\n"
                                             ", dtinicio =current_date\n"
                                             ", hrinicio =current_time\n"
                                             ", problemaitens.codbox=:codbox\n"
                                             " where codproblema=:codproblema\n"
                                             " and (status <>'M' or status is null)"));
    upd.bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codbox"), m_user.CODBOX)
        .bind(QStringLiteral("codproblema"), m_target.codproblema)
        .exec();
    if (upd.numRowsAffected() < 1)
        return Transition::AlreadyDone; // rolled back: nothing of ours is left

    writeLog(LogIniciado);

    // A code that converts to 0, as empty text does, leaves the order's technician as it was.
    if (codfunc.toLongLong() > 0) {
        data::Statement tec(m_db, QStringLiteral("update pedido set codfuncTecnico=:codfunc\n"
                                                 "where numped=:numped"));
        tec.bind(QStringLiteral("codfunc"), m_user.CODFUNC).bind(QStringLiteral("numped"), numped).exec();
    }
    ensureTechnician(m_db, codfunc, QStringLiteral("T"), numped);

    // The print queue; its marking statement also gives the lines the user's
    // box, so that a start costs the same number of statements whatever the
    // number of lines.
    PrintJob job;
    job.codproblema = m_target.codproblema;
    job.numped = m_target.problemNumped;
    job.nomeBox = m_user.NOME_BOX;
    job.assignBox = SoNumeros(m_user.CODBOX);
    GerarImpressaoOS(m_db, job);

    // Commit precedes the application log, so a rolled-back start is never logged there.
    tx.commit();
    applog::action(whoForLog(m_user), numped, data::valueText(m_target.codproblema), QStringLiteral("início do conserto"));
    return Transition::Done;
}

FinishResult Repair::finish()
{
    FinishResult r;
    data::Transaction tx(m_db);
    data::Statement upd(m_db, QStringLiteral("update problemaitens set \n"
                                             "  status ='F'\n"
                                             ", dtfim =current_date\n"
                                             ", hrfim =current_time\n"
                                             ", codusurFim=:codusur\n"
                                             ", usuarioFim=:usuario\n"
                                             " where codproblema=:codproblema\n"
                                             " and (status <>'F' or status is null)"));
    upd.bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codproblema"), m_target.codproblema)
        .exec();
    // Returns before Done is set, so the caller sees no transition and no completed order.
    if (upd.numRowsAffected() < 1)
        return r;
    r.transition = Transition::Done;

    writeLog(LogFinalizado);

    // Here the order is the problem item's own order, not the header's.
    const QString numped = digits(m_target.problemNumped);
    // Any problem item of the order still without dtfim keeps the order open.
    data::Statement open(m_db, QStringLiteral("select codproblema from problemaitens where numped=:numped\n"
                                              "and dtfim is null"));
    open.bind(QStringLiteral("numped"), numped);
    if (!open.exists()) {
        const QDateTime now = workshop::now();
        const QLocale loc;
        // The stamp is the user name, the regional short date and the regional long time, joined
        // by " - ".
        const QString stamp = m_user.USUARIO + QStringLiteral(" - ")
            + loc.toString(now.date(), regionalShortDateFormat(loc)) + QStringLiteral(" - ")
            + loc.toString(now.time(), regionalLongTimeFormat(loc));
        data::Statement done(m_db, QStringLiteral("update pedido set status='R'\n"
                                                  ",dtconclusaoos=:hoje\n"
                                                  ",usuarioaguardaretirada=:stamp\n"
                                                  ",codusuarioaguadaretirarada=:codusur\n"
                                                  ",codfuncfechaos=:codusur\n"
                                                  "  where numped=:numped\n"
                                                  "  and status<>'R'"));
        done.bind(QStringLiteral("hoje"), now.date())
            .bind(QStringLiteral("stamp"), stamp)
            .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
            .bind(QStringLiteral("numped"), numped)
            .exec();
        data::Statement call(m_db, QStringLiteral("update pedido set chamarcliente=true where numped=:numped"));
        call.bind(QStringLiteral("numped"), m_target.problemNumped).exec();
        // Set only when no open item was left, which is also when the order was marked for
        // collection.
        r.orderComplete = true;
    }
    tx.commit();
    applog::action(whoForLog(m_user), digits(m_target.problemNumped), data::valueText(m_target.codproblema),
                   r.orderComplete ? QStringLiteral("fim do conserto; O.S. concluída") : QStringLiteral("fim do conserto"));
    return r;
}

Transition Repair::reopen()
{
    data::Transaction tx(m_db);
    // Only a finished problem item is reopened.
    data::Statement upd(m_db, QStringLiteral("update problemaitens  set dtfim=null\n"
                                             ",status ='M'\n"
                                             " where codproblema=:codproblema\n"
                                             " and status ='F'"));
    upd.bind(QStringLiteral("codproblema"), m_target.codproblema).exec();
    if (upd.numRowsAffected() < 1)
        return Transition::AlreadyDone;
    writeLog(LogReabertura);
    tx.commit();
    applog::action(whoForLog(m_user), digits(m_target.headerNumped), data::valueText(m_target.codproblema),
                   QStringLiteral("reabertura do conserto"));
    return Transition::Done;
}

bool Repair::postObservation(const QString& text, bool usurObsEmpty)
{
    data::Transaction tx(m_db);
    // The observation itself is always written, even when no stamp follows.
    data::Statement post(m_db, QStringLiteral("update problemaitens set ObsMecanico=:obs where codproblema=:codproblema"));
    post.bind(QStringLiteral("obs"), text).bind(QStringLiteral("codproblema"), m_target.codproblema).exec();
    bool stamped = false;
    // Only text longer than 5 code units after trimming earns a stamp: "  ok  " trims to 2 and
    // does not. usurObsEmpty is the caller's earlier reading; the WHERE below checks it again at
    // the server.
    if (trimmed(text).size() > 5 && usurObsEmpty) {
        // The stamp names the first user who saved an observation: another
        // terminal may have stamped since this row was read.
        data::Statement stamp(m_db, QStringLiteral("update problemaitens set UsurObs=:usuario, CodUsurObs=:codusur\n"
                                                   " where codproblema=:codproblema\n"
                                                   " and (UsurObs is null or UsurObs='')"));
        stamp.bind(QStringLiteral("usuario"), m_user.USUARIO)
            .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
            .bind(QStringLiteral("codproblema"), m_target.codproblema)
            .exec();
        stamped = stamp.numRowsAffected() > 0;
    }
    tx.commit();
    applog::action(whoForLog(m_user), digits(m_target.headerNumped), data::valueText(m_target.codproblema),
                   QStringLiteral("observação gravada"));
    // True only when this call wrote the stamp.
    return stamped;
}

} // namespace workshop
