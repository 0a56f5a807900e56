/*
 * Builds and runs the statements for the parts and service requests of one problem item. The
 * prepare functions only configure a dataset, closing it and clearing its parameters first, for
 * the screen to open later. readProductLookup runs the same lookup on a background query's
 * connection and hands back fields and rows. insertPartsRequest and withdrawPartsRequest do their
 * writes inside data::oneWinner and log the action only after it returns. pendingPartsRequests
 * reads the waiting requests, and pendingPartsRequestsText turns them into the message shown.
 */
#include "workshop/parts/PartsRequests.h"

#include "data/rows/RowReader.h"

#include "data/AppLog.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/OrderLock.h"
#include "workshop/repair/Technicians.h"
#include "workshop/TextHelpers.h"

namespace workshop {

namespace {

// The requests of one problem item, newest first; binds :codproblema.
QString requestListSql()
{
    return QStringLiteral(R"(select solicitacaoitens.codsolicitacao, solicitacaoitens.dtsolicitacao,
solicitacaoitens.hrsolicitacao, solicitacaoitens.codusur,
solicitacaoitens.usuario, solicitacaoitens.codprod, solicitacaoitens.qt,
solicitacaoitens.status, solicitacaoitens.codusurApv, solicitacaoitens.usuarioApv,
solicitacaoitens.dtApv, solicitacaoitens.hrApv, cadprod.descricao,
cadprod.und
FROM solicitacaoitens, cadprod
where solicitacaoitens.codprod = cadprod.codprod
and solicitacaoitens.codproblema=:codproblema
order by solicitacaoitens.codsolicitacao desc)");
}

// At most one product, whatever its excluded and resale marks; binds :codprod.
QString productLookupSql()
{
    return QStringLiteral(R"(select * from cadprod where codprod=:codprod)");
}

QString insertRequestSql()
{
    return QStringLiteral(R"(INSERT INTO solicitacaoitens set
dtsolicitacao=current_date
, hrsolicitacao=current_time
, codusur=:codusur
, usuario=:usuario
, codprod=:codprod
, qt=:qt
, ptabela=:ptabela
, status='P'
, numped=:numped
, codproblema=:codproblema
, codbox=:codbox)");
}

// Deletes only a request still pending; binds :c.
QString withdrawRequestSql()
{
    return QStringLiteral(R"(DELETE FROM solicitacaoitens WHERE codsolicitacao=:c and status='P')");
}

} // namespace

void prepareRequestList(data::Dataset& list, const ProblemCode& codproblema)
{
    // Closed first so the new statement and parameter replace whatever result was open.
    list.close();
    list.setSql(requestListSql());
    list.clearParams();
    list.setParam(QStringLiteral(":codproblema"), codproblema.bound());
    list.setKeyField(QStringLiteral("codsolicitacao"));
}

void prepareProductLookup(data::Dataset& lookup, const QString& typedCode)
{
    lookup.close();
    lookup.setSql(productLookupSql());
    lookup.clearParams();
    // Only the digits of the typed text are bound; for example "AB12-3" binds "123".
    lookup.setParam(QStringLiteral(":codprod"), SoNumeros(typedCode));
}

data::Dataset::Taken readProductLookup(data::BackgroundQuery::Run& run, const QString& typedCode)
{
    // This uses a Statement, not a dataset, because it runs on the background connection. Going
    // through run.exec instead of st.exec is what lets a newer code stop it.
    data::Statement st(run.db(), productLookupSql());
    st.bind(QStringLiteral("codprod"), SoNumeros(typedCode));
    run.exec(st);
    data::Dataset::Taken found;
    data::RowReader::readAll(st, found.fields, found.rows);
    return found;
}

InsertedPartsRequest insertPartsRequest(data::Database& db, const NewPartsRequest& r)
{
    // A product without a price is still requested; its price goes in empty.
    const QVariant ptabela = r.ptabela.isNull() ? QVariant(QMetaType::fromType<double>()) : r.ptabela;

    // No read-back after a lost write: a new request leaves no row to tell
    // ours from another one of the same product, so the person is told and
    // looks at the list.
    const InsertedPartsRequest out = data::oneWinner<InsertedPartsRequest>(db, [&] {
        // Built fresh inside the lambda, so every run of it starts from an empty result.
        InsertedPartsRequest once;
        data::Transaction tx(db);
        // Serialises the technician record's check and insert with the
        // order's other actions.
        lockServiceOrders(db, {r.numped});
        data::Statement insert(db, insertRequestSql());
        insert.bind(QStringLiteral("codusur"), SoNumeros(r.codusuario))
            .bind(QStringLiteral("usuario"), r.usuario)
            .bind(QStringLiteral("codprod"), SoNumeros(r.codprod))
            .bind(QStringLiteral("qt"), r.quantity)
            .bind(QStringLiteral("ptabela"), ptabela)
            .bind(QStringLiteral("numped"), r.numped.bound())
            .bind(QStringLiteral("codproblema"), r.codproblema.bound())
            .bind(QStringLiteral("codbox"), SoNumeros(r.codbox))
            .exec();
        // The id the server gave the new row, read from this insert.
        once.codsolicitacao = insert.lastInsertId().toLongLong();
        // This runs inside the same transaction, so if it throws, commit is never reached and the
        // request row is not kept either.
        once.technicianRecorded = ensureTechnician(db, r.codfunc, QStringLiteral("O"), r.numped);
        // Commit comes last, so the request and the technician row are written together.
        tx.commit();
        return once;
    });
    // Logged only after oneWinner returns, so a write that throws logs nothing. The user text is
    // built from the request's own fields, in the same form whoForLog gives for a user who is not
    // blank.
    applog::action(r.usuario + QStringLiteral(" (cód. ") + r.codusuario + QLatin1Char(')'), r.numped.text(),
                   r.codproblema.text(),
                   QStringLiteral("solicitação %1: produto %2, quantidade %3")
                       .arg(out.codsolicitacao)
                       .arg(SoNumeros(r.codprod))
                       .arg(r.quantity));
    return out;
}

bool withdrawPartsRequest(data::Database& db, const QVariant& codsolicitacao, const UserContext& who,
                          const OrderNumber& numped, const ProblemCode& codproblema)
{
    // The stock room's approval writes the same row: on a cluster one of the
    // two is refused and runs again, and the guard (still pending) decides.
    const bool deleted = data::oneWinner<bool>(
        db,
        [&] {
            // The rows affected decide the result: 1 when the request was still pending and is now
            // deleted, 0 when it was approved, refused or already gone.
            data::Statement del(db, withdrawRequestSql());
            del.bind(QStringLiteral("c"), codsolicitacao).exec();
            return del.numRowsAffected() > 0;
        },
        [&]() -> std::optional<bool> {
            // Gone means withdrawn; still there means not done.
            data::Statement still(db, QStringLiteral(R"(select status from solicitacaoitens where codsolicitacao=:c)"));
            still.bind(QStringLiteral("c"), codsolicitacao).exec();
            // No row left means the request is gone, which counts as withdrawn.
            if (!still.next())
                return true;
            // Still pending gives nullopt, leaving the outcome open to oneWinner; any other status
            // means it was not withdrawn.
            if (still.value(0).toString() == QLatin1String("P"))
                return std::nullopt;
            return false;
        });
    // Logged only when a row was deleted; whoForLog turns a blank user into its no-login marker.
    if (deleted)
        applog::action(whoForLog(who), numped.text(), codproblema.text(),
                       QStringLiteral("retirada da solicitação %1").arg(data::valueText(codsolicitacao)));
    return deleted;
}

QString pendingPartsRequestsSql()
{
    return QStringLiteral(R"(select solicitacaoitens.codprod, solicitacaoitens.qt, solicitacaoitens.dtsolicitacao,
solicitacaoitens.hrsolicitacao, cadprod.descricao
from solicitacaoitens left join cadprod on cadprod.codprod = solicitacaoitens.codprod
where solicitacaoitens.status='P'
and solicitacaoitens.numped=:numped
and solicitacaoitens.codproblema=:codproblema
order by solicitacaoitens.codsolicitacao)");
}

QList<PendingPartsRequest> pendingPartsRequests(data::Database& db, const OrderNumber& numped,
                                                const ProblemCode& codproblema)
{
    data::Statement st(db, pendingPartsRequestsSql());
    // The names are bound without colons and must match :numped and :codproblema in
    // pendingPartsRequestsSql.
    st.bind(QStringLiteral("numped"), numped.bound()).bind(QStringLiteral("codproblema"), codproblema.bound()).exec();
    QStringList fields;
    data::Rows rows;
    data::RowReader::readAll(st, fields, rows);
    QList<PendingPartsRequest> out;
    // Positions follow the select: 0 codprod, 1 qt, 2 date, 3 time, 4 descricao. The left join
    // leaves descricao NULL for a missing product, and it is trimmed here.
    for (const auto& r : rows)
        out.append({data::valueText(r.at(0)), data::valueText(r.at(4)).trimmed(), data::valueText(r.at(1)), r.at(2),
                    r.at(3)});
    return out;
}

QString pendingPartsRequestsText(const QList<PendingPartsRequest>& pending, const QLocale& locale)
{
    QStringList lines{QStringLiteral("Ainda existem solicitações de peças pendentes:")};
    for (const PendingPartsRequest& p : pending) {
        // A missing description falls back to "produto"; for example, code 12 with quantity 2
        // gives "- produto (código 12, quantidade 2)".
        QString line = QStringLiteral("- %1 (código %2, quantidade %3)")
                           .arg(p.descricao.isEmpty() ? QStringLiteral("produto") : p.descricao, p.codprod, p.qt);
        const QDate d = data::dateValue(p.dtsolicitacao);
        const QTime t = data::timeValue(p.hrsolicitacao);
        // The time is added only after a valid date, so a time without a date is never shown.
        if (d.isValid())
            line += QStringLiteral(", pedida em ") + locale.toString(d, regionalShortDateFormat(locale))
                + (t.isValid() ? QStringLiteral(" às ") + locale.toString(t, QStringLiteral("HH:mm")) : QString());
        lines << line;
    }
    // The empty entry becomes a blank line before the advice once the lines are joined.
    lines << QString()
          << QStringLiteral("Aguarde a resposta do estoque, ou exclua a solicitação em \"SOLICITAÇÃO DE PEÇAS E "
                            "SERVIÇOS\" se a peça não for mais necessária; depois finalize.");
    return lines.join(QLatin1Char('\n'));
}

} // namespace workshop
