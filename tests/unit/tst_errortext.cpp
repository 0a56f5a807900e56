// What a person reads for a database error: never the server's English,
// always a Portuguese sentence that says what to look at; the terminal's
// own texts pass as they are.
#include "data/connection/DbError.h"
#include "data/connection/ErrorText.h"
#include "data/connection/OneWinner.h"

#include <QtTest>

class TestErrorText : public QObject
{
    Q_OBJECT

private slots:
    void serverErrorsAreToldInPortuguese_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("mentions"); // what the sentence must name for the person
        QTest::newRow("wrong password") << "1045" << "Access denied for user 'oficina'@'10.0.0.5' (using password: YES)"
                                        << QStringList{"\"user\"", "\"password\"", "VANTOREL_DB_PASSWORD", "--check"};
        QTest::newRow("no such database") << "1049" << "Unknown database 'beleza2'"
                                          << QStringList{"\"name\"", "VANTOREL_DB_NAME"};
        QTest::newRow("server away") << "2003" << "Can't connect to server on '10.0.0.9' (111)"
                                     << QStringList{"sys.txt", "\"port\""};
        QTest::newRow("silent at the handshake")
            << "2013" << "Lost connection to server at 'handshake: reading initial communication packet', system error: 110"
            << QStringList{"rede", "confira na tela"};
        QTest::newRow("grant missing") << "1142" << "INSERT command denied to user 'oficina'@'%' for table 'tecnicos'"
                                       << QStringList{"permissão", "não foi feita"};
        QTest::newRow("unknown code") << "1399" << "XAER_RMFAIL: The command cannot be executed"
                                      << QStringList{"1399", "log"};
    }

    void serverErrorsAreToldInPortuguese()
    {
        QFETCH(QString, code);
        QFETCH(QString, server);
        QFETCH(QStringList, mentions);
        const QString told = data::forPerson(data::DbError(server, code, false));
        QVERIFY(!told.contains(server));
        QVERIFY2(!told.contains(QLatin1String("QMYSQL")) && !told.contains(QLatin1String("denied")), qPrintable(told));
        for (const QString& m : mentions)
            QVERIFY2(told.contains(m, Qt::CaseInsensitive), qPrintable(told + QStringLiteral(" / ") + m));
    }

    // The terminal's own sentences, with the server's words kept apart or
    // with no code at all, are told as they are.
    void ownTextsPassAsTheyAre_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("server");
        QTest::newRow("record in use") << data::recordInUseText() << "1205" << "Lock wait timeout exceeded";
        QTest::newRow("lost write read back") << data::lostWriteNotDoneText() << "2013" << "Lost connection";
        QTest::newRow("no code") << "Conexão com o banco de dados não configurada." << "" << "";
    }

    void ownTextsPassAsTheyAre()
    {
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QString, server);
        QCOMPARE(data::forPerson(data::DbError(message, code, true, server)), message);
    }
};

QTEST_MAIN(TestErrorText)
#include "tst_errortext.moc"
