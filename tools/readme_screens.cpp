// Draws the README's screen pictures from a demo database, at the fixed
// moment of VANTOREL_FIXED_MOMENT (every connection is then read only):
// the board, the work screen of a repair under way with an observation, the
// parts request screen with a pending request, the day report's chart, and
// the board without the server (its connection runs through a loopback
// relay that is taken down). scripts/make-readme-pictures.sh sets it up.
//
//   readme_screens OUTDIR WIDTHxHEIGHT [--only-board]
//
// Connection settings as the terminal's (sys.txt beside this program, the
// settings file and the VANTOREL_DB_* environment). Exits non-zero when any
// picture could not be drawn as its caption says, or a message box was due.

#include "TcpProxy.h"

#include "app/MainWindow.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "screens/PartsRequestScreen.h"
#include "screens/WorkContext.h"
#include "screens/WorkScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include "widgets/Fonts.h"
#include "widgets/Messages.h"
#include "widgets/Translations.h"
#include "workshop/board/BoardQueries.h"
#include "workshop/Clock.h"
#include "workshop/report/DayReportOutput.h"
#include "workshop/report/DayReportQueries.h"
#include "workshop/repair/Problems.h"
#include "workshop/login/UserContext.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QTextStream>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Any box the screens would have shown means the picture is not what its
// caption says: noted, answered "no", and the run fails.
class NoBoxes : public ui::Messages
{
public:
    QStringList shown;
    bool ask(const QString& text, const QString&) override { return note(text), false; }
    void warn(const QString& text, const QString&) override { note(text); }
    void inform(const QString& text, const QString&) override { note(text); }
    void error(const QString& text, const QString&) override { note(text); }

private:
    void note(const QString& text) { shown << text.simplified(); }
};

// Lets the event loop run until `done` says so, for at most `ms`.
template <typename Done> bool waitUntil(Done done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start(20);
    if (!done())
        loop.exec();
    return done();
}

// A short settling pass: layouts, timers of the first second, repaints.
void settle()
{
    waitUntil([] { return false; }, 300);
}

bool save(const QImage& image, const QString& file)
{
    // Fewest bytes: the pictures live in the repository.
    if (!image.save(file, "PNG", 0)) {
        err() << "could not write " << file << "\n";
        return false;
    }
    err() << "written " << file << " (" << image.width() << "x" << image.height() << ")\n";
    return true;
}

// What the window shows on its screen, as a person sees it (the platform's
// copy of the window; rendering the widgets again can draw a dimmed list from
// a buffer not painted yet).
QImage shown(QWidget& w)
{
    if (QScreen* screen = w.screen()) {
        const QImage image = screen->grabWindow(w.winId()).toImage();
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_RGB32);
    }
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool grab(QWidget& w, const QString& file)
{
    settle();
    // A whole paint pass right before the picture: a list dimmed a moment
    // ago may still have parts drawn before the change.
    w.repaint();
    settle();
    // Taken when two grabs in a row agree, so that a paint still under way
    // never reaches the README.
    QImage image = shown(w);
    for (int tries = 0; tries < 10; ++tries) {
        settle();
        w.repaint();
        const QImage again = shown(w);
        if (again == image)
            return save(image, file);
        image = again;
    }
    err() << "the picture of " << file << " did not settle\n";
    return false;
}

// One service order and one of its problem items, read as the problems
// screen reads them.
struct Order
{
    std::unique_ptr<data::Dataset> header;
    std::unique_ptr<data::Dataset> problem;

    Order(data::Database& db, const QVariant& numped, const QVariant& codproblema)
        : header(std::make_unique<data::Dataset>(db))
        , problem(std::make_unique<data::Dataset>(db))
    {
        header->setSql(workshop::orderHeaderSql());
        header->setParam(QStringLiteral("numped"), numped);
        problem->setSql(workshop::problemItemsSql());
        problem->setParam(QStringLiteral("numped"), numped);
        problem->setKeyField(QStringLiteral("codproblema"));
        header->open();
        problem->open();
        if (!problem->locate(QStringLiteral("codproblema"), codproblema))
            throw data::DbError(QStringLiteral("problem item %1 not found").arg(codproblema.toString()));
    }
    WorkContext context(const workshop::UserContext& who) const { return WorkContext{header.get(), problem.get(), who}; }
};

// The first open order's problem item that the statement picks: its order
// and problem item codes.
std::pair<QVariant, QVariant> pick(data::Database& db, const QString& sql, const char* what)
{
    data::Statement s(db, sql);
    s.exec();
    if (!s.next())
        throw data::DbError(QStringLiteral("no %1 in the demo data").arg(QLatin1String(what)));
    return {s.value(0), s.value(1)};
}

// The mechanic whose screens are pictured, as a login would set him up.
workshop::UserContext logIn(workshop::Session& session, data::Database& db, const QVariant& codproblema)
{
    data::Statement s(db, QStringLiteral(R"(select u.login, u.codusur, u.codfunc, f.CodBox
from problemaitens p join cadusuario u on u.codusur=p.codusur left join cadfunc f on f.codfunc=u.codfunc
where p.codproblema=:codproblema)"));
    s.bind(QStringLiteral("codproblema"), codproblema).exec();
    workshop::UserContext u;
    if (s.next()) {
        u.USUARIO = s.value(0).toString();
        u.CODUSUARIO = s.value(1).toString();
        u.CODFUNC = s.value(2).toString();
        u.CODBOX = s.value(3).toString();
    }
    session.setLastLogin(u);
    return u;
}

// The report's charts are inline SVG of rectangles and text: drawn here
// with the same fonts as the page, so no SVG renderer is needed.
QImage drawSvg(const QString& svg)
{
    QXmlStreamReader x(svg);
    QImage image;
    std::unique_ptr<QPainter> p;
    QString fill;
    QPointF textAt;
    int fontSize = 13;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const QXmlStreamAttributes a = x.attributes();
        const auto num = [&a](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
        if (x.name() == QLatin1String("svg")) {
            image = QImage(int(num("width")), int(num("height")), QImage::Format_RGB32);
            image.fill(Qt::white);
            p = std::make_unique<QPainter>(&image);
            p->setRenderHint(QPainter::Antialiasing);
            p->setRenderHint(QPainter::TextAntialiasing);
        } else if (p && x.name() == QLatin1String("rect")) {
            p->fillRect(QRectF(num("x"), num("y"), num("width"), num("height")),
                        QColor(a.value(QLatin1String("fill")).toString()));
        } else if (p && x.name() == QLatin1String("text")) {
            fontSize = a.hasAttribute(QLatin1String("font-size")) ? int(num("font-size")) : 13;
            textAt = QPointF(num("x"), num("y"));
            QFont f;
            f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
            f.setPixelSize(fontSize);
            p->setFont(f);
            p->setPen(QColor(0x22, 0x22, 0x22));
            p->drawText(textAt, x.readElementText());
        }
    }
    return image;
}

QImage drawReportPage(const QString& html, int width)
{
    QTextDocument doc;
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(13);
    doc.setDefaultFont(f);
    QString page = html;
    static const QRegularExpression svgBlock(QStringLiteral("<svg[^>]*>.*?</svg>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    int n = 0;
    QRegularExpressionMatch m;
    while ((m = svgBlock.match(page)).hasMatch()) {
        const QString name = QStringLiteral("chart%1").arg(++n);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), drawSvg(m.captured(0)));
        page.replace(m.capturedStart(0), m.capturedLength(0), QStringLiteral("<p><img src=\"%1\"></p>").arg(name));
    }
    doc.setHtml(page);
    doc.setDocumentMargin(24);
    doc.setTextWidth(width);
    QImage image(QSize(width, int(doc.size().height()) + 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    doc.drawContents(&p);
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (workshop::fixClockFromEnvironment() != workshop::FixedMoment::Fixed) {
        err() << "set " << workshop::FixedMomentVariable << "=YYYY-MM-DDTHH:MM:SS: the pictures are made at a fixed moment\n";
        return 2;
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QRegularExpression sizeForm(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch size = args.size() >= 3 ? sizeForm.match(args.at(2)) : QRegularExpressionMatch();
    const bool onlyBoard = args.contains(QStringLiteral("--only-board"));
    if (!size.hasMatch()) {
        err() << "usage: readme_screens OUTDIR WIDTHxHEIGHT [--only-board]\n";
        return 2;
    }
    const int width = size.captured(1).toInt(), height = size.captured(2).toInt();
    const QDir out(args.at(1));
    const QString suffix = QStringLiteral("-%1x%2.png").arg(width).arg(height);
    if (!QDir().mkpath(out.path())) {
        err() << "cannot make " << out.path() << "\n";
        return 1;
    }
    ui::loadPortugueseTranslations(app);
    ui::installFonts();
    // A text cursor that blinks would be in some pictures and not others.
    QApplication::setCursorFlashTime(0);
    NoBoxes boxes;
    ui::installMessages(&boxes);

    bool ok = true;
    {
        workshop::Session session;
        // The board's connections pass through the relay, so that the server
        // can be taken away from the board alone.
        TcpProxy relay(quint16(session.db().settings().port));
        relay.start();
        if (!waitUntil([&] { return relay.port() != 0; }, 5000)) {
            err() << "the loopback relay did not start\n";
            return 1;
        }
        data::ConnectionSettings s = session.db().settings();
        s.port = relay.port();
        session.db().setSettings(s);

        MainWindow window(session);
        window.resize(width, height);
        window.show();
        bool refreshed = false, refreshOk = false, refreshFailed = false;
        QObject::connect(&window, &MainWindow::boardRefreshed, &window, [&](bool r) {
            refreshed = true;
            refreshOk = r;
            refreshFailed = refreshFailed || !r;
        });
        window.connectDatabase();
        if (!waitUntil([&] { return refreshed; }, 60000) || !refreshOk) {
            err() << "the board's first refresh failed\n";
            return 1;
        }
        window.refreshTimer().stop();
        ok = grab(window, out.filePath(QStringLiteral("quadro") + suffix)) && ok;

        if (!onlyBoard) {
            try {
                data::Database& db = session.db();
                // A repair under way with the mechanic's observation; one
                // without item lines, since opening the work screen gives
                // the lines the user's box (a write, refused at a fixed moment).
                const auto [workOrder, workProblem] = pick(db, QStringLiteral(R"(select p.numped, p.codproblema
from problemaitens p join pedido o on o.numped=p.numped
where o.tipoos='S' and o.status in ('I','A') and o.dtfatura is null
and p.status='M' and p.dtinicio is not null and p.dtfim is null and p.ObsMecanico<>''
and not exists (select 1 from pedidoitens i where i.codproblema=p.codproblema)
order by p.dtinicio desc, p.hrinicio desc, p.codproblema limit 1)"), "repair under way with an observation");
                const workshop::UserContext mechanic = logIn(session, db, workProblem);
                {
                    Order order(db, workOrder, workProblem);
                    WorkScreen screen(session, order.context(mechanic), &window);
                    screen.show();
                    // Its buttons and clock are read in the background.
                    QElapsedTimer reading;
                    reading.start();
                    while (screen.isReading() && reading.elapsed() < 20000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    ok = grab(screen, out.filePath(QStringLiteral("trabalho") + suffix)) && ok;
                    screen.hide();
                }
                const auto [partsOrder, partsProblem] = pick(db, QStringLiteral(R"(select p.numped, p.codproblema
from problemaitens p join pedido o on o.numped=p.numped
where o.tipoos='S' and o.status in ('I','A') and o.dtfatura is null
and exists (select 1 from solicitacaoitens r where r.codproblema=p.codproblema and r.status='P')
order by p.codproblema limit 1)"), "pending parts request");
                const workshop::UserContext requester = logIn(session, db, partsProblem);
                {
                    Order order(db, partsOrder, partsProblem);
                    PartsRequestScreen screen(session, order.context(requester), &window);
                    screen.show();
                    ok = grab(screen, out.filePath(QStringLiteral("pecas") + suffix)) && ok;
                    screen.hide();
                }
                // The report does not depend on the screen's size: drawn with
                // the first one only.
                if (width == 1024) {
                    const QDate day = workshop::now().date();
                    const workshop::DayReport report = workshop::readDayReport(db, day, day);
                    ok = save(drawReportPage(workshop::reportHtml(report), 760),
                              out.filePath(QStringLiteral("relatorio.png")))
                        && ok;
                }
            } catch (const data::DbError& e) {
                err() << "error: " << e.message() << "\n";
                ok = false;
            }

            // The server gone: the board keeps its rows under the banner. (A
            // refresh the closed screens asked for may still end well first.)
            // Asked again each second: a request made while a refresh runs
            // is dropped, not queued.
            relay.setDown(true);
            QTimer ask;
            QObject::connect(&ask, &QTimer::timeout, &window, [&window] { window.refreshBoth(); });
            ask.start(1000);
            window.refreshBoth();
            const bool stale = waitUntil([&] { return refreshFailed && window.staleMode(); }, 60000);
            ask.stop();
            if (!stale) {
                err() << "the board did not go into its no-connection state\n";
                ok = false;
            } else {
                window.reconnectTimer().stop();
                ok = grab(window, out.filePath(QStringLiteral("quadro-sem-conexao") + suffix)) && ok;
            }
        }
        window.hide();
        relay.setDown(false);
    }
    ui::installMessages(nullptr);
    if (!boxes.shown.isEmpty()) {
        for (const QString& text : boxes.shown)
            err() << "a message box was due: " << text << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
