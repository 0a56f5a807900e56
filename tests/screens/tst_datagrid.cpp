// A grid over a dataset without a server: rows are handed to the dataset as
// a background refresh does. The model's reset brackets every change of the
// rows, and the rows are drawn in the colours their rule gives.
#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "data/rows/DatasetModel.h"
#include "widgets/DataGrid.h"
#include "widgets/RowStyleDelegate.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

std::vector<QVector<QVariant>> rows(const QStringList& codes, const QString& status = QStringLiteral("P"))
{
    std::vector<QVector<QVariant>> r;
    for (const QString& c : codes)
        r.push_back({c, status, QStringLiteral("WWWWWWWW")});
    return r;
}

const QStringList kFields{QStringLiteral("codigo"), QStringLiteral("status"), QStringLiteral("texto")};

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<data::Database> m_db;
    std::unique_ptr<data::Dataset> m_ds;

private slots:
    void init()
    {
        m_db = std::make_unique<data::Database>(QStringLiteral("datagrid"));
        m_ds = std::make_unique<data::Dataset>(*m_db);
        m_ds->setKeyField(QStringLiteral("codigo"));
    }

    void cleanup()
    {
        m_ds.reset();
        m_db.reset();
    }

    // A view sees the old rows until the model announces its reset and the
    // new ones after it, whether rows are taken in, replaced or dropped.
    void resetBracketsTheChange()
    {
        data::DatasetModel model(m_ds.get(), {{QStringLiteral("codigo"), QStringLiteral("C")}});
        QList<int> before;
        QList<QVariant> firstBefore;
        QList<int> after;
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] {
            before << model.rowCount();
            firstBefore << model.data(model.index(0, 0));
        });
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { after << model.rowCount(); });

        m_ds->adopt(kFields, rows({"a", "b", "c"}));
        m_ds->adopt(kFields, rows({"x"}));
        m_ds->close();
        QCOMPARE(before, (QList<int>{0, 3, 1}));
        QCOMPARE(firstBefore, (QList<QVariant>{QVariant(), QStringLiteral("a"), QStringLiteral("x")}));
        QCOMPARE(after, (QList<int>{3, 1, 0}));
    }

    // Columns are found again at each reset: a result whose columns come in
    // another order or lack one is read right, the missing one as nothing.
    void columnsFollowTheResult()
    {
        data::DatasetModel model(m_ds.get(), {{QStringLiteral("codigo"), QStringLiteral("C")},
                                              {QStringLiteral("status"), QStringLiteral("S")}});
        QStringList seen;
        model.setRowRule({QStringLiteral("status"), QStringLiteral("ausente")},
                         [&](int role, int, const QStringList& t) -> QVariant {
                             if (role == Qt::BackgroundRole)
                                 seen << t.join(u'|');
                             return {};
                         });
        m_ds->adopt(kFields, rows({"a"}));
        QCOMPARE(model.data(model.index(0, 0)), QVariant(QStringLiteral("a")));
        QCOMPARE(model.data(model.index(0, 1)), QVariant(QStringLiteral("P")));

        m_ds->adopt({QStringLiteral("texto"), QStringLiteral("codigo")}, {{QStringLiteral("t"), QStringLiteral("b")}});
        QCOMPARE(model.data(model.index(0, 0)), QVariant(QStringLiteral("b")));
        QVERIFY(!model.data(model.index(0, 1)).isValid());
        QVERIFY(!model.data(model.index(0, 1), data::DatasetModel::RawValueRole).isValid());
        model.data(model.index(0, 0), Qt::BackgroundRole);
        QCOMPARE(seen, QStringList{QStringLiteral("|")});
    }

    // The rule's colours fill every row, selected or not; the selected row
    // alone is bold. A row without colours of its own keeps the grid's.
    void rowColoursAndBoldSelection()
    {
        const QColor red(255, 0, 0);
        std::vector<QVector<QVariant>> r = rows({"a", "b"});
        r.push_back({QStringLiteral("c"), QStringLiteral("X"), QStringLiteral("WWWWWWWW")});
        m_ds->adopt(kFields, std::move(r));

        ui::DataGrid grid(m_ds.get(), {{QStringLiteral("texto"), QStringLiteral("TEXTO"), 200}});
        grid.datasetModel()->setRowRule({QStringLiteral("status")}, [red](int role, int, const QStringList& t) -> QVariant {
            if (t.at(0) != QLatin1String("P"))
                return {};
            if (role == Qt::BackgroundRole)
                return red;
            if (role == Qt::ForegroundRole)
                return QColor(Qt::white);
            return {};
        });
        grid.setItemDelegate(new ui::RowStyleDelegate(&grid));
        grid.resize(300, 200);
        grid.setFocusPolicy(Qt::NoFocus); // the style's focus frame tints the current cell
        m_ds->setCurrentIndex(1);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        const QImage image = grid.viewport()->grab().toImage();
        auto cell = [&](int row) { return grid.visualRect(grid.model()->index(row, 0)).adjusted(2, 2, -2, -2); };
        auto count = [&](int row, const QColor& c) {
            int n = 0;
            const QRect rect = cell(row);
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    n += image.pixelColor(x, y) == c;
            return n;
        };
        // Both coloured rows are red, the selected one too (not the system's
        // selection colour), with white text.
        auto background = [&](int row) { return image.pixelColor(cell(row).bottomRight()); };
        QCOMPARE(background(0), red);
        QCOMPARE(background(1), red);
        QVERIFY(background(2) != red);
        // The same text in bold leaves more white on the selected row.
        const int plain = count(0, Qt::white);
        const int bold = count(1, Qt::white);
        QVERIFY2(plain > 0, "the text is drawn in the rule's colour");
        QVERIFY2(bold > plain, qPrintable(QStringLiteral("%1 <= %2").arg(bold).arg(plain)));
    }
};

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
