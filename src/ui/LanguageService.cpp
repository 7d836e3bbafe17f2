/*
 * Keeps the loaded language tables, each a name and a map from keys to texts, in one process-wide
 * service, and translates texts that begin with "${". AddLanguage makes the new table current,
 * SetLanguage switches to one by case-insensitive name, and Clear drops them all. Each of these
 * emits LanguageChanged, so that widgets can redraw. The free functions go through the same
 * service: the unit helpers fall back to English words, and FormatText and FormatNumbers fill a
 * translated format.
 */
#include "ui/LanguageService.h"

#include <QFile>
#include <QXmlStreamReader>

#include "base/Log.h"

namespace kavelo {

LanguageService& LanguageService::Instance() {
    // Constructed on first use and shared by every caller.
    static LanguageService service;
    return service;
}

bool LanguageService::AddLanguage(const QString& file, const QString& name) {
    // Once the limit is reached, a table is refused before its file is even opened.
    if (static_cast<int>(mTables.size()) >= kMaxLanguages) {
        LogPrintA("language table %s refused: %d tables loaded already\n",
                  name.toUtf8().constData(), kMaxLanguages);
        return false;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        LogPrintA("language table %s cannot be opened\n", file.toUtf8().constData());
        return false;
    }
    Table table;
    table.name = name;
    QXmlStreamReader xml(&in);
    while (!xml.atEnd()) {
        // Only start elements named Text, in any case, are read, wherever they are nested. An
        // element without both an id and a value is skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name().compare(QLatin1String("Text"), Qt::CaseInsensitive) != 0) continue;
        QString id, value;
        bool hasId = false, hasValue = false;
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            if (attribute.name().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
                id = attribute.value().toString();
                hasId = true;
            } else if (attribute.name().compare(QLatin1String("value"), Qt::CaseInsensitive) == 0) {
                value = attribute.value().toString();
                hasValue = true;
            }
        }
        if (hasId && hasValue) table.texts.insert(id, value);
    }
    // A malformed file adds nothing, not even the entries read before the error, and the current
    // language stays.
    if (xml.hasError()) {
        LogPrintA("language table %s is malformed: %s\n", file.toUtf8().constData(),
                  xml.errorString().toUtf8().constData());
        return false;
    }
    mTables.push_back(std::move(table));
    mCurrent = static_cast<int>(mTables.size()) - 1;
    emit LanguageChanged();
    return true;
}

bool LanguageService::SetLanguage(const QString& name) {
    for (size_t i = 0; i < mTables.size(); ++i) {
        // Names compare without case, and the first match wins. An unknown name changes nothing
        // and emits nothing.
        if (mTables[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            mCurrent = static_cast<int>(i);
            emit LanguageChanged();
            return true;
        }
    }
    return false;
}

QString LanguageService::GetLanguage() const {
    return mCurrent < 0 ? QString() : mTables[mCurrent].name;
}

QString LanguageService::GetText(const QString& text) const {
    // Plain text is returned untouched, without the line-break replacement. A key missing from the
    // current table, or any key when no table is current, comes back as itself.
    if (!text.startsWith(QLatin1String("${"))) return text;
    QString result = text;
    if (mCurrent >= 0) result = mTables[mCurrent].texts.value(text, text);
    // The three-character marker becomes a newline: "a{\n}b" turns into "a", a line break and "b".
    result.replace(QLatin1String("{\\n}"), QLatin1String("\n"));
    return result;
}

QStringList LanguageService::Keys(const QString& name) const {
    for (const Table& table : mTables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0) return table.texts.keys();
    return {};
}

void LanguageService::Clear() {
    mTables.clear();
    mCurrent = -1;
    emit LanguageChanged();
}

QString GetText(const QString& text) { return LanguageService::Instance().GetText(text); }

QString UnitText(const QString& key, const QString& english) {
    const QString text = GetText(key);
    // A key counts as untranslated when its text equals the key, so a key that is translated to
    // itself also gives the English word.
    return text == key ? english : text;
}

QString DbUnit() { return UnitText(QStringLiteral("${unit_db}"), QStringLiteral("dB")); }

QString HzUnit() { return UnitText(QStringLiteral("${unit_hz}"), QStringLiteral("Hz")); }

namespace {

QString Format(const QString& text, const FormatArg* next, const FormatArg* end) {
    const QString format = GetText(text);
    QString out;
    // "%%" gives one "%". "%d" or "%s" takes the next argument only when its kind matches;
    // otherwise the characters are copied and the argument waits. "%s %d" with the number 5 alone
    // gives "%s 5". Arguments left over are ignored.
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        const QChar following = i + 1 < format.size() ? format.at(i + 1) : QChar();
        if (c == QLatin1Char('%') && following == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if (c == QLatin1Char('%') && next != end &&
                   following == QLatin1Char(next->isNumber ? 'd' : 's')) {
            out += next->isNumber ? QString::number(next->number) : next->text;
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

QString FormatText(const QString& text, std::initializer_list<FormatArg> args) {
    return Format(text, args.begin(), args.end());
}

QString FormatNumbers(const QString& text, std::initializer_list<long long> numbers) {
    const std::vector<FormatArg> args(numbers.begin(), numbers.end());
    return Format(text, args.data(), args.data() + args.size());
}

}  // namespace kavelo
