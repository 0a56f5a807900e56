/*
 * Routes every message box through one replaceable Messages object. messages() returns the
 * installed one or, when none is installed, a function-local BoxMessages that shows modal
 * QMessageBox dialogs over the active window. reportError logs the text together with the server's
 * own words, then shows only the redacted text.
 */
#include "widgets/Messages.h"

#include "data/AppLog.h"

#include <QApplication>
#include <QMessageBox>

#include <utility>

namespace ui {

namespace {

class BoxMessages : public Messages
{
public:
    bool ask(const QString& text, const QString& caption) override
    {
        // No is the default button, so pressing Enter without choosing answers no.
        return QMessageBox::question(QApplication::activeWindow(), caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No)
            == QMessageBox::Yes;
    }
    void warn(const QString& text, const QString& caption) override
    {
        QMessageBox::warning(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
    }
    void inform(const QString& text, const QString& caption) override
    {
        QMessageBox::information(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
    }
    void error(const QString& text, const QString& caption) override
    {
        QMessageBox::critical(QApplication::activeWindow(), caption, text, QMessageBox::Ok);
    }
};

BoxMessages& boxes()
{
    static BoxMessages b;
    return b;
}

Messages* g_installed = nullptr;

} // namespace

Messages& messages()
{
    return g_installed ? *g_installed : boxes();
}

Messages* installMessages(Messages* m)
{
    return std::exchange(g_installed, m);
}

void reportError(const QString& text, const QString& original)
{
    // The original is appended in brackets only when it is non-empty and differs from the text;
    // e.g. text Falha with original timeout is logged as Falha [timeout].
    applog::error(original.isEmpty() || original == text ? text : text + QStringLiteral(" [") + original + QLatin1Char(']'));
    // A server message may quote the database password back.
    messages().error(applog::redact(text), QStringLiteral("Erro"));
}

} // namespace ui
