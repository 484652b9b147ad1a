#pragma once

namespace peelmark {

// Installs Qt's own translations (standard buttons, file dialogs, the edit
// menus of text boxes) for the user's interface language, so that they speak
// the language of the loaded language file; replaces those of an earlier
// call. Installs none when no language file is loaded, or when Qt has no
// translation for that language: everything stays English then. Returns
// whether a translation was installed.
bool InstallQtTranslations();

} // namespace peelmark
