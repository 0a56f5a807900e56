// The day in numbers against the real server: a small fixture whose figures
// were worked out by hand, on tables in utf8mb4 and in latin1 as an office
// database may hold them, and the HTML page. The report's moment is fixed at
// Saturday 12/12 12:00 for the repairs still under repair; the opening hours
// are the standard Monday to Saturday 08:00-18:00.
#include "TcpProxy.h"
#include "TestDatabase.h"

#include "data/connection/Database.h"
#include "data/rows/RowStream.h"
#include "workshop/report/DayReport.h"
#include "workshop/report/DayReportOutput.h"
#include "workshop/report/DayReportQueries.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Problem items: who started when, who finished when.
//  1 ANA  start 10/12 08:00:00, ANA  end 10/12 10:30:00       9000 s
//  2 ANA  start 10/12 09:00:00, still under repair
//  3 ANA  start 09/12 16:00:00, BETO end 10/12 09:15:30      62130 s (over midnight)
//  4 BETO start 10/12 13:00:00, BETO end 10/12 13:45:00       2700 s
//  5 JOÃO start 10/12 07:00:00, JOÃO end 10/12 07:20:00       1200 s
//  6 JOÃO start 11/12 08:00:00, still under repair            (after the dates)
//  7 BETO start 08/12 10:00:00, BETO end 08/12 11:00:00       (before the dates)
//  8 ANA  start 10/12 11:00:00, ANA  end 10/12 10:00:00       end before start: 0 s
//  9 BETO start 10/12 (no time), BETO end 10/12 12:00:00      counted, no time
// 10 JOÃO start 10/12 14:00:00, paused 15:00:00, resumed 11/12 08:00:00,
//    JOÃO end 11/12 09:00:00: 3600 s on 10/12, 3600 s on 11/12
// 11 BETO start 10/12 14:00:00, finished 15:00:00, reopened 16:00:00,
//    BETO end 10/12 16:30:00: 5400 s, the hour between is not worked
// System log: reopens ANA 10/12, BETO 10/12 twice, ANA 09/12, JOÃO 11/12;
// a start and a finish row that are not reopens.
//
// Within the opening hours, credited to who started (10/12 is a Thursday):
//  ANA on 10/12: 1 08:00-10:30, 2 09:00-18:00 (still open), 3 08:00-09:15:30:
//    45930 s one by one, 36000 s (08:00-18:00) counted once; on 09/12 3's
//    16:00-18:00; on 11/12 2's whole day.
//  BETO on 10/12: 4 2700 s, 11 5400 s; 9 has no time of day.
//  JOÃO: 5 is before the opening (0 s); 10 an hour on 10/12 and on 11/12;
//    6 the whole of 11/12, over 10's hour.
void seed(TestDatabase& t)
{
    const QString joao = QStringLiteral("JOÃO");
    const char* insertProblem
        = "insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio, "
          "codusurFim, usuarioFim, dtfim, hrfim) values (?, 100, 'X', ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    const QVariant null;
    const QList<QVariantList> problems = {
        {1, "F", 7, "ANA", "2026-12-10", "08:00:00", 7, "ANA", "2026-12-10", "10:30:00"},
        {2, "M", 7, "ANA", "2026-12-10", "09:00:00", null, null, null, null},
        {3, "F", 7, "ANA", "2026-12-09", "16:00:00", 8, "BETO", "2026-12-10", "09:15:30"},
        {4, "F", 8, "BETO", "2026-12-10", "13:00:00", 8, "BETO", "2026-12-10", "13:45:00"},
        {5, "F", 9, joao, "2026-12-10", "07:00:00", 9, joao, "2026-12-10", "07:20:00"},
        {6, "M", 9, joao, "2026-12-11", "08:00:00", null, null, null, null},
        {7, "F", 8, "BETO", "2026-12-08", "10:00:00", 8, "BETO", "2026-12-08", "11:00:00"},
        {8, "F", 7, "ANA", "2026-12-10", "11:00:00", 7, "ANA", "2026-12-10", "10:00:00"},
        {9, "F", 8, "BETO", "2026-12-10", null, 8, "BETO", "2026-12-10", "12:00:00"},
        {10, "F", 9, joao, "2026-12-10", "14:00:00", 9, joao, "2026-12-11", "09:00:00"},
        {11, "F", 8, "BETO", "2026-12-10", "14:00:00", 8, "BETO", "2026-12-10", "16:30:00"},
    };
    for (const QVariantList& p : problems)
        t.exec(QString::fromLatin1(insertProblem), p);

    const char* insertLog = "insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                            "values (?, '10:00:00', ?, 100, ?, ?, 1)";
    const QString reopen = QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: RODA");
    const QList<QVariantList> log = {
        {"2026-12-10", reopen, 7, "ANA"},
        {"2026-12-10", reopen, 8, "BETO"},
        {"2026-12-10", QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: FREIO d'água"), 8, "BETO"},
        {"2026-12-09", reopen, 7, "ANA"},
        {"2026-12-11", reopen, 9, joao},
        {"2026-12-10", QStringLiteral("INICIADO O CONSERTO DO PROBLEMA: RODA"), 7, "ANA"},
        {"2026-12-10", QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: RODA"), 8, "BETO"},
    };
    for (const QVariantList& l : log)
        t.exec(QString::fromLatin1(insertLog), l);
    const char* insertEvent = "insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) "
                              "values (?, ?, ?, 100, ?, ?, ?)";
    const QList<QVariantList> events = {
        {"2026-12-10", "15:00:00", QStringLiteral("PAUSADO O CONSERTO DO PROBLEMA: X - MOTIVO: FIM DO EXPEDIENTE"), 9, joao, 10},
        {"2026-12-11", "08:00:00", QStringLiteral("RETOMADO O CONSERTO DO PROBLEMA: X"), 9, joao, 10},
        {"2026-12-11", "09:00:00", QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: X"), 9, joao, 10},
        {"2026-12-10", "15:00:00", QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: X"), 8, "BETO", 11},
        {"2026-12-10", "16:00:00", QStringLiteral("REABERTURA DO CONSERTO DO PROBLEMA: X"), 8, "BETO", 11},
        {"2026-12-10", "16:30:00", QStringLiteral("FINALIZADO O CONSERTO DO PROBLEMA: X"), 8, "BETO", 11},
    };
    for (const QVariantList& l : events)
        t.exec(QString::fromLatin1(insertEvent), l);
}

} // namespace

class TestDayReport : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void html();
    void eventsInBlocks();
    void cutStream();
    void dates_data();
    void dates();
    void datesProblem_data();
    void datesProblem();
};

namespace {
const qint64 kReportMoment = workshop::wallSeconds(QDate(2026, 12, 12), QTime(12, 0));
}

void TestDayReport::figures_data()
{
    QTest::addColumn<QString>("charset"); // of problemaitens and log_sistema
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("rowByRow"); // false: through the driver, each answer held whole

    const QString header = QStringLiteral("tecnico\tcodusur\tiniciados\tfinalizados\ttempo\tsegundos\treaberturas\tpausas"
                                          "\ttempo_expediente\tsegundos_expediente\ttempo_sem_sobreposicao"
                                          "\tsegundos_sem_sobreposicao");
    // BETO's 3 on 10/12 is 9:15:30 of it; JOÃO's 10 counts its hour of 10/12.
    const QStringList day10 = {
        "# relatorio\t2026-12-10\t2026-12-10",
        header,
        "ANA\t7\t3\t2\t2:30:00\t9000\t1\t0\t12:45:30\t45930\t10:00:00\t36000",
        "BETO\t8\t3\t4\t11:30:30\t41430\t3\t0\t2:15:00\t8100\t2:15:00\t8100",
        "JOÃO\t9\t2\t1\t1:20:00\t4800\t0\t1\t1:00:00\t3600\t1:00:00\t3600",
        "TOTAL\t\t8\t7\t15:20:30\t55230\t4\t1\t16:00:30\t57630\t13:15:00\t47700",
    };
    const QStringList days9to10 = {
        "# relatorio\t2026-12-09\t2026-12-10",
        header,
        "ANA\t7\t4\t2\t2:30:00\t9000\t2\t0\t14:45:30\t53130\t12:00:00\t43200",
        "BETO\t8\t3\t4\t19:30:30\t70230\t3\t0\t2:15:00\t8100\t2:15:00\t8100",
        "JOÃO\t9\t2\t1\t1:20:00\t4800\t0\t1\t1:00:00\t3600\t1:00:00\t3600",
        "TOTAL\t\t9\t7\t23:20:30\t84030\t5\t1\t18:00:30\t64830\t15:15:00\t54900",
    };
    // JOÃO's 10 was finished on 11/12 after an hour's work that day; ANA's
    // 2, still open, was worked all that day.
    const QStringList day11 = {
        "# relatorio\t2026-12-11\t2026-12-11",
        header,
        "ANA\t7\t0\t0\t0:00:00\t0\t0\t0\t10:00:00\t36000\t10:00:00\t36000",
        "JOÃO\t9\t1\t1\t1:00:00\t3600\t1\t0\t11:00:00\t39600\t10:00:00\t36000",
        "TOTAL\t\t1\t1\t1:00:00\t3600\t1\t0\t21:00:00\t75600\t20:00:00\t72000",
    };
    const QStringList empty = {
        "# relatorio\t2026-01-01\t2026-01-31",
        header,
        "TOTAL\t\t0\t0\t0:00:00\t0\t0\t0\t0:00:00\t0\t0:00:00\t0",
    };
    for (const QString& cs : {QStringLiteral("utf8mb4"), QStringLiteral("latin1")}) {
        QTest::addRow("one day, %s", qPrintable(cs)) << cs << "2026-12-10" << "2026-12-10" << day10 << true;
        QTest::addRow("two days, %s", qPrintable(cs)) << cs << "2026-12-09" << "2026-12-10" << days9to10 << true;
        QTest::addRow("the day after, %s", qPrintable(cs)) << cs << "2026-12-11" << "2026-12-11" << day11 << true;
        QTest::addRow("no work, %s", qPrintable(cs)) << cs << "2026-01-01" << "2026-01-31" << empty << true;
    }
    // The office keeps the problem items in latin1 and the log in utf8mb4.
    QTest::newRow("mixed character sets") << "mixed" << "2026-12-10" << "2026-12-10" << day10 << true;
    // Where the client library cannot be read row by row.
    QTest::newRow("held whole, one day") << "latin1" << "2026-12-10" << "2026-12-10" << day10 << false;
    QTest::newRow("held whole, two days") << "utf8mb4" << "2026-12-09" << "2026-12-10" << days9to10 << false;
}

void TestDayReport::figures()
{
    QFETCH(QString, charset);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    QFETCH(bool, rowByRow);

    TestDatabase t(QStringLiteral("tst_dayreport"));
    REQUIRE_DB(t);
    if (charset != QLatin1String("utf8mb4")) {
        t.exec("alter table problemaitens convert to character set latin1 collate latin1_general_ci");
        if (charset == QLatin1String("latin1"))
            t.exec("alter table log_sistema convert to character set latin1 collate latin1_swedish_ci");
    }
    seed(t);
    QCOMPARE(t.scalar("select usuario from problemaitens where codproblema=5").toString(), QStringLiteral("JOÃO"));

    data::Database db(QStringLiteral("tst_dayreport"));
    db.setSettings(t.settings());
    const workshop::DayReport r
        = workshop::readDayReport(db, QDate::fromString(from, Qt::ISODate), QDate::fromString(to, Qt::ISODate),
                                  workshop::OpeningHours::standard(), kReportMoment, rowByRow);
    // Row by row where asked: this build's client library allows it.
    QVERIFY(data::RowStream::rowByRowAvailable());
    QStringList lines = workshop::reportText(r).split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString()); // ends with a line break
    // The dates, the opening hours, then what each column counts: every
    // column of the header is named by one of those lines.
    QCOMPARE(lines.value(0), expected.value(0));
    QCOMPARE(lines.value(1), QStringLiteral("# expediente\tseg-sáb 08:00-18:00"));
    QStringList explained;
    while (lines.size() > 2 && lines.at(2).startsWith(QLatin1Char('#'))) {
        const QString note = lines.takeAt(2);
        explained << note.mid(2).section(QLatin1Char('\t'), 0, 0).split(QStringLiteral(", "));
        QVERIFY2(!note.section(QLatin1Char('\t'), 1).trimmed().isEmpty(), qPrintable(note));
    }
    for (const QString& column : expected.value(1).split(QLatin1Char('\t')).mid(2))
        QVERIFY2(explained.contains(column), qPrintable(column));
    lines.removeAt(1);
    QCOMPARE(lines, expected);

    // Read only: nothing was written.
    QCOMPARE(t.count("problemaitens"), 11);
    QCOMPARE(t.count("log_sistema"), 13);
}

void TestDayReport::html()
{
    TestDatabase t(QStringLiteral("tst_dayreport_html"));
    REQUIRE_DB(t);
    seed(t);
    // A login that is markup must arrive as text.
    t.exec("insert into problemaitens (codproblema, numped, status, codusur, usuario, dtinicio, hrinicio) "
           "values (20, 100, 'M', 12, '<b>R&D</b>', '2026-12-10', '08:00:00')");

    data::Database db(QStringLiteral("tst_dayreport_html"));
    db.setSettings(t.settings());
    const workshop::DayReport r = workshop::readDayReport(db, QDate(2026, 12, 10), QDate(2026, 12, 10),
                                                          workshop::OpeningHours::standard(), kReportMoment);
    QCOMPARE(r.technicians.size(), 4);
    const QString h = workshop::reportHtml(r);

    QVERIFY(h.startsWith(QLatin1String("<!DOCTYPE html>")));
    QVERIFY(h.contains(QLatin1String("<meta charset=\"utf-8\">")));
    QCOMPARE(h.count(QLatin1String("<svg ")), 4); // one chart per technician
    QVERIFY(h.contains(QLatin1String("&lt;b&gt;R&amp;D&lt;/b&gt;")));
    QVERIFY(!h.contains(QLatin1String("<b>R&D")));
    QVERIFY(h.contains(QStringLiteral("JOÃO")));
    // Self-contained: nothing fetched, nothing run.
    for (const char* banned : {"<script", " src=", "href=", "url(", "@import", "<link", "<img", "<iframe"})
        QVERIFY2(!h.contains(QLatin1String(banned), Qt::CaseInsensitive), banned);

    // The table under the charts holds every technician and the total.
    const qsizetype table = h.indexOf(QLatin1String("<table>"));
    QVERIFY(table > h.lastIndexOf(QLatin1String("</svg>")));
    QVERIFY(h.indexOf(QLatin1String("<td>BETO</td><td class=\"n\">8</td><td class=\"n\">3</td><td class=\"n\">4</td>"
                                    "<td class=\"n\">11:30:30</td><td class=\"n\">3</td><td class=\"n\">0</td>"),
                      table)
            > table);
    QVERIFY(h.contains(QLatin1String("<tr class=\"total\"><td>TOTAL</td><td class=\"n\"></td><td class=\"n\">9</td>")));
    // The same figures as the text: every duration of a technician's line,
    // in the same order, in the HTML row.
    for (const QString& line : workshop::reportText(r).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("tecnico")) || line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        QString cells;
        for (int c : {2, 3, 4, 6, 7, 8, 10})
            cells += QStringLiteral("<td class=\"n\">%1</td>").arg(f.at(c));
        QVERIFY2(h.contains(cells + QLatin1String("</tr>")), qPrintable(line));
    }
    // What each column counts, and the opening hours.
    QVERIFY(h.contains(QStringLiteral("<p>Expediente: seg-sáb 08:00-18:00</p>")));
    const QList<workshop::ReportColumnNote> notes = workshop::reportColumnNotes(r);
    for (const workshop::ReportColumnNote& n : notes)
        QVERIFY2(h.contains(QStringLiteral("<dt>%1</dt><dd>").arg(n.htmlColumns.toHtmlEscaped())), qPrintable(n.htmlColumns));

    // The longest bar of each scale is full length; a zero is no bar at all.
    QVERIFY(h.contains(QStringLiteral(">Tempo trabalhado</text>")));
    QVERIFY(h.contains(QLatin1String("<th>Pausas</th>")));
    QVERIFY(h.contains(QLatin1String("width=\"360\" height=\"18\" fill=\"#d08a00\""))); // BETO's time
    QVERIFY(h.contains(QLatin1String("width=\"0\" height=\"18\" fill=\"#c0392b\"")));   // JOÃO's reopens
}

// The log's events are sorted in blocks and merged by problem item: a
// repair whose events fall in several blocks, in any order, and a repair
// fed out of order, give the figures of one block.
void TestDayReport::eventsInBlocks()
{
    const QDate day(2026, 12, 10);
    const auto at = [&](int h, int m) { return workshop::wallSeconds(day, QTime(h, m)); };
    auto run = [&](size_t block, bool outOfOrder) {
        workshop::DayReportTally t(day, day, workshop::OpeningHours::standard(), at(20, 0));
        t.setBlockEvents(block);
        // 1: 08:00-12:00, paused 09:00-10:00 and 10:30-11:00. 2: 09:00 to now,
        // paused 13:00-14:00. 3: 10:00-11:00, no events. Pause rows count.
        const QList<std::tuple<qint64, qint64, int>> log = {
            {2, 2, 14 * 60}, {1, 1, 9 * 60}, {1, 3, 12 * 60}, {2, 1, 13 * 60},
            {1, 2, 10 * 60}, {1, 1, 10 * 60 + 30}, {1, 2, 11 * 60},
        };
        for (const auto& [cod, kind, minute] : log)
            t.addLogRow(cod, kind, at(minute / 60, minute % 60), true, 7, "ANA");
        using R = workshop::DayReportTally::Repair;
        R r1{1, 7, "ANA", 7, "ANA", true, true, true, true, false, at(8, 0), at(12, 0)};
        R r2{2, 7, "ANA", 0, {}, true, false, false, true, true, at(9, 0), std::nullopt};
        R r3{3, 7, "ANA", 7, "ANA", true, true, true, true, false, at(10, 0), at(11, 0)};
        for (const R& r : outOfOrder ? QList<R>{r2, r1, r3} : QList<R>{r1, r2, r3})
            t.addRepair(r);
        return workshop::reportText(t.result());
    };
    const QString whole = run(1000, false);
    // 1: 2:30 worked, 2: 09:00-13:00 and 14:00-18:00 within the hours, 3: 1:00;
    // together 08:00-13:00 and 14:00-18:00.
    const QStringList lines = whole.split(QLatin1Char('\n'));
    const auto ana = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(u"ANA\t"); });
    QVERIFY(ana != lines.end());
    QCOMPARE(*ana, QStringLiteral("ANA\t7\t3\t2\t3:30:00\t12600\t0\t3\t11:30:00\t41400\t9:00:00\t32400"));
    QCOMPARE(run(2, false), whole);
    QCOMPARE(run(1, false), whole);
    QCOMPARE(run(3, true), whole);
}

// A log's answer cut part way while its rows stream in is a lost
// connection, never a report of the rows that came; the next read, with the
// link whole, gives the full figures.
void TestDayReport::cutStream()
{
    TestDatabase t(QStringLiteral("tst_dayreport_cut"));
    REQUIRE_DB(t);
    seed(t);
    // 20,000 pause rows on 10/12, to make the log's answer long.
    t.exec("insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) select '2026-12-10', "
           "'15:00:00', 'PAUSADO O CONSERTO DO PROBLEMA: X', 100, 9, 'JOÃO', 1000 + seq from seq_1_to_20000");
    TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
    data::ConnectionSettings s = t.settings();
    s.port = proxy.port();
    data::Database db(QStringLiteral("tst_dayreport_cut"));
    db.setSettings(s);
    QVERIFY(db.open());
    QSignalSpy lost(&db, &data::Database::connectionLost);
    const QDate day(2026, 12, 10);

    proxy.cutAnswersAfter(64 * 1024, 1);
    bool threw = false;
    try {
        workshop::readDayReport(db, day, day, workshop::OpeningHours::standard(), kReportMoment);
    } catch (const data::DbError& e) {
        threw = true;
        QVERIFY2(e.connectionLost(), qPrintable(e.message()));
    }
    QVERIFY(threw);
    QCOMPARE(proxy.cuts(), 1);
    QCOMPARE(lost.size(), 1);

    const workshop::DayReport r
        = workshop::readDayReport(db, day, day, workshop::OpeningHours::standard(), kReportMoment);
    QCOMPARE(r.total().pauses, 20001);
}

void TestDayReport::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("iso") << "2026-12-01" << QDate(2026, 12, 1);
    QTest::newRow("brazilian") << "01/12/2026" << QDate(2026, 12, 1);
    QTest::newRow("blanks around") << " 2026-02-28 " << QDate(2026, 2, 28);
    QTest::newRow("no such day") << "2026-02-30" << QDate();
    QTest::newRow("month first") << "12/31/2026" << QDate();
    QTest::newRow("words") << "hoje" << QDate();
}

void TestDayReport::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(workshop::parseReportDate(text), date);
}

// A reversed range says which date is later; a text that is no date is named.
void TestDayReport::datesProblem_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("said");
    QTest::newRow("reversed") << QStringList{"2026-12-10", "01/12/2026"}
                              << QStringLiteral("a data inicial (2026-12-10) é posterior à final (01/12/2026); escreva "
                                                "primeiro a mais antiga: 01/12/2026 2026-12-10");
    QTest::newRow("first no date") << QStringList{"hoje", "2026-12-10"}
                                   << QStringLiteral("\"hoje\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)");
    QTest::newRow("second no date") << QStringList{"2026-12-10", "2026-02-30"}
                                    << QStringLiteral("\"2026-02-30\" não é uma data (AAAA-MM-DD ou DD/MM/AAAA)");
}

void TestDayReport::datesProblem()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, said);
    QCOMPARE(workshop::reportDatesProblem(typed, workshop::parseReportDate(typed.at(0)),
                                          workshop::parseReportDate(typed.at(1))),
             said);
}

QTEST_GUILESS_MAIN(TestDayReport)
#include "tst_dayreport.moc"
