#include "app/cli/Cli.h"

#include "data/AppLog.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/ErrorText.h"
#include "data/Statement.h"
#include "widgets/Pictures.h"
#include "workshop/ClusterCheck.h"
#include "workshop/IndexAdvice.h"
#include "workshop/SchemaCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

} // namespace

int check()
{
    data::SettingsReport rep;
    data::ConnectionSettings s = data::ConnectionSettings::load(data::settingsFilePath(), &rep);
    data::Database db(QStringLiteral("vantorel-check"));
    const QString exeDir = QCoreApplication::applicationDirPath();
    const data::SysTxtResult r = data::programSysTxt();
    // Both places, in the order they are tried: the one in use is the one
    // that counts, and the other is often the one IT just edited.
    const QString beside = QDir(exeDir).filePath(QStringLiteral("sys.txt"));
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
    if (r.status == data::SysTxtStatus::Ok)
        s.host = r.host;
    out() << "config.:   " << rep.file
          << (!rep.fileFound                    ? QStringLiteral(" (ausente)")
                  : !rep.notSettingsFile.isEmpty() ? QStringLiteral(" (não é um arquivo de configurações: %1; nada "
                                                                    "dele é usado)")
                                                         .arg(rep.notSettingsFile)
                  : !rep.fileReadable             ? QStringLiteral(" (ilegível)")
                                                  : QString())
          << "\n";
    for (const QString& problem : rep.problems)
        out() << "AVISO:     " << rep.file << ": " << problem << "\n";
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
    for (const QString& w : rep.passwordWarnings)
        out() << "AVISO:     senha: " << w << "\n";
    if (rep.passwordReadableByAll)
        out() << "AVISO:     " << rep.file
              << " guarda a senha e pode ser lido por todos os usuários; restrinja-o (chmod 640 e um grupo dos"
                 " usuários do terminal)\n";
    out() << "log:       " << applog::path() << "\n";
    const QString logProblem = applog::writableProblem();
    if (!logProblem.isEmpty())
        out() << "AVISO:     o log não pode ser gravado (" << logProblem
              << "); defina VANTOREL_LOG_DIR com uma pasta que o usuário possa gravar\n";
    out() << "imagens:   " << ui::statusPictureFolder()
          << (QFileInfo(ui::statusPictureFolder()).isDir() ? QString() : QStringLiteral(" (ausente)")) << "\n";
    out().flush();
    if (r.status != data::SysTxtStatus::Ok) {
        out() << "conexão:   não tentada (sys.txt)\n";
        return 1;
    }
    db.setSettings(s);
    try {
        db.open();
        data::Statement v(db, QStringLiteral("select version()"));
        v.exec();
        v.next();
        out() << "conexão:   ok, servidor " << v.value(0).toString() << "\n";
        // Read once: the cluster's lines judge the same engines.
        const workshop::SchemaReport schema = workshop::checkSchema(db);
        for (const QString& line : workshop::clusterCheckLines(db, rep, schema.engines))
            out() << line << "\n";
        if (schema.missing.isEmpty())
            out() << "tabelas:   nada falta\n";
        for (const QString& m : schema.missing)
            out() << "FALTA:     " << m << "\n";
        for (const workshop::TableEngine& e : schema.engines) {
            out() << "motor:     " << e.table << " " << (e.engine.isEmpty() ? QStringLiteral("-") : e.engine);
            if (!e.engine.isEmpty() && !e.transactional)
                out() << "  AVISO: sem transações; uma falha no meio de uma ação não é desfeita";
            out() << "\n";
        }
        if (schema.missing.isEmpty())
            printIndexAdvice(db);
        out().flush();
        return schema.missing.isEmpty() ? 0 : 1;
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

} // namespace cli
