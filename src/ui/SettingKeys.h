#pragma once

#include <QString>
#include <functional>

namespace kavelo {

// Whole-number settings a window keeps between openings, in the store the
// application gives it (its configuration file). `get` returns `fallback` for a
// key never stored; empty functions keep nothing.
struct SettingKeys {
    std::function<int(const QString& key, int fallback)> get;
    std::function<void(const QString& key, int value)> set;

    int Get(const QString& key, int fallback) const { return get ? get(key, fallback) : fallback; }
    void Set(const QString& key, int value) const {
        if (set) set(key, value);
    }
};

}  // namespace kavelo
