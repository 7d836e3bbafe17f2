/*
 * Tests the process-wide LanguageService: registering the three language tables, resolving
 * "${key}" texts, filling numbers and texts into translated formats, picking the startup language
 * from a config value, and making Qt's own texts follow the chosen language. Because every test
 * shares the singleton, the fixture registers the tables before each test and clears them
 * afterwards. The key checks scan the project's sources and skin layouts for "${...}" keys. They
 * then require that all three tables hold the same keys, with the same printf-style conversions in
 * the same order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>

#include "app/MainWnd.h"
#include "ui/LanguageService.h"
#include "ui/QtTexts.h"

namespace kavelo {
namespace {

class LanguageTables : public ::testing::Test {
protected:
    void SetUp() override { RegisterLanguages(); }
    // Clear keeps one test's tables and current language from reaching the next test through the
    // singleton.
    void TearDown() override { LanguageService::Instance().Clear(); }
};

TEST_F(LanguageTables, RegistersThreeTablesInOrderAndRefusesAFourth) {
    LanguageService& service = LanguageService::Instance();
    EXPECT_EQ(service.GetLanguage(), "ru");  // the table loaded last is current
    // Three tables are the limit: a fourth is refused even with a file that loads.
    EXPECT_FALSE(service.AddLanguage(":/skin/lan/lan_en.xml", "de"));
    // Names match without regard to case: "CN_ZH" selects the table that GetLanguage reports as
    // "cn_zh".
    EXPECT_TRUE(service.SetLanguage("CN_ZH"));
    EXPECT_EQ(service.GetLanguage(), "cn_zh");
    // An unknown name returns false and leaves the current language as it was.
    EXPECT_FALSE(service.SetLanguage("fr"));
    EXPECT_EQ(service.GetLanguage(), "cn_zh");
}

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};
// gtest finds this overload by argument-dependent lookup, so a failing case is printed by its
// name.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Deriving from LanguageTables gives each parameter fresh tables from SetUp.
class GetTextRules : public LanguageTables, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GetTextRules, ResolvesInEnglish) {
    LanguageService::Instance().SetLanguage("en");
    EXPECT_EQ(GetText(QString::fromUtf8(GetParam().input)).toStdString(), GetParam().expected);
}

// Only a whole "${key}" is looked up, and an unknown key comes back unchanged. Inside an unknown
// key, "{\n}" becomes a real line break ("${x{\n}y}" gives "${x\ny}"), while in plain text it is
// left as written. The lambda names each instance after TextCase::name.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetTextRules,
    ::testing::Values(TextCase{"empty", "", ""}, TextCase{"plain", "plain text", "plain text"},
                      TextCase{"plain_with_break", "a{\\n}b", "a{\\n}b"},
                      TextCase{"known_key", "${tips}", "Notice"},
                      TextCase{"unknown_key", "${no_such_key}", "${no_such_key}"},
                      TextCase{"unknown_key_with_break", "${x{\\n}y}", "${x\ny}"},
                      TextCase{"dollar_without_brace", "$tips", "$tips"}),
    [](const auto& info) { return std::string(info.param.name); });

// Language texts used as number formats: the numbers land where "%d" stands,
// and nothing else in a text is taken for a conversion.
TEST_F(LanguageTables, FormatNumbersFillsOnlyTheNumbersGiven) {
    LanguageService::Instance().SetLanguage("en");
    struct Row {
        const char* text;
        std::initializer_list<long long> numbers;
        const char* expected;
    };
    // "%d of %d" with {7} gives "7 of %d": a conversion with no number left stays as written. In
    // "%s at %d%%", "%s" is untouched, "%d" takes 5 and "%%" becomes one "%".
    const Row rows[] = {
        {"${update_progress_mcu}", {42}, "Updating MCU firmware: 42%"},
        {"v%d.%d or v%d.%d", {1, 17, 1, 18}, "v1.17 or v1.18"},
        {"%d of %d", {7}, "7 of %d"},     // more conversions than numbers
        {"%s at %d%%", {5}, "%s at 5%"},  // only %d and %% are conversions
        {"100%", {}, "100%"},             // a lone percent sign stays
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatNumbers(QString::fromUtf8(r.text), r.numbers).toStdString(), r.expected)
            << r.text;
}

// Texts and numbers: each conversion takes the next argument only when the
// kinds agree, so a translation with swapped conversions cannot misread one.
TEST_F(LanguageTables, FormatTextFillsTextsAndNumbersInOrder) {
    LanguageService::Instance().SetLanguage("en");
    struct Row {
        const char* text;
        std::initializer_list<FormatArg> args;
        const char* expected;
    };
    // In "%s then %d" with {5, "x"}, "%s" meets a number and stays, "%d" takes the 5, and "x" is
    // never used. In the last row, the inserted "%d" is not read again as a conversion.
    const Row rows[] = {
        {"${load_scene_tips1}", {3, QStringLiteral("Club")}, "Load preset 3 \"Club\"?"},
        {"${same_name_tips}",
         {QStringLiteral("Bass"), 4, QStringLiteral("Bass")},
         "The name \"Bass\" is already used by preset 4 (\"Bass\")."},
        {"%s then %d", {5, QStringLiteral("x")}, "%s then 5"},  // kinds swapped
        {"%s %s", {QStringLiteral("a")}, "a %s"},               // fewer arguments
        {"%d%% %s", {50, QStringLiteral("%d")}, "50% %d"},      // an argument is not re-read
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatText(QString::fromUtf8(r.text), r.args).toStdString(), r.expected)
            << r.text;
}

TEST_F(LanguageTables, StartupLanguageFromConfigValue) {
    const struct {
        int lan;
        const char* expected;
    } cases[] = {{0, "en"}, {1, "cn_zh"}, {2, "ru"}, {7, "ru"}, {-1, "ru"}};
    for (const auto& c : cases) {
        RegisterLanguages();
        SelectConfiguredLanguage(c.lan);
        EXPECT_EQ(LanguageService::Instance().GetLanguage().toStdString(), c.expected)
            << "lan=" << c.lan;
    }
}

// Every "${key}" written in the sources or the layouts must be in all three tables.
QSet<QString> KeysUsedInProject() {
    QSet<QString> keys;
    // Only keys made of letters, digits and underscores are matched, so "${x{\n}y}"-style texts
    // are not collected.
    const QRegularExpression pattern(QStringLiteral(R"(\$\{[A-Za-z0-9_]+\})"));
    const QString root = QStringLiteral(KAVELO_SOURCE_DIR);
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/skin/xml")}) {
        QDirIterator it(root + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // A file that cannot be opened is skipped without failing the scan.
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto& match : pattern.globalMatch(text)) keys.insert(match.captured());
        }
    }
    return keys;
}

TEST_F(LanguageTables, EveryKeyUsedIsInEveryTable) {
    const QSet<QString> used = KeysUsedInProject();
    // An empty set would let the loop below pass without checking anything, for example if the
    // source root were wrong.
    ASSERT_FALSE(used.isEmpty());
    for (const char* language : {"en", "cn_zh", "ru"}) {
        const QStringList keys = LanguageService::Instance().Keys(language);
        const QSet<QString> have(keys.begin(), keys.end());
        for (const QString& key : used)
            EXPECT_TRUE(have.contains(key)) << key.toStdString() << " missing in " << language;
    }
}

TEST_F(LanguageTables, TablesHaveTheSameKeysAndFormatConversions) {
    LanguageService& service = LanguageService::Instance();
    // Matches a percent sign with optional flags, width and precision, then a letter or a second
    // "%". "%d%% %s" yields "%d", "%%", "%s"; a lone trailing "%" matches nothing.
    const QRegularExpression conversion(QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?[a-zA-Z%]"));
    auto conversions = [&](const QString& text) {
        QStringList found;
        for (const auto& m : conversion.globalMatch(text)) found << m.captured();
        return found;
    };
    QStringList english = service.Keys("en");
    // Sorting makes the key comparison independent of table order.
    english.sort();
    for (const char* language : {"cn_zh", "ru"}) {
        QStringList other = service.Keys(language);
        other.sort();
        EXPECT_EQ(other, english) << language;
    }
    for (const QString& key : english) {
        // Set again on each pass because the inner loop leaves another language current.
        service.SetLanguage("en");
        const QStringList reference = conversions(GetText(key));
        for (const char* language : {"cn_zh", "ru"}) {
            service.SetLanguage(language);
            // The order counts: a translation that swaps "%s" and "%d" fails here.
            EXPECT_EQ(conversions(GetText(key)), reference) << key.toStdString() << " " << language;
            EXPECT_FALSE(GetText(key).trimmed().isEmpty()) << key.toStdString();
        }
    }
}

// Qt's own texts (a file dialog's "Look in:") follow the language chosen, and go
// back to English with it.
TEST_F(LanguageTables, QtsOwnTextsFollowTheLanguage) {
    EXPECT_EQ(QtTranslationName("ru"), "qtbase_ru");
    EXPECT_EQ(QtTranslationName("cn_zh"), "qtbase_zh_CN");
    // English and unknown names map to no Qt translation file.
    EXPECT_EQ(QtTranslationName("en"), "");
    EXPECT_EQ(QtTranslationName("de"), "");
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's installed translation files the texts cannot change, so the test skips rather
    // than fails.
    if (!QFile::exists(folder + "/qtbase_ru.qm"))
        GTEST_SKIP() << "Qt's translations are not installed in " << folder.toStdString();
    const QString english = QStringLiteral("Look in:");
    auto shown = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    LanguageService& service = LanguageService::Instance();
    service.SetLanguage("en");
    // Called once; the later SetLanguage calls must switch Qt's texts on their own.
    FollowLanguageWithQtTexts();
    EXPECT_EQ(shown(), english);
    for (const char* language : {"ru", "cn_zh"}) {
        service.SetLanguage(language);
        EXPECT_NE(shown(), english) << language;
    }
    service.SetLanguage("en");
    EXPECT_EQ(shown(), english);
}

}  // namespace
}  // namespace kavelo
