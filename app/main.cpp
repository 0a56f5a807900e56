// Vantorel: the workshop-floor terminal of the garage's management system.

#include "app/HelpKeys.h"
#include "app/MainWindow.h"
#include "app/WallWindow.h"
#include "data/AppLog.h"
#include "widgets/Fonts.h"
#include "widgets/Pictures.h"
#include "widgets/Translations.h"
#include "data/DbError.h"
#include "data/Statement.h"
#include "data/Values.h"
#include "workshop/BoardCounts.h"
#include "workshop/BoardRules.h"
#include "workshop/BoardWords.h"
#include "workshop/Clock.h"
#include "workshop/DayReport.h"
#include "workshop/IndexAdvice.h"
#include "workshop/ClusterCheck.h"
#include "workshop/SchemaCheck.h"
#include "workshop/Session.h"
#include "workshop/TextHelpers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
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

// The columns --print-board adds after its older ones, so that scripts
// reading those keep working: what a person reads on the panel (the strip's
// colour, the status as the board words it) and on the waiting list (the
// row's colours, its only sign of the state).
QString boardWordsColumns(workshop::Strip strip, const QString& status)
{
    return QLatin1Char('\t') + workshop::stripWords(strip) + QLatin1Char('\t') + clean(status);
}

QString waitingWordsColumns(const workshop::RowColours& colours)
{
    return QLatin1Char('\t') + workshop::rowColourWords(colours);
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
    data::Dataset& os = session.qryOS();
    // What holds each order up, as the panels show it.
    QList<qint64> orders;
    for (int r = 0; r < os.recordCount(); ++r)
        orders << os.value(r, QStringLiteral("numped")).toLongLong();
    QHash<qint64, workshop::OrderCounts> counts;
    bool haveCounts = true;
    try {
        counts = workshop::readBoardCounts(session.db(), orders);
    } catch (const data::DbError& e) {
        // A refused statement leaves the counts out; a lost connection
        // fails the run, as a board read half-way is no board.
        if (e.connectionLost()) {
            err() << "erro: " << e.message() << "\n";
            return 1;
        }
        err() << "aviso: contagens não lidas: " << e.message() << "\n";
        haveCounts = false;
    }
    out() << "# board\tO.S.\tplaca\tcliente\tstatus\ttecnico\tfaixa\ttempo\tconcluidos\tproblemas\taguardando"
             "\trecusadas\tcor\tsituacao\n";
    for (int r = 0; r < os.recordCount(); ++r) {
        const workshop::RemainingTime rt
            = workshop::remainingTime(data::dateValue(os.value(r, QStringLiteral("dtprevisao"))),
                                      data::timeValue(os.value(r, QStringLiteral("HrPrevEntrega"))), now, fmt);
        out() << "board\t" << os.asString(r, QStringLiteral("numped")) << '\t'
              << clean(os.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(os.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(os.asString(r, QStringLiteral("status_1"))) << '\t'
              << clean(os.asString(r, QStringLiteral("Tecnico"))) << '\t' << workshop::stripName(rt.strip) << '\t'
              << (rt.timeShown ? rt.text : QString());
        if (haveCounts) {
            const workshop::OrderCounts c = counts.value(os.value(r, QStringLiteral("numped")).toLongLong());
            out() << '\t' << c.finished << '\t' << c.problems << '\t' << c.pending << '\t' << c.refused;
        } else {
            out() << "\t\t\t\t";
        }
        out() << boardWordsColumns(rt.strip, os.asString(r, QStringLiteral("status_1"))) << '\n';
    }
    out() << "# waiting\tO.S.\tplaca\tcliente\tstatus\ttecnico\tcor\tcores\n";
    data::Dataset& w = session.qryPendentes();
    for (int r = 0; r < w.recordCount(); ++r) {
        const workshop::RowColours c = workshop::waitingListColours(
            w.asString(r, QStringLiteral("status")), w.asString(r, QStringLiteral("dtfatura")),
            w.asString(r, QStringLiteral("tipopedido")), w.asString(r, QStringLiteral("osgarantia")));
        out() << "waiting\t" << w.asString(r, QStringLiteral("numped")) << '\t'
              << clean(w.asString(r, QStringLiteral("placa"))) << '\t'
              << clean(w.asString(r, QStringLiteral("cliente"))) << '\t'
              << clean(w.asString(r, QStringLiteral("status"))) << '\t' << "" << '\t'
              << workshop::waitingListRuleName(c.rule)
              << waitingWordsColumns(c) << '\n';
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

// What would make the minute refresh cheap on a long history: said, never
// done (the office owns the schema). A failure here is only a line.
void printIndexAdvice(data::Database& db)
{
    try {
        const workshop::IndexAdvice a = workshop::adviseBoardIndex(db);
        if (a.served) {
            out() << "índice:    o quadro usa o índice " << a.servingIndex << " de pedido";
            if (a.rowsNow >= 0)
                out() << " (EXPLAIN: " << a.rowsNow << " linhas)";
            out() << "\n";
            return;
        }
        out() << "índice:    nenhum índice de pedido atende o quadro; cada atualização lê " << a.rowsNow
              << " linhas de pedido (EXPLAIN)";
        if (a.rowsWithIndex >= 0)
            out() << ", com o índice abaixo leria " << a.rowsWithIndex;
        out() << ".\n"
              << "           Sugestão ao responsável pelo banco (o terminal não o cria):\n"
              << "           " << a.createStatement << ";\n";
    } catch (const data::DbError& e) {
        out() << "índice:    não verificado: " << e.message() << "\n";
    }
}

int check()
{
    data::SettingsReport rep;
    data::ConnectionSettings s = data::ConnectionSettings::load(data::settingsFilePath(), &rep);
    data::Database db(QStringLiteral("vantorel-check"));
    const QString exeDir = QCoreApplication::applicationDirPath();
    const data::SysTxtResult r = data::readSysTxt(exeDir);
    // Both places, in the order they are tried: the one in use is the one
    // that counts, and the other is often the one IT just edited.
    const QString beside = QDir(exeDir).filePath(QStringLiteral("sys.txt"));
    QStringList places{beside};
    if (QFileInfo(data::fallbackSysTxtPath()).absoluteFilePath() != QFileInfo(beside).absoluteFilePath())
        places << data::fallbackSysTxtPath();
    for (const QString& place : places) {
        QString state;
        if (place == r.path)
            state = r.status == data::SysTxtStatus::Ok        ? QStringLiteral("usado")
                : r.status == data::SysTxtStatus::Unreadable ? QStringLiteral("ilegível: ") + r.error
                                                              : QStringLiteral("ausente");
        else if (QFileInfo::exists(place))
            state = QStringLiteral("não usado: vale o de cima");
        else
            state = QStringLiteral("ausente");
        out() << "sys.txt:   " << place << " (" << state << ")\n";
    }
    if (r.status == data::SysTxtStatus::Ok)
        s.host = r.host;
    out() << "config.:   " << rep.file
          << (!rep.fileFound                    ? QStringLiteral(" (ausente)")
                  : !rep.notSettingsFile.isEmpty() ? QStringLiteral(" (não é um arquivo de configurações: %1; nada "
                                                                    "dele é usado)")
                                                         .arg(rep.notSettingsFile)
                  : !rep.fileReadable             ? QStringLiteral(" (ilegível)")
                                                  : QString())
          << "\n";
    for (const QString& problem : rep.problems)
        out() << "AVISO:     " << rep.file << ": " << problem << "\n";
    // In quotes, so that a blank at either end can be seen; the host is used
    // exactly as written.
    out() << "host:      ";
    if (r.status == data::SysTxtStatus::Ok) {
        out() << '"' << s.host << "\"  (sys.txt";
        if (!s.host.isEmpty() && (s.host.front().isSpace() || s.host.back().isSpace()))
            out() << "; tem espaço "
                  << (s.host.back().isSpace() ? QStringLiteral("no fim") : QStringLiteral("no início"))
                  << ", mantido como escrito";
        out() << ")\n";
    } else {
        out() << "-  (sem sys.txt)\n";
    }
    out() << "porta:     " << s.port << "  (" << data::originText(rep.port, rep, "VANTOREL_DB_PORT") << ")\n"
          << "banco:     " << s.database << "  (" << data::originText(rep.database, rep, "VANTOREL_DB_NAME") << ")\n"
          << "usuário:   " << s.user << "  (" << data::originText(rep.user, rep, "VANTOREL_DB_USER") << ")\n"
          << "senha:     " << (s.password.isEmpty() ? QStringLiteral("não definida") : QStringLiteral("definida"));
    if (!s.password.isEmpty())
        out() << "  (" << data::originText(rep.password, rep, "VANTOREL_DB_PASSWORD") << ")";
    out() << "\n";
    for (const QString& w : rep.passwordWarnings)
        out() << "AVISO:     senha: " << w << "\n";
    if (rep.passwordReadableByAll)
        out() << "AVISO:     " << rep.file
              << " guarda a senha e pode ser lido por todos os usuários; restrinja-o (chmod 640 e um grupo dos"
                 " usuários do terminal)\n";
    out() << "log:       " << applog::path() << "\n";
    const QString logProblem = applog::writableProblem();
    if (!logProblem.isEmpty())
        out() << "AVISO:     o log não pode ser gravado (" << logProblem
              << "); defina VANTOREL_LOG_DIR com uma pasta que o usuário possa gravar\n";
    out() << "imagens:   " << ui::statusPictureFolder()
          << (QFileInfo(ui::statusPictureFolder()).isDir() ? QString() : QStringLiteral(" (ausente)")) << "\n";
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
        for (const QString& line : workshop::clusterCheckLines(db, rep))
            out() << line << "\n";
        const workshop::SchemaReport schema = workshop::checkSchema(db);
        if (schema.missing.isEmpty())
            out() << "tabelas:   nada falta\n";
        for (const QString& m : schema.missing)
            out() << "FALTA:     " << m << "\n";
        for (const workshop::TableEngine& e : schema.engines) {
            out() << "motor:     " << e.table << " " << (e.engine.isEmpty() ? QStringLiteral("-") : e.engine);
            if (!e.engine.isEmpty() && !e.transactional)
                out() << "  AVISO: sem transações; uma falha no meio de uma ação não é desfeita";
            out() << "\n";
        }
        if (schema.missing.isEmpty())
            printIndexAdvice(db);
        out().flush();
        return schema.missing.isEmpty() ? 0 : 1;
    } catch (const data::DbError& e) {
        out() << "conexão:   falhou: " << applog::redact(e.message()) << "\n";
        out().flush();
        return 1;
    }
}

// What --help says before the options: where the settings are read from.
QString description()
{
    return QStringLiteral(
               "Vantorel: terminal da oficina\n\n"
               "O servidor do banco de dados é a primeira linha de sys.txt, procurado ao lado do programa (%1)\n"
               "e, se ali não houver, em %2.\n"
               "Porta, banco, usuário e senha: arquivo de configurações %3 (VANTOREL_CONF indica outro).\n"
               "Variáveis de ambiente, que valem sobre o arquivo: VANTOREL_DB_PORT, VANTOREL_DB_NAME,\n"
               "VANTOREL_DB_USER, VANTOREL_DB_PASSWORD, VANTOREL_REMINDER_HOURS; e ainda VANTOREL_CONF,\n"
               "VANTOREL_LOG_DIR (pasta do log) e VANTOREL_IMAGES (pasta das imagens de status).\n"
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
                             QStringLiteral("Confere as configurações e o banco de dados e diz onde fica o log.")};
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
        parser.addPositionalArgument(QStringLiteral("DE [ATE]"), QStringLiteral("Datas do --report."));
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
            return check();
        if (parser.isSet(options.report) || parser.isSet(options.reportHtml))
            return report(app.arguments());
        if (parser.isSet(options.printBoard))
            return printBoard();
        parser.showHelp(1);
    }

    QApplication app(argc, argv);
    identify();
    ui::loadPortugueseTranslations(app);
    ui::installFonts();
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
    } else {
        window.showMaximized();
    }
    if (parser.isSet(options.screenshot)) {
        // The picture is taken as soon as the first refresh is on screen
        // (or has failed, showing the banner).
        const QString file = parser.value(options.screenshot);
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
