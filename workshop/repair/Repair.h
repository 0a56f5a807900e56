#pragma once

#include "data/connection/Database.h"
#include "data/rows/Dataset.h"
#include "data/rows/Statement.h"
#include "workshop/Identifiers.h"
#include "workshop/login/UserContext.h"
#include "workshop/repair/RepairEvents.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace workshop {

// The problem item a work screen is on, as read from the problems screen's
// current row and the chosen service order's header at the moment of use.
struct RepairTarget
{
    ProblemCode codproblema;   // problem code (problem row)
    OrderNumber problemNumped; // the problem's O.S. number (problem row)
    OrderNumber headerNumped;  // the header's O.S. number (header row)
    QString descricao;      // the problem's description, for the log rows
};

// The two repair buttons as the problem item's dates allow them.
struct RepairButtons
{
    bool iniciar = true;   // dtinicio is NULL
    bool finalizar = true; // dtfim is NULL
    bool pausar = false;   // under repair and not paused
    bool retomar = false;  // under repair and paused
    bool underRepair = false; // started, "M" and not finished: pausar or retomar applies
};

// What a guarded transition did. Each transition acts only on the state the
// screen showed (start: not started; finish: started and not finished;
// reopen: finished). When another terminal moved the problem item meanwhile,
// nothing is written and the state found is returned instead.
enum class Transition {
    Done,             // the problem item moved and every other write of the action ran
    FoundUnderRepair, // refused: it is under repair
    FoundFinished,    // refused: it is finished
    FoundNotStarted,  // refused: it was never started
    FoundMissing,     // refused: the problem item is gone
    FoundPaused,      // refused (pause): it is paused already
    FoundResumed,     // refused (resume): it is not paused
};

struct FinishResult
{
    Transition transition = Transition::FoundFinished;
    bool orderComplete = false; // no problem item of the order is left open
};

// What posting the mechanic's observation did.
struct ObservationPost
{
    bool written = false; // this call wrote the observation
    bool merged = false;  // the stored text had changed elsewhere: both kept
    bool stamped = false; // this call wrote the user's stamp
    QString stored;       // the observation as stored now
    QString refusal;      // not written: the text does not fit its column (message for the person)
    bool gone = false;    // not written: the problem item no longer exists
};

// What becomes of an observation typed over `loaded` when the stored text is
// `stored` now: the typed text when nobody else changed it; otherwise the
// stored text first and, on a line of its own, what was added here (the
// whole typed text when it was rewritten rather than added to).
struct MergedObservation
{
    QString text;
    bool merged = false; // both texts kept
};
MergedObservation mergeObservation(const QString& stored, const QString& loaded, const QString& text);

// The warning for a transition refused because another terminal moved the
// problem item first; empty for Done.
QString refusalText(Transition t);

// The log texts of the transitions (LogIniciado ...) are in RepairEvents.h,
// beside the readers that recognise them.

// The reasons offered for a pause.
QStringList pauseReasons();
// The reason as the log row ends with it: the chosen reason, then what was
// typed, if anything.
QString pauseReasonText(const QString& chosen, const QString& typed);

// The statements of a repair: box assignment, buttons, start, finish,
// reopen, completion, log row, the pending-request test and the mechanic's
// observation. Holds no widget; the screen asks and shows, this writes.
//
// Guarded statements are judged by numRowsAffected(), which with the
// driver's default connection counts rows CHANGED, not rows matched
// (CLIENT_FOUND_ROWS is off). Every guard here excludes the value its
// statement writes (status <> 'M' for a start that writes 'M', status = 'F'
// for a reopen that writes 'M', ...), so a matched row is always a changed
// row and the count answers "did this terminal make the transition".
class Repair
{
public:
    // `user`: the person acting, who logged in for it; what the repair writes
    // and logs is in that name.
    Repair(data::Database& db, RepairTarget target, UserContext user);

    const RepairTarget& target() const { return m_target; }

    // Every opening of the work screen gives the problem's item lines the
    // user's box. One statement, no transaction. `updateSent`, when given,
    // turns true once the write has been sent (before that, a failure wrote
    // nothing).
    void assignBox(bool* updateSent = nullptr);

    // Reads the problem item's dates (LiberaBotoes), and whether a repair
    // under repair is paused.
    RepairButtons buttons();
    // The same from the problem item's row alone (a key lookup): pausar and
    // retomar are left off, for a caller that has the pause state from a
    // background read of the log.
    RepairButtons stampButtons();

    // A parts request of the order and problem item still pending ('P').
    bool hasPendingRequest();
    // The problem item has no start date (finish refused).
    bool notStarted();

    // The writes of a start, all in one transaction, under the lock of the
    // order's row. Throws DbError after rolling everything back.
    Transition start();
    // The writes of a finish and, when it was the last open problem item, the
    // order's completion; one transaction under the lock of the order's row,
    // so that of two finishes at the same moment exactly one completes it.
    FinishResult finish();
    // Back from finished to under repair; one transaction, under the same
    // lock.
    Transition reopen();

    // A pause of a repair under repair and not paused, and the resume of a
    // paused one: one log row each; the problem item stays under repair for
    // the office. Each runs in one transaction that first claims the problem
    // item's row with a write that leaves it as it was (see claimRepair()),
    // so that two terminals pausing at once run one after the other and the
    // second finds the first one's pause. `reason` follows the description
    // in the pause's row. Throws DbError after rolling everything back.
    Transition pause(const QString& reason);
    Transition resume();
    // Empty when the pause's log text with this reason fits the log's
    // column; otherwise the message for the person (told before anything is
    // written: the office's log may be latin1).
    QString pauseTextRefusal(const QString& reason);

    // The mechanic's observation: written to the problem item, then stamped
    // with the user when it is longer than 5 characters after trimming and
    // nobody stamped it yet. `loaded` is the text the screen showed when it
    // opened (or last posted): an unchanged text is not written at all, and
    // when another terminal changed the stored text meanwhile, both are kept
    // (the stored text first, then what this screen added).
    ObservationPost postObservation(const QString& text, const QString& loaded, bool usurObsEmpty);

    // Text without leading and trailing blanks and control characters.
    static QString trimmed(const QString& text);

    // Runs in a pause or a resume after the log was read and before the row
    // is claimed again, with nothing held: the moment where a colleague's
    // action or the office can come between (for tests).
    void setBetweenClaims(std::function<void()> hook) { m_betweenClaims = std::move(hook); }

private:
    // One run of each action; the public ones run these through
    // data::oneWinner (again after a cluster's refusal, never blindly after a
    // lost write).
    Transition startOnce();
    FinishResult finishOnce();
    Transition reopenOnce();
    Transition pauseOnce(const QString& reason);
    Transition resumeOnce();
    ObservationPost postObservationOnce(const QString& text, const QString& loaded, bool usurObsEmpty);
    // After a lost write: whether the problem item's `column` names this user.
    bool stampedByUser(const QString& column);

    void writeLog(const char* action, const QString& suffix = QString());
    // Claims the problem item's row (data::claimRows) when it is under
    // repair; false when it is not (nothing claimed).
    bool claimRepair();
    // Before a read-back on a cluster, the row the lost action claimed (the
    // order's, or the repair's for a pause or a resume) claimed again and
    // committed, so that the lost transaction can never commit later.
    enum class Claim { Order, Repair };
    void fenceLostWrite(Claim claim);
    // Paused now, by the log (outside any transaction).
    bool pausedNow();
    // Claims the problem item's row for a pause or a resume, in `tx`, and
    // tells whether the repair is paused now, exactly, without reading the
    // log's history while the row is held (see Repair.cpp). Empty when the
    // item is no longer under repair (nothing written).
    std::optional<bool> claimWithPauseState(std::optional<data::Transaction>& tx);
    void lockOrder();
    // The state found after a guard matched no row.
    Transition found();

    data::Database& m_db;
    RepairTarget m_target;
    UserContext m_user;
    std::function<void()> m_betweenClaims;
};

} // namespace workshop
