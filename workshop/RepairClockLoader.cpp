/*
 * Runs readRepairClock on a background query and hands its clock or its error message back through
 * the two signals. m_reading is set when a read is asked for and cleared only in the delivered
 * callbacks, so it stays true until the answer arrives.
 */
#include "workshop/RepairClockLoader.h"

#include "data/DbError.h"

namespace workshop {

RepairClockLoader::RepairClockLoader(const data::ConnectionSettings& settings, QObject* parent)
    : QObject(parent)
    , m_query(std::make_unique<data::BackgroundQuery>(this, QStringLiteral("repair-clock"), settings))
{
}

RepairClockLoader::~RepairClockLoader()
{
    m_query->stop();
}

void RepairClockLoader::read(const QVariant& codproblema)
{
    m_reading = true;
    m_query->start([this, codproblema](data::BackgroundQuery::Run& run) {
        try {
            run.connect();
            RepairClock clock = readRepairClock(run.db(), codproblema);
            run.deliver([this, clock = std::move(clock)] {
                m_reading = false;
                emit clockRead(clock);
            });
        } catch (const data::DbError& e) {
            run.deliver([this, message = e.message()] {
                m_reading = false;
                emit readFailed(message);
            });
        }
    });
}

} // namespace workshop
