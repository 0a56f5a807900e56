// The login dialog against a server that stops answering, goes away or is
// slow, through the loopback proxy: the window keeps handling its events
// while the check waits, the dialog says that it checks and takes no second
// try (nor Esc) meanwhile; a silent or lost server gives up within a bound a
// mechanic can wait, with a Portuguese sentence (the server's own words go
// to the log), and the dialog stays for another try; a slow server still
// lets the right password in and keeps the wrong one out.
#include "ModalHelpers.h"
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "data/AppLog.h"
#include "data/connection/ErrorText.h"
#include "screens/LoginDialog.h"
#include "screens/Saving.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

enum class Fault {
    Silent,   // the server stops answering: every link stays open, nothing passes
    Stalled,  // the user lookup reaches the server, its answer never comes back, and
              // the server stops answering from then on
    Down,     // the server is gone: links dropped as soon as they are made
    Refused,  // nothing listens at the server's port
    Cut,      // every link is cut as soon as the server speaks on it
};

// A port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// While the check runs: how often the window's timer ran, whether the
// veil said that it checks, and a second try and an Esc pressed meanwhile.
struct Watch
{
    int ticks = 0;
    bool veilSeen = false;
    bool pressedMeanwhile = false;
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestLoginServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TcpProxy> m_proxy;
    std::unique_ptr<workshop::Session> m_session;
    int m_n = 0;

    static QString logSince(qint64 offset)
    {
        QFile log(applog::path());
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        log.seek(offset);
        return QString::fromUtf8(log.readAll());
    }

    // Types the name and the password and leaves the password box, with a
    // 100 ms timer watching the window until `until` holds; returns how long
    // that took.
    qint64 tryLogin(LoginDialog& dlg, const char* password, const std::function<bool()>& until, Watch& w)
    {
        dlg.nameEdit()->setFocus();
        if (dlg.nameEdit()->text().isEmpty())
            QTest::keyClicks(dlg.nameEdit(), QLatin1String("maria"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        QTest::keyClicks(dlg.passwordEdit(), QLatin1String(password));
        QTimer tick;
        tick.setInterval(100);
        connect(&tick, &QTimer::timeout, this, [&] {
            ++w.ticks;
            auto* veil = dlg.findChild<SavingVeil*>();
            if (!veil || !veil->isVisible())
                return;
            w.veilSeen = true;
            if (!w.pressedMeanwhile) {
                w.pressedMeanwhile = true;
                // Taken by the veil: neither runs a second check nor cancels.
                QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
                QTest::keyClick(dlg.passwordEdit(), Qt::Key_Escape);
                dlg.okButton()->click();
            }
        });
        tick.start();
        QElapsedTimer took;
        took.start();
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        if (!QTest::qWaitFor(until, 30000))
            return -1;
        return took.elapsed();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(QStringLiteral("vt_loginserver"));
        REQUIRE_DB(*m_db);
        m_db->exec(QStringLiteral("insert into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')"));
        m_db->exec(QStringLiteral("insert into cadfunc values (10, 'Maria', NULL)"));
        m_db->exec(QStringLiteral("insert into cadusuario values (1, 'MARIA', 'abc', 1, NULL, 10, 'S')"));
        m_db->exec(QStringLiteral("insert into cadempresa (codempresa, Apelido, fantasia) values (5, 'Matriz', '')"));
        m_proxy = std::make_unique<TcpProxy>(static_cast<quint16>(TestDatabase::serverSettings().port));
        data::ConnectionSettings s = m_db->settings();
        s.host = QStringLiteral("127.0.0.1");
        s.port = m_proxy->port();
        m_session = std::make_unique<workshop::Session>(QStringLiteral("tst_loginserver_%1").arg(++m_n));
        m_session->db().setSettings(s);
        workshop::UserContext nobody;
        nobody.CODUSUARIO = QStringLiteral("0");
        m_session->setLastLogin(nobody);
    }

    void cleanup()
    {
        m_session.reset();
        m_proxy.reset();
        m_db.reset();
    }

    void serverFaultKeepsTheDialog_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("told");
        const QString lost = data::forPerson(QStringLiteral("2013"), QString());
        QTest::newRow("server silent") << Fault::Silent << lost;
        QTest::newRow("answer stalled") << Fault::Stalled << lost;
        QTest::newRow("server gone") << Fault::Down << lost;
        QTest::newRow("nothing listens") << Fault::Refused << data::forPerson(QStringLiteral("2003"), QString());
        QTest::newRow("link cut") << Fault::Cut << lost;
    }

    void serverFaultKeepsTheDialog()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, told);
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showActive(dlg));
        const qint64 logBefore = QFileInfo(applog::path()).size();
        const data::ConnectionSettings through = m_session->db().settings();
        switch (fault) {
        case Fault::Silent: m_proxy->setSilent(true); break;
        case Fault::Stalled: m_proxy->holdWhenClientSends("from cadusuario", 30000, TcpProxy::Hold::Answer); break;
        case Fault::Down: m_proxy->setDown(true); break;
        case Fault::Refused: {
            data::ConnectionSettings s = through;
            s.port = closedPort();
            m_session->db().setSettings(s);
            break;
        }
        case Fault::Cut: m_proxy->cutAnswersAfter(0); break;
        }

        Watch w;
        // Once the lookup is held, a try again on a new link finds the
        // server silent too.
        QTimer silence;
        silence.setInterval(20);
        connect(&silence, &QTimer::timeout, this, [&] {
            if (m_proxy->holds() > 0)
                m_proxy->setSilent(true);
        });
        if (fault == Fault::Stalled)
            silence.start();
        const qint64 ms = tryLogin(dlg, "abc", [&] { return !msgs.shown().isEmpty() || finished.count() > 0; }, w);
        silence.stop();
        qInfo("the check gave up after %lld ms", ms);
        QVERIFY(ms >= 0);
        // About ten seconds at most: the actions' bound.
        QVERIFY2(ms < 13000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        if (fault == Fault::Silent || fault == Fault::Stalled) {
            // Long enough to watch: the window ran all along.
            QVERIFY(w.veilSeen);
            QVERIFY2(w.ticks >= ms / 100 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(w.ticks).arg(ms)));
            QCOMPARE(dlg.findChild<SavingVeil*>(), nullptr);
        }
        // One sentence in Portuguese, the server's words only in the log.
        QCOMPARE(msgs.texts(QStringLiteral("error")), QStringList{told});
        QCOMPARE(msgs.shown().size(), 1);
        QVERIFY(logSince(logBefore).contains(told + QStringLiteral(" [")));
        // Still there for another try, with the name and nobody logged in.
        QVERIFY(dlg.isVisible());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(dlg.nameEdit()->text(), QStringLiteral("MARIA"));
        QCOMPARE(dlg.passwordEdit()->text(), QString());
        QVERIFY(!dlg.user());
        QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));

        // The server back: the right password gets in.
        m_proxy->setSilent(false);
        m_proxy->setDown(false);
        m_proxy->cutAnswersAfter(-1);
        m_session->db().setSettings(through);
        msgs.clear();
        Watch again;
        QVERIFY(tryLogin(dlg, "abc", [&] { return finished.count() > 0; }, again) >= 0);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(dlg.user());
        QCOMPARE(dlg.user()->USUARIO, QStringLiteral("MARIA"));
        QCOMPARE(dlg.user()->CODFILIAL, QStringLiteral("5"));
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        QCOMPARE(m_session->lastLogin().CODFILIAL, QStringLiteral("5"));
    }

    // The user lookup's answer held for two seconds: the window keeps
    // running, the veil says that it checks, a key meanwhile starts nothing;
    // then the right password gets in and a wrong one is refused.
    void slowServerStillDecides_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("in");
        QTest::newRow("right password") << QStringLiteral("abc") << true;
        QTest::newRow("wrong password") << QStringLiteral("abd") << false;
    }

    void slowServerStillDecides()
    {
        QFETCH(QString, password);
        QFETCH(bool, in);
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(showActive(dlg));
        m_proxy->holdWhenClientSends("from cadusuario", 2000, TcpProxy::Hold::Answer);
        Watch w;
        const qint64 ms = tryLogin(
            dlg, password.toLatin1().constData(), [&] { return finished.count() > 0 || !msgs.shown().isEmpty(); }, w);
        QVERIFY2(ms >= 1900, qPrintable(QStringLiteral("%1 ms").arg(ms)));
        QCOMPARE(m_proxy->holds(), 1);
        QVERIFY(w.veilSeen);
        QCOMPARE(dlg.findChild<SavingVeil*>(), nullptr);
        QVERIFY2(w.ticks >= ms / 100 / 2, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(w.ticks).arg(ms)));
        if (in) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
            QVERIFY(msgs.shown().isEmpty());
            QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        } else {
            // One refusal: the Enter pressed meanwhile ran no second check.
            QVERIFY(!QTest::qWaitFor([&] { return msgs.shown().size() > 1; }, 300));
            QCOMPARE(msgs.texts(), QStringList{QStringLiteral("Senha ou login errado.")});
            QCOMPARE(finished.count(), 0);
            QVERIFY(dlg.isVisible());
            QVERIFY(!dlg.user());
            QCOMPARE(m_session->lastLogin().CODUSUARIO, QStringLiteral("0"));
        }
    }
};

QTEST_MAIN(TestLoginServer)
#include "tst_loginserver.moc"
