#pragma once

#include <QString>

#include "ui/SettingKeys.h"

namespace kavelo {

// The configuration file "kavelo.ini" (INI, section "config", integer keys: "lan",
// the memory window's "mem_addr" and "mem_data", the calibration's "irc_steps" and
// "irc_target", the main window's "delay_unit" and "eq_mode", and the Auto EQ
// window's choices). The path is worked out on each access.
class ConfigFile {
public:
    // "<config folder>/kavelo4to8/kavelo.ini", or "./kavelo.ini" when that folder
    // cannot be found or created.
    static QString ConfigPath();

    ConfigFile() = default;
    // A file at a fixed path (tests, tools).
    explicit ConfigFile(QString path) : mPath(std::move(path)) {}

    QString Path() const { return mPath.isEmpty() ? ConfigPath() : mPath; }
    // The key's value; `fallback` when the file or key is missing or not a number.
    int GetInt(const QString& key, int fallback = 0) const;
    // Writes the key as decimal text; false (and a log line) when the file cannot be
    // written.
    bool SetInt(const QString& key, int value);
    // Text keys (a file name, a typed value); `fallback` when the key is missing.
    QString GetString(const QString& key, const QString& fallback = {}) const;
    bool SetString(const QString& key, const QString& value);

private:
    QString mPath;
};

// The configuration file as the windows' store of settings kept between openings.
SettingKeys ConfigFileKeys();

}  // namespace kavelo
