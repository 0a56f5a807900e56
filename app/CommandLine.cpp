/*
 * Registers every mode's options on a QCommandLineParser, with a help text that shows the settings
 * paths resolved at run time, and separately sorts a raw argv into a window run or a windowless
 * one. windowless reads only the bytes of argv, so any dash argument that is neither a Qt window
 * option nor a window flag leads to a windowless run, where the parser refuses an unknown option
 * without a display.
 */
#include "app/CommandLine.h"

#include "app/HelpKeys.h"
#include "data/connection/ConnectionSettings.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// What --help says before the options: where the settings are read from.
QString description()
{
    // The three places %1 to %3 are filled below, in order, with the sys.txt beside the
    // executable, the fallback sys.txt and the settings file.
    return QStringLiteral(
               "Vantorel: terminal da oficina\n\n"
               "O servidor do banco de dados é a primeira linha de sys.txt, procurado ao lado do programa (%1)\n"
               "e, se ali não houver, em %2.\n"
               "Porta, banco, usuário, senha, outros nós e criptografia (tls = preferred, required ou verify;\n"
               "ca, cert, key): arquivo de configurações %3 (VANTOREL_CONF indica outro).\n"
               "Variáveis de ambiente, que valem sobre o arquivo: VANTOREL_DB_PORT, VANTOREL_DB_NAME,\n"
               "VANTOREL_DB_USER, VANTOREL_DB_PASSWORD, VANTOREL_DB_HOSTS (os outros nós de um cluster),\n"
               "VANTOREL_DB_TLS, VANTOREL_DB_CA, VANTOREL_DB_CERT, VANTOREL_DB_KEY, VANTOREL_REMINDER_HOURS,\n"
               "VANTOREL_OPENING_HOURS (expediente do --report); e ainda VANTOREL_CONF,\n"
               "VANTOREL_LOG_DIR (pasta do log) e VANTOREL_IMAGES (pasta das imagens de status).\n"
               "O quadro e o painel perguntam ao servidor a cada VANTOREL_PROBE_SECONDS segundos (padrão 2;\n"
               "0 desliga) se algo mudou, e leem tudo a cada VANTOREL_REFRESH_SECONDS (padrão 60) quando a\n"
               "pergunta está desligada ou não respondeu; no arquivo, probe_seconds e refresh_seconds em\n"
               "[workshop]. Em rede lenta, 5 ou 10 segundos.\n"
               "--check mostra o que está em uso e de onde veio.")
        .arg(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sys.txt")),
             data::fallbackSysTxtPath(), data::settingsFilePath());
}

} // namespace

void CommandLineOptions::addTo(QCommandLineParser& parser)
{
    // The board's keys follow the settings text after a blank line.
    parser.setApplicationDescription(description() + QStringLiteral("\n\n") + boardKeysHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(screenshot);
    parser.addOption(check);
    parser.addOption(printBoard);
    parser.addOption(report);
    parser.addOption(reportHtml);
    parser.addOption(painel);
    // The usage line reads as the modes there are: dates only with --report.
    parser.addPositionalArgument(QStringLiteral("DE [ATE]"), QStringLiteral("Datas do --report."),
                                 QStringLiteral("[--check | --print-board | --painel | --report DE [ATE] "
                                                "[--report-html ARQUIVO]]"));
}

bool windowless(int argc, char* argv[])
{
    // Each of these takes a value: given as a separate argument it is skipped as well, given after
    // '=' it is not.
    static const QList<QByteArray> windowOptionsWithValue{"--screenshot", "-screenshot", "-platform", "-style",
                                                          "-stylesheet", "-qwindowgeometry", "-qwindowtitle",
                                                          "-qwindowicon", "-display", "-geometry", "-session"};
    static const QList<QByteArray> windowFlags{"-reverse", "-nograb", "-dograb", "-sync", "--painel", "-painel"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        // Arguments without a dash, such as the report dates, never decide the mode.
        if (!a.startsWith('-'))
            continue;
        // The name stops at the first '=': '-style=fusion' is checked as '-style'.
        const QByteArray name = a.left(a.indexOf('=') < 0 ? a.size() : a.indexOf('='));
        if (windowOptionsWithValue.contains(name)) {
            if (!a.contains('='))
                ++i;
            continue;
        }
        if (windowFlags.contains(name))
            continue;
        // Any other dash argument, known like --check or not, means no window: 'prog -style fusion
        // --check' skips 'fusion' and returns true here.
        return true;
    }
    // Only window options were given, or none at all, so the window opens.
    return false;
}
