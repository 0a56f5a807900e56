/*
 * Runs product searches through a background query and feeds the rows to the grid's model in
 * chunks. start() captures the statement and the pattern by value into a job for
 * data::BackgroundQuery. The job reads the rows chunk by chunk and passes each chunk through
 * run.deliver to onChunk, or passes a DbError to onFailed. The first chunk replaces the model and
 * later chunks are appended. The last chunk, or a failure, clears m_running and emits
 * searchFinished.
 */
#include "workshop/parts/ProductSearch.h"

#include "data/AppLog.h"
#include "data/connection/DbError.h"
#include "data/connection/ErrorText.h"
#include "data/rows/RowReader.h"
#include "data/rows/Statement.h"
#include "workshop/TextHelpers.h"

namespace workshop {

ProductSearch::ProductSearch(const data::ConnectionSettings& settings, QObject* parent,
                             data::BackgroundQuery::BeforeConnect beforeConnect)
    : QObject(parent)
    , m_model(new ProductSearchModel(this))
    , m_query(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("product-search"), settings,
                                                      std::move(beforeConnect)))
{
}

ProductSearch::~ProductSearch()
{
    // Stopped here so nothing is delivered to this object after it is gone; the delivered lambdas
    // capture this.
    m_query->stop();
}

void ProductSearch::start(const QString& typed, int typeIndex, bool onlyInStock)
{
    // Set before the job starts, so isRunning() is true at once; only the last chunk or a failure
    // clears it.
    m_running = true;
    m_query->start([this, sql = productSearchSql(typeIndex, onlyInStock),
                    pattern = likeContainsPattern(typed)](data::BackgroundQuery::Run& run) {
        try {
            data::Statement st(run.db(), sql);
            st.bind(QStringLiteral("descricao"), pattern)
                .bind(QStringLiteral("ean13"), pattern)
                .bind(QStringLiteral("referencia"), pattern)
                .bind(QStringLiteral("codfabricante"), pattern);
            run.exec(st);
            data::RowReader reader(st);
            const QStringList& fields = reader.fields();
            // Columns are found by name because the statement selects *.
            const int cCod = static_cast<int>(fields.indexOf(QStringLiteral("codprod")));
            const int cFab = static_cast<int>(fields.indexOf(QStringLiteral("codfabricante")));
            const int cDesc = static_cast<int>(fields.indexOf(QStringLiteral("descricao")));
            const int cEst = static_cast<int>(fields.indexOf(QStringLiteral("qtestoque")));
            // The first rows at once, the rest in larger steps; a newer
            // keystroke ends this at its next chunk.
            bool first = true;
            bool more = true;
            while (more) {
                data::Rows rows;
                // With 2500 rows the steps are 200, then 2000, then 300; only the first step uses
                // the small size.
                more = reader.read(rows, first ? FirstChunk : LaterChunk);
                ProductHits chunk;
                chunk.reserve(static_cast<qsizetype>(rows.size()));
                for (const auto& r : rows)
                    chunk.push_back({r.value(cCod), r.value(cFab), r.value(cDesc), r.value(cEst)});
                // The chunk is moved into the delivered lambda, so the model receives it on the
                // object's own side, not in the job.
                run.deliver([this, chunk = std::move(chunk), first, last = !more] { onChunk(chunk, first, last); });
                first = false;
            }
        } catch (const data::DbError& e) {
            // Told in Portuguese; the server's own words go to the log.
            applog::error(QStringLiteral("busca de produtos: ") + e.serverText());
            // The person gets the text from forPerson, while the server's own words go only to the
            // log above.
            run.deliver([this, message = data::forPerson(e)] { onFailed(message); });
        }
    });
}

void ProductSearch::onChunk(const ProductHits& rows, bool first, bool last)
{
    if (first) {
        // The first chunk replaces the model even when it is empty, so a search with no hits
        // clears the grid.
        m_model->replace(rows);
        m_hasResult = true;
        emit firstRowsShown();
    } else {
        m_model->append(rows);
    }
    if (last) {
        m_running = false;
        emit searchFinished();
    }
}

void ProductSearch::onFailed(const QString& message)
{
    // As with a failed open: the result is closed and the grid empty.
    m_model->replace({});
    m_hasResult = false;
    m_running = false;
    emit searchFailed(message);
    // searchFinished follows searchFailed, so a listener that only connects searchFinished still
    // sees every search end.
    emit searchFinished();
}

} // namespace workshop
