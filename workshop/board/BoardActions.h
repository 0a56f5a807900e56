#pragma once

#include "data/connection/Database.h"
#include "workshop/Identifiers.h"
#include "workshop/login/UserContext.h"

#include <QString>
#include <QVariant>

namespace workshop {

// A user's code as the login context holds it (text): its digits
// (SoNumeros), read as an integer; 0 when there are none or too many.
qint64 codeValue(const QString& text);

// The board's on-hold picture: the service order leaves both views and waits
// for the client's approval. `who` is named in the log.
void putOnHold(data::Database& db, const OrderNumber& numped, const UserContext& who);

// The board's take-over picture: `who`, logged in for it, becomes the service
// order's technician and gets a technician record ('T') unless he has one.
// Both writes are one transaction, taken under the technician-record lock of
// the service order so that two terminals never record him twice. Any
// technician record of a former technician stays. Throws DbError; nothing is
// written then.
void takeOverFromBoard(data::Database& db, const UserContext& who, const OrderNumber& numped);

// What the take-over screen's assignment found.
struct ScreenTakeOver
{
    bool assigned = false; // the order is this employee's now
    QString takenBy;       // otherwise: the technician another terminal made it (name, or code)
};

// The take-over screen's assignment of `who`: only the technician of the service
// order, no technician record, and only while the order still has no
// technician (the login's own assignment may already have made it this
// employee's). An order taken over meanwhile on another terminal is left as
// it is.
ScreenTakeOver takeOverFromScreen(data::Database& db, const UserContext& who, const OrderNumber& numped);

} // namespace workshop
