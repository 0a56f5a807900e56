#pragma once

#include "data/connection/DbError.h"
#include "data/connection/ErrorText.h"
#include "widgets/Messages.h"

#include <optional>
#include <type_traits>
#include <utility>

// The one place where a step of a person's action meets a database error:
// the step stops there and the error is shown with the default error report
// (a lost server has already been noted by the connection, so the board's
// banner says so too).
//
// A step that returns nothing gives true when it ran through; a step that
// returns a value gives it in an optional, empty when it failed. Both read
// as `if (!runReported(...)) return;`.
// The person reads a Portuguese sentence that says what to do; the
// server's own words go to the log.
inline void reportDbError(const data::DbError& e)
{
    ui::reportError(data::forPerson(e), e.serverText());
}

template <typename Step, typename Report = void (*)(const data::DbError&)>
auto runReported(Step&& step, Report&& report = reportDbError)
{
    using Result = std::invoke_result_t<Step&>;
    if constexpr (std::is_void_v<Result>) {
        try {
            step();
            return true;
        } catch (const data::DbError& e) {
            report(e);
            return false;
        }
    } else {
        try {
            return std::optional<Result>(step());
        } catch (const data::DbError& e) {
            report(e);
            return std::optional<Result>();
        }
    }
}
