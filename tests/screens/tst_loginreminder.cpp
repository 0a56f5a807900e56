// The reminder of repairs left running, as the login dialog shows it: after a
// successful login only, then the action goes on.
#include "ScriptedMessages.h"
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "data/AppLog.h"
#include "screens/LoginDialog.h"
#include "workshop/Clock.h"
#include "workshop/repair/RepairReminder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestLoginReminder : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    workshop::Session* m_session = nullptr;

    // Types name and password and leaves the password box; returns when the
    // dialog has ended or after a timeout.
    static bool logIn(LoginDialog& dlg, const char* name, const char* password, int waitMs = 3000)
    {
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        dlg.activateWindow();
        if (!QTest::qWaitForWindowActive(&dlg))
            return false;
        QTest::keyClicks(dlg.nameEdit(), QLatin1String(name));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        QTest::keyClicks(dlg.passwordEdit(), QLatin1String(password));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        return finished.count() > 0 || finished.wait(waitMs);
    }

    static QString logSince(qint64 offset)
    {
        QFile log(applog::path());
        if (!log.open(QIODevice::ReadOnly))
            return QString();
        log.seek(offset);
        return QString::fromUtf8(log.readAll());
    }

private slots:
    void initTestCase()
    {
        m_db = new TestDatabase(QStringLiteral("vt_loginreminder"));
        REQUIRE_DB(*m_db);
        m_db->exec("insert into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')");
        m_db->exec("insert into cadfunc values (10, 'Maria', NULL), (11, 'Jose', NULL)");
        m_db->exec("insert into cadusuario values (1, 'MARIA', 'abc', 1, NULL, 10, 'S'), (2, 'JOSE', 'def', 1, NULL, 11, 'S')");
        m_db->exec("insert into cadempresa (codempresa, Apelido, fantasia) values (5, 'Matriz', '')");
        m_db->exec("insert into pedido (numped, tipoos, status, placa) values (500, 'S', 'A', 'ABC1D23')");
        // MARIA left one repair running 10 hours ago and one 2 hours ago.
        m_db->exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio) "
                   "values (1, 500, 'RODA', 'M', 1, 'MARIA', date(now() - interval 10 hour), time(now() - interval 10 hour)),"
                   " (2, 500, 'FREIO', 'M', 1, 'MARIA', date(now() - interval 2 hour), time(now() - interval 2 hour))");
        m_session = new workshop::Session(QStringLiteral("tst_loginreminder"));
        m_session->db().setSettings(m_db->settings());
        QVERIFY(m_session->db().open());
        qunsetenv("VANTOREL_REMINDER_HOURS");
    }

    void cleanupTestCase()
    {
        delete m_session;
        delete m_db;
    }

    void init()
    {
        workshop::UserContext nobody;
        nobody.CODUSUARIO = QStringLiteral("0");
        m_session->setLastLogin(nobody);
        workshop::forgetReminders();
    }

    void cleanup() { workshop::setNowProvider({}); }

    // Once a day per user: the next logins of the day say nothing, unless
    // one more repair has joined the list; the next day it comes again, and
    // another user's reminder is their own.
    void oncePerUserPerDay()
    {
        const QDateTime today = QDateTime::currentDateTime();
        workshop::setNowProvider([&today] { return today; });
        auto login = [&](const char* name, const char* password) {
            ScriptedMessages msgs;
            LoginDialog dlg(*m_session);
            if (!logIn(dlg, name, password))
                return QStringList{QStringLiteral("login failed")};
            return msgs.texts(QStringLiteral("inform"));
        };
        QCOMPARE(login("maria", "abc").size(), 1);
        QCOMPARE(login("maria", "abc"), QStringList());
        QCOMPARE(login("maria", "abc"), QStringList());
        // FREIO passes the threshold: the list changed, both are named.
        qputenv("VANTOREL_REMINDER_HOURS", "1");
        QStringList said = login("maria", "abc");
        QCOMPARE(said.size(), 1);
        QVERIFY(said.at(0).contains(QStringLiteral("RODA")) && said.at(0).contains(QStringLiteral("FREIO")));
        QCOMPARE(login("maria", "abc"), QStringList());
        qunsetenv("VANTOREL_REMINDER_HOURS");
        // JOSE's own repair, on his own count.
        m_db->exec("insert into problemaitens (codproblema, numped, descricao, status, codusur, usuario, dtinicio, hrinicio) "
                   "values (3, 500, 'ESCAPE', 'M', 2, 'JOSE', date(now() - interval 9 hour), time(now() - interval 9 hour))");
        said = login("jose", "def");
        m_db->exec("delete from problemaitens where codproblema=3");
        QCOMPARE(said.size(), 1);
        QVERIFY(said.at(0).contains(QStringLiteral("ESCAPE")));
        // The next day, again.
        const QDateTime tomorrow = today.addDays(1);
        workshop::setNowProvider([&tomorrow] { return tomorrow; });
        QCOMPARE(login("maria", "abc").size(), 1);
    }

    void noticeAfterLoginThenTheActionGoesOn()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        QVERIFY(logIn(dlg, "maria", "abc"));
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.shown().at(0).kind, QStringLiteral("inform"));
        QCOMPARE(msgs.shown().at(0).caption, QStringLiteral("Atenção"));
        const QString text = msgs.shown().at(0).text;
        QVERIFY2(text.contains(QStringLiteral("O.S. 500 - placa ABC1D23 - RODA - iniciado em ")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("FREIO")), qPrintable(text));
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        QCOMPARE(m_session->lastLogin().CODFILIAL, QStringLiteral("5"));
    }

    void settingLowersTheThreshold()
    {
        qputenv("VANTOREL_REMINDER_HOURS", "1");
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QVERIFY(logIn(dlg, "maria", "abc"));
        qunsetenv("VANTOREL_REMINDER_HOURS");
        QCOMPARE(msgs.texts(QStringLiteral("inform")).size(), 1);
        const QString text = msgs.texts(QStringLiteral("inform")).at(0);
        QVERIFY(text.contains(QStringLiteral("há mais de 1 hora:")));
        QVERIFY(text.indexOf(QStringLiteral("RODA")) < text.indexOf(QStringLiteral("FREIO")));
    }

    void noNoticeWithoutOldRepairs()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QVERIFY(logIn(dlg, "jose", "def"));
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("JOSE"));
    }

    void noNoticeForAFailedLogin()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClicks(dlg.nameEdit(), QLatin1String("maria"));
        QTest::keyClick(dlg.nameEdit(), Qt::Key_Return);
        QTest::keyClicks(dlg.passwordEdit(), QLatin1String("xyz"));
        QTest::keyClick(dlg.passwordEdit(), Qt::Key_Return);
        QTRY_COMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.shown().at(0).text, QStringLiteral("Senha ou login errado."));
        QCOMPARE(finished.count(), 0);
        dlg.reject();
    }

    // The reminder only reads: when it fails, the login goes on without it,
    // no box says so (the mechanic came to act), and the log keeps why.
    void failingReminderDoesNotStopTheAction()
    {
        ScriptedMessages msgs;
        LoginDialog dlg(*m_session);
        QSignalSpy finished(&dlg, &QDialog::finished);
        const qint64 logBefore = QFileInfo(applog::path()).size();
        m_db->exec("rename table problemaitens to problemaitens_fora");
        const bool ended = logIn(dlg, "maria", "abc");
        m_db->exec("rename table problemaitens_fora to problemaitens");
        QVERIFY(ended);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QVERIFY(msgs.shown().isEmpty());
        QCOMPARE(m_session->lastLogin().USUARIO, QStringLiteral("MARIA"));
        const QString log = logSince(logBefore);
        QVERIFY2(log.contains(QStringLiteral("lembrete de consertos em andamento não lido (usuário 1): "))
                     && log.contains(QStringLiteral("problemaitens")),
                 qPrintable(log));
    }

    // The reminder's read held at the server past its bound: the login goes
    // on after the bound, without a notice and without counting the user
    // as reminded; the answer that lands later is never shown. With the
    // server answering again, the next login reminds.
    void lateReminderIsLeftOut()
    {
        TcpProxy proxy(static_cast<quint16>(TestDatabase::serverSettings().port));
        workshop::Session session(QStringLiteral("tst_loginreminder_proxy"));
        data::ConnectionSettings s = m_db->settings();
        s.host = QStringLiteral("127.0.0.1");
        s.port = proxy.port();
        session.db().setSettings(s);
        const qint64 logBefore = QFileInfo(applog::path()).size();
        ScriptedMessages msgs;
        {
            LoginDialog dlg(session);
            QSignalSpy finished(&dlg, &QDialog::finished);
            // Only the reminder's statement names problemaitens' status.
            proxy.holdWhenClientSends("problemaitens.status", 6000, TcpProxy::Hold::Answer);
            QElapsedTimer took;
            took.start();
            QVERIFY(logIn(dlg, "maria", "abc", 5000));
            const qint64 ms = took.elapsed();
            QCOMPARE(proxy.holds(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
            QVERIFY2(ms >= workshop::ReminderWaitMs && ms < workshop::ReminderWaitMs + 2000,
                     qPrintable(QStringLiteral("%1 ms").arg(ms)));
            QVERIFY(dlg.user());
            QCOMPARE(dlg.user()->USUARIO, QStringLiteral("MARIA"));
            QCOMPARE(session.lastLogin().USUARIO, QStringLiteral("MARIA"));
        }
        // Past the hold: the held answer has reached nobody.
        QTest::qWait(4500);
        QVERIFY(msgs.shown().isEmpty());
        QVERIFY(logSince(logBefore).contains(
            QStringLiteral("lembrete de consertos em andamento não lido em %1 ms (usuário 1)").arg(workshop::ReminderWaitMs)));
        {
            LoginDialog dlg(session);
            QVERIFY(logIn(dlg, "maria", "abc"));
        }
        QCOMPARE(msgs.texts(QStringLiteral("inform")).size(), 1);
        QVERIFY(msgs.texts(QStringLiteral("inform")).at(0).contains(QStringLiteral("RODA")));
    }
};

QTEST_MAIN(TestLoginReminder)
#include "tst_loginreminder.moc"
