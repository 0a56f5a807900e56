/*
 * Compares the connected database against fixed lists: the columns of each table the terminal
 * uses, the login columns that may sit in either cadusuario or cadperfil, and the storage engine
 * of each table it writes. checkSchema reads information_schema.columns and
 * information_schema.tables for the current schema once each, with names lower-cased. It then
 * builds SchemaReport.missing from the two column lists and SchemaReport.engines from
 * writtenTables.
 */
#include "workshop/checks/SchemaCheck.h"

#include "data/rows/Statement.h"

#include <QSet>

namespace workshop {

// Built once and returned by reference. Names are written in mixed case, and checkSchema
// lower-cases them before comparing, so case in the server's catalog never matters.
const QVector<QPair<QString, QStringList>>& requiredColumns()
{
    static const QVector<QPair<QString, QStringList>> cols = {
        {QStringLiteral("pedido"),
         {"numped", "codcli", "tipoos", "tipopedido", "status", "osgarantia", "codGarantia", "dtpedido", "HrPedido",
          "dtprevisao", "HrPrevEntrega", "dtfatura", "placa", "marca", "modelo", "ano", "cor", "numchassi",
          "kilometragem", "codfunc", "codfuncTecnico", "codfuncOrcamento", "codmoeda", "vlliquido", "vltotal",
          "Estatistica", "obsinterna", "funcfechaos", "funcreabreos", "dtconclusaoos", "usuarioaguardaretirada",
          "codusuarioaguadaretirarada", "codfuncfechaos", "chamarcliente"}},
        {QStringLiteral("pedidoitens"),
         {"coditem", "numped", "codprod", "codcli", "codproblema", "qt", "punit", "ptabela", "vldesc", "vlliq",
          "codfunc", "codbox", "impresso", "CodImpressora", "vlcomissao", "dtpagcomissao", "dtpedido"}},
        {QStringLiteral("problemaitens"),
         {"codproblema", "numped", "descricao", "ObsMecanico", "UsurObs", "CodUsurObs", "status", "dtinicio",
          "hrinicio", "codusur", "usuario", "codbox", "dtfim", "hrfim", "codusurFim", "usuarioFim"}},
        {QStringLiteral("solicitacaoitens"),
         {"codsolicitacao", "dtsolicitacao", "hrsolicitacao", "codusur", "usuario", "codprod", "qt", "ptabela",
          "status", "numped", "codproblema", "codbox", "codusurApv", "usuarioApv", "dtApv", "hrApv"}},
        {QStringLiteral("tecnicos"), {"codfunc", "tipo", "numped"}},
        {QStringLiteral("log_sistema"), {"data", "hora", "log", "numped", "codusur", "usuario", "codproblema"}},
        {QStringLiteral("imprimir"), {"numped", "codprod", "impressao", "qtde", "Box", "CodProblema"}},
        {QStringLiteral("cadcliente"), {"codcli", "cliente", "obs"}},
        {QStringLiteral("cadfunc"), {"codfunc", "nome", "CodBox"}},
        {QStringLiteral("cadmoeda"), {"codmoeda", "moeda"}},
        {QStringLiteral("cadempresa"), {"codempresa", "Apelido", "fantasia"}},
        {QStringLiteral("cadusuario"), {"perfil"}},
        {QStringLiteral("cadperfil"), {"codperfil"}},
        {QStringLiteral("cadbox"), {"codbox", "descricao", "codespecialidade"}},
        {QStringLiteral("cadespecialidade"), {"codespecialidade", "especialidade"}},
        {QStringLiteral("cadprod"),
         {"codprod", "descricao", "referencia", "codfabricante", "ean13", "und", "revenda", "excluido", "qtestoque",
          "punit", "dtultvenda", "pcusto", "vlmenorpreco", "percomis", "TipoFracionamento", "PerComissExt",
          "prconcorrente", "iss", "percipi", "perinss", "percsll", "perirpj", "percofins", "percdebpiscofins",
          "percustoop", "vlcustooperacional", "percdebicms", "vldebicms", "vlcomissao", "codfunc", "vlfixComissao",
          "codsecao"}},
    };
    return cols;
}

// The order here is the order of report.engines. Every table gets an entry, even one the database
// lacks.
const QStringList& writtenTables()
{
    static const QStringList t = {QStringLiteral("pedido"),     QStringLiteral("pedidoitens"),
                                  QStringLiteral("problemaitens"), QStringLiteral("solicitacaoitens"),
                                  QStringLiteral("tecnicos"),   QStringLiteral("log_sistema"),
                                  QStringLiteral("imprimir")};
    return t;
}

namespace {
// Columns the login reads from the joined user and profile row; each must
// exist in one of the two tables.
const QStringList& loginColumns()
{
    static const QStringList c = {"login", "codusur", "senha", "codcaixa", "codfunc", "status", "mensagensfinanc",
                                  "AlteraCompra", "AlteraJuros", "EstornaPedido", "AlteraContrato",
                                  "liberaseparacao", "CancelaAbastecimento", "CancelaSangria", "RecebeTitPeloCaixa",
                                  "AlteraPedidoPosFaturamento", "ImpCaixa", "LiberaPreco"};
    return c;
}
} // namespace

SchemaReport checkSchema(data::Database& db)
{
    SchemaReport report;
    // Both queries lower-case the names, so lookups here use lower-case keys throughout.
    QHash<QString, QSet<QString>> present; // table -> lower-case columns
    QHash<QString, QString> engines;
    {
        data::Statement st(db, QStringLiteral(R"(select lower(table_name), lower(column_name) from information_schema.columns
where table_schema = database())"));
        st.exec();
        while (st.next())
            present[st.value(0).toString()].insert(st.value(1).toString());
    }
    {
        data::Statement st(db, QStringLiteral(R"(select lower(table_name), engine from information_schema.tables
where table_schema = database())"));
        st.exec();
        while (st.next())
            engines.insert(st.value(0).toString(), st.value(1).toString());
    }
    // A missing table is reported once, as its bare name, and its columns are not listed. If
    // pedidoitens is absent, missing gains "pedidoitens" and not its 17 columns.
    for (const auto& [table, columns] : requiredColumns()) {
        if (!present.contains(table)) {
            report.missing << table;
            continue;
        }
        const QSet<QString>& have = present[table];
        for (const QString& c : columns)
            if (!have.contains(c.toLower()))
                report.missing << table + QLatin1Char('.') + c;
    }
    // Checked only when both tables exist. A missing one is already reported by the loop above,
    // since both are in requiredColumns.
    if (present.contains(QStringLiteral("cadusuario")) && present.contains(QStringLiteral("cadperfil"))) {
        for (const QString& c : loginColumns()) {
            const bool inUser = present[QStringLiteral("cadusuario")].contains(c.toLower());
            const bool inProfile = present[QStringLiteral("cadperfil")].contains(c.toLower());
            // Reported as "cadusuario/cadperfil.<column>" because it may live in either table.
            if (!inUser && !inProfile)
                report.missing << QStringLiteral("cadusuario/cadperfil.") + c;
        }
    }
    for (const QString& t : writtenTables()) {
        TableEngine e;
        e.table = t;
        // A missing table gets an empty engine. The comparison is case-insensitive, so "innodb"
        // also counts as transactional, while an empty engine never does.
        e.engine = engines.value(t);
        e.transactional = e.engine.compare(QStringLiteral("InnoDB"), Qt::CaseInsensitive) == 0;
        report.engines << e;
    }
    return report;
}

} // namespace workshop
