#pragma once

#include "data/connection/DbError.h"
#include "data/rows/RowReader.h"
#include "workshop/board/Session.h"
#include "workshop/Identifiers.h"
#include "workshop/login/UserContext.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace workshop {

// How a credential check ended.
enum class LoginOutcome {
    Ok,               // the user was found and may act
    WrongCredentials, // no user with that name or code and password
    Refused,          // the user exists but its status is "N"
};

// What a credential check ended with.
struct LoginResult
{
    LoginOutcome outcome = LoginOutcome::WrongCredentials;
    // Who logged in: set when the user was found and is not refused.
    std::optional<UserContext> user;
    // The check made the user the technician of the take-over order.
    bool tookOver = false;
};

// The credential check of the login dialog, without the dialog: finds the
// user by login name or by user code (the digits of name) with password, on
// the session's QueryLogin, which keeps the user's row afterwards.
//
// A refused user (status exactly "N") is turned away before anything is
// stored or written. Otherwise the person is read; when the login comes
// from the take-over screen, takeOverOrder is the service order it shows,
// and the user is made its technician while it still has none (tookOver
// tells whether that changed it) and both views are read again; then the
// box, its speciality and the company are looked up, and the waiting list is
// asked to rebuild. Each value is stored as soon as it is read, over the
// session's last login, so a database error (thrown as data::DbError) leaves
// what was stored before it in place there.
LoginResult checkLogin(Session& session, const QString& name, const QString& password,
                       const OrderNumber& takeOverOrder = {});

// The same check in two halves, so that its statements can run away from
// the window's thread: readLogin() runs them on any connection and keeps
// what each one read; applyLogin() then stores it on the window's thread,
// step by step as checkLogin() does. What the check read, up to where it
// stopped.
struct LoginRead
{
    // The user lookup ran: its rows (none for wrong credentials) for
    // QueryLogin, and how it ended.
    bool userRead = false;
    QStringList userFields;
    data::Rows userRows;
    LoginOutcome outcome = LoginOutcome::WrongCredentials;
    // The take-over's assignment ran, and changed the order.
    bool assignRan = false;
    bool tookOver = false;
    // The employee's box (as read: empty when none), then its names when
    // there is a box.
    bool boxCodeRead = false;
    QString codbox;
    bool boxNamesRead = false;
    bool boxFound = false;
    QString boxName;
    QString speciality;
    QString specialityCode;
    // The company's code, as read.
    bool companyRead = false;
    QString company;
    // Where it stopped, the typed password blanked out of its texts.
    std::optional<data::DbError> error;

    // The person was found and may act: the check got past the user lookup
    // with a user that is not refused.
    bool userFound() const { return userRead && outcome == LoginOutcome::Ok; }
};

// Runs the check's statements on `db`, on whatever thread owns it. Touches
// neither the session nor anyone's values; a database error is kept in
// the answer with what was read before it, never thrown.
LoginRead readLogin(data::Database& db, const QString& name, const QString& password,
                    const OrderNumber& takeOverOrder = {});

// Stores what readLogin() read, in the check's order: the user's row on
// QueryLogin, the user's values into `who`, the take-over's refresh of both
// lists, the box, the waiting list's rebuild, the company. `who` comes in
// as the session's last login and keeps what the check does not read (or
// did not get to); when the user was found it becomes the session's last
// login, also when the refresh throws. Window's thread. Throws
// data::DbError only when the lists' refresh runs here and fails.
void applyLogin(Session& session, const LoginRead& read, UserContext& who, const OrderNumber& takeOverOrder = {});

} // namespace workshop
