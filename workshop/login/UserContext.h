#pragma once

#include <QString>

namespace workshop {

// A person logged in at the terminal, as the login check read them: the
// value an action is given by its caller and stamps on what it writes.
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

// Who, for the terminal's log: the login name and the user code.
QString whoForLog(const UserContext& user);

} // namespace workshop
