// Vantorel: the workshop-floor terminal of the garage's management system.

#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Screenshot.h"
#include "app/WallWindow.h"
#include "app/cli/Cli.h"
#include "data/AppLog.h"
#include "data/background/BackgroundThread.h"
#include "widgets/FocusRing.h"
#include "widgets/Fonts.h"
#include "widgets/Translations.h"
#include "workshop/board/Session.h"
#include "workshop/Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <csignal>

namespace {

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
        CommandLineOptions options;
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
    CommandLineOptions options;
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
