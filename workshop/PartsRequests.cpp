/*
 * Holds the statements of the parts requests of a problem item and the two writes on them. The
 * list and the product lookup only prepare a dataset (close it, set the SQL and parameters) and
 * leave opening it to the caller. insertPartsRequest() locks the service order, inserts the
 * request as pending and records the technician, all in one transaction. withdrawPartsRequest()
 * deletes a request only while it is still pending.
 */
#include "workshop/PartsRequests.h"

#include "data/Statement.h"
#include "workshop/OrderLock.h"
#include "workshop/Technicians.h"
#include "workshop/TextHelpers.h"

namespace workshop {

// Newest request first, since codsolicitacao is the inserted row's generated key.
QString requestListSql()
{
    return QStringLiteral(
        "select solicitacaoitens.codsolicitacao, solicitacaoitens.dtsolicitacao,\n"
        " solicitacaoitens.hrsolicitacao, solicitacaoitens.codusur, \n"
        " solicitacaoitens.usuario, solicitacaoitens.codprod, solicitacaoitens.qt,\n"
        " solicitacaoitens.status, solicitacaoitens.codusurApv, solicitacaoitens.usuarioApv, \n"
        " solicitacaoitens.dtApv, solicitacaoitens.hrApv, cadprod.descricao, \n"
        "cadprod.und\n"
        "FROM solicitacaoitens, cadprod\n"
        "where solicitacaoitens.codprod = cadprod.codprod\n"
        "and solicitacaoitens.codproblema=:codproblema\n"
        "order by  solicitacaoitens.codsolicitacao desc");
}

// The dataset is closed before its SQL changes and its parameters are cleared, so no parameter
// from an earlier use survives; codsolicitacao is set as the key field to identify rows.
void prepareRequestList(data::Dataset& list, const QString& codproblema)
{
    list.close();
    list.setSql(requestListSql());
    list.clearParams();
    // The code passes through SoNumeros before it is bound, as every numeric key in this file
    // does.
    list.setParam(QStringLiteral(":codproblema"), SoNumeros(codproblema));
    list.setKeyField(QStringLiteral("codsolicitacao"));
}

QString productLookupSql()
{
    return QStringLiteral("select * from cadprod where codprod=:codprod");
}

void prepareProductLookup(data::Dataset& lookup, const QString& typedCode)
{
    lookup.close();
    lookup.setSql(productLookupSql());
    lookup.clearParams();
    lookup.setParam(QStringLiteral(":codprod"), SoNumeros(typedCode));
}

// Date and time come from the server's clock, and every new request starts with status 'P', the
// only status withdrawRequestSql deletes.
QString insertRequestSql()
{
    return QStringLiteral("INSERT INTO solicitacaoitens set\n"
                          "dtsolicitacao=current_date\n"
                          ", hrsolicitacao=current_time\n"
                          ", codusur=:codusur\n"
                          ", usuario=:usuario\n"
                          ", codprod=:codprod\n"
                          ", qt=:qt\n"
                          ", ptabela=:ptabela\n"
                          ", status='P'\n"
                          ", numped=:numped\n"
                          ", codproblema=:codproblema\n"
                          ", codbox=:codbox");
}

// The order is locked first, then the request is inserted, its key is read, and ensureTechnician
// runs with "O"; commit is reached only when every step has returned.
InsertedPartsRequest insertPartsRequest(data::Database& db, const NewPartsRequest& r)
{
    const QString numped = SoNumeros(r.numped);
    // A product without a price is still requested; its price goes in empty.
    const QVariant ptabela = r.ptabela.isNull() ? QVariant(QMetaType::fromType<double>()) : r.ptabela;

    InsertedPartsRequest out;
    data::Transaction tx(db);
    // Serialises the technician record's check and insert with the order's
    // other actions.
    lockServiceOrders(db, {numped});
    data::Statement insert(db, insertRequestSql());
    insert.bind(QStringLiteral("codusur"), SoNumeros(r.codusuario))
        .bind(QStringLiteral("usuario"), r.usuario)
        .bind(QStringLiteral("codprod"), SoNumeros(r.codprod))
        .bind(QStringLiteral("qt"), r.quantity)
        .bind(QStringLiteral("ptabela"), ptabela)
        .bind(QStringLiteral("numped"), numped)
        .bind(QStringLiteral("codproblema"), SoNumeros(r.codproblema))
        .bind(QStringLiteral("codbox"), SoNumeros(r.codbox))
        .exec();
    // lastInsertId gives the generated codsolicitacao of the row just inserted on this connection.
    out.codsolicitacao = insert.lastInsertId().toLongLong();
    // The result of ensureTechnician is handed back to the caller unchanged.
    out.technicianRecorded = ensureTechnician(db, r.codfunc, QStringLiteral("O"), numped);
    tx.commit();
    return out;
}

QString withdrawRequestSql()
{
    return QStringLiteral("DELETE FROM solicitacaoitens WHERE codsolicitacao=:c and status='P'");
}

// Returns false when no row was deleted: the code is unknown, or the request is no longer pending.
bool withdrawPartsRequest(data::Database& db, const QVariant& codsolicitacao)
{
    data::Statement del(db, withdrawRequestSql());
    del.bind(QStringLiteral("c"), codsolicitacao).exec();
    return del.numRowsAffected() > 0;
}

} // namespace workshop
