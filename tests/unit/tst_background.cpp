// Work kept away from the window's thread: background threads run below its
// priority, and the rows a big refresh replaces are freed elsewhere.
#include "data/background/BackgroundThread.h"
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// A value that notes the thread its last copy was freed on.
struct Tracker
{
    std::atomic<int> live{0};
    std::atomic<QThread*> freedOn{nullptr};
};

struct FreedOn
{
    std::shared_ptr<Tracker> tracker;
    FreedOn() = default;
    explicit FreedOn(std::shared_ptr<Tracker> t)
        : tracker(std::move(t))
    {
        ++tracker->live;
    }
    FreedOn(const FreedOn& o)
        : tracker(o.tracker)
    {
        if (tracker)
            ++tracker->live;
    }
    FreedOn& operator=(const FreedOn&) = delete;
    ~FreedOn()
    {
        if (tracker && --tracker->live == 0)
            tracker->freedOn.store(QThread::currentThread());
    }
    bool operator==(const FreedOn&) const { return true; }
};

} // namespace

Q_DECLARE_METATYPE(FreedOn)

class TestBackground : public QObject
{
    Q_OBJECT

    // Rows with one FreedOn value in the first.
    static std::vector<QVector<QVariant>> rows(int count, const std::shared_ptr<Tracker>& tracker)
    {
        std::vector<QVector<QVariant>> out;
        for (int i = 0; i < count; ++i)
            out.push_back({i, QStringLiteral("linha %1").arg(i)});
        if (!out.empty() && tracker)
            out.front()[1] = QVariant::fromValue(FreedOn(tracker));
        return out;
    }

private slots:
    void jobsRunInOrderBelowTheWindow()
    {
        QList<int> order;
        QMutex lock;
        int nice = -100;
#ifdef Q_OS_LINUX
        const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#endif
        {
            data::BackgroundThread t(QStringLiteral("test-background"));
            for (int i = 0; i < 5; ++i)
                t.post([&, i] {
                    QMutexLocker l(&lock);
                    order << i;
#ifdef Q_OS_LINUX
                    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
#endif
                });
        }
        QTRY_COMPARE(order.size(), 5);
        QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
#ifdef Q_OS_LINUX
        // At least the background nice value (a process started lower
        // still stays lower), and the caller's own is untouched.
        QCOMPARE(nice, std::max(own, data::BackgroundNice));
        QCOMPARE(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), own);
#endif
    }

    // A big set of replaced rows is freed on another thread; a small one
    // where it was replaced. Either way the new rows are in place at once.
    void replacedRowsFreedAway_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("away");
        QTest::newRow("a board's worth") << 20000 << true;
        QTest::newRow("a handful") << 10 << false;
    }

    void replacedRowsFreedAway()
    {
        QFETCH(int, count);
        QFETCH(bool, away);
        data::Database db(QStringLiteral("background"));
        data::Dataset ds(db);
        const QStringList fields{QStringLiteral("numped"), QStringLiteral("texto")};
        auto tracker = std::make_shared<Tracker>();
        ds.adopt(fields, rows(count, tracker));
        QCOMPARE(tracker->live.load(), 1);
        QCOMPARE(ds.recordCount(), count);
        ds.adopt(fields, rows(count + 1, {}));
        QCOMPARE(ds.recordCount(), count + 1);
        QCOMPARE(ds.value(count, QStringLiteral("texto")).toString(), QStringLiteral("linha %1").arg(count));
        QTRY_COMPARE(tracker->live.load(), 0);
        QCOMPARE(tracker->freedOn.load() != QThread::currentThread(), away);
    }
};

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
