#include "workshop/Login.h"

#include "data/AppLog.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/Technicians.h"
#include "workshop/TextHelpers.h"
#include "workshop/UserContext.h"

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

LoginOutcome checkLoginUnguarded(Session& session, const QString& name, const QString& password,
                                 const QString& takeOverOrder, bool* tookOver)
{
    if (tookOver)
        *tookOver = false;
    data::Dataset& user = session.QueryLogin();
    user.close();
    user.setSql(loginUserSql());
    user.clearParams();
    user.setParam(QStringLiteral(":login"), name);
    user.setParam(QStringLiteral(":codusur"), SoNumeros(name));
    user.setParam(QStringLiteral(":senha"), password);
    user.open();

    if (user.recordCount() == 0)
        return LoginOutcome::WrongCredentials;

    // The status decides first: a refused user leaves no trace, neither in
    // the context nor as a technician of the take-over screen's order.
    if (user.asString(QStringLiteral("status")) == QLatin1String("N"))
        return LoginOutcome::Refused;

    UserContext& ctx = userContext();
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

    // Logging in from the take-over screen makes the user the technician of
    // the order shown there.
    if (!takeOverOrder.isEmpty()) {
        data::Statement assign(session.db(), assignWaitingTechnicianSql());
        assign.bind(QStringLiteral(":codfunc"), SoNumeros(ctx.CODFUNC))
            .bind(QStringLiteral(":numped"), SoNumeros(takeOverOrder))
            .exec();
        // Guarded by "codfuncTecnico=0": when another terminal took the order
        // first nothing was written, and nothing is logged.
        const bool written = assign.numRowsAffected() > 0;
        if (tookOver)
            *tookOver = written;
        if (written)
            applog::action(whoForLog(ctx), SoNumeros(takeOverOrder), {},
                           QStringLiteral("assumiu o serviço ao entrar (funcionário %1)").arg(SoNumeros(ctx.CODFUNC)));
        session.refreshBoth();
    }

    {
        data::Statement st(session.db(), employeeBoxSql());
        st.bind(QStringLiteral(":codfunc"), SoNumeros(user.asString(QStringLiteral("CodFunc")))).exec();
        ctx.CODBOX = firstRowText(st, QStringLiteral("CodBox"));
    }
    ctx.CODESPECIALIDADE = QStringLiteral("0");
    if (ctx.CODBOX.isEmpty())
        ctx.CODBOX = QStringLiteral("0");

    // Without a box the box and speciality names keep the last user's.
    if (ctx.CODBOX != QLatin1String("0")) {
        data::Statement st(session.db(), boxSql());
        st.bind(QStringLiteral(":codbox"), ctx.CODBOX).exec();
        const bool found = st.next();
        ctx.NOME_BOX = found ? data::valueText(st.value(QStringLiteral("descricao"))) : QString();
        ctx.NOME_ESPECIALIDADE = found ? data::valueText(st.value(QStringLiteral("especialidade"))) : QString();
        ctx.CODESPECIALIDADE = found ? data::valueText(st.value(QStringLiteral("codespecialidade"))) : QString();
    }

    session.requestWaitingListRebuild();

    {
        data::Statement st(session.db(), companyCodeSql());
        st.exec();
        ctx.CODFILIAL = SoNumeros(firstRowText(st, QStringLiteral("codempresa")));
    }

    return LoginOutcome::Ok;
}

} // namespace

LoginOutcome checkLogin(Session& session, const QString& name, const QString& password, const QString& takeOverOrder,
                        bool* tookOver)
{
    try {
        return checkLoginUnguarded(session, name, password, takeOverOrder, tookOver);
    } catch (const data::DbError& e) {
        // The typed password travels inside the statement; a server message
        // that quotes the statement back must not carry it to the error box
        // or the log.
        throw data::DbError(applog::redact(e.message(), password), e.nativeCode(), e.connectionLost(),
                            applog::redact(e.serverText(), password));
    }
}

} // namespace workshop
