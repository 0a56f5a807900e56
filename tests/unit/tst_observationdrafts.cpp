// Observations kept on the workstation: one file per window, read back
// whole, and nothing removed that could not be read.
#include "workshop/repair/ObservationDrafts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using workshop::ObservationDraft;
using workshop::ObservationDrafts;

namespace {

const QString kDb = QStringLiteral("oficina");

ObservationDraft draft(const QString& text, const QString& base, int minute)
{
    ObservationDraft d;
    d.text = text;
    d.base = base;
    d.user = QStringLiteral("ANA");
    d.savedAt = QDateTime(QDate(2026, 3, 2), QTime(10, minute));
    return d;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestObservationDrafts : public QObject
{
    Q_OBJECT

private slots:
    // Two windows (or two processes) of the same user keep a draft for the
    // same item: both stay; each window replaces only its own.
    void twoWindowsKeepBoth()
    {
        QTemporaryDir dir;
        ObservationDrafts first(dir.path());
        ObservationDrafts second(dir.path());
        QVERIFY(first.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("barulho na roda"), QString(), 1)));
        QVERIFY(second.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("vazamento"), QStringLiteral("x"), 2)));
        QVERIFY(first.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("barulho na roda traseira"), QString(), 3)));
        QVERIFY(first.keep(kDb, QStringLiteral("31"), draft(QStringLiteral("outro problema"), QString(), 4)));

        const workshop::KeptDrafts kept = ObservationDrafts(dir.path()).find(kDb, QStringLiteral("30"));
        QVERIFY(kept.unreadable.isEmpty());
        QCOMPARE(kept.drafts.size(), 2);
        // Oldest first, each with the text it was typed over.
        QCOMPARE(kept.drafts.at(0).text, QStringLiteral("vazamento"));
        QCOMPARE(kept.drafts.at(0).base, QStringLiteral("x"));
        QVERIFY(kept.drafts.at(0).baseKnown);
        QCOMPARE(kept.drafts.at(1).text, QStringLiteral("barulho na roda traseira"));
        QCOMPARE(kept.drafts.at(1).user, QStringLiteral("ANA"));
        QCOMPARE(kept.drafts.at(1).savedAt, QDateTime(QDate(2026, 3, 2), QTime(10, 3)));

        // A window's own discard leaves the other's draft.
        first.discard(kDb, QStringLiteral("30"));
        const workshop::KeptDrafts left = second.find(kDb, QStringLiteral("30"));
        QCOMPARE(left.drafts.size(), 1);
        QCOMPARE(left.drafts.first().text, QStringLiteral("vazamento"));
        QCOMPARE(second.find(kDb, QStringLiteral("31")).drafts.size(), 1);
        // Written whole through a rename: no temporary file stays behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    // Files of the item that cannot be read are told apart, never dropped
    // silently, and survive a discard of what was read.
    void unreadableFilesAreReportedAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut in the middle") << QByteArray("{\n    \"codproblema\": \"30\",\n    \"texto\": \"barulho na ro");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an object") << QByteArray("[\"30\", \"texto\"]");
        QTest::newRow("no text") << QByteArray("{\"codproblema\": \"30\", \"usuario\": \"ANA\"}");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5);
    }

    void unreadableFilesAreReportedAndKept()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        ObservationDrafts drafts(dir.path());
        QVERIFY(drafts.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("lido inteiro"), QString(), 1)));
        const QString bad = QDir(dir.path()).filePath(QStringLiteral("oficina-30-p1_dead.json"));
        write(bad, bytes);

        const workshop::KeptDrafts kept = drafts.find(kDb, QStringLiteral("30"));
        QCOMPARE(kept.unreadable, QStringList{bad});
        QCOMPARE(kept.drafts.size(), 1);
        QCOMPARE(kept.drafts.first().text, QStringLiteral("lido inteiro"));

        drafts.discard(kept.drafts);
        QVERIFY(drafts.find(kDb, QStringLiteral("30")).drafts.isEmpty());
        QCOMPARE(contents(bad), bytes);
        QVERIFY(QFile::exists(bad));
    }

    // A file of an earlier version (one per item, no base) is still read;
    // a file whose name folds to the same one but names another item, or
    // another database, is neither offered nor called unreadable.
    void earlierFilesAndFoldedNames()
    {
        QTemporaryDir dir;
        const QDir d(dir.path());
        write(d.filePath(QStringLiteral("oficina-30.json")),
              R"({"codproblema": "30", "texto": "antigo", "usuario": "BETO", "guardado_em": "2026-01-05T08:00:00"})");
        write(d.filePath(QStringLiteral("oficina-3_0-p9_a.json")), R"({"codproblema": "3/0", "texto": "outro"})");
        write(d.filePath(QStringLiteral("oficina-30-p9_b.json")),
              R"({"banco": "oficina2", "codproblema": "30", "texto": "outro banco"})");
        write(d.filePath(QStringLiteral("oficina-300-p9_c.json")), "junk of item 300");

        ObservationDrafts drafts(dir.path());
        const workshop::KeptDrafts kept = drafts.find(kDb, QStringLiteral("30"));
        QVERIFY(kept.unreadable.isEmpty());
        QCOMPARE(kept.drafts.size(), 1);
        QCOMPARE(kept.drafts.first().text, QStringLiteral("antigo"));
        QVERIFY(!kept.drafts.first().baseKnown);

        const workshop::KeptDrafts folded = drafts.find(kDb, QStringLiteral("3/0"));
        QCOMPARE(folded.drafts.size(), 1);
        QCOMPARE(folded.drafts.first().text, QStringLiteral("outro"));
        const workshop::KeptDrafts sameName = drafts.find(kDb, QStringLiteral("3_0"));
        QVERIFY(sameName.drafts.isEmpty());
        QVERIFY(sameName.unreadable.isEmpty());
    }

    // A draft its window rewrote after another window read it is not
    // removed by the one that read the older text.
    void discardLeavesAFileRewrittenSince()
    {
        QTemporaryDir dir;
        ObservationDrafts owner(dir.path());
        ObservationDrafts reader(dir.path());
        QVERIFY(owner.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("primeiro"), QString(), 1)));
        const workshop::KeptDrafts read = reader.find(kDb, QStringLiteral("30"));
        QCOMPARE(read.drafts.size(), 1);
        QVERIFY(owner.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("primeiro e segundo"), QString(), 2)));
        reader.discard(read.drafts);
        const workshop::KeptDrafts after = reader.find(kDb, QStringLiteral("30"));
        QCOMPARE(after.drafts.size(), 1);
        QCOMPARE(after.drafts.first().text, QStringLiteral("primeiro e segundo"));
    }

    // A folder that cannot be created is told, with where.
    void folderThatCannotBeCreated()
    {
        QTemporaryDir dir;
        const QString blocker = QDir(dir.path()).filePath(QStringLiteral("arquivo"));
        write(blocker, "not a folder");
        ObservationDrafts drafts(QDir(blocker).filePath(QStringLiteral("observacoes")));
        QString error;
        QVERIFY(!drafts.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("texto"), QString(), 1), &error));
        QVERIFY2(error.contains(QStringLiteral("não foi possível criar a pasta")), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(drafts.folder())), qPrintable(error));
        QVERIFY(drafts.find(kDb, QStringLiteral("30")).drafts.isEmpty());
    }

#ifdef Q_OS_UNIX
    // A draft the disk cannot take whole (a full disk, a file-size limit)
    // is not kept, whatever its length, and the window's earlier draft is
    // still there, readable: a short one fails at the write itself, not only
    // at a flush that nobody checks. The limit must not end the program.
    void aDraftThatCannotBeWrittenWholeIsNotKept_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("a few words") << 12;
        QTest::newRow("a long text") << 30000;
    }

    void aDraftThatCannotBeWrittenWholeIsNotKept()
    {
        QFETCH(int, length);
        QTemporaryDir dir;
        ObservationDrafts drafts(dir.path(), QStringLiteral("janela"));
        QVERIFY(drafts.keep(kDb, QStringLiteral("30"), draft(QStringLiteral("texto anterior"), QString(), 1)));
        const QByteArray before = contents(drafts.find(kDb, QStringLiteral("30")).drafts.first().file);

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 64; // below even the shortest draft's file
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool kept = drafts.keep(kDb, QStringLiteral("30"),
                                      draft(QString(length, QChar(u'a')), QString(), 2), &error);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

        QVERIFY(!kept);
        QVERIFY2(error.contains(QStringLiteral("não foi possível gravar o arquivo")), qPrintable(error));
        const workshop::KeptDrafts after = drafts.find(kDb, QStringLiteral("30"));
        QVERIFY(after.unreadable.isEmpty());
        QCOMPARE(after.drafts.size(), 1);
        QCOMPARE(after.drafts.first().text, QStringLiteral("texto anterior"));
        QCOMPARE(after.drafts.first().contents, before);
        // No half-written file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
#endif
};

QTEST_GUILESS_MAIN(TestObservationDrafts)
#include "tst_observationdrafts.moc"
