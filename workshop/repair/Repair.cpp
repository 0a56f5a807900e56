#include "workshop/repair/Repair.h"

#include "data/AppLog.h"
#include "data/connection/RowClaim.h"
#include "data/rows/ColumnText.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/Clock.h"
#include "workshop/repair/OrderLock.h"
#include "workshop/repair/PrintQueue.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/repair/Technicians.h"
#include "workshop/TextHelpers.h"

#include <QLocale>

namespace workshop {

QString refusalText(Transition t)
{
    switch (t) {
    case Transition::Done: return {};
    case Transition::FoundUnderRepair: return QStringLiteral("Este conserto já foi iniciado em outro terminal.");
    case Transition::FoundFinished: return QStringLiteral("Este conserto já foi finalizado em outro terminal.");
    case Transition::FoundNotStarted: return QStringLiteral("O problema ainda não foi iniciado");
    case Transition::FoundMissing: return QStringLiteral("Este problema não existe mais; foi excluído em outro terminal.");
    case Transition::FoundPaused: return QStringLiteral("Este conserto já foi pausado em outro terminal.");
    case Transition::FoundResumed: return QStringLiteral("Este conserto já foi retomado em outro terminal.");
    }
    return {};
}

QStringList pauseReasons()
{
    return {QStringLiteral("FIM DO EXPEDIENTE"), QStringLiteral("AGUARDANDO PEÇA"), QStringLiteral("ALMOÇO"),
            QStringLiteral("OUTRO SERVIÇO")};
}

QString pauseReasonText(const QString& chosen, const QString& typed)
{
    const QString c = chosen.simplified();
    const QString t = typed.simplified();
    QString reason = c;
    if (!t.isEmpty())
        reason += (reason.isEmpty() ? QString() : QStringLiteral(" - ")) + t;
    return reason.isEmpty() ? QString() : QStringLiteral(" - MOTIVO: ") + reason;
}

Repair::Repair(data::Database& db, RepairTarget target, UserContext user)
    : m_db(db)
    , m_target(std::move(target))
    , m_user(std::move(user))
{
}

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

void Repair::assignBox(bool* updateSent)
{
    // The lines' keys read without locking, then written by key: the
    // office's pedidoitens may have no index on codproblema.
    data::Statement keys(m_db, QStringLiteral(R"(select coditem from pedidoitens where codproblema=:codproblema)"));
    keys.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    QVariantList lines;
    while (keys.next())
        lines << keys.value(0);
    if (lines.isEmpty())
        return;
    // %1 is the placeholders of the keys (fixed text, values bound).
    data::Statement s(m_db, QStringLiteral(R"(update pedidoitens set codbox=:codbox
where coditem in %1)").arg(data::Statement::listPlaceholders(QStringLiteral("k"), lines.size())));
    s.bind(QStringLiteral("codbox"), SoNumeros(m_user.CODBOX)).bindList(QStringLiteral("k"), lines);
    if (updateSent)
        *updateSent = true;
    s.exec();
}

RepairButtons Repair::stampButtons()
{
    data::Statement s(m_db, QStringLiteral(R"(select dtinicio,dtfim,status from problemaitens where codproblema=:codproblema)"));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    RepairButtons b;
    if (s.next()) {
        b.iniciar = data::valueText(s.value(0)).isEmpty();
        b.finalizar = data::valueText(s.value(1)).isEmpty();
        b.underRepair = !b.iniciar && b.finalizar && data::valueText(s.value(2)) == QLatin1String("M");
    }
    // No row: both fields read as empty text, both buttons enabled.
    return b;
}

RepairButtons Repair::buttons()
{
    RepairButtons b = stampButtons();
    if (b.underRepair) {
        const bool paused = pausedNow();
        b.pausar = !paused;
        b.retomar = paused;
    }
    return b;
}

bool Repair::hasPendingRequest()
{
    data::Statement s(m_db, QStringLiteral(R"(select * from solicitacaoitens
where status='P'
and numped=:numped
and codproblema=:codproblema)"));
    s.bind(QStringLiteral("numped"), m_target.headerNumped.bound())
        .bind(QStringLiteral("codproblema"), m_target.codproblema.bound());
    return s.exists();
}

bool Repair::notStarted()
{
    data::Statement s(m_db, QStringLiteral(R"(select * from problemaitens
where dtinicio is null
and codproblema=:codproblema)"));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema.bound());
    return s.exists();
}

void Repair::writeLog(const char* action, const QString& suffix)
{
    data::Statement s(m_db, QStringLiteral(R"(insert into log_sistema
SET data = current_date
, log = :log
, hora = current_time
, numped = :numped
, codusur= :codusur
, usuario =:usuario
, codproblema=:codproblema)"));
    s.bind(QStringLiteral("log"), QString::fromUtf8(action) + m_target.descricao + suffix)
        .bind(QStringLiteral("numped"), m_target.headerNumped.bound())
        .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codproblema"), m_target.codproblema.bound())
        .exec();
}

void Repair::lockOrder()
{
    lockServiceOrders(m_db, {m_target.problemNumped, m_target.headerNumped});
}

Transition Repair::found()
{
    data::Statement s(m_db, QStringLiteral(R"(select status, dtinicio, dtfim from problemaitens where codproblema=:codproblema)"));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    if (!s.next())
        return Transition::FoundMissing;
    const QString status = data::valueText(s.value(0));
    if (status == QLatin1String("F") || !s.value(2).isNull())
        return Transition::FoundFinished;
    if (status == QLatin1String("M") || !s.value(1).isNull())
        return Transition::FoundUnderRepair;
    return Transition::FoundNotStarted;
}

bool Repair::stampedByUser(const QString& column)
{
    // %1 is one of this file's column names, never outside text.
    data::Statement s(m_db, QStringLiteral(R"(select %1 from problemaitens where codproblema=:codproblema)").arg(column));
    s.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    return s.next() && data::valueText(s.value(0)) == m_user.USUARIO;
}

// Each action runs whole once more after a cluster's refusal: its guard reads
// again and either it goes through or it returns the state found, which the
// screen tells with the single server's texts. After a lost write, the row
// read again on the reopened connection tells whether it was done.
Transition Repair::start()
{
    return data::oneWinner<Transition>(m_db, [this] { return startOnce(); }, [this]() -> std::optional<Transition> {
        fenceLostWrite(Claim::Order);
        const Transition t = found();
        if (t == Transition::FoundNotStarted)
            return std::nullopt;
        if (t == Transition::FoundUnderRepair && stampedByUser(QStringLiteral("usuario")))
            return Transition::Done;
        return t;
    });
}

FinishResult Repair::finish()
{
    return data::oneWinner<FinishResult>(m_db, [this] { return finishOnce(); }, [this]() -> std::optional<FinishResult> {
        fenceLostWrite(Claim::Order);
        FinishResult r;
        r.transition = found();
        if (r.transition == Transition::FoundUnderRepair)
            return std::nullopt;
        if (r.transition == Transition::FoundFinished && stampedByUser(QStringLiteral("usuarioFim"))) {
            r.transition = Transition::Done;
            data::Statement open(m_db, QStringLiteral(R"(select codproblema from problemaitens where numped=:numped
and dtfim is null)"));
            open.bind(QStringLiteral("numped"), m_target.problemNumped.bound());
            r.orderComplete = !open.exists();
        }
        return r;
    });
}

Transition Repair::reopen()
{
    return data::oneWinner<Transition>(m_db, [this] { return reopenOnce(); }, [this]() -> std::optional<Transition> {
        fenceLostWrite(Claim::Order);
        const Transition t = found();
        if (t == Transition::FoundFinished)
            return std::nullopt;
        return t == Transition::FoundUnderRepair ? Transition::Done : t;
    });
}

Transition Repair::pause(const QString& reason)
{
    return data::oneWinner<Transition>(m_db, [&] { return pauseOnce(reason); }, [this]() -> std::optional<Transition> {
        fenceLostWrite(Claim::Repair);
        const Transition t = found();
        if (t != Transition::FoundUnderRepair)
            return t;
        if (!pausedNow())
            return std::nullopt;
        return Transition::Done;
    });
}

Transition Repair::resume()
{
    return data::oneWinner<Transition>(m_db, [this] { return resumeOnce(); }, [this]() -> std::optional<Transition> {
        fenceLostWrite(Claim::Repair);
        const Transition t = found();
        if (t != Transition::FoundUnderRepair)
            return t;
        if (pausedNow())
            return std::nullopt;
        return Transition::Done;
    });
}

ObservationPost Repair::postObservation(const QString& text, const QString& loaded, bool usurObsEmpty)
{
    // No read-back after a lost write: the screen keeps the text unsaved, and
    // posting it again finds it stored and writes nothing twice.
    return data::oneWinner<ObservationPost>(m_db, [&] { return postObservationOnce(text, loaded, usurObsEmpty); });
}

Transition Repair::startOnce()
{
    const OrderNumber& numped = m_target.headerNumped;
    const QString codfunc = SoNumeros(m_user.CODFUNC);
    data::Transaction tx(m_db);
    lockOrder();

    // Only a problem item that is neither under repair nor finished: the way
    // back from finished is the reopen. A NULL status is neither 'M' nor 'F':
    // such an item can be started.
    data::Statement upd(m_db, QStringLiteral(R"(update problemaitens set
status ='M'
, codusur= :codusur
, usuario =:usuario
, dtinicio =current_date
, hrinicio =current_time
, problemaitens.codbox=:codbox
where codproblema=:codproblema
and (status not in ('M','F') or status is null))"));
    upd.bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codbox"), m_user.CODBOX)
        .bind(QStringLiteral("codproblema"), m_target.codproblema.bound())
        .exec();
    if (upd.numRowsAffected() < 1)
        return found(); // rolled back: nothing of ours is left

    writeLog(LogIniciado);

    if (codfunc.toLongLong() > 0) {
        data::Statement tec(m_db, assignTechnicianSql());
        tec.bind(QStringLiteral("codfunc"), m_user.CODFUNC).bind(QStringLiteral("numped"), numped.bound()).exec();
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

    tx.commit();
    applog::action(whoForLog(m_user), numped.text(), m_target.codproblema.text(), QStringLiteral("início do conserto"));
    return Transition::Done;
}

FinishResult Repair::finishOnce()
{
    FinishResult r;
    data::Transaction tx(m_db);
    lockOrder();
    // Only a started problem item that is not finished yet.
    data::Statement upd(m_db, QStringLiteral(R"(update problemaitens set
status ='F'
, dtfim =current_date
, hrfim =current_time
, codusurFim=:codusur
, usuarioFim=:usuario
where codproblema=:codproblema
and (status <>'F' or status is null)
and dtinicio is not null)"));
    upd.bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
        .bind(QStringLiteral("usuario"), m_user.USUARIO)
        .bind(QStringLiteral("codproblema"), m_target.codproblema.bound())
        .exec();
    if (upd.numRowsAffected() < 1) {
        r.transition = found();
        return r;
    }
    r.transition = Transition::Done;

    writeLog(LogFinalizado);

    // The first plain read of the transaction, after the order's lock was
    // granted: it sees every other finish of the order that committed.
    const OrderNumber& numped = m_target.problemNumped;
    data::Statement open(m_db, QStringLiteral(R"(select codproblema from problemaitens where numped=:numped
and dtfim is null)"));
    open.bind(QStringLiteral("numped"), numped.bound());
    if (!open.exists()) {
        const QDateTime now = workshop::now();
        const QLocale loc;
        const QString stamp = m_user.USUARIO + QStringLiteral(" - ")
            + loc.toString(now.date(), regionalShortDateFormat(loc)) + QStringLiteral(" - ")
            + loc.toString(now.time(), regionalLongTimeFormat(loc));
        data::Statement done(m_db, QStringLiteral(R"(update pedido set status='R'
,dtconclusaoos=:hoje
,usuarioaguardaretirada=:stamp
,codusuarioaguadaretirarada=:codusur
,codfuncfechaos=:codusur
where numped=:numped
and status<>'R')"));
        done.bind(QStringLiteral("hoje"), now.date())
            .bind(QStringLiteral("stamp"), stamp)
            .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
            .bind(QStringLiteral("numped"), numped.bound())
            .exec();
        data::Statement call(m_db, QStringLiteral(R"(update pedido set chamarcliente=true where numped=:numped)"));
        call.bind(QStringLiteral("numped"), m_target.problemNumped.bound()).exec();
        r.orderComplete = true;
    }
    tx.commit();
    applog::action(whoForLog(m_user), m_target.problemNumped.text(), m_target.codproblema.text(),
                   r.orderComplete ? QStringLiteral("fim do conserto; O.S. concluída") : QStringLiteral("fim do conserto"));
    return r;
}

Transition Repair::reopenOnce()
{
    data::Transaction tx(m_db);
    lockOrder();
    // Only a finished problem item is reopened.
    data::Statement upd(m_db, QStringLiteral(R"(update problemaitens set dtfim=null
,status ='M'
where codproblema=:codproblema
and status ='F')"));
    upd.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    if (upd.numRowsAffected() < 1)
        return found();
    writeLog(LogReabertura);
    tx.commit();
    applog::action(whoForLog(m_user), m_target.headerNumped.text(), m_target.codproblema.text(),
                   QStringLiteral("reabertura do conserto"));
    return Transition::Done;
}

MergedObservation mergeObservation(const QString& stored, const QString& loaded, const QString& text)
{
    if (stored == loaded)
        return {text, false};
    if (stored == text)
        return {stored, false};
    // Only what was added, when the typed text grew from the one it was
    // typed over.
    const QString added = text.startsWith(loaded) ? text.mid(loaded.size()) : text;
    const QString ours = Repair::trimmed(added);
    return {ours.isEmpty() ? stored : stored + QStringLiteral("\n") + ours, true};
}

bool Repair::claimRepair()
{
    // A pause changes no column of the problem item, yet two pauses, or a
    // pause and a finish, must meet on that row: it is claimed as an order's
    // row is (locked; on a cluster also written and put back).
    const data::RowClaim item{QStringLiteral("problemaitens"), QStringLiteral("codproblema"), QStringLiteral("status"),
                              QStringLiteral("status='M' and dtfim is null and dtinicio is not null")};
    return data::claimRows(m_db, item, {m_target.codproblema.value()}) > 0;
}

void Repair::fenceLostWrite(Claim claim)
{
    // After a write whose answer was lost on a cluster node: the row the
    // action claimed is claimed once more, and committed, before the row is
    // read back. A transaction of the lost session still open on a node the
    // cluster gave up conflicts with this one, so that it can never commit
    // once that node comes back (the node's applier stops it when it catches
    // up, or certification refuses it): what the read-back tells stays true.
    // On a single server the lost session was stopped by its id before.
    if (!m_db.isClusterNode())
        return;
    data::Transaction tx(m_db);
    if (claim == Claim::Order)
        lockOrder();
    else
        claimRepair(); // a repair no longer under way was written after the lost write: nothing to fence
    tx.commit();
}

bool Repair::pausedNow()
{
    const qint64 code = m_target.codproblema.value();
    return pausedByLog(readRepairLogEvents(m_db, {code}).value(code));
}

std::optional<bool> Repair::claimWithPauseState(std::optional<data::Transaction>& tx)
{
    // Whether the repair is paused comes from its log rows, and the log has
    // no index these rows can use: reading them is a pass over the whole
    // history. That pass must not run while the item's row is held, or a
    // colleague's finish waits on it. So:
    //  1. claim the row briefly and note where the log's key ends: every
    //     pause, resume, finish and reopen of the item is written under this
    //     claim, so all those made before have committed, and any made later
    //     takes a key above the mark (a single-row insert takes the next key
    //     of the server's counter; a cluster node has applied the rows up to
    //     the mark, whose claim it had to order before its own, and its
    //     counter follows what it applies);
    //  2. read the item's rows with nothing held;
    //  3. claim again and read only the rows above the mark: a range of the
    //     log's key, a few rows, whatever the history.
    // A log emptied in between (its keys start again) sends it round once more.
    const qint64 code = m_target.codproblema.value();
    for (int round = 0;; ++round) {
        qint64 mark = 0;
        {
            data::Transaction first(m_db);
            // On a cluster node the claim writes the row, so that the
            // cluster orders it.
            if (!claimRepair())
                return std::nullopt;
            mark = logKeyEnd(m_db);
            first.commit();
        }
        KeyedRepairEvents events = readKeyedRepairLogEvents(m_db, code);
        if (m_betweenClaims)
            m_betweenClaims();
        tx.emplace(m_db);
        if (!claimRepair())
            return std::nullopt;
        if (logKeyEnd(m_db) < mark && round < 2) {
            tx.reset();
            continue;
        }
        readKeyedRepairLogEventsAfter(m_db, code, mark, events);
        return pausedByLog(eventsOf(events));
    }
}

QString Repair::pauseTextRefusal(const QString& reason)
{
    const data::ColumnCapacity column = data::columnCapacity(m_db, QStringLiteral("log_sistema"), QStringLiteral("log"));
    return data::textDoesNotFit(column, QString::fromUtf8(LogPausado) + m_target.descricao + reason);
}

Transition Repair::pauseOnce(const QString& reason)
{
    std::optional<data::Transaction> tx;
    const std::optional<bool> paused = claimWithPauseState(tx);
    if (!paused)
        return found(); // rolled back: nothing of ours is left
    if (*paused)
        return Transition::FoundPaused;
    writeLog(LogPausado, reason);
    tx->commit();
    applog::action(whoForLog(m_user), m_target.headerNumped.text(), m_target.codproblema.text(),
                   QStringLiteral("pausa do conserto"));
    return Transition::Done;
}

Transition Repair::resumeOnce()
{
    std::optional<data::Transaction> tx;
    const std::optional<bool> paused = claimWithPauseState(tx);
    if (!paused)
        return found();
    if (!*paused)
        return Transition::FoundResumed;
    writeLog(LogRetomado);
    tx->commit();
    applog::action(whoForLog(m_user), m_target.headerNumped.text(), m_target.codproblema.text(),
                   QStringLiteral("retomada do conserto"));
    return Transition::Done;
}

ObservationPost Repair::postObservationOnce(const QString& text, const QString& loaded, bool usurObsEmpty)
{
    ObservationPost r;
    r.stored = loaded;
    // Only what this screen changed: a screen left as it was opened must
    // not put its old text back over a colleague's newer one.
    if (text == loaded)
        return r;
    // Told before anything is written: a character the office's (maybe
    // latin1) column cannot hold, or more text than it holds.
    const data::ColumnCapacity column = data::columnCapacity(m_db, QStringLiteral("problemaitens"), QStringLiteral("ObsMecanico"));
    r.refusal = data::textDoesNotFit(column, text);
    if (!r.refusal.isEmpty())
        return r;
    data::Transaction tx(m_db);
    // The one row this writes, locked while its text is compared and written.
    data::Statement row(m_db, QStringLiteral(R"(select ObsMecanico, UsurObs from problemaitens
where codproblema=:codproblema
for update)"));
    row.bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    if (!row.next()) {
        // Deleted elsewhere: nothing was written, and that is no success.
        r.gone = true;
        return r;
    }
    const QString stored = data::valueText(row.value(0));
    const bool stampFree = usurObsEmpty && data::valueText(row.value(1)).isEmpty();
    if (stored != loaded && stored == text) {
        r.stored = stored;
        return r;
    }
    // Changed elsewhere since this screen read it: the colleague's words
    // stay, ours come after them.
    const MergedObservation m = mergeObservation(stored, loaded, text);
    const QString final = m.text;
    if (m.merged) {
        r.merged = true;
        r.refusal = data::textDoesNotFit(column, final);
        if (!r.refusal.isEmpty()) {
            r.merged = false;
            return r;
        }
    }
    data::Statement post(m_db, QStringLiteral(R"(update problemaitens set ObsMecanico=:obs where codproblema=:codproblema)"));
    post.bind(QStringLiteral("obs"), final).bind(QStringLiteral("codproblema"), m_target.codproblema.bound()).exec();
    if (trimmed(final).size() > 5 && stampFree) {
        // The stamp names the first user who saved an observation.
        data::Statement stamp(m_db, QStringLiteral(R"(update problemaitens set UsurObs=:usuario, CodUsurObs=:codusur
where codproblema=:codproblema
and (UsurObs is null or UsurObs=''))"));
        stamp.bind(QStringLiteral("usuario"), m_user.USUARIO)
            .bind(QStringLiteral("codusur"), m_user.CODUSUARIO)
            .bind(QStringLiteral("codproblema"), m_target.codproblema.bound())
            .exec();
        r.stamped = stamp.numRowsAffected() > 0;
    }
    tx.commit();
    r.written = true;
    r.stored = final;
    applog::action(whoForLog(m_user), m_target.headerNumped.text(), m_target.codproblema.text(),
                   QStringLiteral("observação gravada"));
    return r;
}

} // namespace workshop
