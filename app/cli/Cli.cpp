/*
 * The shared pieces of the command-line programs: one stdout and one stderr stream, created on
 * first call and shared by every caller; a sys.txt check before each connection; and one way of
 * telling a database error. The streams buffer, so each report flushes before returning.
 */
#include "app/cli/Cli.h"

#include "data/AppLog.h"
#include "data/connection/ErrorText.h"

namespace cli {

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

data::BeforeConnect beforeConnect()
{
    return data::sysTxtBeforeConnect([](const data::SysTxtResult& r) {
        err() << data::sysTxtMissingLines(r.path);
        // Flushed at once, so the message shows even if the program ends right after the refused
        // connection.
        err().flush();
    });
}

void printDbError(const QString& lead, const data::DbError& e)
{
    QString said = data::forPerson(e);
    // A lost link, said for a program that only reads and has no screen to
    // look at afterwards.
    if (said == data::forPerson(QStringLiteral("2013"), QString()))
        said = QStringLiteral("A conexão com o servidor do banco de dados caiu ou ele não respondeu a tempo. Confira "
                              "a rede, se o servidor está ligado, o endereço em sys.txt e \"port\" em [database] no "
                              "arquivo de configurações; depois rode o comando de novo.");
    // The log gets the server's own text appended only when it differs from the sentence. The
    // copies on stderr go through applog::redact first.
    applog::error(said == e.serverText() ? said : said + QStringLiteral(" [") + e.serverText() + QLatin1Char(']'));
    err() << lead << applog::redact(said) << "\n";
    if (e.serverText() != said)
        err() << "      (" << applog::redact(e.serverText()).simplified() << ")\n";
    err().flush();
}

} // namespace cli
