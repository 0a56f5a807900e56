#pragma once

#include "data/background/BackgroundQuery.h"
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "workshop/Identifiers.h"
#include "workshop/login/UserContext.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

// Parts and service requests of one problem item: the list shown on the
// request screen, the product lookup by code, the writing of a request with
// its technician record, and the withdrawal of a request still pending.
namespace workshop {

// The requests of one problem item, newest first.
// Sets the list's statement and its problem item.
void prepareRequestList(data::Dataset& list, const ProblemCode& codproblema);

// At most one product, whatever its excluded and resale marks; binds :codprod.
// Sets the lookup's statement and the code (digits of the typed text).
void prepareProductLookup(data::Dataset& lookup, const QString& typedCode);
// The same look-up run on a background query's connection, so that a newer
// code can stop it at the server; the rows for a dataset to adopt. Throws
// data::DbError, or BackgroundQuery::Stale once a newer code was typed.
data::Dataset::Taken readProductLookup(data::BackgroundQuery::Run& run, const QString& typedCode);

// One request as the screen writes it. Texts are the user context's values
// as they stand; the digit filtering of the user's codes and the product's
// code happens in insertPartsRequest.
struct NewPartsRequest
{
    QString codusuario; // CODUSUARIO
    QString usuario;    // USUARIO
    QString codfunc;    // CODFUNC, recorded unchanged in tecnicos
    QString codbox;     // CODBOX
    QString codprod;    // the code field's text
    qint64 quantity = 1;
    QVariant ptabela;   // the product's punit; NULL stays NULL
    OrderNumber numped; // the service order
    ProblemCode codproblema;
};

struct InsertedPartsRequest
{
    qint64 codsolicitacao = 0;
    bool technicianRecorded = false; // the tecnicos row was new
};

// Writes the request (status "P", server date and time) and, once per
// employee and service order, the technician record with role "O", both in
// one transaction under the technician lock of the order. Throws DbError;
// nothing is written then.
InsertedPartsRequest insertPartsRequest(data::Database& db, const NewPartsRequest& request);

// Deletes the request only while it is still pending at the server. False
// when nothing was deleted (approved or refused in the meantime, or gone).
// The order and problem item only name the request in the terminal's log.
bool withdrawPartsRequest(data::Database& db, const QVariant& codsolicitacao, const UserContext& who,
                          const OrderNumber& numped = {}, const ProblemCode& codproblema = {});

// A request of a problem item still waiting for the stock room ("P").
struct PendingPartsRequest
{
    QString codprod;
    QString descricao; // empty when the product is gone
    QString qt;
    QVariant dtsolicitacao;
    QVariant hrsolicitacao;
};

// The pending requests of the problem item on the order, oldest first: the
// same condition the finish refuses on. Binds :numped, :codproblema. Throws
// data::DbError.
QString pendingPartsRequestsSql();
QList<PendingPartsRequest> pendingPartsRequests(data::Database& db, const OrderNumber& numped,
                                                const ProblemCode& codproblema);

// What the mechanic is told: the refusal's own words, each pending request
// (product, code, quantity, when asked) and what to do about them.
QString pendingPartsRequestsText(const QList<PendingPartsRequest>& pending, const QLocale& locale);

} // namespace workshop
