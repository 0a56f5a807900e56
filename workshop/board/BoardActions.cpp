/*
 * Writes the board's actions on a service order: putting it on hold, and taking it over as its
 * technician, either from the board or from the take-over screen. Each write goes through
 * data::oneWinner with a second callback that reads back whether the write is already in place,
 * and each success is logged with the user and the order number. User codes are bound as the
 * integer of their digits.
 */
#include "workshop/board/BoardActions.h"

#include "data/AppLog.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "workshop/repair/OrderLock.h"
#include "workshop/repair/Technicians.h"
#include "workshop/TextHelpers.h"

namespace workshop {

namespace {

// The digits of a user's code as the value bound in place of the spliced
// text.
QVariant digitsValue(const QString& text)
{
    return QVariant(codeValue(text));
}

void assignTechnician(data::Database& db, const QString& codfunc, const OrderNumber& numped)
{
    data::Statement update(db, assignTechnicianSql());
    // The code goes in as the integer of its digits, so "F-012" becomes SoNumeros "012" and binds
    // 12.
    update.bind(QStringLiteral("codfunc"), digitsValue(codfunc)).bind(QStringLiteral("numped"), numped.bound());
    update.exec();
}

} // namespace

qint64 codeValue(const QString& text)
{
    bool ok = false;
    // A code without digits gets SoNumeros' eleven zeros, which read as 0. A code with more digits
    // than a qint64 holds fails the conversion and also gives 0.
    const qint64 v = SoNumeros(text).toLongLong(&ok);
    return ok ? v : 0;
}

void putOnHold(data::Database& db, const OrderNumber& numped, const UserContext& who)
{
    data::oneWinner<bool>(
        db,
        [&] {
            data::Statement update(db, QStringLiteral(R"(update pedido set status='O'
where numped=:numped)"));
            update.bind(QStringLiteral("numped"), numped.bound());
            update.exec();
            return true;
        },
        [&]() -> std::optional<bool> {
            data::Statement status(db, QStringLiteral(R"(select status from pedido where numped=:numped)"));
            status.bind(QStringLiteral("numped"), numped.bound()).exec();
            // Only status 'O' counts as done; a missing row or any other status leaves the outcome
            // open (nullopt).
            if (status.next() && status.value(0).toString() == QLatin1String("O"))
                return true;
            return std::nullopt;
        });
    // Logged only after oneWinner returns, so a throw from it writes no log line.
    applog::action(whoForLog(who), numped.text(), {}, QStringLiteral("aguardando aprovação"));
}

void takeOverFromBoard(data::Database& db, const UserContext& who, const OrderNumber& numped)
{
    const QString& codfunc = who.CODFUNC;
    data::oneWinner<bool>(
        db,
        [&] {
            data::Transaction tx(db);
            // A second terminal checks for the record only after this one's
            // insert is committed.
            lockServiceOrders(db, {numped});
            assignTechnician(db, codfunc, numped);
            // The returned flag is ignored: a 'T' record that already exists serves as well as a
            // new one.
            ensureTechnician(db, digitsValue(codfunc), QStringLiteral("T"), numped);
            tx.commit();
            return true;
        },
        [&]() -> std::optional<bool> {
            // Done when the order is his and his record is there: both were
            // written in one transaction, or neither.
            data::Statement mine(db, QStringLiteral(R"(select pedido.numped from pedido, tecnicos
where pedido.numped=:numped
and pedido.codfuncTecnico=:codfunc
and tecnicos.numped=pedido.numped
and tecnicos.tipo='T'
and tecnicos.codfunc=:codfunc)"));
            mine.bind(QStringLiteral("numped"), numped.bound()).bind(QStringLiteral("codfunc"), digitsValue(codfunc));
            if (!mine.exists())
                return std::nullopt;
            return true;
        });
    applog::action(whoForLog(who), numped.text(), {},
                   QStringLiteral("assumiu o serviço pelo quadro (funcionário %1)").arg(codfunc));
}

ScreenTakeOver takeOverFromScreen(data::Database& db, const UserContext& who, const OrderNumber& numped)
{
    const QString& codfunc = who.CODFUNC;
    ScreenTakeOver r;
    // Computed once and used both in the update and in the comparison with the holder below, so
    // both see the same integer.
    const QVariant employee = digitsValue(codfunc);
    // Run again after a cluster's refusal, the guard (still waiting) reads
    // the winner's write and matches no row; after a lost write the order is
    // read below, as after any refusal.
    const bool assigned = data::oneWinner<bool>(
        db,
        [&] {
            data::Statement update(db, assignWaitingTechnicianSql());
            update.bind(QStringLiteral("codfunc"), employee).bind(QStringLiteral("numped"), numped.bound()).exec();
            // True only when the update changed a row. Zero rows falls through to reading who
            // holds the order.
            return update.numRowsAffected() > 0;
        },
        [] { return std::optional<bool>(false); });
    if (assigned) {
        r.assigned = true;
        applog::action(whoForLog(who), numped.text(), {},
                       QStringLiteral("assumiu o serviço (funcionário %1)").arg(codfunc));
        return r;
    }
    data::Statement holder(db, QStringLiteral(R"(select pedido.codfuncTecnico, cadfunc.nome from pedido
left join cadfunc on cadfunc.codfunc=pedido.codfuncTecnico
where pedido.numped=:numped)"));
    holder.bind(QStringLiteral("numped"), numped.bound()).exec();
    // No such order: assigned stays false and takenBy stays empty.
    if (!holder.next())
        return r;
    // An order that is already this employee's counts as assigned, and no log line is written for
    // it.
    if (holder.value(0).toLongLong() == employee.toLongLong()) {
        r.assigned = true;
        return r;
    }
    // The left join yields no name when the code has no cadfunc row, and the code itself is shown
    // instead.
    r.takenBy = holder.value(1).toString().trimmed();
    if (r.takenBy.isEmpty())
        r.takenBy = holder.value(0).toString();
    return r;
}

} // namespace workshop
