// The link to the server under each TLS mode, against a test server that
// takes encrypted links only (its certificate made for the test run) and
// the plain test server: the terminal works where the mode allows, and
// where it does not it refuses before any login is sent, saying why; also
// through a machine in the middle that presents its own certificate or
// takes the TLS offer out of the server's greeting.
#include "TestDatabase.h"
#include "TlsMitmProxy.h"
#include "data/connection/Database.h"
#include "data/rows/Statement.h"
#include "workshop/login/Login.h"
#include "workshop/board/Session.h"

#include <QDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestTls : public QObject
{
    Q_OBJECT

    TestDatabase* m_db = nullptr;
    data::ConnectionSettings m_server;
    QString m_certs;

    QString cert(const QString& name) const { return QDir(m_certs).filePath(name); }

    // The terminal's settings for the TLS server's workshop database.
    data::ConnectionSettings settings(data::TlsMode mode, const QString& ca) const
    {
        data::ConnectionSettings s = m_db->settings();
        s.tls = mode;
        s.ca = ca;
        return s;
    }

private slots:
    void initTestCase()
    {
        m_server = TestDatabase::tlsServerSettings();
        m_certs = TestDatabase::tlsCertsDir();
        QVERIFY2(m_server.port > 0 && !m_certs.isEmpty(),
                 "no test server with TLS: VANTOREL_TLS_PORT / VANTOREL_TLS_CERTS are not set (run through ./run-tests)");
        m_db = new TestDatabase(u"vt_tls"_s, m_server);
        REQUIRE_DB(*m_db);
        m_db->exec(u"insert into cadperfil (codperfil, nomeperfil) values (1, 'MECANICO')"_s);
        m_db->exec(u"insert into cadfunc values (10, 'Maria', NULL)"_s);
        m_db->exec(u"insert into cadusuario values (1, 'MARIA', 'abc', 1, NULL, 10, 'S')"_s);
        m_db->exec(u"insert into cadempresa (codempresa, Apelido, fantasia) values (5, 'Matriz', '')"_s);
    }

    void cleanupTestCase() { delete m_db; }

    // The terminal works over the encrypted link in every mode: a mechanic's
    // login is checked at the server and a row is written and read back.
    void worksOverTls_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withCa");
        QTest::addColumn<bool>("chainChecked");
        QTest::addColumn<bool>("nameChecked");
        QTest::newRow("preferred") << int(data::TlsMode::Preferred) << false << false << false;
        QTest::newRow("preferred with ca") << int(data::TlsMode::Preferred) << true << true << false;
        QTest::newRow("required") << int(data::TlsMode::Required) << false << false << false;
        QTest::newRow("verify") << int(data::TlsMode::Verify) << true << true << true;
    }

    void worksOverTls()
    {
        QFETCH(int, mode);
        QFETCH(bool, withCa);
        QFETCH(bool, chainChecked);
        QFETCH(bool, nameChecked);
        workshop::Session session(u"tst_tls_works"_s);
        session.db().setSettings(settings(data::TlsMode(mode), withCa ? cert(u"ca.pem"_s) : QString()));
        QVERIFY(session.db().open());
        const data::LinkSecurity link = session.db().linkSecurity();
        QVERIFY2(link.tlsVersion.startsWith(u"TLSv1."_s), qPrintable(link.tlsVersion));
        QVERIFY(!link.cipher.isEmpty());
        QCOMPARE(link.chainChecked, chainChecked);
        QCOMPARE(link.nameChecked, nameChecked);
        QCOMPARE(workshop::checkLogin(session, u"MARIA"_s, u"abc"_s).outcome, workshop::LoginOutcome::Ok);
        data::Statement(session.db(), u"insert into imprimir (numped) values (:os)"_s).bind(u"os"_s, 77).exec();
        QCOMPARE(m_db->count(u"imprimir"_s, u"numped = 77"_s), qint64(1));
        m_db->exec(u"delete from imprimir"_s);
    }

    // Where the mode is not met, the connection is refused with the reason
    // and nothing of a login reaches whoever answered.
    void refuses_data()
    {
        QTest::addColumn<QString>("server"); // "tls", "plain", "mitm-other-ca", "mitm-wrong-name", "mitm-strip"
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("said");
        const QString notAccepted = u"não foi aceito"_s;
        QTest::newRow("verify, another authority") << u"tls"_s << int(data::TlsMode::Verify) << u"other-ca.pem"_s
                                                   << notAccepted;
        QTest::newRow("verify without a ca") << u"tls"_s << int(data::TlsMode::Verify) << QString()
                                             << u"autoridade certificadora"_s;
        QTest::newRow("required, plain server") << u"plain"_s << int(data::TlsMode::Required) << QString()
                                                << u"não oferece conexão criptografada (TLS)"_s;
        QTest::newRow("verify, plain server") << u"plain"_s << int(data::TlsMode::Verify) << u"ca.pem"_s
                                              << u"não oferece conexão criptografada (TLS)"_s;
        QTest::newRow("verify, in the middle with another authority's certificate")
            << u"mitm-other-ca"_s << int(data::TlsMode::Verify) << u"ca.pem"_s << notAccepted;
        // Only the host-name check tells this one apart: the certificate
        // comes from the right authority, for another name.
        QTest::newRow("verify, in the middle with the authority's certificate of another host")
            << u"mitm-wrong-name"_s << int(data::TlsMode::Verify) << u"ca.pem"_s << notAccepted;
        QTest::newRow("required, in the middle taking TLS away")
            << u"mitm-strip"_s << int(data::TlsMode::Required) << QString() << u"não oferece conexão criptografada"_s;
        QTest::newRow("verify, in the middle taking TLS away")
            << u"mitm-strip"_s << int(data::TlsMode::Verify) << u"ca.pem"_s << u"não oferece conexão criptografada"_s;
    }

    void refuses()
    {
        QFETCH(QString, server);
        QFETCH(int, mode);
        QFETCH(QString, ca);
        QFETCH(QString, said);
        data::ConnectionSettings s = settings(data::TlsMode(mode), ca.isEmpty() ? QString() : cert(ca));
        std::unique_ptr<TlsMitmProxy> proxy;
        if (server == u"plain"_s) {
            const data::ConnectionSettings plain = TestDatabase::serverSettings();
            s.port = plain.port;
            s.user = plain.user;
            s.password = plain.password;
        } else if (server == u"mitm-other-ca"_s) {
            proxy = std::make_unique<TlsMitmProxy>(m_server.port, TlsMitmProxy::Mode::OwnCertificate,
                                                   cert(u"other-cert.pem"_s), cert(u"other-key.pem"_s));
        } else if (server == u"mitm-wrong-name"_s) {
            proxy = std::make_unique<TlsMitmProxy>(m_server.port, TlsMitmProxy::Mode::OwnCertificate,
                                                   cert(u"wrongname-cert.pem"_s), cert(u"wrongname-key.pem"_s));
        } else if (server == u"mitm-strip"_s) {
            proxy = std::make_unique<TlsMitmProxy>(m_server.port, TlsMitmProxy::Mode::StripTls);
        }
        if (proxy)
            s.port = proxy->port();

        data::Database db(u"tst_tls_refused"_s);
        db.setSettings(s);
        QString message;
        try {
            db.open();
        } catch (const data::DbError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(said), qPrintable(message));
        QVERIFY(!db.isOpen());
        QVERIFY(db.linkSecurity().tlsVersion.isEmpty());
        QVERIFY(!message.contains(s.password));
        if (proxy) {
            QVERIFY(proxy->connections() >= 1);
            QCOMPARE(proxy->acceptedHandshakes(), 0);
            QCOMPARE(proxy->clientPackets(), 0); // no login, no statement
        }
    }

    // The machine in the middle's own handshakes work: given the server's
    // own certificate and key, it is accepted by the check before the login
    // and by the client library, which then sends it the login. So the
    // refusals above come from the certificates it presents, nothing else.
    void middleWithTheServersOwnKeyIsAccepted()
    {
        TlsMitmProxy proxy(m_server.port, TlsMitmProxy::Mode::OwnCertificate, cert(u"server-cert.pem"_s),
                           cert(u"server-key.pem"_s));
        data::ConnectionSettings s = settings(data::TlsMode::Verify, cert(u"ca.pem"_s));
        s.port = proxy.port();
        data::Database db(u"tst_tls_own_key"_s);
        db.setSettings(s);
        QVERIFY_THROWS_EXCEPTION(data::DbError, db.open()); // the proxy drops the link after the login
        QCOMPARE(proxy.acceptedHandshakes(), 2);
        QCOMPARE(proxy.clientPackets(), 1);
    }

    // A server that offers TLS but whose handshake fails: preferred goes on
    // in plain (the proxy then gets the login: it is the plain link preferred
    // allows), never once a ca is given.
    void preferredWithoutAHandshake_data()
    {
        QTest::addColumn<bool>("withCa");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("clientPackets");
        QTest::newRow("no ca: plain after the failed handshake") << false << 2 << 1;
        QTest::newRow("a ca: never plain") << true << 1 << 0;
    }

    void preferredWithoutAHandshake()
    {
        QFETCH(bool, withCa);
        QFETCH(int, connections);
        QFETCH(int, clientPackets);
        TlsMitmProxy proxy(m_server.port, TlsMitmProxy::Mode::FailHandshake);
        data::ConnectionSettings s = settings(data::TlsMode::Preferred, withCa ? cert(u"ca.pem"_s) : QString());
        s.port = proxy.port();
        data::Database db(u"tst_tls_no_handshake"_s);
        db.setSettings(s);
        QVERIFY_THROWS_EXCEPTION(data::DbError, db.open()); // the proxy passes nothing on
        QCOMPARE(proxy.connections(), connections);
        QCOMPARE(proxy.clientPackets(), clientPackets);
    }

    // Without a demand, a server that offers no TLS is still used, in plain.
    void preferredGoesOnInPlain()
    {
        const data::ConnectionSettings plain = TestDatabase::serverSettings();
        TestDatabase tdb(u"vt_tls_plain"_s, plain);
        REQUIRE_DB(tdb);
        data::Database db(u"tst_tls_plain"_s);
        db.setSettings(tdb.settings());
        QVERIFY(db.open());
        QVERIFY(db.linkSecurity().tlsVersion.isEmpty());
        QVERIFY(!db.linkSecurity().localSocket);
    }
};

QTEST_MAIN(TestTls)
#include "tst_tls.moc"
