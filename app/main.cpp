// Vantorel: the workshop-floor terminal of the garage's management system.

#include "app/MainWindow.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/BoardRules.h"
#include "workshop/Clock.h"
#include "workshop/DayReport.h"
#include "workshop/SchemaCheck.h"
#include "workshop/Session.h"
#include "workshop/TextHelpers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSaveFile>
#include <QLocale>
#include <QTextStream>

namespace {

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

// The command-line modes read sys.txt as the window does, but report to the
// terminal instead of a message box.
bool cliBeforeConnect(data::ConnectionSettings& s)
{
    const data::SysTxtResult r = data::readSysTxt(QCoreApplication::applicationDirPath());
    if (r.status == data::SysTxtStatus::Missing) {
        err() << "Arquivo sys.txt não encontrato. Por favor, entre em contato com o suporte\n"
              << "(procurado em " << data::sysTxtPath(QCoreApplication::applicationDirPath()) << ")\n";
        err().flush();
        return false;
    }
    if (r.status == data::SysTxtStatus::Unreadable)
        throw data::DbError(r.path + QStringLiteral(": ") + r.error);
    s.host = r.host;
    return true;
}

QString clean(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

int printBoard()
{
    workshop::Session session(QStringLiteral("vantorel-print"));
    session.db().setBeforeConnect(cliBeforeConnect);
    try {
        if (!session.db().open())
            return 1;
        session.afterConnect();
    } catch (const data::DbError& e) {
        err() << "erro: " << e.message() << "\n";
        return 1;
    }
    const QDateTime now = workshop::now();
    const QString fmt = workshop::regionalLongTimeFormat(QLocale());
    out() << "# board\tO.S.\tplaca\tcliente\tstatus\ttecnico\tfaixa\ttempo\n";
    data::Dataset& os = session.qryOS();
    for (int r = 0; r < os.recordCount(); ++r) {
        const workshop::RemainingTime rt
            = workshop::remainingTime(data::dateValue(os.value(r, QStringLiteral("dtprevisao"))),
                                      data::timeValue(os.value(r, QStringLiteral("HrPrevEntrega"))), now, fmt);
        out() << "board\t" << os.asString(r, QStringLiteral("numped")) << '\t'
              << clean(os.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(os.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(os.asString(r, QStringLiteral("status_1"))) << '\t'
              << clean(os.asString(r, QStringLiteral("Tecnico"))) << '\t' << workshop::stripName(rt.strip) << '\t'
              << (rt.timeShown ? rt.text : QString()) << '\n';
    }
    out() << "# waiting\tO.S.\tplaca\tcliente\tstatus\ttecnico\tcor\n";
    data::Dataset& w = session.qryPendentes();
    for (int r = 0; r < w.recordCount(); ++r) {
        const workshop::RowColours c = workshop::waitingListColours(
            w.asString(r, QStringLiteral("status")), w.asString(r, QStringLiteral("dtfatura")),
            w.asString(r, QStringLiteral("tipopedido")), w.asString(r, QStringLiteral("osgarantia")));
        out() << "waiting\t" << w.asString(r, QStringLiteral("numped")) << '\t'
              << clean(w.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(w.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(w.asString(r, QStringLiteral("status"))) << '\t' << "" << '\t'
              << workshop::waitingListRuleName(c.rule) << '\n';
    }
    out().flush();
    return 0;
}

// --report FROM [TO] [--report-html FILE]: the day in numbers, read only.
int report(const QStringList& args)
{
    QStringList dates;
    QString htmlFile;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--report"))
            continue;
        if (a == QLatin1String("--report-html")) {
            if (i + 1 >= args.size()) {
                err() << "--report-html: falta o nome do arquivo\n";
                return 2;
            }
            htmlFile = args.at(++i);
            continue;
        }
        if (a.startsWith(QLatin1String("--report-html="))) {
            htmlFile = a.mid(14);
            continue;
        }
        dates << a;
    }
    if (dates.isEmpty() || dates.size() > 2) {
        err() << "uso: vantorel --report DE [ATE] [--report-html ARQUIVO]  (datas AAAA-MM-DD ou DD/MM/AAAA)\n";
        return 2;
    }
    const QDate from = workshop::parseReportDate(dates.at(0));
    const QDate to = dates.size() > 1 ? workshop::parseReportDate(dates.at(1)) : from;
    if (!from.isValid() || !to.isValid() || to < from) {
        err() << "datas inválidas: " << dates.join(QLatin1Char(' ')) << "\n";
        return 2;
    }

    data::Database db(QStringLiteral("vantorel-report"));
    db.setBeforeConnect(cliBeforeConnect);
    workshop::DayReport r;
    try {
        if (!db.open())
            return 1;
        r = workshop::readDayReport(db, from, to);
    } catch (const data::DbError& e) {
        err() << "erro: " << e.message() << "\n";
        return 1;
    }
    out() << workshop::reportText(r);
    out().flush();
    if (!htmlFile.isEmpty()) {
        QSaveFile f(htmlFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(workshop::reportHtml(r).toUtf8()) < 0 || !f.commit()) {
            err() << htmlFile << ": " << f.errorString() << "\n";
            return 1;
        }
    }
    return 0;
}

int check()
{
    data::Database db(QStringLiteral("vantorel-check"));
    data::ConnectionSettings s = db.settings();
    const data::SysTxtResult r = data::readSysTxt(QCoreApplication::applicationDirPath());
    out() << "sys.txt:   " << r.path << (r.status == data::SysTxtStatus::Ok ? QString() : QStringLiteral(" (ausente)"))
          << "\n";
    if (r.status == data::SysTxtStatus::Ok)
        s.host = r.host;
    out() << "host:      " << s.host << "\n"
          << "porta:     " << s.port << "\n"
          << "banco:     " << s.database << "\n"
          << "usuário:   " << s.user << "\n";
    out().flush();
    if (r.status != data::SysTxtStatus::Ok) {
        out() << "conexão:   não tentada (sys.txt)\n";
        return 1;
    }
    db.setSettings(s);
    try {
        db.open();
        data::Statement v(db, QStringLiteral("select version()"));
        v.exec();
        v.next();
        out() << "conexão:   ok, servidor " << v.value(0).toString() << "\n";
        const workshop::SchemaReport rep = workshop::checkSchema(db);
        if (rep.missing.isEmpty())
            out() << "tabelas:   nada falta\n";
        for (const QString& m : rep.missing)
            out() << "FALTA:     " << m << "\n";
        for (const workshop::TableEngine& e : rep.engines) {
            out() << "motor:     " << e.table << " " << (e.engine.isEmpty() ? QStringLiteral("-") : e.engine);
            if (!e.engine.isEmpty() && !e.transactional)
                out() << "  AVISO: sem transações; uma falha no meio de uma ação não é desfeita";
            out() << "\n";
        }
        out().flush();
        return rep.missing.isEmpty() ? 0 : 1;
    } catch (const data::DbError& e) {
        out() << "conexão:   falhou: " << e.message() << "\n";
        out().flush();
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    bool cli = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--check" || a == "--print-board" || a == "--report" || a.startsWith("--report-html"))
            cli = true;
    }
    if (cli) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        if (args.contains(QStringLiteral("--check")))
            return check();
        for (const QString& a : args)
            if (a == QLatin1String("--report") || a.startsWith(QLatin1String("--report-html")))
                return report(args);
        return printBoard();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Terminal da oficina"));
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                  QStringLiteral("Renders the main window after its first refresh into FILE and exits."),
                                  QStringLiteral("FILE"));
    QCommandLineOption checkOpt(QStringLiteral("check"), QStringLiteral("Checks the settings and the database."));
    QCommandLineOption printOpt(QStringLiteral("print-board"), QStringLiteral("Prints the board and the waiting list."));
    QCommandLineOption reportOpt(QStringLiteral("report"),
                                 QStringLiteral("Prints per technician the repairs started, finished, their time and "
                                                "the reopens for the dates FROM [TO], tab-separated."));
    QCommandLineOption reportHtmlOpt(QStringLiteral("report-html"),
                                     QStringLiteral("With --report: also writes the report as one HTML page to FILE."),
                                     QStringLiteral("FILE"));
    parser.addOption(screenshot);
    parser.addOption(reportOpt);
    parser.addOption(reportHtmlOpt);
    parser.addOption(checkOpt);
    parser.addOption(printOpt);
    parser.process(app);

    workshop::Session session;
    MainWindow window(session);
    if (parser.isSet(screenshot)) {
        window.resize(1366, 768);
        window.show();
    } else {
        window.showMaximized();
    }
    if (parser.isSet(screenshot)) {
        // The picture is taken as soon as the first refresh is on screen
        // (or has failed, showing the banner).
        const QString file = parser.value(screenshot);
        QObject::connect(&window, &MainWindow::boardRefreshed, &window, [&window, file] {
            static bool taken = false;
            if (taken)
                return;
            taken = true;
            const bool ok = window.grab().save(file, "PNG");
            if (!ok)
                QTextStream(stderr) << "could not write " << file << "\n";
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    window.connectDatabase();
    if (window.terminated())
        return 0;
    return app.exec();
}
