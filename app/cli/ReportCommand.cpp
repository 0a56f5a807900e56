/*
 * Runs the command-line day report: it splits the arguments into one or two dates and an optional
 * HTML file, checks them and the opening-hours setting, then reads the report from the database
 * and prints it as text. Input problems return 2, database or file failures return 1, and success
 * returns 0.
 */
#include "app/cli/Cli.h"

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "workshop/report/DayReportOutput.h"
#include "workshop/report/DayReportQueries.h"
#include "workshop/board/OpeningHours.h"

#include <QSaveFile>

namespace cli {

int report(const QStringList& args)
{
    QStringList dates;
    QString htmlFile;
    // Index 0 is the program name, so scanning starts at 1.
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
            // 14 is the length of "--report-html=", so the rest is the file name.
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
    // With a single date the range is that one day.
    const QDate to = dates.size() > 1 ? workshop::parseReportDate(dates.at(1)) : from;
    if (!from.isValid() || !to.isValid() || to < from) {
        err() << "datas inválidas: " << workshop::reportDatesProblem(dates, from, to) << "\n";
        return 2;
    }
    QString hoursError;
    const std::optional<workshop::OpeningHours> hours = workshop::openingHoursSetting(&hoursError);
    if (!hours) {
        err() << hoursError << "\n";
        return 2;
    }

    data::Database db(QStringLiteral("vantorel-report"));
    db.setBeforeConnect(beforeConnect());
    workshop::DayReport r;
    try {
        if (!db.open())
            return 1;
        r = workshop::readDayReport(db, from, to, *hours);
    } catch (const data::DbError& e) {
        printDbError(QStringLiteral("erro: "), e);
        return 1;
    }
    // The text is printed before the HTML is written, so a failing HTML file still leaves the text
    // output but returns 1.
    out() << workshop::reportText(r);
    out().flush();
    if (!htmlFile.isEmpty()) {
        QSaveFile f(htmlFile);
        // QSaveFile replaces the target only on commit, so a failed write leaves any existing file
        // untouched.
        if (!f.open(QIODevice::WriteOnly) || f.write(workshop::reportHtml(r).toUtf8()) < 0 || !f.commit()) {
            err() << htmlFile << ": " << f.errorString() << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace cli
