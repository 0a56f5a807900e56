#pragma once

#include "data/connection/DbError.h"

#include <QString>

namespace data {

// What a person reads for a database error: the terminal's own Portuguese
// text when the error carries one, otherwise a Portuguese sentence for the
// server's or the client library's error (by its native code) that says
// what happened and what to do. The server's own words are for the log
// (DbError::serverText), never the only thing a person sees.
QString forPerson(const DbError& e);

// The same from a native code and the server's text alone.
QString forPerson(const QString& nativeCode, const QString& serverText);

} // namespace data
