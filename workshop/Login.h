#pragma once

#include "workshop/Session.h"

#include <QString>

namespace workshop {

// How a credential check ended.
enum class LoginOutcome {
    Ok,               // the user context holds the user
    WrongCredentials, // no user with that name or code and password
    Refused,          // the user exists but its status is "N"
};

// The credential check of the login dialog, without the dialog: finds the
// user by login name or by user code (the digits of name) with password, on
// the session's QueryLogin, which keeps the user's row afterwards.
//
// A refused user (status exactly "N") is turned away before anything is
// stored or written. Otherwise the user context is filled; when the login
// comes from the take-over screen, takeOverOrder is the service order it
// shows, and the user is made its technician while it still has none
// (*tookOver tells whether that changed it) and both views are read again;
// then the box, its speciality and the company are looked up, and the
// waiting list is asked to rebuild. Each value is stored as soon as it is
// read, so a database error (thrown as data::DbError) leaves what was stored
// before it in place.
LoginOutcome checkLogin(Session& session, const QString& name, const QString& password,
                        const QString& takeOverOrder = QString(), bool* tookOver = nullptr);

} // namespace workshop
