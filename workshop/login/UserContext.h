#pragma once

#include <QString>

namespace workshop {

// Who is working at the terminal: filled by each successful login, read by
// every screen to stamp what it writes. Empty at start; the last user's
// values stay until the next login.
struct UserContext
{
    QString USUARIO;
    QString CODUSUARIO;
    QString CODFUNC;
    QString CODCAIXA;
    QString MOSTRAFINANC;
    QString ALTERA;
    QString ALTERAJUROS;
    QString ESTORNAPEDIDO;
    QString ALTERACONTRATO;
    QString LIBERASEPARACAO;
    QString CancelaAbastecimento;
    QString CancelaSangria;
    QString RecebeTitPeloCaixa;
    QString AlteraPedidoPosFaturamento;
    QString ImpCaixa;
    QString LiberaPreco;
    QString CODBOX;
    QString NOME_BOX;
    QString CODESPECIALIDADE;
    QString NOME_ESPECIALIDADE;
    QString CODFILIAL;
};

// The program's one user context.
UserContext& userContext();

// Who, for the terminal's log: the login name and the user code.
QString whoForLog(const UserContext& user);

} // namespace workshop
