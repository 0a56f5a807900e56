// What the set-up check finds missing in a workshop database, and the
// storage engines it reports for the tables the terminal writes.
#include "TestDatabase.h"
#include "workshop/checks/SchemaCheck.h"

#include <QTest>

// Each row changes a fresh test database, then checks that the set-up check names exactly what was
// removed and which written tables are not transactional.
class TestSchemaCheck : public QObject
{
    Q_OBJECT

private slots:
    void check_data()
    {
        // Statements run in order against the test database before the check.
        QTest::addColumn<QStringList>("alterations");
        // The exact list checkSchema must report; a login column gone from both tables is named
        // once as "cadusuario/cadperfil.<column>".
        QTest::addColumn<QStringList>("missing");
        // Written tables expected with a non-transactional engine; converting tecnicos to MyISAM
        // must flag only tecnicos.
        QTest::addColumn<QStringList>("notTransactional");
        QTest::newRow("complete") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("column dropped") << QStringList{"alter table imprimir drop column Box"}
                                        << QStringList{"imprimir.Box"} << QStringList{};
        QTest::newRow("table dropped") << QStringList{"drop table log_sistema"} << QStringList{"log_sistema"}
                                       << QStringList{};
        QTest::newRow("login column in neither table") << QStringList{"alter table cadperfil drop column ImpCaixa"}
                                                       << QStringList{"cadusuario/cadperfil.ImpCaixa"} << QStringList{};
        QTest::newRow("lookup column of products") << QStringList{"alter table cadprod drop column codsecao"}
                                                   << QStringList{"cadprod.codsecao"} << QStringList{};
        QTest::newRow("table without transactions") << QStringList{"alter table tecnicos engine=MyISAM"}
                                                    << QStringList{} << QStringList{"tecnicos"};
    }

    void check()
    {
        QFETCH(QStringList, alterations);
        QFETCH(QStringList, missing);
        QFETCH(QStringList, notTransactional);
        TestDatabase tdb(QStringLiteral("vt_schemacheck"));
        REQUIRE_DB(tdb);
        for (const QString& a : alterations)
            tdb.exec(a);
        // The checking connection is opened only after every alteration has run.
        data::Database db(QStringLiteral("tst_schemacheck"));
        db.setSettings(tdb.settings());
        QVERIFY(db.open());
        const workshop::SchemaReport r = workshop::checkSchema(db);
        QCOMPARE(r.missing, missing);
        QStringList flagged;
        // Only entries with a non-empty engine name can be flagged, so an entry without an engine
        // never counts here.
        for (const workshop::TableEngine& e : r.engines)
            if (!e.engine.isEmpty() && !e.transactional)
                flagged << e.table;
        QCOMPARE(flagged, notTransactional);
        // Every row, including the dropped-table one, must still give one engine entry per written
        // table.
        QCOMPARE(r.engines.size(), workshop::writtenTables().size());
    }
};

QTEST_GUILESS_MAIN(TestSchemaCheck)
#include "tst_schemacheck.moc"
