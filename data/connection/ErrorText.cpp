/*
 * Turns a database error into the Portuguese sentence a person reads. The DbError overload keeps
 * the terminal's own message when the error has no code, or when it carries the server's text
 * apart. Otherwise it passes the code and server text to the two-argument overload. That overload
 * parses the code to an integer and picks a fixed sentence for the codes listed. It then falls
 * back to a connection-lost sentence for codes Database::isConnectionLostCode accepts, and last to
 * a generic sentence that names the code.
 */
#include "data/connection/ErrorText.h"

#include "data/connection/Database.h"

namespace data {

namespace {

// Trims blanks before parsing. Anything that is not an integer, such as an empty string or
// "HY000", gives 0, which matches no case below and so reaches the fallbacks.
int codeOf(const QString& nativeCode)
{
    bool ok = false;
    const int code = nativeCode.trimmed().toInt(&ok);
    return ok ? code : 0;
}

} // namespace

QString forPerson(const QString& nativeCode, const QString& serverText)
{
    const int code = codeOf(nativeCode);
    // Codes stacked on one case share one sentence. 1205 and 1213 reuse recordInUseText, so a
    // person sees the same words as for DbError::recordInUse elsewhere.
    switch (code) {
    case 1045:
        return QStringLiteral("O servidor do banco de dados recusou o usuário ou a senha. Confira \"user\" e \"password\" "
                              "em [database] no arquivo de configurações (ou VANTOREL_DB_USER e VANTOREL_DB_PASSWORD) "
                              "e rode vantorel --check.");
    case 1044:
        return QStringLiteral("O usuário do banco de dados não tem acesso ao banco configurado. Confira \"name\" e "
                              "\"user\" em [database] no arquivo de configurações e as permissões desse usuário no "
                              "servidor.");
    case 1049:
        return QStringLiteral("O banco de dados configurado não existe neste servidor. Confira \"name\" em [database] "
                              "no arquivo de configurações (ou VANTOREL_DB_NAME) e o servidor em sys.txt.");
    case 1040:
        return QStringLiteral("O servidor do banco de dados está com conexões demais. Tente novamente em instantes; "
                              "se continuar, avise o responsável pelo banco de dados.");
    case 1142:
    case 1143:
    case 1227:
    case 1370:
        return QStringLiteral("O usuário do banco de dados não tem permissão para esta ação, e ela não foi feita. "
                              "Peça ao responsável pelo banco de dados as permissões descritas no manual do terminal.");
    case 1146:
    case 1054:
        return QStringLiteral("O banco de dados não tem uma tabela ou coluna de que o terminal precisa, e a ação não "
                              "foi feita. Rode vantorel --check e avise o responsável pelo banco de dados.");
    case 1406:
    case 1366:
        return QStringLiteral("Um texto é grande demais ou tem caracteres que o banco de dados não aceita, e nada foi "
                              "gravado. Encurte ou corrija o texto e tente novamente.");
    case 1205:
    case 1213:
        return recordInUseText();
    case 2002:
    case 2003:
    case 2005:
        return QStringLiteral("Não foi possível conectar ao servidor do banco de dados. Confira se ele está ligado, o "
                              "endereço em sys.txt e \"port\" em [database] no arquivo de configurações; depois tente "
                              "novamente.");
    default:
        break;
    }
    // Checked only after the switch, so a code listed above keeps its own sentence and does not
    // get this one.
    if (Database::isConnectionLostCode(nativeCode))
        return QStringLiteral("A conexão com o servidor do banco de dados caiu ou ele não respondeu a tempo. Confira a "
                              "rede e o servidor e tente novamente; se estava gravando algo, confira na tela se ficou "
                              "gravado antes de repetir.");
    Q_UNUSED(serverText);
    // Shows the parsed code when it is positive, otherwise the trimmed raw text: a native code "
    // HY000 " reads as "erro HY000".
    return QStringLiteral("O servidor do banco de dados recusou a operação (erro %1). Tente novamente; se continuar, "
                          "avise o suporte: o texto original do erro está no log do terminal.")
        .arg(code > 0 ? QString::number(code) : nativeCode.trimmed());
}

QString forPerson(const DbError& e)
{
    // The terminal's own texts come without a code (a setting, a node not
    // ready) or with the server's text kept apart as detail.
    if (e.nativeCode().trimmed().isEmpty() || e.message() != e.serverText())
        return e.message();
    // Here the message equals the server text, because the constructor copies the message into
    // serverText when none is given. So the code alone decides the sentence.
    return forPerson(e.nativeCode(), e.serverText());
}

} // namespace data
