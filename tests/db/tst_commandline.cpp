// The program's command line, run as a separate process: --version, --help
// and a refused option without a display, and --check saying where each
// setting came from, flagging a password readable by all, naming the log and
// never printing the password.
#include "TcpProxy.h"
#include "TestDatabase.h"
#include "data/connection/ErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_exe;

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

    // The program copied into a folder of its own, so that the sys.txt
    // written beside it is its alone. No display: the modes run without one.
    Run run(const QStringList& args, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.remove(u"QT_QPA_PLATFORM"_s);
        for (const QString& k : {u"VANTOREL_DB_PORT"_s, u"VANTOREL_DB_NAME"_s, u"VANTOREL_DB_USER"_s,
                                 u"VANTOREL_DB_PASSWORD"_s})
            env.remove(k);
        env.insert(u"VANTOREL_LOG_DIR"_s, m_dir.filePath(u"logs"_s));
        env.insert(u"VANTOREL_CONF"_s, m_dir.filePath(u"none.conf"_s));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_exe, args);
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_exe = m_dir.filePath(u"vantorel"_s);
        QVERIFY(QFile::copy(QStringLiteral(VANTOREL_EXE), m_exe));
    }

    void informationOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("shown"); // texts on standard output or error
        QTest::newRow("--version") << QStringList{u"--version"_s} << 0
                                   << QStringList{u"vantorel "_s + QStringLiteral(VANTOREL_VERSION)};
        QTest::newRow("-v") << QStringList{u"-v"_s} << 0 << QStringList{QStringLiteral(VANTOREL_VERSION)};
        // Where the settings come from: both places of sys.txt, the settings
        // file and the environment variables.
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0
                                << QStringList{u"--check"_s,
                                               u"--print-board"_s,
                                               u"--screenshot"_s,
                                               u"--version"_s,
                                               m_dir.filePath(u"sys.txt"_s),
                                               u"/etc/vantorel/sys.txt"_s,
                                               m_dir.filePath(u"none.conf"_s),
                                               u"VANTOREL_DB_PORT"_s,
                                               u"VANTOREL_DB_NAME"_s,
                                               u"VANTOREL_DB_USER"_s,
                                               u"VANTOREL_DB_PASSWORD"_s,
                                               u"VANTOREL_DB_TLS"_s,
                                               u"VANTOREL_DB_CA"_s,
                                               u"VANTOREL_DB_CERT"_s,
                                               u"VANTOREL_DB_KEY"_s,
                                               u"VANTOREL_CONF"_s,
                                               u"VANTOREL_LOG_DIR"_s,
                                               u"VANTOREL_DB_HOSTS"_s,
                                               u"--painel"_s};
        // The usage line reads as the modes there are, dates only with --report.
        QTest::newRow("--help usage line")
            << QStringList{u"--help"_s} << 0
            << QStringList{u"[opções] [--check | --print-board | --painel | --report DE [ATE] [--report-html ARQUIVO]]\n"_s};
        // The board's keys, one line each.
        QTest::newRow("--help keys") << QStringList{u"--help"_s} << 0
                                     << QStringList{u"Setas, Page Up/Page Down"_s, u"Enter "_s, u"F7 "_s, u"F8 "_s,
                                                    u"F5 "_s};
        QTest::newRow("unknown option") << QStringList{u"--desconhecida"_s} << 1 << QStringList{u"desconhecida"_s};
        // A reversed range says which date is later, before anything connects.
        QTest::newRow("--report reversed dates")
            << QStringList{u"--report"_s, u"2026-12-10"_s, u"2026-12-01"_s} << 2
            << QStringList{u"datas inválidas: a data inicial (2026-12-10) é posterior à final (2026-12-01)"_s};
    }

    void informationOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QStringList, shown);
        const Run r = run(args);
        QCOMPARE(r.code, code);
        for (const QString& s : shown)
            QVERIFY2((r.out + r.err).contains(s), qPrintable(r.out + r.err));
    }

    void checkSaysWhereSettingsCameFrom()
    {
        TestDatabase tdb(u"tst_commandline"_s);
        REQUIRE_DB(tdb);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write(server.host.toUtf8() + "\n");
        sys.close();
        // The file gives the database and the password (readable by all),
        // the environment the port and the user.
        const QString conf = m_dir.filePath(u"vantorel.conf"_s);
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[database]\nname = " + tdb.name().toUtf8() + "\npassword = " + server.password.toUtf8() + "\n");
        f.close();
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        QProcessEnvironment env;
        env.insert(u"VANTOREL_CONF"_s, conf);
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        Run r = run({u"--check"_s}, env);
        // Nothing missing, but a warning: its own exit code.
        QVERIFY2(r.code == 3, qPrintable(r.out + r.err));
        auto line = [&r](const QString& start) {
            for (const QString& l : r.out.split(u'\n'))
                if (l.startsWith(start))
                    return l;
            return QString();
        };
        QVERIFY2(line(u"porta:"_s).endsWith(u"(ambiente VANTOREL_DB_PORT)"_s), qPrintable(r.out));
        QVERIFY2(line(u"usuário:"_s).endsWith(u"(ambiente VANTOREL_DB_USER)"_s), qPrintable(r.out));
        QVERIFY2(line(u"banco:"_s).endsWith(u"(arquivo "_s + conf + u")"_s), qPrintable(r.out));
        QVERIFY2(line(u"senha:"_s).endsWith(u"(arquivo "_s + conf + u")"_s), qPrintable(r.out));
        QCOMPARE(line(u"log:"_s), u"log:       "_s + m_dir.filePath(u"logs/vantorel.log"_s));
        // The mode, and the chmod that closes the file.
        QVERIFY2(r.out.contains(u" guarda a senha e tem modo 644: "_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"chmod 640 "_s + conf + u" "_s), qPrintable(r.out));
        QVERIFY2(line(u"conexão:"_s).startsWith(u"conexão:   ok"_s), qPrintable(r.out));
        // The test server offers no TLS: the default goes on in plain, and
        // says so with the password set.
        QCOMPARE(line(u"tls:"_s), u"tls:       preferred  (padrão)"_s);
        QCOMPARE(line(u"ligação:"_s), u"ligação:   sem criptografia"_s);
        QVERIFY2(r.out.contains(u"AVISO:     a ligação não é criptografada e há senha definida"_s), qPrintable(r.out));
        // The index that would serve the refresh is advised, not made.
        QVERIFY2(line(u"índice:"_s).startsWith(u"índice:    nenhum índice de pedido atende o quadro"_s),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(u"\n           CREATE INDEX ix_pedido_quadro ON pedido (dtfatura, status, "
                                "codfuncTecnico);\n"_s),
                 qPrintable(r.out));
        QCOMPARE(tdb.scalar(u"select count(*) from information_schema.statistics where table_schema = database() "
                            "and table_name = 'pedido' and index_name = 'ix_pedido_quadro'"_s)
                     .toInt(),
                 0);
        QVERIFY(!server.password.isEmpty());
        QVERIFY(!(r.out + r.err).contains(server.password));

        // Closed to other users: no warning. The password from the
        // environment wins over the file's, and is not shown either.
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);
        r = run({u"--check"_s}, env);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY(!r.out.contains(u"guarda a senha e tem modo"_s));
        QVERIFY2(line(u"senha:"_s).endsWith(u"(ambiente VANTOREL_DB_PASSWORD)"_s), qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(server.password));
        QFile log(m_dir.filePath(u"logs/vantorel.log"_s));
        if (log.open(QIODevice::ReadOnly))
            QVERIFY(!QString::fromUtf8(log.readAll()).contains(server.password));
        // The frozen clock of the README's pictures, set by mistake on a
        // workstation, is told in plain words.
        QVERIFY(!r.out.contains(u"VANTOREL_FIXED_MOMENT"_s));
        env.insert(u"VANTOREL_FIXED_MOMENT"_s, u"2026-03-10T10:30:00"_s);
        r = run({u"--check"_s}, env);
        QVERIFY2(line(u"AVISO:     VANTOREL_FIXED_MOMENT está definida (2026-03-10T10:30:00)"_s)
                     .contains(u"nenhuma ação grava no banco"_s),
                 qPrintable(r.out));
        QVERIFY2(r.code == 3, qPrintable(r.out + r.err)); // a warning's exit code
        env.remove(u"VANTOREL_FIXED_MOMENT"_s);

        // A table the terminal writes without transactions: nothing is
        // missing, yet the exit code says there is something to look at.
        tdb.exec(u"alter table imprimir engine=MyISAM"_s);
        r = run({u"--check"_s}, env);
        QVERIFY2(r.code == 3, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(u"motor:     imprimir MyISAM  AVISO: sem transações"_s), qPrintable(r.out));
        QVERIFY2(r.out.contains(u"tabelas:   nada falta"_s), qPrintable(r.out));

        // A wrong password: the line says in Portuguese which settings to
        // look at, and the server's own words follow for whoever keeps it;
        // neither password is printed.
        const QString wrong = u"Errada7x"_s;
        env.insert(u"VANTOREL_DB_PASSWORD"_s, wrong);
        r = run({u"--check"_s}, env);
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split(u'\n');
        const qsizetype at = lines.indexOf(line(u"conexão:"_s));
        QVERIFY2(at >= 0, qPrintable(r.out));
        QCOMPARE(lines.at(at),
                 u"conexão:   falhou: O servidor do banco de dados recusou o usuário ou a senha. Confira \"user\" e "
                 "\"password\" em [database] no arquivo de configurações (ou VANTOREL_DB_USER e VANTOREL_DB_PASSWORD) "
                 "e rode vantorel --check."_s);
        QVERIFY2(lines.value(at + 1).startsWith(u"           (Access denied for user"_s), qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(wrong));
        QVERIFY(!(r.out + r.err).contains(server.password));
    }
    // What IT needs to see in --check: both places sys.txt was looked for,
    // the host in quotes with its trailing blank (kept, and said), a folder
    // where the settings file should be, a password line that may not say
    // what was meant, and a log that cannot be written.
    void checkTellsWhatItFound()
    {
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write("127.0.0.1 \n");
        sys.close();
        const QString confFolder = m_dir.filePath(u"conf-pasta"_s);
        QVERIFY(QDir().mkpath(confFolder));
        const QString logNotAFolder = m_dir.filePath(u"log-arquivo"_s);
        QFile(logNotAFolder).open(QIODevice::WriteOnly);
        QProcessEnvironment env;
        env.insert(u"VANTOREL_CONF"_s, confFolder);
        env.insert(u"VANTOREL_LOG_DIR"_s, logNotAFolder);
        env.insert(u"VANTOREL_DB_PORT"_s, u"1"_s); // nothing listens: fails at once
        Run r = run({u"--check"_s}, env);
        const QStringList out = r.out.split(u'\n');
        QVERIFY2(out.contains(u"sys.txt:   "_s + m_dir.filePath(u"sys.txt"_s) + u" (usado)"_s), qPrintable(r.out));
        QVERIFY2(out.filter(u"sys.txt:   /etc/vantorel/sys.txt ("_s).size() == 1, qPrintable(r.out));
        QVERIFY2(out.contains(u"host:      \"127.0.0.1 \"  (sys.txt; tem espaço no fim, mantido como escrito)"_s),
                 qPrintable(r.out));
        QVERIFY2(out.contains(u"config.:   "_s + confFolder
                              + u" (não é um arquivo de configurações: é uma pasta; nada dele é usado)"_s),
                 qPrintable(r.out));
        QVERIFY2(out.filter(u"AVISO:     o log não pode ser gravado ("_s).size() == 1, qPrintable(r.out));
        QCOMPARE(r.code, 1);

        // A password with blanks at the end of its line: taken without them,
        // and said so, without the password.
        const QString conf = m_dir.filePath(u"brancos.conf"_s);
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[database]\npassword = Segredo9  \n");
        f.close();
        QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        env.insert(u"VANTOREL_CONF"_s, conf);
        env.insert(u"VANTOREL_LOG_DIR"_s, m_dir.filePath(u"logs"_s));
        r = run({u"--check"_s}, env);
        QVERIFY2(r.out.contains(u"AVISO:     senha: os espaços no fim da linha da senha foram ignorados"_s),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains(u"o log não pode ser gravado"_s));
        QVERIFY(!(r.out + r.err).contains(u"Segredo9"_s));
        QFile::remove(m_dir.filePath(u"sys.txt"_s));
    }

    // Without sys.txt in either place, every mode that connects says where
    // it looked, in the same words, and fails before trying a server.
    void sysTxtMissing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::newRow("--print-board") << QStringList{u"--print-board"_s} << false;
        QTest::newRow("--report") << QStringList{u"--report"_s, u"2026-12-10"_s} << false;
        QTest::newRow("--painel") << QStringList{u"--painel"_s} << true;
    }

    void sysTxtMissing()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        const QString fallback = u"/etc/vantorel/sys.txt"_s;
        if (QFileInfo::exists(fallback))
            QSKIP("this machine has a sys.txt in the fallback place");
        QFile::remove(m_dir.filePath(u"sys.txt"_s));
        QProcessEnvironment env;
        if (display)
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        const Run r = run(args, env);
        QCOMPARE(r.code, 1);
        // Under a display Qt may say something of its own first.
        // Both places, in the order they are tried, as --check names them.
        const QString said = u"Arquivo sys.txt não encontrato. Por favor, entre em contato com o suporte\n"
                             "(procurado em "_s + m_dir.filePath(u"sys.txt"_s) + u" e em "_s + fallback + u")\n"_s;
        QVERIFY2(display ? r.err.endsWith(said) && r.err.count(u"Arquivo sys.txt"_s) == 1 : r.err == said, qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }

    // A database that cannot be used: the commands that read it say in
    // Portuguese what to look at, the server's or client library's words on
    // the next line, and fail; nothing reaches standard output.
    void unusableDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        const QString refused = data::forPerson(u"2003"_s, QString());
        const QString dropped = u"A conexão com o servidor do banco de dados caiu ou ele não respondeu a tempo. Confira "
                                "a rede, se o servidor está ligado, o endereço em sys.txt e \"port\" em [database] no "
                                "arquivo de configurações; depois rode o comando de novo."_s;
        const QString password = data::forPerson(u"1045"_s, QString());
        for (const QStringList& args : {QStringList{u"--print-board"_s}, QStringList{u"--report"_s, u"2026-12-10"_s}}) {
            const QString mode = args.at(0);
            QTest::addRow("%s, nothing listens", qPrintable(mode)) << args << u"refused"_s << refused;
            QTest::addRow("%s, link dropped", qPrintable(mode)) << args << u"dropped"_s << dropped;
            QTest::addRow("%s, wrong password", qPrintable(mode)) << args << u"password"_s << password;
        }
    }

    void unusableDatabase()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fault);
        QFETCH(QString, told);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        TcpProxy proxy(static_cast<quint16>(server.port));
        proxy.setDown(true);
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write("127.0.0.1\n");
        sys.close();
        QProcessEnvironment env;
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);
        if (fault == u"refused"_s) {
            env.insert(u"VANTOREL_DB_PORT"_s, u"1"_s);
        } else if (fault == u"dropped"_s) {
            env.insert(u"VANTOREL_DB_PORT"_s, QString::number(proxy.port()));
        } else {
            env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
            env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password + u"-errada"_s);
        }
        const Run r = run(args, env);
        QFile::remove(m_dir.filePath(u"sys.txt"_s));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() == 2, qPrintable(r.err));
        QCOMPARE(lines.at(0), u"erro: "_s + told);
        // The original words follow, apart, for whoever looks after the server.
        QVERIFY2(lines.at(1).startsWith(u"      ("_s) && lines.at(1).endsWith(u")"_s), qPrintable(r.err));
        QVERIFY(!lines.at(1).contains(told));
        if (!server.password.isEmpty())
            QVERIFY(!r.err.contains(server.password));
    }

    // --print-board: the board's rows end with what holds each order up,
    // as the panels show it.
    void printBoardCounts()
    {
        TestDatabase tdb(u"tst_cmd_board"_s);
        REQUIRE_DB(tdb);
        tdb.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        tdb.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        tdb.exec(u"insert into cadfunc values (5, 'Carlos', 1)"_s);
        tdb.exec(u"insert into cadcliente (codcli, cliente) values (1, 'João')"_s);
        tdb.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, placa, "
                 "codfuncTecnico, codmoeda) values (7, 1, 'S', 'I', 'I', 'N', '2026-12-01', 'AAA1111', 5, 1), "
                 "(8, 1, 'S', 'I', 'I', 'N', '2026-12-01', 'BBB2222', 5, 1), "
                 "(9, 1, 'S', 'I', 'A', 'N', '2026-12-01', 'CCC3333', 0, 1)"_s);
        // Promised on a later day: green.
        tdb.exec(u"update pedido set dtprevisao = current_date + interval 2 day, HrPrevEntrega = '17:00:00' "
                 "where numped = 8"_s);
        tdb.exec(u"insert into problemaitens (codproblema, numped, status, dtinicio, hrinicio, dtfim) values "
                 "(71, 7, 'F', '2026-12-10', '08:00:00', '2026-12-10'), (72, 7, 'M', '2026-12-10', '09:00:00', NULL), "
                 "(73, 7, 'A', NULL, NULL, NULL)"_s);
        tdb.exec(u"insert into solicitacaoitens (status, numped, codproblema, dtsolicitacao, hrsolicitacao, dtApv, "
                 "hrApv, codprod, qt) values ('P', 7, 72, '2026-12-10', '09:10:00', NULL, NULL, 1, 1), "
                 "('R', 7, 72, '2026-12-10', '09:20:00', '2026-12-10', '09:30:00', 2, 1), "
                 "('A', 7, 72, '2026-12-10', '09:20:00', '2026-12-10', '09:30:00', 3, 1)"_s);
        // Order 7's one repair under way is paused: the panel says "pausado".
        tdb.exec(u"insert into log_sistema (data, hora, log, numped, codusur, usuario, codproblema) values "
                 "('2026-12-10', '10:00:00', 'PAUSADO O CONSERTO DO PROBLEMA: X - MOTIVO: ALMOÇO', 7, 1, 'ANA', 72)"_s);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write(server.host.toUtf8() + "\n");
        sys.close();
        QProcessEnvironment env;
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
        env.insert(u"VANTOREL_DB_NAME"_s, tdb.name());
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);
        const Run r = run({u"--print-board"_s}, env);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QMap<QString, QStringList> board, waiting;
        QStringList header, waitingHeader;
        for (const QString& l : r.out.split(u'\n')) {
            const QStringList f = l.split(u'\t');
            if (f.value(0) == u"# board"_s)
                header = f;
            else if (f.value(0) == u"board"_s)
                board.insert(f.value(1), f);
            else if (f.value(0) == u"# waiting"_s)
                waitingHeader = f;
            else if (f.value(0) == u"waiting"_s)
                waiting.insert(f.value(1), f);
        }
        // The columns scripts already read keep their places; what a person
        // reads comes after them.
        QCOMPARE(header, (QStringList{u"# board"_s, u"O.S."_s, u"placa"_s, u"cliente"_s, u"status"_s, u"tecnico"_s,
                                      u"faixa"_s, u"tempo"_s, u"concluidos"_s, u"problemas"_s, u"aguardando"_s,
                                      u"recusadas"_s, u"cor"_s, u"situacao"_s, u"pausado"_s}));
        QCOMPARE(waitingHeader, (QStringList{u"# waiting"_s, u"O.S."_s, u"placa"_s, u"cliente"_s, u"status"_s,
                                             u"tecnico"_s, u"cor"_s, u"cores"_s}));
        QCOMPARE(board.size(), 2);
        for (const QStringList& f : board)
            QCOMPARE(f.size(), header.size());
        const int counts = int(header.indexOf(u"concluidos"_s));
        QCOMPARE(board.value(u"7"_s).mid(counts, 4), (QStringList{u"1"_s, u"3"_s, u"1"_s, u"1"_s}));
        QCOMPARE(board.value(u"8"_s).mid(counts, 4), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
        // No promised date: red, as the panel shows it.
        QCOMPARE(board.value(u"7"_s).mid(header.size() - 3), (QStringList{u"vermelho"_s, u"EM INSPEÇÃO"_s, u"pausado"_s}));
        QCOMPARE(board.value(u"8"_s).mid(header.size() - 3), (QStringList{u"verde"_s, u"EM INSPEÇÃO"_s, QString()}));
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.value(u"9"_s).size(), waitingHeader.size());
        QCOMPARE(waiting.value(u"9"_s).mid(waitingHeader.size() - 2),
                 (QStringList{u"approved"_s, u"verde-claro, texto preto"_s}));
    }

    // A link that drops a few hundred kilobytes into the board's answer is
    // an error and a failed run, never an empty board printed with exit 0.
    void printBoardCutAnswer()
    {
        TestDatabase tdb(u"tst_cmd_cut"_s);
        REQUIRE_DB(tdb);
        tdb.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        tdb.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        tdb.exec(u"insert into cadfunc values (5, 'Carlos', 1)"_s);
        tdb.exec(u"insert into cadcliente (codcli, cliente) values (1, 'João')"_s);
        tdb.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, placa, "
                 "codfuncTecnico, codmoeda, obsinterna) "
                 "select seq, 1, 'S', 'I', 'I', 'N', '2026-12-01', concat('PLC', seq), 5, 1, repeat('obs ', 100) "
                 "from seq_1_to_3000"_s);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        TcpProxy proxy(static_cast<quint16>(server.port));
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write("127.0.0.1\n");
        sys.close();
        QProcessEnvironment env;
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(proxy.port()));
        env.insert(u"VANTOREL_DB_NAME"_s, tdb.name());
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);

        proxy.cutAnswersAfter(300 * 1024);
        const Run cut = run({u"--print-board"_s}, env);
        QVERIFY2(proxy.cuts() > 0, "the answer was never cut: the fixture is too small");
        QVERIFY2(cut.code != 0, qPrintable(cut.out + cut.err));
        QVERIFY2(cut.err.contains(u"erro:"_s), qPrintable(cut.err));
        QVERIFY(!cut.out.contains(u"board\t"_s));

        proxy.cutAnswersAfter(-1);
        const Run whole = run({u"--print-board"_s}, env);
        QVERIFY2(whole.code == 0, qPrintable(whole.out + whole.err));
        QCOMPARE(whole.out.count(u"\nboard\t"_s), 3000);
    }

    // The board's own answer came whole, then the link drops at the counts'
    // statement, on the first connection and on the one opened to read them
    // again: a failed run, never a board printed without its counts and
    // exit 0 (that is only for counts the server refused).
    void printBoardLinkDropsAtTheCounts()
    {
        TestDatabase tdb(u"tst_cmd_counts_cut"_s);
        REQUIRE_DB(tdb);
        tdb.exec(u"insert into cadmoeda values (1, 'REAL')"_s);
        tdb.exec(u"insert into cadempresa values (1, NULL, 'OFICINA')"_s);
        tdb.exec(u"insert into cadfunc values (5, 'Carlos', 1)"_s);
        tdb.exec(u"insert into cadcliente (codcli, cliente) values (1, 'João')"_s);
        tdb.exec(u"insert into pedido (numped, codcli, tipoos, tipopedido, status, osgarantia, dtpedido, placa, "
                 "codfuncTecnico, codmoeda) values (7, 1, 'S', 'I', 'I', 'N', '2026-12-01', 'AAA1111', 5, 1)"_s);
        const data::ConnectionSettings server = TestDatabase::serverSettings();
        TcpProxy proxy(static_cast<quint16>(server.port));
        // The server offers TLS: hidden, so that the proxy sees the statement.
        proxy.hideTls(true);
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write("127.0.0.1\n");
        sys.close();
        QProcessEnvironment env;
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(proxy.port()));
        env.insert(u"VANTOREL_DB_NAME"_s, tdb.name());
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);

        proxy.cutWhenClientSends("count(distinct problemaitens.codproblema) problemas", false, 2);
        const Run r = run({u"--print-board"_s}, env);
        QCOMPARE(proxy.statementCuts(), 2);
        QVERIFY2(r.code != 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(u"erro:"_s), qPrintable(r.err));
        QVERIFY2(!r.out.contains(u"board\t"_s), qPrintable(r.out));
    }

    // --check names the link: its TLS version and cipher, and whether the
    // certificate was checked and how; a certificate from another authority
    // is refused with the reason.
    void checkPrintsTheLink_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("shown");
        const QString certs = TestDatabase::tlsCertsDir();
        const QString ca = certs + u"/ca.pem"_s;
        const QString node = u"127.0.0.1:"_s + QString::number(TestDatabase::tlsServerSettings().port);
        QTest::newRow("verify") << u"verify"_s << ca << 0
                                << QStringList{u"tls:       verify  (ambiente VANTOREL_DB_TLS)"_s,
                                               u"ca:        "_s + ca + u"  (ambiente VANTOREL_DB_CA)"_s,
                                               u", certificado verificado (CA "_s + ca + u"; nome de "_s + node
                                                   + u" conferido)\n"_s,
                                               u"nota:      o nome do host é conferido numa conexão de teste"_s};
        QTest::newRow("a ca without verify") << QString() << ca << 0
                                             << QStringList{u", certificado verificado (CA "_s + ca
                                                            + u"; nome do host não conferido: use tls = verify)"_s};
        QTest::newRow("required") << u"required"_s << QString() << 0
                                  << QStringList{u", certificado não verificado\n"_s,
                                                 u"AVISO:     o certificado do servidor não é verificado"_s,
                                                 u"nota:      a verificação sem configuração do MariaDB 11.4"_s};
        QTest::newRow("another authority") << u"verify"_s << certs + u"/other-ca.pem"_s << 1
                                           << QStringList{u"conexão:   falhou: A conexão com o banco de dados foi "
                                                          "recusada: o certificado apresentado por "_s
                                                          + node + u" não foi aceito"_s};
    }

    void checkPrintsTheLink()
    {
        QFETCH(QString, tls);
        QFETCH(QString, caFile);
        QFETCH(int, code);
        QFETCH(QStringList, shown);
        const data::ConnectionSettings server = TestDatabase::tlsServerSettings();
        QVERIFY2(server.port > 0, "no test server with TLS: VANTOREL_TLS_PORT is not set (run through ./run-tests)");
        TestDatabase tdb(u"tst_commandline_tls"_s, server);
        REQUIRE_DB(tdb);
        QFile sys(m_dir.filePath(u"sys.txt"_s));
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write(server.host.toUtf8() + "\n");
        sys.close();
        QProcessEnvironment env;
        env.insert(u"VANTOREL_DB_PORT"_s, QString::number(server.port));
        env.insert(u"VANTOREL_DB_USER"_s, server.user);
        env.insert(u"VANTOREL_DB_PASSWORD"_s, server.password);
        env.insert(u"VANTOREL_DB_NAME"_s, tdb.name());
        if (!tls.isEmpty())
            env.insert(u"VANTOREL_DB_TLS"_s, tls);
        if (!caFile.isEmpty())
            env.insert(u"VANTOREL_DB_CA"_s, caFile);
        const Run r = run({u"--check"_s}, env);
        QVERIFY2(r.code == code, qPrintable(r.out + r.err));
        for (const QString& s : shown)
            QVERIFY2(r.out.contains(s), qPrintable(s + u"\n---\n"_s + r.out));
        if (code == 0)
            QVERIFY2(r.out.contains(u"\nligação:   TLS 1."_s), qPrintable(r.out));
        QVERIFY(!(r.out + r.err).contains(server.password));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
