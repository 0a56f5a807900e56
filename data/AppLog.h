#pragma once

#include <QString>

// The terminal's own log file: what a person saw go wrong, what the
// connection did, and every write made on a person's behalf. One line per
// event, appended; the file is kept under a size limit with a few older
// files beside it. Safe to call from any thread, and from several processes
// of the same user at once: each line is written whole or not at all, and
// the size check and the move to the older files happen under an advisory
// lock on vantorel.log.lock, so two terminals never rotate over each other.
// Texts are never allowed to carry a password: every secret registered with
// addSecret() is blanked out, also in the escaped forms a server echoes.
//
// The file lives in the user's state folder ($XDG_STATE_HOME/vantorel, by
// default ~/.local/state/vantorel; the local application data folder on
// Windows) unless VANTOREL_LOG_DIR names another folder.
namespace applog {

// An action written on a person's behalf: who (login and user code), which
// service order and problem item (empty when none), and what was done.
void action(const QString& user, const QString& order, const QString& item, const QString& what);

// An error report that a person saw (the text of the message box).
void error(const QString& text);

// A line of another kind (start of the program, a warning that ends it...).
void note(const QString& text);

enum class Link { Up, Down };

// The state of a connection to the server, by connection name. Only changes
// are written: the first opening, a loss, and the recovery after a loss; a
// connection that keeps failing writes one line, not one per attempt.
void connection(Link state, const QString& connectionName, const QString& detail = {});

// Blanks out this text wherever it would appear in a line (the database
// password). Empty texts are ignored.
void addSecret(const QString& secret);

// The text with every registered secret, and `extra` when given, replaced by
// "***": as typed and as a server echoes it inside a quoted literal (quotes
// doubled or backslash-escaped). Only whole tokens are blanked, so a
// one-character password does not eat every matching digit of a line.
QString redact(const QString& text, const QString& extra = {});

// Why the log cannot be written where it would be (the folder cannot be
// created or written, the file cannot be appended to), in Portuguese; empty
// when it can. Used by --check; may create the folder.
QString writableProblem();

// The log file in use (created on first write).
QString path();

// Size limit of the file in bytes and the number of older files kept
// (name.1, name.2 ...). Defaults: 1 MiB and 2.
void setLimits(qint64 maxBytes, int keep);
// Another folder for the file (tests); empty goes back to the default.
void setDirectory(const QString& folder);
// Forgets the connections' states (tests).
void resetConnectionStates();

} // namespace applog
