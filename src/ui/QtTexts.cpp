/*
 * Keeps one static QTranslator loaded with Qt's own translation for the language in use.
 * FollowLanguageWithQtTexts connects it to LanguageChanged only once and applies the current
 * language right away. Each switch removes the translator first, so English or an unknown language
 * leaves Qt's texts in English.
 */
#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSet>
#include <QTranslator>

#include "base/Log.h"
#include "ui/LanguageService.h"

namespace kavelo {

namespace {

void ShowQtTextsIn(QTranslator& translator, const QString& language) {
    // Removed before loading, so a language without a file leaves no earlier translation
    // installed.
    QCoreApplication::removeTranslator(&translator);
    const QString name = QtTranslationName(language);
    if (name.isEmpty()) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator.load(name, folder)) {
        QCoreApplication::installTranslator(&translator);
        return;
    }
    // Static across calls, so switching repeatedly to a language whose file is missing logs once.
    static QSet<QString> told;
    if (!told.contains(name)) {
        told.insert(name);
        LogPrintA("Qt's own texts: %s not found in %s; file dialogs stay in English\n",
                  name.toUtf8().constData(), folder.toUtf8().constData());
    }
}

}  // namespace

QString QtTranslationName(const QString& language) {
    // Matched without regard to case: "RU" gives "qtbase_ru", while "en" gives an empty name.
    if (language.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("qtbase_ru");
    if (language.compare(QLatin1String("cn_zh"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("qtbase_zh_CN");
    return {};
}

void FollowLanguageWithQtTexts() {
    static QTranslator translator;
    static bool following = false;
    // The guard keeps repeated calls from adding a second connection.
    if (!following) {
        following = true;
        QObject::connect(&LanguageService::Instance(), &LanguageService::LanguageChanged, [] {
            ShowQtTextsIn(translator, LanguageService::Instance().GetLanguage());
        });
    }
    ShowQtTextsIn(translator, LanguageService::Instance().GetLanguage());
}

}  // namespace kavelo
