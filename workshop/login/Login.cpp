#include "workshop/login/Login.h"

#include "data/AppLog.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/repair/Technicians.h"
#include "workshop/TextHelpers.h"
#include "workshop/login/UserContext.h"

namespace workshop {

namespace {

// The statements of the check, with their bound names.

// :login, :codusur, :senha
QString loginUserSql()
{
    // %1 and %2: the typed name and password, compared whatever the columns'
    // character set (a character a latin1 table lacks is a wrong login, not
    // an SQL error).
    return QStringLiteral(R"(select * from cadusuario, cadperfil
where cadusuario.perfil=cadperfil.codperfil
and (login = %1 or codusur = :codusur)
and senha = %2)")
        .arg(data::comparableText(QStringLiteral(":login")), data::comparableText(QStringLiteral(":senha")));
}

// :codfunc
QString employeeBoxSql()
{
    return QStringLiteral(R"(select CodBox from cadfunc where codfunc=:codfunc)");
}

// :codbox
QString boxSql()
{
    return QStringLiteral(R"(select ifnull(cadbox.codespecialidade,0) codespecialidade,cadbox.descricao,cadespecialidade.especialidade
from cadbox
left join cadespecialidade on cadespecialidade.codespecialidade=cadbox.codespecialidade
where codbox=:codbox)");
}

QString companyCodeSql()
{
    return QStringLiteral(R"(select codempresa, ifnull(Apelido, fantasia) nome from cadempresa)");
}

// A field of the first row read as text; no row reads as empty text, as a
// field of an empty result does.
QString firstRowText(data::Statement& st, const QString& field)
{
    return st.next() ? data::valueText(st.value(field)) : QString();
}

} // namespace

namespace {

// A field of a row read by the user lookup, found by name without regard to
// case, as QueryLogin finds it; NULL and a missing field read as empty text.
QString rowText(const QStringList& fields, const QVector<QVariant>& row, const QString& field)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i < row.size() ? data::valueText(row.at(i)) : QString();
    return QString();
}

void readLoginUnguarded(LoginRead& r, data::Database& db, const QString& name, const QString& password,
                        const OrderNumber& takeOverOrder)
{
    {
        data::Statement user(db, loginUserSql());
        user.bind(QStringLiteral(":login"), name)
            .bind(QStringLiteral(":codusur"), SoNumeros(name))
            .bind(QStringLiteral(":senha"), password)
            .exec();
        data::RowReader::readAll(user, r.userFields, r.userRows);
    }
    r.userRead = true;
    if (r.userRows.empty()) {
        r.outcome = LoginOutcome::WrongCredentials;
        return;
    }
    const QVector<QVariant>& first = r.userRows.front();
    // The status decides first: a refused user leaves no trace, neither in
    // the context nor as a technician of the take-over screen's order.
    if (rowText(r.userFields, first, QStringLiteral("status")) == QLatin1String("N")) {
        r.outcome = LoginOutcome::Refused;
        return;
    }
    r.outcome = LoginOutcome::Ok;

    // Logging in from the take-over screen makes the user the technician of
    // the order shown there.
    if (takeOverOrder.isValid()) {
        data::Statement assign(db, assignWaitingTechnicianSql());
        assign.bind(QStringLiteral(":codfunc"), SoNumeros(rowText(r.userFields, first, QStringLiteral("codfunc"))))
            .bind(QStringLiteral(":numped"), takeOverOrder.bound())
            .exec();
        // Guarded by "codfuncTecnico=0": when another terminal took the order
        // first nothing was written.
        r.tookOver = assign.numRowsAffected() > 0;
        r.assignRan = true;
    }

    {
        data::Statement st(db, employeeBoxSql());
        st.bind(QStringLiteral(":codfunc"), SoNumeros(rowText(r.userFields, first, QStringLiteral("CodFunc")))).exec();
        r.codbox = firstRowText(st, QStringLiteral("CodBox"));
        r.boxCodeRead = true;
    }

    if (!r.codbox.isEmpty() && r.codbox != QLatin1String("0")) {
        data::Statement st(db, boxSql());
        st.bind(QStringLiteral(":codbox"), r.codbox).exec();
        r.boxFound = st.next();
        if (r.boxFound) {
            r.boxName = data::valueText(st.value(QStringLiteral("descricao")));
            r.speciality = data::valueText(st.value(QStringLiteral("especialidade")));
            r.specialityCode = data::valueText(st.value(QStringLiteral("codespecialidade")));
        }
        r.boxNamesRead = true;
    }

    {
        data::Statement st(db, companyCodeSql());
        st.exec();
        r.company = firstRowText(st, QStringLiteral("codempresa"));
        r.companyRead = true;
    }
}

} // namespace

LoginRead readLogin(data::Database& db, const QString& name, const QString& password, const OrderNumber& takeOverOrder)
{
    LoginRead r;
    try {
        readLoginUnguarded(r, db, name, password, takeOverOrder);
    } catch (const data::DbError& e) {
        // The typed password travels inside the statement; a server message
        // that quotes the statement back must not carry it to the error box
        // or the log.
        r.error = data::DbError(applog::redact(e.message(), password), e.nativeCode(), e.connectionLost(),
                                applog::redact(e.serverText(), password));
    }
    return r;
}

void applyLogin(Session& session, const LoginRead& r, UserContext& ctx, const OrderNumber& takeOverOrder)
{
    data::Dataset& user = session.QueryLogin();
    // Closed first, so that the first row is the current one, as an open
    // makes it; a failed lookup leaves it closed.
    user.close();
    if (!r.userRead)
        return;
    user.adopt(r.userFields, r.userRows);
    if (r.outcome != LoginOutcome::Ok)
        return;

    // However the storing ends, what it stored is the terminal's last login.
    struct Remember
    {
        Session& session;
        const UserContext& who;
        ~Remember() { session.setLastLogin(who); }
    } remember{session, ctx};
    ctx.USUARIO = user.asString(QStringLiteral("login"));
    ctx.CODUSUARIO = user.asString(QStringLiteral("codusur"));
    ctx.CODCAIXA = user.asString(QStringLiteral("codcaixa"));
    ctx.CODFUNC = user.asString(QStringLiteral("codfunc"));
    ctx.MOSTRAFINANC = user.asString(QStringLiteral("mensagensfinanc"));
    ctx.ALTERA = user.asString(QStringLiteral("AlteraCompra"));
    ctx.ALTERAJUROS = user.asString(QStringLiteral("AlteraJuros"));
    ctx.ESTORNAPEDIDO = user.asString(QStringLiteral("EstornaPedido"));
    ctx.ALTERACONTRATO = user.asString(QStringLiteral("AlteraContrato"));
    ctx.LIBERASEPARACAO = user.asString(QStringLiteral("liberaseparacao"));
    ctx.CancelaAbastecimento = user.asString(QStringLiteral("CancelaAbastecimento"));
    ctx.CancelaSangria = user.asString(QStringLiteral("CancelaSangria"));
    ctx.RecebeTitPeloCaixa = user.asString(QStringLiteral("RecebeTitPeloCaixa"));
    ctx.AlteraPedidoPosFaturamento = user.asString(QStringLiteral("AlteraPedidoPosFaturamento"));
    ctx.ImpCaixa = user.asString(QStringLiteral("ImpCaixa"));
    ctx.LiberaPreco = user.asString(QStringLiteral("LiberaPreco"));

    if (r.assignRan) {
        if (r.tookOver)
            applog::action(whoForLog(ctx), takeOverOrder.text(), {},
                           QStringLiteral("assumiu o serviço ao entrar (funcionário %1)").arg(SoNumeros(ctx.CODFUNC)));
        session.refreshBoth();
    }
    if (!r.boxCodeRead)
        return;
    ctx.CODBOX = r.codbox;
    ctx.CODESPECIALIDADE = QStringLiteral("0");
    if (ctx.CODBOX.isEmpty())
        ctx.CODBOX = QStringLiteral("0");
    // Without a box the box and speciality names keep the last user's.
    if (ctx.CODBOX != QLatin1String("0")) {
        if (!r.boxNamesRead)
            return;
        ctx.NOME_BOX = r.boxFound ? r.boxName : QString();
        ctx.NOME_ESPECIALIDADE = r.boxFound ? r.speciality : QString();
        ctx.CODESPECIALIDADE = r.boxFound ? r.specialityCode : QString();
    }

    session.requestWaitingListRebuild();

    if (r.companyRead)
        ctx.CODFILIAL = SoNumeros(r.company);
}

LoginResult checkLogin(Session& session, const QString& name, const QString& password, const OrderNumber& takeOverOrder)
{
    const LoginRead r = readLogin(session.db(), name, password, takeOverOrder);
    UserContext who = session.lastLogin();
    applyLogin(session, r, who, takeOverOrder);
    if (r.error)
        throw *r.error;
    LoginResult out;
    out.outcome = r.outcome;
    out.tookOver = r.tookOver;
    if (r.userFound())
        out.user = who;
    return out;
}

} // namespace workshop
