// Ten years of a garage's history against the reads of the floor: 1,000,000
// service orders (40 open, on the board, each with a repair under way), a
// system log of 10,000,000 rows (most of them the office's, the rest the
// terminal's starts, pauses, resumes and finishes), 1,000,000 parts
// requests. Each read runs first without any index but the office schema's
// own, then with every index --check advises, and the table gives both:
//   refresh        the board and waiting list, their counts, the pause state
//                  (the follower's first read of the items, then a steady one)
//   work screen    what opening a repair's work screen reads (its buttons,
//                  with the pause state, and its clock)
//   pause+resume   a pause and its resume, whole; and the part of it that
//                  holds the problem item's row (the two claims)
//   reminder       the login's reminder of long-running repairs
//   report (day)   the day report for one day
//   window stalls  the window's longest event-loop stall while a real work
//                  screen opens (until its buttons and clock are in) and
//                  while its repair is paused and resumed through its buttons
// The refresh, the work screen and the reminder are what the window's thread
// waited for before these reads moved or were made cheap: each figure is the
// longest stall they could cause.
//
// --mode login measures the login as the window lives it instead: the real
// dialog, its check and the reminder of long-running repairs (the user has
// 40 repairs under way since yesterday, so the reminder reads the log), and
// the longest stall of the window's event loop meanwhile, without and with
// the advised indexes.
//
// --mode stalls measures the window's side alone, without and with the
// indexes: the work screen's opens, PAUSAR and RETOMAR through its buttons,
// and the login; for the worst stall of each, what it was made of (the
// window thread's own CPU time, its wait for a core, its sleep, and the
// event handlers that ran: see bench/StallMeter.h).
//
// Server: VANTOREL_DB_HOST/PORT/USER/PASSWORD (bench/run-history-bench.sh
// starts a private one). Options: --orders N (1000000), --log-rows N
// (10000000), --requests N (1000000), --runs N (3), --mode login|stalls,
// --reuse (take the database an earlier run filled with the same sizes, its
// advised indexes dropped, instead of filling it again). A benchmark
// reports; it does not fail.
#include "bench/BenchFigures.h"
#include "bench/StallMeter.h"
#include "data/background/BackgroundThread.h"
#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "db/SchemaLoader.h"
#include "screens/LoginDialog.h"
#include "widgets/Messages.h"
#include "workshop/board/BoardCounts.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/report/DayReportQueries.h"
#include "workshop/checks/IndexAdvice.h"
#include "workshop/repair/Repair.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/repair/RepairReminder.h"
#include "screens/WorkContext.h"
#include "screens/WorkScreen.h"
#include "workshop/repair/Problems.h"
#include "workshop/board/Session.h"
#include "workshop/login/UserContext.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const char* const kDatabase = "bench_history";
constexpr int kOpen = 40; // orders on the board, each with a repair under way

bool run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        return false;
    }
    return true;
}

bool fill(QSqlDatabase& admin, qint64 orders, qint64 logRows, qint64 requests)
{
    QString error;
    if (!createWorkshopDatabase(admin, QLatin1String(kDatabase), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    const qint64 history = orders - kOpen;
    // Every fifth log row is the terminal's, for one of the problem items;
    // the rest are the office's, with no problem item.
    return run(admin, QStringLiteral(R"(insert into pedido (numped, tipoos, tipopedido, status, dtpedido, dtfatura, codfuncTecnico)
 select seq, 'S', 'I', if(seq > %1, 'A', 'E'), '2016-01-01' + interval (seq % 3650) day,
 if(seq > %1, null, '2016-01-02' + interval (seq % 3650) day), 5
 from seq_1_to_%2)")
                          .arg(history)
                          .arg(orders))
        && run(admin, QStringLiteral(R"(insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario,
 dtinicio, hrinicio, dtfim, hrfim)
 select seq, seq, concat('PROBLEMA ', seq), if(seq > %1, 'M', 'F'), 7, 'ANA',
 if(seq > %1, current_date, '2016-01-01' + interval (seq % 3650) day), '08:00:00',
 if(seq > %1, null, '2016-01-01' + interval (seq % 3650) day), if(seq > %1, null, '17:00:00')
 from seq_1_to_%2)")
                          .arg(history)
                          .arg(orders))
        && run(admin, QStringLiteral(R"(insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema)
 select '2016-01-01' + interval (seq div 2800) day, sec_to_time(28800 + seq % 28000),
 case when seq % 5 <> 0 then 'ALTERADO O CADASTRO DO CLIENTE'
   when seq % 20 = 0 then 'PAUSADO O CONSERTO DO PROBLEMA: PROBLEMA - MOTIVO: ALMOCO'
   when seq % 20 = 5 then 'RETOMADO O CONSERTO DO PROBLEMA: PROBLEMA'
   when seq % 20 = 10 then 'INICIADO O CONSERTO DO PROBLEMA: PROBLEMA'
   else 'FINALIZADO O CONSERTO DO PROBLEMA: PROBLEMA' end,
 if(seq % 5 = 0, 1 + (seq div 20) % %2, null), 7, 'ANA', if(seq % 5 = 0, 1 + (seq div 20) % %2, null)
 from seq_1_to_%1)")
                          .arg(logRows)
                          .arg(orders))
        && run(admin, QStringLiteral(R"(insert into solicitacaoitens (dtsolicitacao, hrsolicitacao, codusur, usuario, codprod, qt,
 status, numped, codproblema)
 select '2016-01-01' + interval (seq % 3650) day, '09:00:00', 7, 'ANA', 1, 1, 'A', 1 + seq % %2, 1 + seq % %2
 from seq_1_to_%1)")
                          .arg(requests)
                          .arg(orders))
        && run(admin, QStringLiteral("analyze table pedido, problemaitens, log_sistema, solicitacaoitens"))
        && run(admin, QStringLiteral("create table bench_filled (orders bigint, log_rows bigint, requests bigint)"))
        && run(admin, QStringLiteral("insert into bench_filled values (%1, %2, %3)").arg(orders).arg(logRows).arg(requests));
}

// With --reuse: a database filled by an earlier run with the same sizes is
// taken as it is (filling 10,000,000 log rows takes minutes), its advised
// indexes dropped so that the first half runs without them again.
bool filledAlready(QSqlDatabase& admin, qint64 orders, qint64 logRows, qint64 requests)
{
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("select orders, log_rows, requests from %1.bench_filled").arg(QLatin1String(kDatabase)))
        || !q.next())
        return false;
    return q.value(0).toLongLong() == orders && q.value(1).toLongLong() == logRows
        && q.value(2).toLongLong() == requests;
}

bool dropAdvisedIndexes(QSqlDatabase& admin)
{
    QStringList creates{workshop::boardIndexStatement()};
    creates << workshop::historyIndexStatements();
    static const QRegularExpression named(QStringLiteral(R"(CREATE INDEX (\w+) ON (\w+))"));
    for (const QString& c : creates) {
        const QRegularExpressionMatch m = named.match(c);
        if (m.hasMatch()
            && !run(admin, QStringLiteral("drop index if exists %1 on %2.%3")
                               .arg(m.captured(1), QLatin1String(kDatabase), m.captured(2))))
            return false;
    }
    return true;
}

struct Figures
{
    double refreshFirst = 0;
    double refreshSteady = 0;
    double workScreen = 0;
    double pauseResume = 0;
    double rowHeld = 0;
    double reminder = 0;
    double reportDay = 0;
};

Figures measure(data::Database& db, qint64 orders, int runs)
{
    Figures f;
    const qint64 item = orders; // the newest: under repair, on the board
    workshop::RepairTarget target{workshop::ProblemCode(item), workshop::OrderNumber(item), workshop::OrderNumber(item),
                                  QStringLiteral("PROBLEMA")};
    workshop::UserContext user;
    user.USUARIO = QStringLiteral("ANA");
    user.CODUSUARIO = QStringLiteral("7");

    QList<qint64> board;
    f.refreshFirst = bench::timeMs(runs, [&] {
        const workshop::BoardSplit lists = workshop::loadBoardAndWaiting(db, false, QString());
        workshop::RepairLogFollower follower;
        board.clear();
        for (qint64 n = orders - kOpen + 1; n <= orders; ++n)
            board << n;
        workshop::readBoardCounts(db, board, &follower);
        Q_UNUSED(lists);
    });
    workshop::RepairLogFollower steady;
    workshop::readBoardCounts(db, board, &steady);
    f.refreshSteady = bench::timeMs(runs, [&] {
        workshop::loadBoardAndWaiting(db, false, QString());
        workshop::readBoardCounts(db, board, &steady);
    });
    f.workScreen = bench::timeMs(runs, [&] {
        workshop::Repair(db, target, user).buttons();
        workshop::readRepairClock(db, workshop::ProblemCode(item));
    });
    // The row is held from the second claim to the commit (the first claim
    // is a lock and one lookup of the log's last key): timed from the
    // moment between the claims to the action's end.
    std::vector<double> held;
    f.pauseResume = bench::timeMs(runs, [&] {
        for (int step = 0; step < 2; ++step) {
            workshop::Repair r(db, target, user);
            QElapsedTimer sinceBetween;
            r.setBetweenClaims([&sinceBetween] { sinceBetween.start(); });
            if (step == 0)
                r.pause(QString());
            else
                r.resume();
            held.push_back(sinceBetween.nsecsElapsed() / 1e6);
        }
    });
    f.rowHeld = bench::median(held);
    f.reminder = bench::timeMs(runs, [&] { workshop::longRunningRepairs(db, 7, 8); });
    f.reportDay = bench::timeMs(runs, [&] {
        const QDate day(2020, 6, 1);
        workshop::readDayReport(db, day, day);
    });
    return f;
}

// --- The login as the window lives it (--mode login) ---

// No box ever blocks the run; the reminder's notice is counted.
class LoginBoxes : public ui::Messages
{
public:
    int informed = 0;
    int others = 0;
    bool ask(const QString&, const QString&) override { ++others; return false; }
    void warn(const QString&, const QString&) override { ++others; }
    void inform(const QString&, const QString&) override { ++informed; }
    void error(const QString&, const QString&) override { ++others; }
};

// The user who logs in (ANA, user 7, the one the history's repairs belong
// to), and her 40 repairs on the board started yesterday: past the
// reminder's 8 hours, so that the reminder reads their rows of the log.
bool addLoginUser(QSqlDatabase& admin, qint64 orders)
{
    return run(admin, QStringLiteral("insert ignore into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')"))
        && run(admin, QStringLiteral("insert ignore into cadfunc (codfunc, nome, CodBox) values (5, 'ANA', NULL)"))
        && run(admin, QStringLiteral("insert ignore into cadusuario (codusur, login, senha, perfil, codcaixa, codfunc, status) "
                                     "values (7, 'ANA', 'ana1', 1, NULL, 5, 'S')"))
        && run(admin, QStringLiteral("insert ignore into cadempresa (codempresa, Apelido, fantasia) values (1, 'OFICINA', '')"))
        && run(admin, QStringLiteral("update problemaitens set dtinicio = current_date - interval 1 day "
                                     "where codproblema > %1")
                          .arg(orders - kOpen));
}

struct LoginFigures
{
    double stall = 0;   // the longest stall of the event loop, worst run
    double stallMedian = 0; // the same, median run
    double took = 0;    // from the check's start to the dialog's end, median
    int reminded = 0;   // runs whose reminder came in time
    int otherBoxes = 0; // anything else said (a failure)
    bench::StallMeter::Stall worst; // what the worst stall was made of
};

LoginFigures measureLogin(const data::ConnectionSettings& s, int runs)
{
    LoginBoxes boxes;
    ui::installMessages(&boxes);
    workshop::Session session(QStringLiteral("bench_history_login"));
    session.db().setSettings(s);
    bench::StallMeter meter;
    LoginFigures f;
    std::vector<double> took, stalls;
    for (int i = 0; i < runs; ++i) {
        // Every run reminds again, as the first login of a day does.
        workshop::forgetReminders();
        const int informedBefore = boxes.informed;
        LoginDialog dlg(session);
        dlg.resize(385, 171);
        dlg.show();
        QCoreApplication::processEvents();
        dlg.nameEdit()->setText(QStringLiteral("ANA"));
        dlg.passwordEdit()->setText(QStringLiteral("ana1"));
        bool ended = false;
        QObject::connect(&dlg, &QDialog::finished, [&ended] { ended = true; });
        QElapsedTimer t;
        meter.start();
        QTimer::singleShot(0, &dlg, [&] {
            t.start();
            dlg.okButton()->click();
        });
        QElapsedTimer limit;
        limit.start();
        while (!ended && limit.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        took.push_back(t.nsecsElapsed() / 1e6);
        stalls.push_back(meter.stop());
        if (stalls.back() > f.stall)
            f.worst = meter.longest();
        f.stall = std::max(f.stall, stalls.back());
        f.reminded += boxes.informed > informedBefore ? 1 : 0;
    }
    f.took = bench::median(took);
    f.stallMedian = bench::median(stalls);
    f.otherBoxes = boxes.others;
    ui::installMessages(nullptr);
    return f;
}

// For scale: the same meter on a window that does nothing while another
// connection runs the reminder's read (the server busy as during a login,
// the window's thread idle). What the machine's load alone costs the
// window's event loop.
double idleStallDuringReminderRead(const data::ConnectionSettings& s)
{
    bench::StallMeter meter;
    std::atomic<bool> done{false};
    std::thread reader([&s, &done] {
        {
            data::Database db(QStringLiteral("bench_history_idle"));
            db.setReadTimeout(600);
            db.setSettings(s);
            try {
                db.open();
                workshop::longRunningRepairs(db, 7, 8);
            } catch (const data::DbError&) {
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_history_idle"));
        done = true;
    });
    meter.start();
    QElapsedTimer limit;
    limit.start();
    while (!done && limit.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    const double stall = meter.stop();
    reader.join();
    return stall;
}

// Every index --check advises, as the office's IT would make them.
void createAdvisedIndexes(data::Database& db)
{
    QStringList creates{workshop::boardIndexStatement()};
    creates << workshop::historyIndexStatements();
    for (const QString& c : creates)
        data::Statement(db, c).exec();
    data::Statement(db, QStringLiteral("analyze table pedido, problemaitens, log_sistema, solicitacaoitens")).exec();
}

void createAdvisedIndexes(const data::ConnectionSettings& s)
{
    data::Database db(QStringLiteral("bench_history_login_indexes"));
    db.setReadTimeout(600);
    db.setSettings(s);
    db.open();
    QElapsedTimer indexTime;
    indexTime.start();
    createAdvisedIndexes(db);
    std::printf("advised indexes made in %.0f s\n", indexTime.elapsed() / 1000.0);
    std::fflush(stdout);
}

void printLogin(const LoginFigures& without, const LoginFigures& with, double idleWithout, double idleWith, int runs)
{
    std::printf("\n| login with the reminder (%d runs; reminder bound %d ms) | without the advised indexes | with them |"
                "\n|---|---|---|\n",
                runs, workshop::ReminderWaitMs);
    std::printf("| window's longest stall, ms (worst run; goal <= 50) | %.1f | %.1f |\n", without.stall, with.stall);
    std::printf("| window's longest stall, ms (median run) | %.1f | %.1f |\n", without.stallMedian, with.stallMedian);
    std::printf("| for scale: an idle window while another connection runs the reminder's read, longest stall, ms "
                "(first 2 s) | %.1f | %.1f |\n",
                idleWithout, idleWith);
    std::printf("| check and reminder, ms (median) | %.0f | %.0f |\n", without.took, with.took);
    std::printf("| reminder shown in time (runs) | %d of %d | %d of %d |\n", without.reminded, runs, with.reminded, runs);
    if (without.otherBoxes + with.otherBoxes > 0)
        std::printf("other boxes shown: %d, %d (a failure: see the log)\n", without.otherBoxes, with.otherBoxes);
    std::printf("worst login stall without the indexes: %s\n", qPrintable(without.worst.describe()));
    std::printf("worst login stall with them: %s\n", qPrintable(with.worst.describe()));
}

int runLoginMode(const data::ConnectionSettings& s, int runs)
{
    const double idleWithout = idleStallDuringReminderRead(s);
    const LoginFigures without = measureLogin(s, runs);
    createAdvisedIndexes(s);
    const double idleWith = idleStallDuringReminderRead(s);
    const LoginFigures with = measureLogin(s, runs);
    printLogin(without, with, idleWithout, idleWith, runs);
    // A reminder's read given up is left to end on its own thread.
    data::BackgroundThread::stopAll(2000);
    return 0;
}

// ---- The window's stalls: a work screen opening, a pause and a resume ----

bool g_firstScreenOpened = false;

// Yes to every question (the resume's); anything else shown is a finding.
class YesMessages : public ui::Messages
{
public:
    int shown = 0;
    bool ask(const QString&, const QString&) override { return true; }
    void warn(const QString& t, const QString&) override { note(t); }
    void inform(const QString& t, const QString&) override { note(t); }
    void error(const QString& t, const QString&) override { note(t); }

private:
    void note(const QString& t)
    {
        ++shown;
        std::fprintf(stderr, "box: %s\n", qPrintable(t));
    }
};

struct WindowStalls
{
    double firstOpen = 0;   // the process's first work screen: fonts and pictures loaded, whatever the server
    double open = 0;        // longest stall while a work screen opens (max of the runs after the first)
    double openIn = 0;      // until its buttons and clock are in (median)
    double pauseResume = 0; // longest stall while PAUSAR then RETOMAR run (max of the runs)
    int boxes = 0;          // errors or warnings met (should be none)
    bench::StallMeter::Stall worstFirst, worstOpen, worstPause; // what the longest of each was made of
};

// The newest order's repair (under repair, on the board) opened in a real
// work screen `runs` times, then paused and resumed through its buttons
// `runs` times, with the window's thread watched all along.
WindowStalls measureWindowStalls(const data::ConnectionSettings& s, qint64 orders, int runs)
{
    WindowStalls out;
    YesMessages boxes;
    ui::installMessages(&boxes);
    workshop::UserContext user;
    user.USUARIO = QStringLiteral("ANA");
    user.CODUSUARIO = QStringLiteral("7");
    user.CODFUNC = QStringLiteral("5");
    user.CODBOX = QStringLiteral("1");
    workshop::Session session(QStringLiteral("bench_history_window"));
    session.db().setSettings(s);
    // What the problems screen hands over (read before the watch starts).
    data::Dataset header(session.db());
    header.setSql(workshop::orderHeaderSql());
    header.setParam(QStringLiteral("numped"), orders);
    header.open();
    data::Dataset problem(session.db());
    problem.setSql(workshop::problemItemsSql());
    problem.setParam(QStringLiteral("numped"), orders);
    problem.setKeyField(QStringLiteral("codproblema"));
    problem.open();
    problem.locate(QStringLiteral("codproblema"), orders);
    const WorkContext ctx{&header, &problem, user};

    bench::StallMeter meter;
    std::vector<double> in;
    std::unique_ptr<WorkScreen> screen;
    // The first screen of the process loads fonts and draws the pictures:
    // a cost of its own, told apart from the server's.
    if (!g_firstScreenOpened) {
        g_firstScreenOpened = true;
        meter.start();
        screen = std::make_unique<WorkScreen>(session, ctx);
        screen->show();
        meter.runUntil([&] { return !screen->isReading(); }, 120000);
        out.firstOpen = meter.stop();
        out.worstFirst = meter.longest();
    }
    for (int r = 0; r < runs; ++r) {
        screen.reset();
        meter.start();
        QElapsedTimer t;
        t.start();
        screen = std::make_unique<WorkScreen>(session, ctx);
        screen->show();
        if (!meter.runUntil([&] { return !screen->isReading(); }, 120000))
            std::fprintf(stderr, "work screen: no answer within 120 s\n");
        in.push_back(t.nsecsElapsed() / 1e6);
        const double stall = meter.stop();
        if (stall > out.open)
            out.worstOpen = meter.longest();
        out.open = std::max(out.open, stall);
    }
    out.openIn = bench::median(in);

    for (int r = 0; r < runs; ++r) {
        meter.start();
        // The reason dialog answered as a mechanic does: a reason, PAUSAR.
        QTimer::singleShot(50, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (auto* reasons = d->findChild<QComboBox*>(QStringLiteral("cbMotivo")))
                    reasons->setCurrentIndex(0);
                d->accept();
            }
        });
        screen->btnPausarClick();
        screen->btnRetomarClick();
        const double stall = meter.stop();
        if (stall > out.pauseResume)
            out.worstPause = meter.longest();
        out.pauseResume = std::max(out.pauseResume, stall);
    }
    screen.reset();
    out.boxes = boxes.shown;
    ui::installMessages(nullptr);
    return out;
}

void printWindowStalls(const WindowStalls& without, const WindowStalls& with)
{
    const auto line = [](const char* what, double a, double b) { std::printf("| %s | %.1f | %.1f |\n", what, a, b); };
    line("work screen open: buttons and clock in after (real screen)", without.openIn, with.openIn);
    line("window's longest stall, work screen opening (goal <= 50)", without.open, with.open);
    line("window's longest stall, PAUSAR then RETOMAR (goal <= 50)", without.pauseResume, with.pauseResume);
    // Only the process's first run opens its first screen.
    std::printf("the process's first work screen, fonts and pictures loaded: %s\n",
                qPrintable((without.firstOpen > 0 ? without : with).worstFirst.describe()));
    if (without.boxes + with.boxes > 0)
        std::printf("boxes shown during the window's runs: %d without, %d with (see above)\n", without.boxes, with.boxes);
    std::printf("worst open stall without the indexes: %s\n", qPrintable(without.worstOpen.describe()));
    std::printf("worst open stall with them: %s\n", qPrintable(with.worstOpen.describe()));
    std::printf("worst PAUSAR+RETOMAR stall without the indexes: %s\n", qPrintable(without.worstPause.describe()));
    std::printf("worst PAUSAR+RETOMAR stall with them: %s\n", qPrintable(with.worstPause.describe()));
}

// --mode stalls: the window's side only, each way: a work screen's opens,
// PAUSAR and RETOMAR through its buttons, and the login.
int runStallsMode(const data::ConnectionSettings& s, qint64 orders, int runs)
{
    const WindowStalls windowWithout = measureWindowStalls(s, orders, runs);
    const double idleWithout = idleStallDuringReminderRead(s);
    const LoginFigures loginWithout = measureLogin(s, runs);
    createAdvisedIndexes(s);
    const WindowStalls windowWith = measureWindowStalls(s, orders, runs);
    const double idleWith = idleStallDuringReminderRead(s);
    const LoginFigures loginWith = measureLogin(s, runs);
    std::printf("\n| the window (%d runs, ms) | without the advised indexes | with them |\n|---|---|---|\n", runs);
    printWindowStalls(windowWithout, windowWith);
    printLogin(loginWithout, loginWith, idleWithout, idleWith, runs);
    data::BackgroundThread::stopAll(2000);
    return 0;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QStringLiteral("unknown");
}

} // namespace

int main(int argc, char** argv)
{
    // The window's stalls are measured on real screens, drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every event handler of the window's thread timed, for the stall meter
    // to name what ran during a stall.
    bench::TracingApplication app(argc, argv);
    qint64 orders = 1000000;
    qint64 logRows = 10000000;
    qint64 requests = 1000000;
    int runs = 3;
    QString mode;
    const QStringList args = app.arguments();
    const bool reuse = args.contains(QStringLiteral("--reuse"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--orders"))
            orders = std::max<qint64>(kOpen + 1, args[i + 1].toLongLong());
        else if (args[i] == QLatin1String("--log-rows"))
            logRows = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--requests"))
            requests = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--mode"))
            mode = args[i + 1];
    }

    data::ConnectionSettings s = data::ConnectionSettings::fromEnvironment();
    s.host = qEnvironmentVariable("VANTOREL_DB_HOST", QStringLiteral("127.0.0.1"));
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench_history_admin"));
        admin.setHostName(s.host);
        admin.setPort(s.port);
        admin.setUserName(s.user);
        admin.setPassword(s.password);
        if (!admin.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(admin.lastError().text()));
            return 1;
        }
        std::printf("machine's load average at the start: %s\n", qPrintable(loadAverage()));
        const bool login = mode == QLatin1String("login") || mode == QLatin1String("stalls");
        if (reuse && filledAlready(admin, orders, logRows, requests)) {
            std::printf("reusing the database filled by an earlier run; dropping its advised indexes\n");
            if (!dropAdvisedIndexes(admin) || !run(admin, QStringLiteral("use %1").arg(QLatin1String(kDatabase)))
                || (login && !addLoginUser(admin, orders)))
                return 1;
        } else {
            std::printf("filling: %lld orders, %lld log rows, %lld parts requests...\n", static_cast<long long>(orders),
                        static_cast<long long>(logRows), static_cast<long long>(requests));
            std::fflush(stdout);
            QElapsedTimer fillTime;
            fillTime.start();
            if (!fill(admin, orders, logRows, requests))
                return 1;
            if (login && !addLoginUser(admin, orders))
                return 1;
            std::printf("filled in %.0f s\n", fillTime.elapsed() / 1000.0);
        }
        std::fflush(stdout);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_history_admin"));

    s.database = QString::fromLatin1(kDatabase);
    if (mode == QLatin1String("login"))
        return runLoginMode(s, runs);
    if (mode == QLatin1String("stalls")) {
        const int rc = runStallsMode(s, orders, runs);
        std::printf("machine's load average at the end: %s\n", qPrintable(loadAverage()));
        return rc;
    }
    data::Database db(QStringLiteral("bench_history"));
    db.setReadTimeout(600);
    db.setSettings(s);
    db.open();
    const Figures without = measure(db, orders, runs);
    const WindowStalls stallsWithout = measureWindowStalls(s, orders, runs);
    {
        QElapsedTimer indexTime;
        indexTime.start();
        QStringList creates{workshop::boardIndexStatement()};
        creates << workshop::historyIndexStatements();
        for (const QString& c : creates)
            data::Statement(db, c).exec();
        data::Statement(db, QStringLiteral("analyze table pedido, log_sistema, solicitacaoitens")).exec();
        std::printf("advised indexes made in %.0f s\n", indexTime.elapsed() / 1000.0);
    }
    const Figures with = measure(db, orders, runs);
    const WindowStalls stallsWith = measureWindowStalls(s, orders, runs);

    std::printf("\n| read (median of %d, ms) | without the advised indexes | with them |\n|---|---|---|\n", runs);
    const auto line = [](const char* what, double a, double b) { std::printf("| %s | %.1f | %.1f |\n", what, a, b); };
    line("board refresh, pause state read afresh", without.refreshFirst, with.refreshFirst);
    line("board refresh, steady (follower)", without.refreshSteady, with.refreshSteady);
    line("work screen open (buttons and clock)", without.workScreen, with.workScreen);
    line("pause and resume, whole", without.pauseResume, with.pauseResume);
    line("  of which the row is held (second claim to commit), per action", without.rowHeld, with.rowHeld);
    line("login reminder", without.reminder, with.reminder);
    line("day report, one day", without.reportDay, with.reportDay);
    printWindowStalls(stallsWithout, stallsWith);
    return 0;
}
