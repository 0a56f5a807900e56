#include "workshop/board/BoardActions.h"

#include "data/AppLog.h"
#include "data/connection/OneWinner.h"
#include "data/rows/Statement.h"
#include "workshop/repair/OrderLock.h"
#include "workshop/repair/Technicians.h"
#include "workshop/TextHelpers.h"

namespace workshop {

namespace {

// The digits of a number as the value bound in place of the spliced text.
QVariant digitsValue(const QString& text)
{
    return QVariant(codeValue(text));
}

void assignTechnician(data::Database& db, const QString& codfunc, const QString& numped)
{
    data::Statement update(db, assignTechnicianSql());
    update.bind(QStringLiteral("codfunc"), digitsValue(codfunc)).bind(QStringLiteral("numped"), digitsValue(numped));
    update.exec();
}

} // namespace

qint64 codeValue(const QString& text)
{
    bool ok = false;
    const qint64 v = SoNumeros(text).toLongLong(&ok);
    return ok ? v : 0;
}

void putOnHold(data::Database& db, const QString& numped, const UserContext& who)
{
    data::oneWinner<bool>(
        db,
        [&] {
            data::Statement update(db, QStringLiteral(R"(update pedido set status='O'
where numped=:numped)"));
            update.bind(QStringLiteral("numped"), numped);
            update.exec();
            return true;
        },
        [&]() -> std::optional<bool> {
            data::Statement status(db, QStringLiteral(R"(select status from pedido where numped=:numped)"));
            status.bind(QStringLiteral("numped"), numped).exec();
            if (status.next() && status.value(0).toString() == QLatin1String("O"))
                return true;
            return std::nullopt;
        });
    applog::action(whoForLog(who), numped, {}, QStringLiteral("aguardando aprovação"));
}

void takeOverFromBoard(data::Database& db, const UserContext& who, const QString& numped)
{
    const QString& codfunc = who.CODFUNC;
    const QVariant order = digitsValue(numped);
    data::oneWinner<bool>(
        db,
        [&] {
            data::Transaction tx(db);
            // A second terminal checks for the record only after this one's
            // insert is committed.
            lockServiceOrders(db, {order});
            assignTechnician(db, codfunc, numped);
            ensureTechnician(db, digitsValue(codfunc), QStringLiteral("T"), order);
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
            mine.bind(QStringLiteral("numped"), order).bind(QStringLiteral("codfunc"), digitsValue(codfunc));
            if (!mine.exists())
                return std::nullopt;
            return true;
        });
    applog::action(whoForLog(who), numped, {},
                   QStringLiteral("assumiu o serviço pelo quadro (funcionário %1)").arg(codfunc));
}

ScreenTakeOver takeOverFromScreen(data::Database& db, const UserContext& who, const QString& numped)
{
    const QString& codfunc = who.CODFUNC;
    ScreenTakeOver r;
    const QVariant employee = digitsValue(codfunc);
    const QVariant order = digitsValue(numped);
    // Run again after a cluster's refusal, the guard (still waiting) reads
    // the winner's write and matches no row; after a lost write the order is
    // read below, as after any refusal.
    const bool assigned = data::oneWinner<bool>(
        db,
        [&] {
            data::Statement update(db, assignWaitingTechnicianSql());
            update.bind(QStringLiteral("codfunc"), employee).bind(QStringLiteral("numped"), order).exec();
            return update.numRowsAffected() > 0;
        },
        [] { return std::optional<bool>(false); });
    if (assigned) {
        r.assigned = true;
        applog::action(whoForLog(who), numped, {},
                       QStringLiteral("assumiu o serviço (funcionário %1)").arg(codfunc));
        return r;
    }
    data::Statement holder(db, QStringLiteral(R"(select pedido.codfuncTecnico, cadfunc.nome from pedido
left join cadfunc on cadfunc.codfunc=pedido.codfuncTecnico
where pedido.numped=:numped)"));
    holder.bind(QStringLiteral("numped"), order).exec();
    if (!holder.next())
        return r;
    if (holder.value(0).toLongLong() == employee.toLongLong()) {
        r.assigned = true;
        return r;
    }
    r.takenBy = holder.value(1).toString().trimmed();
    if (r.takenBy.isEmpty())
        r.takenBy = holder.value(0).toString();
    return r;
}

} // namespace workshop
