// Every caption of every screen whole on a 1024 x 768 display with the
// fonts the package brings: the tight bounding rectangle of each visible
// label's text, accents and descenders included, inside the label's contents
// rectangle. A capital's accent clipped by a squeezed row ("DESCRIÇAO") is
// the fault this walks for.
#include "OrderDatasets.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "BoardWait.h"

#include "app/MainWindow.h"
#include "app/WallWindow.h"
#include "screens/LoginDialog.h"
#include "screens/PartsRequestScreen.h"
#include "screens/ProblemsScreen.h"
#include "screens/ProductSearchScreen.h"
#include "screens/TakeOverScreen.h"
#include "screens/WorkScreen.h"
#include "widgets/DataLabel.h"
#include "widgets/Fonts.h"
#include "widgets/StaleBoard.h"
#include "workshop/login/UserContext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Labels whose text does not sit wholly inside their contents rectangle,
// as "objectName 'text': where".
QStringList clippedLabels(QWidget* top)
{
    QStringList out;
    for (QLabel* l : top->findChildren<QLabel*>()) {
        const QString text = l->text();
        // Skips labels hidden within the window, empty ones and text that Qt::mightBeRichText
        // takes for rich text, because the checks below measure plain text with the label's own
        // font metrics.
        if (!l->isVisibleTo(top) || text.isEmpty() || Qt::mightBeRichText(text))
            continue;
        const QFontMetrics fm(l->font());
        const int m = l->margin();
        // The contents rectangle less the label's margin on every side: a 100 x 20 rectangle with
        // margin 2 leaves 96 x 16 for the text.
        const QRect cr = l->contentsRect().adjusted(m, m, -m, -m);
        const QString what = u"%1 '%2' in %3"_s.arg(l->objectName(), text, QDebug::toString(cr));
        // A wrapped label's lines are fitted to its width, so only its height is checked: the text
        // laid out with word wrap in that width must need no more height than the rectangle has.
        if (l->wordWrap()) {
            const QRect needed = fm.boundingRect(cr, int(l->alignment()) | Qt::TextWordWrap, text);
            if (needed.height() > cr.height())
                out << what + u": wrapped text taller than the label"_s;
            continue;
        }
        // Where the label's style puts the text, then each line's ink.
        const QStringList lines = text.split(u'\n');
        // The style's placement of the whole text block for the label's alignment; its left and
        // top are the reference for each line below.
        const QRect block = l->style()->itemTextRect(fm, cr, int(l->alignment()), true, text);
        for (int i = 0; i < lines.size(); ++i) {
            const int width = fm.horizontalAdvance(lines[i]);
            int x = block.left();
            // Each line is placed on its own within the block: right-aligned, a 50-wide line in a
            // block whose right is 199 starts at 150; centred in a block from 0 that is 200 wide,
            // it starts at 75.
            if (l->alignment() & Qt::AlignRight)
                x = block.right() + 1 - width;
            else if (l->alignment() & Qt::AlignHCenter)
                x = block.left() + (block.width() - width) / 2;
            const int baseline = block.top() + fm.ascent() + i * fm.lineSpacing();
            // Up and down, the ink: accents over capitals, cedillas and
            // descenders. Across, the text's advance (a glyph's own side
            // bearing overhangs its origin wherever it is drawn); a value
            // read from the database may be longer than its place, so only
            // captions are held to it.
            const QRect ink = fm.tightBoundingRect(lines[i]).translated(x, baseline);
            // Vertical ink beyond the rectangle, such as the accent on a capital cut off at the
            // top or a descender at the bottom, is reported.
            if (ink.top() < cr.top() || ink.bottom() > cr.bottom())
                out << what + u": ink "_s + QDebug::toString(ink);
            // A DataLabel is exempt from the width check.
            if (!qobject_cast<ui::DataLabel*>(l) && (x < cr.left() || x + width > cr.right() + 1))
                out << what + u": "_s + QString::number(width) + u" wide from "_s + QString::number(x);
        }
    }
    return out;
}

} // namespace

// Builds one database of accented values, a session and the datasets of an order once, then builds
// each screen named by a data row, checks its labels and saves a picture of it.
class TestCaptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<workshop::Session> m_session;
    // Datasets of order 700 that the work and parts screens take their context from.
    std::unique_ptr<OrderDatasets> m_order;

    // Shows the window the way the program does and checks its labels.
    void check(QWidget& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Lets pending events run so the layout is settled before anything is measured.
        QCoreApplication::processEvents();
        // Every screen fits the display: the layout, not the test, squeezes.
        const QRect area = w.screen()->availableGeometry();
        // The window must fit inside the display's available area, so any squeezing of rows comes
        // from the screen's layout.
        QVERIFY2(w.width() <= area.width() && w.height() <= area.height(), qPrintable(QDebug::toString(w.size())));
        const QStringList clipped = clippedLabels(&w);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u"\n"_s)));
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(u"screenshots"_s);
        QDir().mkpath(folder);
        // One picture per data tag, in a "screenshots" folder beside the executable, for looking
        // at by eye.
        w.grab().save(QDir(folder).filePath(u"captions-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()))));
    }

private slots:
    void initTestCase()
    {
        // The labels are measured with the fonts that installFonts sets up, so the test stops if
        // they cannot be installed.
        QVERIFY2(ui::installFonts(), "no Tahoma and no stand-in for it");
        // The size comes from the screen configuration that main writes before the application
        // starts.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 768));
        m_db = std::make_unique<TestDatabase>(u"vt_captions"_s);
        REQUIRE_DB(*m_db);
        TestDatabase& t = *m_db;
        // Accented capitals, cedillas and tildes in every value that a screen shows, so labels fed
        // from the database carry them too.
        t.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        t.exec(u"insert into cadempresa values (1, NULL, 'OFICINA SÃO JOÃO')"_s);
        t.exec(u"insert into cadfunc (codfunc, nome, CodBox) values (5, 'JOSÉ ÂNGELO GONÇALVES', 3)"_s);
        t.exec(u"insert into cadcliente (codcli, cliente) values (1, 'AÇOUGUE ÁGUA PÚRPURA LTDA')"_s);
        t.exec(u"insert into cadprod (codprod, descricao, referencia, revenda) values "
               "(1, 'JUNTA DO CABEÇOTE', 'JÇ-1', 'S')"_s);
        // Orders 700 to 702; only 700 has technician 5, the others get 0.
        for (int i = 0; i < 3; ++i)
            t.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, HrPedido, "
                   "dtprevisao, HrPrevEntrega, placa, modelo, marca, numchassi, codfuncTecnico, codmoeda, cor, ano) "
                   "values (?, 1, 'S', 'I', 'A', 'N', current_date, '08:15:00', current_date, '17:00:00', "
                   "'ÇÃO-1D23', 'GOL ÁGIL', 'VOLKSWAGEN', '9BWZZZ377VT004251', ?, 1, 'CINZA GRAFITE', '2019')"_s,
                   {700 + i, i == 0 ? 5 : 0});
        // A problem on order 700 and a part item that refers to it, for the problems, work and
        // parts screens to show.
        t.exec(u"insert into problemaitens (codproblema, numped, descricao, status) values "
               "(70, 700, 'RUÍDO NA SUSPENSÃO', 'A')"_s);
        t.exec(u"insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values "
               "(700, 1, 70, 1, 5, 'N')"_s);
        TestDatabase::writeSysTxtBesideExecutable();
        m_session = std::make_unique<workshop::Session>(u"captions"_s);
        m_session->db().setSettings(t.settings());
        QVERIFY(m_session->db().open());
        m_session->afterConnect();
        m_order = std::make_unique<OrderDatasets>(m_session->db(), 700);
        // The order's datasets opened on problem 70.
        QVERIFY(m_order->open(70));
        workshop::UserContext u;
        u.USUARIO = u"JOSÉ"_s;
        u.CODUSUARIO = u"7"_s;
        u.CODFUNC = u"5"_s;
        u.CODBOX = u"3"_s;
        u.NOME_BOX = u"BOX 3"_s;
        // The same user goes to the session as its last login and to the order's datasets.
        m_session->setLastLogin(u);
        m_order->user = u;
    }

    // Torn down in reverse order of creation: the datasets use the session's database, and the
    // session uses the settings of the test database.
    void cleanupTestCase()
    {
        m_order.reset();
        m_session.reset();
        m_db.reset();
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        // The tags also name the saved pictures.
        for (const char* s : {"main", "main-offline", "login", "takeover", "problems", "work", "parts", "search", "wall"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }

    void screens()
    {
        QFETCH(QString, screen);
        ScriptedMessages msgs;
        if (screen.startsWith(u"main"_s)) {
            // The main window gets a session of its own under another name, with the same
            // connection settings.
            workshop::Session session(u"captions_main"_s);
            session.db().setSettings(m_db->settings());
            MainWindow w(session);
            w.resize(1024, 768);
            QVERIFY(connectAndWait(w));
            if (screen == u"main-offline"_s) {
                // The banner set to the offline text from StaleBoard, so its caption is measured
                // too.
                w.banner()->setText(ui::StaleBoard::bannerText(QDateTime::currentDateTime(), true, {}));
                w.banner()->show();
            }
            check(w);
        } else if (screen == u"login"_s) {
            LoginDialog w(*m_session);
            check(w);
        } else if (screen == u"takeover"_s) {
            // Order 701 is made current in the pending orders before the screen is built.
            QVERIFY(m_session->qryPendentes().locate(u"numped"_s, 701));
            TakeOverScreen w(*m_session);
            check(w);
        } else if (screen == u"problems"_s) {
            ProblemsScreen w(*m_session, workshop::OrderNumber(700));
            QVERIFY(w.load());
            check(w);
        } else if (screen == u"work"_s) {
            WorkScreen w(*m_session, m_order->context());
            // The work screen reads in the background; its labels are measured only after it has
            // finished, waiting at most 20 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!w.isReading(), 20000);
            check(w);
        } else if (screen == u"parts"_s) {
            PartsRequestScreen w(*m_session, m_order->context());
            check(w);
        } else if (screen == u"search"_s) {
            ProductSearchScreen w(*m_session);
            check(w);
        } else if (screen == u"wall"_s) {
            workshop::Session session(u"captions_wall"_s);
            session.db().setSettings(m_db->settings());
            WallWindow w(session);
            w.resize(1024, 768);
            w.banner()->setText(ui::StaleBoard::bannerText(QDateTime::currentDateTime(), true, {}));
            w.banner()->show();
            check(w);
        }
    }
};

// The display is a 1024 x 768 workstation's.
int main(int argc, char** argv)
{
    // An offscreen platform configuration with one 1024 x 768 screen at 96 dpi; exit code 2 if it
    // cannot be written.
    const QString config = QDir::temp().filePath(u"vantorel-captions-screen.json"_s);
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(R"({"screens": [{"name": "ws", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})")
            < 0)
        return 2;
    f.close();
    // The platform is chosen when QApplication is constructed, so this variable must be set before
    // it is.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestCaptions t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_captions.moc"
