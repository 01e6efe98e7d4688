#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// The program's own keys in the settings file, every one in the group
// "VASK_LIB" and named "KEY_...". Keys that an earlier version stored under
// another name still read: StoredSettings::value() falls back to the former
// name, moves the value to the key and removes the former entry, and
// setValue() removes it too. Every key, with its former name, is listed in
// StoredSettings.cpp; a key outside that list is refused.
extern const QString VASK_SETTING_CODE_STRING;
extern const QString VASK_SETTING_TOKEN;
extern const QString VASK_SETTING_PUBKEY;
extern const QString VASK_SETTING_QZS_TOKEN;
extern const QString VASK_SETTING_UID_STR;
extern const QString VASK_SETTING_MAX_ACTIVE_DOWNLOADS;
extern const QString VASK_SETTING_DOWNLOAD_RATE_LIMIT;
extern const QString VASK_SETTING_CONNECTIONS_PER_DOWNLOAD;
extern const QString VASK_SETTING_RESUME_AT_START;
extern const QString VASK_SETTING_ASK_EVERY_TIME;
extern const QString VASK_SETTING_DOWNLOAD_FOLDER;
extern const QString VASK_SETTING_LAST_FOLDER;
extern const QString VASK_SETTING_WINDOW_WIDTH;
extern const QString VASK_SETTING_WINDOW_HEIGHT;
extern const QString VASK_SETTING_LISTING_TIMEOUT_SECONDS;

namespace StoredSettings {

// Every listed key.
QStringList keys();

// True when `key` is one of the listed keys.
bool isKey(const QString &key);

// The name `key` was stored under before, or an empty string.
QString formerName(const QString &key);

// The stored value of `key`, else that of its former name (then moved to
// `key`), else `defaultValue`. An unlisted key gives `defaultValue`.
QVariant value(QSettings &settings, const QString &key, const QVariant &defaultValue = QVariant());

// Stores `value` under `key` and drops the former name's entry. An unlisted
// key is not written.
void setValue(QSettings &settings, const QString &key, const QVariant &value);

// Removes `key` and its former name's entry.
void remove(QSettings &settings, const QString &key);

} // namespace StoredSettings
