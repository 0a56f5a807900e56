#pragma once

#include <QDateTime>
#include <functional>

namespace workshop {

// The terminal's one clock, so that the remaining-time rules can be checked
// at any hour. Defaults to the workstation's clock.
QDateTime now();
void setNowProvider(std::function<QDateTime()> provider); // empty restores the real clock

} // namespace workshop
