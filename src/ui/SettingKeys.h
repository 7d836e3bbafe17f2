#pragma once

#include <QString>
#include <functional>

namespace kavelo {

// Settings a window keeps between openings, in the store the application gives
// it (its configuration file), kept as text: whole numbers as their decimal
// text. `get` returns a null QString for a key never stored; empty functions
// keep nothing.
struct SettingKeys {
    std::function<QString(const QString& key)> get;
    std::function<void(const QString& key, const QString& value)> set;

    // The stored text, or `fallback` for a key never stored.
    QString GetText(const QString& key, const QString& fallback = QString()) const {
        const QString stored = get ? get(key) : QString();
        return stored.isNull() ? fallback : stored;
    }
    // The stored whole number, or `fallback` when none is stored there.
    int Get(const QString& key, int fallback) const {
        bool ok = false;
        const int value = GetText(key).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }
    void SetText(const QString& key, const QString& value) const {
        if (set) set(key, value);
    }
    void Set(const QString& key, int value) const { SetText(key, QString::number(value)); }
};

}  // namespace kavelo
