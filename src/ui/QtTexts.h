#pragma once

#include <QString>

namespace kavelo {

// Qt's own texts (the file dialogs, the edit menu of text fields, standard
// buttons) follow the language in use, from the translations of Qt installed on
// the system; without them they stay in English and the log says so once per
// language.
void FollowLanguageWithQtTexts();

// The name of Qt's translation file for one of the application's languages
// ("qtbase_ru"); empty for English and unknown names.
QString QtTranslationName(const QString& language);

}  // namespace kavelo
