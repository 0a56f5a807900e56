// The terminal's log against the real server: each write made on a person's
// behalf leaves one line naming who, which order and problem item and what;
// a write that did nothing leaves none; a lost connection and its recovery
// are written once each.
#include "Fixtures.h"
#include "TestDatabase.h"

#include "data/AppLog.h"
#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/rows/Statement.h"
#include "workshop/board/BoardActions.h"
#include "workshop/parts/PartsRequests.h"
#include "workshop/repair/Repair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Order number of the order seeded in init; it shows in every expected action line as "os=100".
constexpr int kOrder = 100;
// Problem item code seeded on that order; it shows as "problema=10" in every expected line that
// names an item.
constexpr int kProblem = 10;


} // namespace

// Each test gets its own log file, a new test database and a new connection, built in init and
// dropped in cleanup.
class TestActionLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_logs;
    // Fixture used to seed rows and to act on the server from outside the connection under test:
    // dropping a table, killing a session.
    std::unique_ptr<TestDatabase> m_tdb;
    // Connection under test; every workshop call writes through it, so its writes are the ones
    // logged.
    std::unique_ptr<data::Database> m_db;
    // Counter that makes each test's connection name unique: the first test's connection is
    // "tst_actionlog_1", the next "tst_actionlog_2".
    int m_conn = 0;

    // The action lines written since the test began: user, order, item, what.
    QStringList actions()
    {
        // Reads the whole log file again on each call; a file that cannot be opened counts as no
        // actions.
        QFile f(applog::path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        // Splits into lines, then into tab-separated fields; the empty piece after a final newline
        // has one field and is dropped by the size check.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            // Keeps lines with at least 7 fields whose third field is ACAO, joining the fourth
            // field onward with '|'. The line's fields from the fourth on, usuario=ANA (cód. 7),
            // os=100, problema=10 and início do conserto, become "usuario=ANA (cód.
            // 7)|os=100|problema=10|início do conserto".
            if (fields.size() >= 7 && fields[2] == u"ACAO"_s)
                out << fields.mid(3).join(u'|');
        }
        return out;
    }
    // Same reading as actions, but for any kind of line: keeps only the fourth field of lines with
    // at least 5 fields whose third field equals kind.
    QStringList kinds(const QString& kind)
    {
        QFile f(applog::path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            if (fields.size() >= 5 && fields[2] == kind)
                out << fields[3];
        }
        return out;
    }

    // Problem item 10 on order 100, both seeded by init.
    workshop::RepairTarget target() { return repairTarget(kProblem, kOrder); }

private slots:
    // The log goes to a subdirectory named after the running test function, so no test reads
    // another's lines. The connection states are reset before the connection is made, so
    // lostAndRecovered sees its own "conexão aberta".
    void init()
    {
        applog::setDirectory(m_logs.filePath(QString::fromLatin1(QTest::currentTestFunction())));
        QFile::remove(applog::path());
        applog::resetConnectionStates();
        m_tdb = std::make_unique<TestDatabase>(u"tst_actionlog"_s);
        REQUIRE_DB(*m_tdb);
        // The pre-increment runs before the name is built, so names start at 1.
        m_db = std::make_unique<data::Database>(u"tst_actionlog_%1"_s.arg(++m_conn));
        m_db->setSettings(m_tdb->settings());
        TestDatabase& t = *m_tdb;
        // Employee 1 in box 3, matching the codfunc and codbox of the parts request in
        // boardAndRequests.
        t.exec("insert into cadfunc (codfunc, nome, CodBox) values (1, 'JOAO', 3)");
        t.exec("insert into cadprod (codprod, descricao, revenda) values (1, 'FILTRO', 'S')");
        // Technician 0 on order 100.
        t.exec("insert into pedido (numped, tipoos, status, codfuncTecnico, chamarcliente) values (?, 'S', 'A', 0, 0)",
               {kOrder});
        t.exec("insert into problemaitens (codproblema, numped, descricao, status) values (?, ?, 'RODA', 'A')",
               {kProblem, kOrder});
        t.exec("insert into pedidoitens (numped, codprod, codproblema, qt, codfunc, impresso) values (?, 1, ?, 2, 1, 'N')",
               {kOrder, kProblem});
    }

    // The connection is dropped before the test database that it points at.
    void cleanup()
    {
        m_db.reset();
        m_tdb.reset();
    }

    // The road of one problem item, each step once and then again when it
    // no longer changes anything.
    void repairRoad()
    {
        const workshop::UserContext user = testUser();
        workshop::Repair repair(*m_db, target(), user);
        // Each second call finds the step already done; actions below holds three lines, so those
        // calls wrote nothing.
        QCOMPARE(repair.start(), workshop::Transition::Done);
        QCOMPARE(repair.start(), workshop::Transition::FoundUnderRepair);
        QCOMPARE(repair.finish().transition, workshop::Transition::Done);
        QCOMPARE(repair.finish().transition, workshop::Transition::FoundFinished);
        QCOMPARE(repair.reopen(), workshop::Transition::Done);
        QCOMPARE(repair.reopen(), workshop::Transition::FoundUnderRepair);
        QCOMPARE(actions(), (QStringList{u"usuario=ANA (cód. 7)|os=100|problema=10|início do conserto"_s,
                                         u"usuario=ANA (cód. 7)|os=100|problema=10|fim do conserto; O.S. concluída"_s,
                                         u"usuario=ANA (cód. 7)|os=100|problema=10|reabertura do conserto"_s}));
    }

    void boardAndRequests()
    {
        const workshop::UserContext ana = testUser();
        // A write on the order alone is logged with "problema=-".
        workshop::putOnHold(*m_db, workshop::OrderNumber(kOrder), ana);
        workshop::takeOverFromBoard(*m_db, ana, workshop::OrderNumber(kOrder));
        workshop::NewPartsRequest r;
        r.codusuario = u"7"_s;
        r.usuario = u"ANA"_s;
        r.codfunc = u"1"_s;
        r.codbox = u"3"_s;
        r.codprod = u"1"_s;
        r.quantity = 2;
        r.numped = workshop::OrderNumber(kOrder);
        r.codproblema = workshop::ProblemCode(kProblem);
        const workshop::InsertedPartsRequest made = workshop::insertPartsRequest(*m_db, r);
        QVERIFY(workshop::withdrawPartsRequest(*m_db, made.codsolicitacao, ana, r.numped, r.codproblema));
        // The second withdrawal finds nothing to withdraw, returns false and leaves no line.
        QVERIFY(!workshop::withdrawPartsRequest(*m_db, made.codsolicitacao, ana, r.numped, r.codproblema));
        const QString id = QString::number(made.codsolicitacao);
        QCOMPARE(actions(),
                 (QStringList{u"usuario=ANA (cód. 7)|os=100|problema=-|aguardando aprovação"_s,
                              u"usuario=ANA (cód. 7)|os=100|problema=-|assumiu o serviço pelo quadro (funcionário 1)"_s,
                              u"usuario=ANA (cód. 7)|os=100|problema=10|solicitação "_s + id
                                  + u": produto 1, quantidade 2"_s,
                              u"usuario=ANA (cód. 7)|os=100|problema=10|retirada da solicitação "_s + id}));
    }

    // A write that failed at the server leaves no action line.
    void failedWriteIsNotAnAction()
    {
        // Makes the logged write fail at the server, so start throws before any action line is
        // written.
        m_tdb->exec("drop table log_sistema");
        const workshop::UserContext user = testUser();
        workshop::Repair repair(*m_db, target(), user);
        QVERIFY_THROWS_EXCEPTION(data::DbError, repair.start());
        QCOMPARE(actions(), QStringList{});
    }

    // The server closes the terminal's session: one loss, then one recovery
    // when the next use opens the connection again (a read is simply run
    // again on the new session).
    void lostAndRecovered()
    {
        m_db->open();
        data::Statement id(*m_db, u"select connection_id()"_s);
        id.exec();
        QVERIFY(id.next());
        // The server's id for the session this connection is using.
        const qint64 session = id.value(0).toLongLong();
        // Killed from the fixture's own connection, so the terminal's connection only finds out on
        // its next use.
        m_tdb->exec(u"kill connection %1"_s.arg(session));
        data::Statement afterKill(*m_db, u"select connection_id()"_s);
        afterKill.exec();
        QVERIFY(afterKill.next());
        // A different session id shows that the read ran again on a new connection.
        QVERIFY(afterKill.value(0).toLongLong() != session);
        // Two further reads on the new session must add no more connection lines.
        for (int i = 0; i < 2; ++i) {
            data::Statement again(*m_db, u"select 1"_s);
            again.exec(); // opens the connection again
            QVERIFY(again.next());
        }
        QCOMPARE(kinds(u"CONEXAO"_s), (QStringList{u"conexão aberta"_s, u"conexão perdida"_s,
                                                   u"conexão restabelecida"_s}));
    }
};

QTEST_GUILESS_MAIN(TestActionLog)
#include "tst_actionlog.moc"
