// A repair's events read once and worked out by one rule: the same stamps
// and log rows give the same time worked on the work screen's clock, in the
// login's reminder and in the day report, against the real server. Beside
// it, the pieces that rule rests on: the seconds of a stamp as the server
// writes it, and the log's prefixes as the statements recognise them.
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "data/rows/Values.h"
#include "workshop/board/OpeningHours.h"
#include "workshop/report/DayReportQueries.h"
#include "workshop/repair/RepairClock.h"
#include "workshop/repair/RepairEvents.h"
#include "workshop/repair/RepairReminder.h"

#include <QtTest>

namespace {

// Minutes before the moment the case is written at.
struct Logged
{
    const char* prefix;
    int minutesAgo;
};

// A day report that counts every hour, so that its time within the opening
// hours is the whole time worked.
workshop::OpeningHours allHours()
{
    return *workshop::OpeningHours::parse(QStringLiteral("seg-dom 00:00-24:00"));
}

qint64 serverSeconds(data::Database& db)
{
    data::Statement st(db, QStringLiteral("select current_date, current_time"));
    st.exec();
    return st.next() ? workshop::wallSeconds(st.value(0), st.value(1)) : -1;
}

} // namespace

Q_DECLARE_METATYPE(Logged)

class TestRepairEvents : public QObject
{
    Q_OBJECT

private slots:
    void sameTimeEverywhere_data();
    void sameTimeEverywhere();
    void stampSeconds_data();
    void stampSeconds();
    void prefixesRecognised();
};

void TestRepairEvents::sameTimeEverywhere_data()
{
    QTest::addColumn<int>("startAgo"); // minutes; -1: the date alone, two days ago
    QTest::addColumn<QList<Logged>>("logged");
    QTest::addColumn<int>("workedAgo"); // minutes worked up to the moment written, -1 none
    QTest::addColumn<bool>("running");  // still worked on at the end (the time grows)

    const char* pause = workshop::LogPausado;
    const char* resume = workshop::LogRetomado;
    const char* finish = workshop::LogFinalizado;
    const char* reopen = workshop::LogReabertura;
    QTest::newRow("run") << 180 << QList<Logged>{} << 180 << true;
    QTest::newRow("paused and resumed") << 300 << QList<Logged>{{pause, 240}, {resume, 180}} << 240 << true;
    QTest::newRow("paused still") << 300 << QList<Logged>{{pause, 120}} << 180 << false;
    QTest::newRow("pause and resume in one minute")
        << 200 << QList<Logged>{{pause, 100}, {resume, 100}} << 200 << true;
    QTest::newRow("resume stamped before its pause")
        << 300 << QList<Logged>{{resume, 150}, {pause, 100}} << 300 << true;
    QTest::newRow("finished and reopened") << 300 << QList<Logged>{{finish, 200}, {reopen, 150}} << 250 << true;
    QTest::newRow("rows before the start") << 300 << QList<Logged>{{pause, 400}, {resume, 350}} << 300 << true;
    QTest::newRow("another program's row")
        << 120 << QList<Logged>{{"PAUSADO O CONSERTO DO PROBLEMA", 60}} << 120 << true;
    // The one rule for a start without its time of day: no time worked.
    QTest::newRow("start without its time of day")
        << -1 << QList<Logged>{{pause, 300}, {resume, 240}} << -1 << true;
}

void TestRepairEvents::sameTimeEverywhere()
{
    QFETCH(int, startAgo);
    QFETCH(QList<Logged>, logged);
    QFETCH(int, workedAgo);
    QFETCH(bool, running);

    TestDatabase t(QStringLiteral("tst_repairevents"));
    REQUIRE_DB(t);
    data::Database db(QStringLiteral("tst_repairevents"));
    db.setSettings(t.settings());
    QVERIFY(db.open());

    const qint64 written = serverSeconds(db);
    QVERIFY(written > 0);
    const auto at = [&](int minutesAgo) { return workshop::wallDateTime(written - qint64(minutesAgo) * 60); };
    constexpr int code = 10;
    constexpr int codusur = 7;
    t.exec("insert into pedido (numped, tipoos, status, placa) values (1010, 'S', 'A', 'ABC1234')");
    if (startAgo >= 0)
        t.exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio) "
               "values (?, 1010, 'FREIO', 'M', ?, 'JOAO', ?, ?)",
               {code, codusur, at(startAgo).date(), at(startAgo).time().toString(QStringLiteral("HH:mm:ss"))});
    else
        t.exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio) "
               "values (?, 1010, 'FREIO', 'M', ?, 'JOAO', ?, NULL)",
               {code, codusur, at(48 * 60).date()});
    for (const Logged& l : logged)
        t.exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
               "values (?, ?, ?, 1010, ?, 'JOAO', ?)",
               {at(l.minutesAgo).date(), at(l.minutesAgo).time().toString(QStringLiteral("HH:mm:ss")),
                QString::fromLatin1(l.prefix) + QStringLiteral("FREIO"), codusur, code});

    // Each reader at one moment; the reminder asks the server's own clock,
    // so its moment is known to lie between two readings of it.
    const qint64 before = serverSeconds(db);
    const QList<workshop::RunningRepair> reminded = workshop::longRunningRepairs(db, codusur, 1);
    const qint64 after = serverSeconds(db);
    const workshop::RepairClock clock = workshop::readRepairClock(db, workshop::ProblemCode(code));
    const qint64 onClock = workshop::repairSeconds(clock, workshop::wallDateTime(before));
    const workshop::DayReport report = workshop::readDayReport(db, workshop::wallDate(written - 3 * 86400),
                                                               workshop::wallDate(before), allHours(), before);
    qint64 inReport = 0;
    for (const workshop::TechnicianFigures& f : report.technicians)
        if (f.codusur == codusur)
            inReport = f.openSeconds;

    const qint64 expected = workedAgo < 0 ? 0 : qint64(workedAgo) * 60 + (running ? before - written : 0);
    QCOMPARE(onClock, expected);
    QCOMPARE(inReport, expected);
    if (expected <= 3600 || !running) {
        // Under an hour, no known time, or paused (waiting): not a
        // forgotten repair.
        QVERIFY(reminded.isEmpty());
    } else {
        QCOMPARE(reminded.size(), 1);
        QVERIFY2(reminded.first().workedSeconds >= expected
                     && reminded.first().workedSeconds <= expected + (after - before),
                 qPrintable(QString::number(reminded.first().workedSeconds - expected)));
    }
}

void TestRepairEvents::stampSeconds_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("stamp"); // a stamp at all

    QTest::newRow("morning") << "2026-12-01" << "08:05:09" << true;
    QTest::newRow("last second of a day") << "2026-12-31" << "23:59:59" << true;
    QTest::newRow("leap day") << "2028-02-29" << "12:00:00" << true;
    // Below zero is no stamp to either reader; no garage stamps before 1970.
    QTest::newRow("before 1970") << "1969-12-31" << "23:00:00" << false;
    QTest::newRow("one-digit hour") << "2026-03-01" << "7:30:00" << true;
    QTest::newRow("no seconds") << "2026-03-01" << "07:30" << true;
    QTest::newRow("no time of day") << "2026-03-01" << "" << false;
    QTest::newRow("no date") << "" << "07:30:00" << false;
    QTest::newRow("a time past the day") << "2026-03-01" << "25:00:00" << false;
    QTest::newRow("a zero date") << "0000-00-00" << "07:30:00" << false;
}

void TestRepairEvents::stampSeconds()
{
    // The text a stream of rows gives and the values a dataset gives are
    // one stamp, or none.
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(bool, stamp);
    const QByteArray d = date.toLatin1();
    const QByteArray h = time.toLatin1();
    const qint64 fromText = workshop::wallSeconds(QByteArrayView(d), QByteArrayView(h));
    const qint64 fromValues = workshop::wallSeconds(date.isEmpty() ? QVariant() : QVariant(date),
                                                    time.isEmpty() ? QVariant() : QVariant(time));
    QCOMPARE(fromText, fromValues);
    QCOMPARE(fromText >= 0, stamp);
    if (stamp)
        QCOMPARE(workshop::wallDate(fromText), QDate::fromString(date, Qt::ISODate));
}

void TestRepairEvents::prefixesRecognised()
{
    // What the transitions write is what the statements recognise, and a
    // row that only looks like one is not an event.
    TestDatabase t(QStringLiteral("tst_repairevents"));
    REQUIRE_DB(t);
    data::Database db(QStringLiteral("tst_repairevents"));
    db.setSettings(t.settings());
    QVERIFY(db.open());
    const QList<std::pair<QString, int>> rows = {
        {QString::fromLatin1(workshop::LogPausado) + QStringLiteral("X - MOTIVO: ALMOÇO"), 1},
        {QString::fromLatin1(workshop::LogRetomado) + QStringLiteral("X"), 2},
        {QString::fromLatin1(workshop::LogFinalizado) + QStringLiteral("X"), 3},
        {QString::fromLatin1(workshop::LogReabertura) + QStringLiteral("X"), 4},
        {QString::fromLatin1(workshop::LogIniciado) + QStringLiteral("X"), 0},
        {QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA X"), 0},
        {QStringLiteral("OBS: PAUSADO O CONSERTO DO PROBLEMA: X"), 0},
        {QStringLiteral("pausado o conserto do problema: x"), 1}, // as the column's collation compares
        {QStringLiteral("REABERTO O CONSERTO DO PROBLEMA: X"), 0},
    };
    for (const auto& [text, kind] : rows) {
        data::Statement st(db, QStringLiteral("select %1 from (select :texto log, :data data, :hora hora) l")
                                   .arg(workshop::repairLogEventColumns()));
        st.bind(QStringLiteral("texto"), text)
            .bind(QStringLiteral("data"), QDate(2026, 12, 1))
            .bind(QStringLiteral("hora"), QStringLiteral("10:00:00"))
            .exec();
        QVERIFY(st.next());
        QCOMPARE(data::integerValue(st.value(0)), qint64(kind));
        QCOMPARE(workshop::repairLogEvent(st.value(0), st.value(1), st.value(2)).has_value(), kind != 0);

        // The day report's form: the condition keeps the same rows, and
        // the kind from the first letters is the same kind.
        data::Statement pass(db, QStringLiteral("select %1 from (select :texto log, :data data, :hora hora) l where %2")
                                     .arg(workshop::repairLogEventColumnsWhereEvent(),
                                          workshop::repairLogEventCondition()));
        pass.bind(QStringLiteral("texto"), text)
            .bind(QStringLiteral("data"), QDate(2026, 12, 1))
            .bind(QStringLiteral("hora"), QStringLiteral("10:00:00"))
            .exec();
        QCOMPARE(pass.next(), kind != 0);
        if (kind != 0)
            QCOMPARE(data::integerValue(pass.value(0)), qint64(kind));
    }
}

QTEST_GUILESS_MAIN(TestRepairEvents)
#include "tst_repairevents.moc"
