#pragma once

#include "data/background/BackgroundQuery.h"
#include "data/connection/ConnectionSettings.h"
#include "workshop/parts/ProductSearchModel.h"
#include "workshop/parts/ProductSearchSql.h"

#include <QObject>
#include <QString>
#include <memory>

// The product search's runner, which keeps typing fluid. The search runs at
// every keystroke over the whole product table, so it runs in the
// background (data::BackgroundQuery); a newer keystroke makes the running
// search stale, and the rows come to the grid in chunks as they are read.
namespace workshop {

// Runs searches for one screen. Each start() makes every earlier search
// stale: a stale search stops at its next chunk (and is interrupted at the
// server when it is still running there), and whatever it still delivers is
// dropped. The model is replaced by the first chunk of the newest search.
//
// Destroying it stops the search within a bound, however the server
// behaves: the running search is interrupted at the server and its
// connection's socket shut, and nothing it still read is delivered.
class ProductSearch : public QObject
{
    Q_OBJECT
public:
    // Chunk sizes: the first rows at once, the rest in larger steps.
    static constexpr int FirstChunk = 200;
    static constexpr int LaterChunk = 2000;

    explicit ProductSearch(const data::ConnectionSettings& settings, QObject* parent = nullptr,
                           data::BackgroundQuery::BeforeConnect beforeConnect = {});
    ~ProductSearch() override;

    void start(const QString& typed, int typeIndex, bool onlyInStock);

    ProductSearchModel* model() const { return m_model; }
    // A search has delivered a result at least once (the grid was filled).
    bool hasResult() const { return m_hasResult; }
    bool isRunning() const { return m_running; }

signals:
    void firstRowsShown();           // the newest search's first chunk is in the model
    void searchFinished();           // the newest search delivered all its rows, or failed
    void searchFailed(const QString& message);

private:
    void onChunk(const ProductHits& rows, bool first, bool last);
    void onFailed(const QString& message);

    ProductSearchModel* m_model;
    std::unique_ptr<data::BackgroundQuery> m_query;
    bool m_hasResult = false;
    bool m_running = false;
};

} // namespace workshop
