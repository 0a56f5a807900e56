// Vantorel: the workshop-floor terminal of the garage's management system.

#include "app/HelpKeys.h"
#include "app/MainWindow.h"
#include "app/Screenshot.h"
#include "app/WallWindow.h"
#include "app/cli/Cli.h"
#include "data/AppLog.h"
#include "data/BackgroundThread.h"
#include "data/ConnectionSettings.h"
#include "widgets/FocusRing.h"
#include "widgets/Fonts.h"
#include "widgets/Translations.h"
#include "workshop/Session.h"
#include "workshop/Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <csignal>

namespace {

// What --help says before the options: where the settings are read from.
QString description()
{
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

// The options of every mode, so that --help lists them all and an unknown
// option is refused the same way with or without a display.
struct Options
{
    QCommandLineOption screenshot{QStringLiteral("screenshot"),
                                  QStringLiteral("Desenha a janela principal após a primeira atualização no PNG "
                                                 "ARQUIVO e termina."),
                                  QStringLiteral("ARQUIVO")};
    QCommandLineOption check{QStringLiteral("check"),
                             QStringLiteral("Confere as configurações e o banco de dados e diz onde fica o log. Sai com 0 "
                                            "se está tudo certo, 3 se nada falta mas há avisos (AVISO), 1 se falta "
                                            "algo ou não conectou.")};
    QCommandLineOption printBoard{QStringLiteral("print-board"),
                                  QStringLiteral("Imprime o quadro e a lista de espera como texto separado por "
                                                 "tabulações.")};
    QCommandLineOption report{QStringLiteral("report"),
                              QStringLiteral("Imprime por técnico os consertos iniciados e finalizados, o tempo "
                                             "trabalhado, as reaberturas e as pausas das datas DE [ATE], separados "
                                             "por tabulações.")};
    QCommandLineOption painel{QStringLiteral("painel"),
                              QStringLiteral("Mostra o quadro para a TV da oficina, em tela cheia: só leitura, sem "
                                             "login e sem ações, passando as páginas a cada 15 s.")};
    QCommandLineOption reportHtml{QStringLiteral("report-html"),
                                  QStringLiteral("Com --report: grava também o relatório como uma página HTML em "
                                                 "ARQUIVO."),
                                  QStringLiteral("ARQUIVO")};

    void addTo(QCommandLineParser& parser)
    {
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
};

// Modes that never open a window: they must work without a display. An
// option the window does not know is refused here too, before any display is
// needed. Qt's own window options (-platform, -style...) go to the window.
bool windowless(int argc, char* argv[])
{
    static const QList<QByteArray> windowOptionsWithValue{"--screenshot", "-screenshot", "-platform", "-style",
                                                          "-stylesheet", "-qwindowgeometry", "-qwindowtitle",
                                                          "-qwindowicon", "-display", "-geometry", "-session"};
    static const QList<QByteArray> windowFlags{"-reverse", "-nograb", "-dograb", "-sync", "--painel", "-painel"};
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (!a.startsWith('-'))
            continue;
        const QByteArray name = a.left(a.indexOf('=') < 0 ? a.size() : a.indexOf('='));
        if (windowOptionsWithValue.contains(name)) {
            if (!a.contains('='))
                ++i;
            continue;
        }
        if (windowFlags.contains(name))
            continue;
        return true;
    }
    return false;
}

void identify()
{
    QCoreApplication::setApplicationName(QStringLiteral("vantorel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef SIGXFSZ
    // Under a file-size limit a write to the log or a kept observation fails
    // and is reported, instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Before anything reads the clock or connects.
    if (workshop::fixClockFromEnvironment() == workshop::FixedMoment::Invalid) {
        QTextStream(stderr) << workshop::FixedMomentVariable << ": " << qEnvironmentVariable(workshop::FixedMomentVariable)
                            << " não é uma data e hora AAAA-MM-DDTHH:MM:SS\n";
        return 2;
    }
    if (windowless(argc, argv)) {
        QCoreApplication app(argc, argv);
        identify();
        ui::loadPortugueseTranslations(app);
        QCommandLineParser parser;
        Options options;
        options.addTo(parser);
        parser.process(app);
        if (parser.isSet(options.check))
            return cli::check();
        if (parser.isSet(options.report) || parser.isSet(options.reportHtml))
            return cli::report(app.arguments());
        if (parser.isSet(options.printBoard))
            return cli::printBoard();
        parser.showHelp(1);
    }

    QApplication app(argc, argv);
    identify();
    ui::loadPortugueseTranslations(app);
    ui::installFonts();
    ui::installFocusStyle();
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);

    if (parser.isSet(options.painel))
        return runWallDisplay(parser.value(options.screenshot));

    workshop::Session session;
    MainWindow window(session);
    if (parser.isSet(options.screenshot)) {
        window.resize(1366, 768);
        window.show();
        screenshotAfterFirstRefresh(window, &MainWindow::boardRefreshed, parser.value(options.screenshot));
    } else {
        window.showMaximized();
    }
    window.connectDatabase();
    if (window.terminated())
        return 0;
    const int code = app.exec();
    // The background reads end here, within a bound, not in the globals'
    // clean-up after main.
    if (window.loader())
        window.loader()->stop();
    return data::endProcess(code);
}
