#pragma once

#include "data/Database.h"
#include "data/DbError.h"
#include "screens/Reported.h"
#include "workshop/Session.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// While an action talks to the server: a veil over the window with
// "Gravando…", which takes every click and key, so that the person sees
// the window is busy and cannot start a second action meanwhile. The
// window keeps painting under it.
class SavingVeil : public QWidget
{
    Q_OBJECT
public:
    // `shown`: what the veil says, "Gravando…" unless another word is
    // truer (a login checks, it does not save).
    explicit SavingVeil(QWidget* window, const QString& shown = text());
    ~SavingVeil() override;

    // The text shown by default: "Gravando…".
    static QString text();

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_shown;
};

namespace saving {

// Runs `job` on the session's action connection (its own thread) while the
// window shows the veil, and returns when it has ended; false when the
// program began to end meanwhile (nothing more may be done then). The veil
// says `shown`.
bool runOnActionThread(workshop::Session& session, QWidget* window, std::function<void(data::Database&)> job,
                       const QString& shown = SavingVeil::text());

// A database error an action met, reported as every error is.
void report(workshop::Session& session, const data::DbError& e);

} // namespace saving

// The screens' actions: `work(db)` runs on the action thread with its own
// connection (so it must take copies of what it uses, never a screen's
// datasets), while the window shows that it is saving. An error is
// reported with the default error report; a lost server is noted by the
// board too. Like runReported: true / the value when it ran through, false /
// empty when it failed.
template <typename Work>
auto runSaving(workshop::Session& session, QWidget* window, Work&& work)
{
    using Result = std::invoke_result_t<Work&, data::Database&>;
    struct Outcome
    {
        std::optional<data::DbError> error;
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
    };
    auto outcome = std::make_shared<Outcome>();
    const bool ended = saving::runOnActionThread(session, window, [outcome, work = std::forward<Work>(work)](data::Database& db) mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work(db);
                outcome->value = true;
            } else {
                outcome->value = work(db);
            }
        } catch (const data::DbError& e) {
            outcome->error = e;
        }
    });
    if (ended && outcome->error)
        saving::report(session, *outcome->error);
    if constexpr (std::is_void_v<Result>)
        return ended && !outcome->error && outcome->value;
    else
        return ended && !outcome->error ? std::move(outcome->value) : std::optional<Result>();
}
