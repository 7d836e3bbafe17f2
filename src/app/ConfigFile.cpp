/*
 * Reads and writes the INI settings under the "config" group. Each call opens a fresh QSettings on
 * Path(), so the file is reread for every get and written through at once for every set.
 */
#include "app/ConfigFile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "base/Log.h"

namespace kavelo {

namespace {
QString Qualified(const QString& key) { return QStringLiteral("config/") + key; }
}  // namespace

QString ConfigFile::ConfigPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!base.isEmpty()) {
        const QString folder = base + QStringLiteral("/kavelo4to8");
        // If the folder cannot be made, the current directory is used instead.
        if (QDir().mkpath(folder)) return folder + QStringLiteral("/kavelo.ini");
    }
    return QDir::currentPath() + QStringLiteral("/kavelo.ini");
}

int ConfigFile::GetInt(const QString& key, int fallback) const {
    QSettings settings(Path(), QSettings::IniFormat);
    bool ok = false;
    // Stored as text and trimmed, so "12 " reads as 12, while "abc" or a missing key gives the
    // fallback.
    const int value = settings.value(Qualified(key)).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool ConfigFile::SetInt(const QString& key, int value) {
    return SetString(key, QString::number(value));
}

QString ConfigFile::GetString(const QString& key, const QString& fallback) const {
    QSettings settings(Path(), QSettings::IniFormat);
    const QVariant value = settings.value(Qualified(key));
    return value.isValid() ? value.toString() : fallback;
}

bool ConfigFile::SetString(const QString& key, const QString& value) {
    QSettings settings(Path(), QSettings::IniFormat);
    settings.setValue(Qualified(key), value);
    // sync() makes a write failure visible in status() before returning.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        LogPrintA("cannot write %s to %s\n", key.toUtf8().constData(),
                  settings.fileName().toUtf8().constData());
        return false;
    }
    return true;
}

SettingKeys ConfigFileKeys() {
    // Each call builds a default ConfigFile, so the path is worked out again; the setter drops
    // SetString's result.
    return {[](const QString& key) { return ConfigFile().GetString(key, QString()); },
            [](const QString& key, const QString& value) { ConfigFile().SetString(key, value); }};
}

}  // namespace kavelo
