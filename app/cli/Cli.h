#pragma once

// The command-line programs: they never open a window, so they work without
// a display, and report to the terminal instead of a message box.

#include "data/connection/ConnectionSettings.h"
#include "data/connection/DbError.h"

#include <QStringList>
#include <QTextStream>

namespace cli {

QTextStream& out();
QTextStream& err();

// The host from sys.txt at each connection attempt, as the window reads it;
// a missing file is said on stderr and keeps the program from connecting.
data::BeforeConnect beforeConnect();

// A database error as the command-line programs tell it, on stderr: `lead`
// ("erro: "), a Portuguese sentence that says what to look at, then the
// server's or client library's own words on a line of their own, for
// whoever looks after the server. Both go to the log too.
void printDbError(const QString& lead, const data::DbError& e);

// --check: what is in use and where it came from, then the connection.
// Exits 0 when all is well, CheckWarnings when nothing is missing but it
// warned (an "AVISO" line: a table without transactions, a settings file
// readable by all, a log that cannot be written, a cluster node passed over,
// ...), 1 when something is missing or it could not connect.
inline constexpr int CheckWarnings = 3;
int check();
// --print-board: the board and the waiting list as tab-separated text.
int printBoard();
// --report FROM [TO] [--report-html FILE]: the day in numbers, read only.
int report(const QStringList& args);

} // namespace cli
