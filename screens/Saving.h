#pragma once

#include "data/connection/Database.h"
#include "data/connection/DbError.h"
#include "screens/Reported.h"
#include "workshop/board/Session.h"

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
    // `shown`: what the veil says, "Gravando…" unless given.
    explicit SavingVeil(QWidget* window, const QString& shown = QString());
    ~SavingVeil() override;

    // The text shown while an action writes: "Gravando…"; and while a
    // person's step reads: "Lendo…".
    static QString text();
    static QString readingText();
    const QString& shownText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QString m_text;
};

namespace saving {

// Runs `job` on the session's action connection (its own thread) while the
// window shows the veil, and returns when it has ended; false when the
// program began to end meanwhile (nothing more may be done then).
bool runOnActionThread(workshop::Session& session, QWidget* window, std::function<void(data::Database&)> job,
                       const QString& veilText = QString());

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
auto runOnActionConnection(workshop::Session& session, QWidget* window, const QString& veilText, Work&& work)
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
    }, veilText);
    if (ended && outcome->error)
        saving::report(session, *outcome->error);
    if constexpr (std::is_void_v<Result>)
        return ended && !outcome->error && outcome->value;
    else
        return ended && !outcome->error ? std::move(outcome->value) : std::optional<Result>();
}

template <typename Work>
auto runSaving(workshop::Session& session, QWidget* window, Work&& work)
{
    return runOnActionConnection(session, window, QString(), std::forward<Work>(work));
}

// The same for a read a person's step waits on (the veil says "Lendo…"):
// the window paints meanwhile and takes no other step.
template <typename Work>
auto runReading(workshop::Session& session, QWidget* window, Work&& work)
{
    return runOnActionConnection(session, window, SavingVeil::readingText(), std::forward<Work>(work));
}
