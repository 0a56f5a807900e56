#pragma once

#include "data/BackgroundQuery.h"
#include "data/ConnectionSettings.h"
#include "workshop/RepairClock.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace workshop {

// A repair's clock (and with it whether it is paused) read in the
// background: the log it comes from may have no index its rows can use, and
// its history must never hold up the window. The newest request wins; one
// read serves both the pause buttons and the clock.
class RepairClockLoader : public QObject
{
    Q_OBJECT
public:
    explicit RepairClockLoader(const data::ConnectionSettings& settings, QObject* parent = nullptr);
    ~RepairClockLoader() override;

    void read(const QVariant& codproblema);
    // A read asked for whose answer has not come yet.
    bool isReading() const { return m_reading; }

signals:
    void clockRead(const workshop::RepairClock& clock);
    void readFailed(const QString& message);

private:
    std::unique_ptr<data::BackgroundQuery> m_query;
    bool m_reading = false;
};

} // namespace workshop
