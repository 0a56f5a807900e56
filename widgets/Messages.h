#pragma once

#include <QString>

class QWidget;

namespace ui {

// Every message box of the terminal goes through here, with the text, caption
// and icon that the screen asks for. Tests install a scripted double.
class Messages
{
public:
    virtual ~Messages() = default;
    // Question with Yes and No; true only for Yes.
    virtual bool ask(const QString& text, const QString& caption) = 0;
    // Warning with OK.
    virtual void warn(const QString& text, const QString& caption) = 0;
    // Information with OK.
    virtual void inform(const QString& text, const QString& caption) = 0;
    // The default error report: the error's text with OK.
    virtual void error(const QString& text, const QString& caption) = 0;
};

// The installed implementation (real message boxes unless replaced).
Messages& messages();
// Replaces the implementation; nullptr restores the real boxes. Not owned.
// Returns the one it replaces (nullptr for the real boxes).
Messages* installMessages(Messages* m);

// The default error report for a failed action. `original`: the server's
// or the client library's own words the text was made from, for the log
// only (see data::forPerson).
void reportError(const QString& text, const QString& original = {});

} // namespace ui
