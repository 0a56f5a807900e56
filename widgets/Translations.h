#pragma once

class QCoreApplication;

namespace ui {

// Qt's own texts (the standard buttons of the message boxes, the context
// menus of the text boxes, the dialogs, the command line's help) in Brazilian
// Portuguese, whatever the system's language: every text of the terminal is
// Portuguese. The catalogues are those the distribution installs with Qt
// (Debian: qt6-translations-l10n), or a translations/ folder beside the
// program. Returns false when none was found; the texts then stay English.
bool loadPortugueseTranslations(QCoreApplication& app);

} // namespace ui
