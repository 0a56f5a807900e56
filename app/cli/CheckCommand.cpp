#include "app/cli/Cli.h"

#include "data/AppLog.h"
#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "data/connection/ErrorText.h"
#include "data/PictureFolder.h"
#include "data/rows/Statement.h"
#include "workshop/checks/ClusterCheck.h"
#include "workshop/Clock.h"
#include "workshop/checks/IndexAdvice.h"
#include "workshop/checks/SchemaCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <tuple>

namespace cli {

namespace {

// What would make the minute refresh cheap on a long history: said, never
// done (the office owns the schema). A failure here is only a line.
void printIndexAdvice(data::Database& db)
{
    try {
        const workshop::IndexAdvice a = workshop::adviseBoardIndex(db);
        if (a.served) {
            out() << "índice:    o quadro usa o índice " << a.servingIndex << " de pedido";
            if (a.rowsNow >= 0)
                out() << " (EXPLAIN: " << a.rowsNow << " linhas)";
            out() << "\n";
            return;
        }
        out() << "índice:    nenhum índice de pedido atende o quadro; cada atualização lê " << a.rowsNow
              << " linhas de pedido (EXPLAIN)";
        if (a.rowsWithIndex >= 0)
            out() << ", com o índice abaixo leria " << a.rowsWithIndex;
        out() << ".\n"
              << "           Sugestão ao responsável pelo banco (o terminal não o cria):\n"
              << "           " << a.createStatement << ";\n";
    } catch (const data::DbError& e) {
        out() << "índice:    não verificado: " << e.message() << "\n";
    }
}

// The same for the other tables that grow with the history.
void printHistoryIndexAdvice(data::Database& db)
{
    try {
        for (const workshop::HistoryIndexAdvice& a : workshop::adviseHistoryIndexes(db)) {
            if (a.served) {
                out() << "índice:    " << a.table << " por " << a.column << ": usa o índice " << a.servingIndex
                      << " (EXPLAIN: " << a.rowsNow << " linhas)\n";
                continue;
            }
            out() << "índice:    " << a.table << " sem índice por " << a.column << ": " << a.purpose
                  << " leem " << a.rowsNow << " linhas de " << a.table << " a cada vez (EXPLAIN)";
            if (a.rowsWithIndex >= 0)
                out() << ", com o índice abaixo cerca de " << a.rowsWithIndex;
            out() << ".\n"
                  << "           Sugestão ao responsável pelo banco (o terminal não o cria):\n"
                  << "           " << a.createStatement << ";\n";
        }
    } catch (const data::DbError& e) {
        out() << "índice:    não verificado: " << e.message() << "\n";
    }
}

// "TLSv1.3" as a person reads it: "TLS 1.3".
QString tlsVersionText(const QString& version)
{
    QString v = version;
    if (v.startsWith(QLatin1String("TLSv")))
        v = QStringLiteral("TLS ") + v.mid(4);
    return v;
}

// How the link in use is protected, and what that leaves open.
void printLink(const data::Database& db, const data::ConnectionSettings& s)
{
    const data::LinkSecurity link = db.linkSecurity();
    if (link.localSocket && link.tlsVersion.isEmpty()) {
        out() << "ligação:   soquete local (não passa pela rede)\n";
        return;
    }
    if (link.tlsVersion.isEmpty()) {
        out() << "ligação:   sem criptografia\n";
        if (!s.password.isEmpty())
            out() << "AVISO:     a ligação não é criptografada e há senha definida: a senha do banco, as senhas dos "
                     "mecânicos e as ordens de serviço passam pela rede legíveis; configure TLS no servidor e use "
                     "tls = required ou verify\n";
        return;
    }
    out() << "ligação:   " << tlsVersionText(link.tlsVersion);
    if (!link.cipher.isEmpty())
        out() << " (" << link.cipher << ")";
    if (link.chainChecked && link.nameChecked)
        out() << ", certificado verificado (CA " << s.ca << "; nome de " << db.nodeInUse() << " conferido)\n";
    else if (link.chainChecked)
        out() << ", certificado verificado (CA " << s.ca << "; nome do host não conferido: use tls = verify)\n";
    else
        out() << ", certificado não verificado\n";
    if (s.tls == data::TlsMode::Verify)
        // Said as it is: the client library of Debian's Qt driver checks the
        // chain on the connection itself, the terminal the name on its own
        // handshake just before the login.
        out() << "nota:      o nome do host é conferido numa conexão de teste logo antes do login; a biblioteca "
                 "cliente do Debian confere na própria conexão só a cadeia do certificado (CA)\n";
    else if (!link.chainChecked) {
        out() << "AVISO:     o certificado do servidor não é verificado: uma máquina no meio da conexão passaria "
                 "despercebida; use tls = verify e ca = arquivo da autoridade certificadora\n";
        // A newer server can prove its self-made certificate through the
        // account's password; Debian 12's client library cannot take that
        // proof, so only a ca checks the certificate here.
        out() << "nota:      a verificação sem configuração do MariaDB 11.4 (certificado do próprio servidor conferido "
                 "pela senha da conta) não é possível com a biblioteca cliente do Debian 12; só um ca confere o "
                 "certificado\n";
    }
}

// Both places sys.txt is looked for, in the order they are tried: the one
// in use is the one that counts, and the other is often the one IT just
// edited.
void printSysTxtPlaces(const data::SysTxtResult& r)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sys.txt"));
    QStringList places{beside};
    if (QFileInfo(data::fallbackSysTxtPath()).absoluteFilePath() != QFileInfo(beside).absoluteFilePath())
        places << data::fallbackSysTxtPath();
    for (const QString& place : places) {
        QString state;
        if (place == r.path)
            state = r.status == data::SysTxtStatus::Ok        ? QStringLiteral("usado")
                : r.status == data::SysTxtStatus::Unreadable ? QStringLiteral("ilegível: ") + r.error
                                                              : QStringLiteral("ausente");
        else if (QFileInfo::exists(place))
            state = QStringLiteral("não usado: vale o de cima");
        else
            state = QStringLiteral("ausente");
        out() << "sys.txt:   " << place << " (" << state << ")\n";
    }
}

// The settings in use and where each came from; the number of warnings.
int printSettings(const data::ConnectionSettings& s, const data::SettingsReport& rep, const data::SysTxtResult& r)
{
    int warnings = 0;
    out() << "config.:   " << rep.file
          << (!rep.fileFound                    ? QStringLiteral(" (ausente)")
                  : !rep.notSettingsFile.isEmpty() ? QStringLiteral(" (não é um arquivo de configurações: %1; nada "
                                                                    "dele é usado)")
                                                         .arg(rep.notSettingsFile)
                  : !rep.fileReadable             ? QStringLiteral(" (ilegível)")
                                                  : QString())
          << "\n";
    for (const QString& problem : rep.problems) {
        out() << "AVISO:     " << rep.file << ": " << problem << "\n";
        ++warnings;
    }
    // In quotes, so that a blank at either end can be seen; the host is used
    // exactly as written.
    out() << "host:      ";
    if (r.status == data::SysTxtStatus::Ok) {
        out() << '"' << s.host << "\"  (sys.txt";
        if (!s.host.isEmpty() && (s.host.front().isSpace() || s.host.back().isSpace()))
            out() << "; tem espaço "
                  << (s.host.back().isSpace() ? QStringLiteral("no fim") : QStringLiteral("no início"))
                  << ", mantido como escrito";
        out() << ")\n";
    } else {
        out() << "-  (sem sys.txt)\n";
    }
    out() << "porta:     " << s.port << "  (" << data::originText(rep.port, rep, "VANTOREL_DB_PORT") << ")\n"
          << "banco:     " << s.database << "  (" << data::originText(rep.database, rep, "VANTOREL_DB_NAME") << ")\n"
          << "usuário:   " << s.user << "  (" << data::originText(rep.user, rep, "VANTOREL_DB_USER") << ")\n"
          << "senha:     " << (s.password.isEmpty() ? QStringLiteral("não definida") : QStringLiteral("definida"));
    if (!s.password.isEmpty())
        out() << "  (" << data::originText(rep.password, rep, "VANTOREL_DB_PASSWORD") << ")";
    out() << "\n";
    out() << "tls:       " << data::tlsModeName(s.tls) << "  (" << data::originText(rep.tls, rep, "VANTOREL_DB_TLS")
          << ")\n";
    for (auto [label, value, origin, variable] :
         {std::tuple{"ca:        ", s.ca, rep.ca, "VANTOREL_DB_CA"}, std::tuple{"cert:      ", s.cert, rep.cert, "VANTOREL_DB_CERT"},
          std::tuple{"key:       ", s.key, rep.key, "VANTOREL_DB_KEY"}}) {
        if (value.isEmpty())
            continue;
        out() << label << value << "  (" << data::originText(origin, rep, variable) << ")";
        if (!QFileInfo(value).isReadable())
            out() << "  AVISO: arquivo ausente ou ilegível";
        out() << "\n";
    }
    for (const QString& w : rep.passwordWarnings) {
        out() << "AVISO:     senha: " << w << "\n";
        ++warnings;
    }
    if (rep.passwordReadableByAll) {
        out() << "AVISO:     " << rep.file << " guarda a senha e tem modo " << rep.passwordFileMode
              << ": outros usuários desta estação podem lê-lo ou alterá-lo; corrija com: chmod 640 " << rep.file
              << " (e chgrp para o grupo dos usuários do terminal), ou chmod 600 se só um usuário o usa\n";
        ++warnings;
    }
    return warnings;
}

// The workstation's own: the log, the frozen clock, the pictures; the number
// of warnings.
int printWorkstation()
{
    int warnings = 0;
    out() << "log:       " << applog::path() << "\n";
    const QString logProblem = applog::writableProblem();
    if (!logProblem.isEmpty()) {
        out() << "AVISO:     o log não pode ser gravado (" << logProblem
              << "); defina VANTOREL_LOG_DIR com uma pasta que o usuário possa gravar\n";
        ++warnings;
    }
    // Set by mistake on a workstation, it makes every action fail.
    if (qEnvironmentVariableIsSet(workshop::FixedMomentVariable)) {
        out() << "AVISO:     " << workshop::FixedMomentVariable << " está definida ("
              << qEnvironmentVariable(workshop::FixedMomentVariable)
              << "): o relógio do terminal fica parado e nenhuma ação grava no banco; ela serve só para as figuras "
                 "do manual. Retire-a do ambiente desta estação\n";
        ++warnings;
    }
    out() << "imagens:   " << data::statusPictureFolder()
          << (QFileInfo(data::statusPictureFolder()).isDir() ? QString() : QStringLiteral(" (ausente)")) << "\n";
    return warnings;
}

// The server: the link, the cluster, the tables, their engines and the
// index advice. The exit code, given the warnings counted so far.
int checkDatabase(const data::ConnectionSettings& s, const data::SettingsReport& rep, int warnings)
{
    data::Database db(QStringLiteral("vantorel-check"));
    db.setSettings(s);
    try {
        db.open();
        data::Statement v(db, QStringLiteral("select version()"));
        v.exec();
        v.next();
        out() << "conexão:   ok, servidor " << v.value(0).toString() << "\n";
        printLink(db, s);
        // Read once: the cluster's lines judge the same engines.
        const workshop::SchemaReport schema = workshop::checkSchema(db);
        for (const QString& line : workshop::clusterCheckLines(db, rep, schema.engines)) {
            out() << line << "\n";
            warnings += line.startsWith(QLatin1String("AVISO")) ? 1 : 0;
        }
        if (schema.missing.isEmpty())
            out() << "tabelas:   nada falta\n";
        for (const QString& m : schema.missing)
            out() << "FALTA:     " << m << "\n";
        for (const workshop::TableEngine& e : schema.engines) {
            out() << "motor:     " << e.table << " " << (e.engine.isEmpty() ? QStringLiteral("-") : e.engine);
            if (!e.engine.isEmpty() && !e.transactional) {
                out() << "  AVISO: sem transações; uma falha no meio de uma ação não é desfeita";
                ++warnings;
            }
            out() << "\n";
        }
        if (schema.missing.isEmpty()) {
            printIndexAdvice(db);
            printHistoryIndexAdvice(db);
        }
        out().flush();
        return !schema.missing.isEmpty() ? 1 : warnings > 0 ? CheckWarnings : 0;
    } catch (const data::DbError& e) {
        // What to look at first, then the server's own words for whoever
        // looks after it.
        const QString said = data::forPerson(e);
        out() << "conexão:   falhou: " << applog::redact(said) << "\n";
        if (said != e.message() || e.serverText() != e.message())
            out() << "           (" << applog::redact(e.serverText()).simplified() << ")\n";
        out().flush();
        return 1;
    }
}

} // namespace

int check()
{
    // Every "AVISO" line counts: with nothing missing, the exit code still
    // tells a script that something wants looking at.
    data::SettingsReport rep;
    data::ConnectionSettings s = data::ConnectionSettings::load(data::settingsFilePath(), &rep);
    const data::SysTxtResult r = data::programSysTxt();
    printSysTxtPlaces(r);
    if (r.status == data::SysTxtStatus::Ok)
        s.host = r.host;
    int warnings = printSettings(s, rep, r);
    warnings += printWorkstation();
    out().flush();
    if (r.status != data::SysTxtStatus::Ok) {
        out() << "conexão:   não tentada (sys.txt)\n";
        return 1;
    }
    return checkDatabase(s, rep, warnings);
}

} // namespace cli
