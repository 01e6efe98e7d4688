/*
 * Reads, writes and removes settings through one table that pairs each key with its former name.
 * value(), setValue() and remove() first pass the key through known(), then deal with both names,
 * so that a value has one current home in the file. The caller supplies the QSettings object, and
 * even a read through value() may change it.
 */
#include "core/StoredSettings.h"

#include <QHash>
#include <QSettings>

#include "core/CoreLogging.h"

// The login's tokens: their names are the stored session's, never renamed.
const QString VASK_SETTING_CODE_STRING = QStringLiteral("VASK_LIB/KEY_CODE_STRING");
const QString VASK_SETTING_TOKEN = QStringLiteral("VASK_LIB/KEY_TOKEN");
const QString VASK_SETTING_PUBKEY = QStringLiteral("VASK_LIB/KEY_PUBKEY");
const QString VASK_SETTING_QZS_TOKEN = QStringLiteral("VASK_LIB/KEY_QZS_TOKEN");
const QString VASK_SETTING_UID_STR = QStringLiteral("VASK_LIB/KEY_UID_STR");
// Downloads.
const QString VASK_SETTING_MAX_ACTIVE_DOWNLOADS = QStringLiteral("VASK_LIB/KEY_MAX_ACTIVE_DOWNLOADS");
const QString VASK_SETTING_DOWNLOAD_RATE_LIMIT = QStringLiteral("VASK_LIB/KEY_DOWNLOAD_RATE_LIMIT");
const QString VASK_SETTING_CONNECTIONS_PER_DOWNLOAD = QStringLiteral("VASK_LIB/KEY_CONNECTIONS_PER_DOWNLOAD");
const QString VASK_SETTING_RESUME_AT_START = QStringLiteral("VASK_LIB/KEY_RESUME_AT_START");
const QString VASK_SETTING_ASK_EVERY_TIME = QStringLiteral("VASK_LIB/KEY_ASK_EVERY_TIME");
const QString VASK_SETTING_DOWNLOAD_FOLDER = QStringLiteral("VASK_LIB/KEY_DOWNLOAD_FOLDER");
const QString VASK_SETTING_LAST_FOLDER = QStringLiteral("VASK_LIB/KEY_LAST_FOLDER");
// The main window and browsing.
const QString VASK_SETTING_WINDOW_WIDTH = QStringLiteral("VASK_LIB/KEY_WINDOW_WIDTH");
const QString VASK_SETTING_WINDOW_HEIGHT = QStringLiteral("VASK_LIB/KEY_WINDOW_HEIGHT");
const QString VASK_SETTING_LISTING_TIMEOUT_SECONDS = QStringLiteral("VASK_LIB/KEY_LISTING_TIMEOUT_SECONDS");

namespace {

// Every key of the program's own, with the name an earlier version stored it
// under (empty for a key that always had its name). Built on first use, after
// the constants above exist.
const QHash<QString, QString> &keyTable()
{
    static const QHash<QString, QString> table {
        {VASK_SETTING_CODE_STRING, QString()},
        {VASK_SETTING_TOKEN, QString()},
        {VASK_SETTING_PUBKEY, QString()},
        {VASK_SETTING_QZS_TOKEN, QString()},
        {VASK_SETTING_UID_STR, QString()},
        {VASK_SETTING_MAX_ACTIVE_DOWNLOADS, QStringLiteral("Downloads/maxActiveDownloads")},
        {VASK_SETTING_DOWNLOAD_RATE_LIMIT, QStringLiteral("Downloads/downloadRateLimit")},
        {VASK_SETTING_CONNECTIONS_PER_DOWNLOAD, QStringLiteral("Downloads/connectionsPerDownload")},
        {VASK_SETTING_RESUME_AT_START, QString()},
        {VASK_SETTING_ASK_EVERY_TIME, QStringLiteral("Downloads/askEveryTime")},
        {VASK_SETTING_DOWNLOAD_FOLDER, QStringLiteral("Downloads/folder")},
        {VASK_SETTING_LAST_FOLDER, QStringLiteral("Downloads/lastFolder")},
        {VASK_SETTING_WINDOW_WIDTH, QStringLiteral("MainWindow/width")},
        {VASK_SETTING_WINDOW_HEIGHT, QStringLiteral("MainWindow/height")},
        {VASK_SETTING_LISTING_TIMEOUT_SECONDS, QStringLiteral("Browse/listingTimeoutSeconds")},
    };
    return table;
}

// Guards the functions that touch the settings: an unlisted key is logged and refused, so a
// mistyped name leaves no stray entry. isKey() makes the same test without the warning.
bool known(const QString &key)
{
    if (keyTable().contains(key))
        return true;
    qCWarning(lcCore) << "Not a key of the settings list:" << key;
    return false;
}

} // namespace

namespace StoredSettings {

QStringList keys()
{
    // QHash keeps no defined order, so callers must not rely on the order of this list.
    return keyTable().keys();
}

bool isKey(const QString &key)
{
    return keyTable().contains(key);
}

QString formerName(const QString &key)
{
    // An unlisted key gives an empty string as well, so an empty result does not tell it from a
    // key that was never renamed.
    return keyTable().value(key);
}

QVariant value(QSettings &settings, const QString &key, const QVariant &defaultValue)
{
    if (!known(key))
        return defaultValue;
    // The current name wins when both are present; the former entry then stays until setValue() or
    // remove() is called for the key.
    if (settings.contains(key))
        return settings.value(key);
    const QString former = formerName(key);
    if (former.isEmpty() || !settings.contains(former))
        return defaultValue;
    // Moved once, so the file holds one name for each value from now on.
    const QVariant stored = settings.value(former);
    // With only "MainWindow/width" = 1200 stored, this writes 1200 under
    // "VASK_LIB/KEY_WINDOW_WIDTH", drops the old entry and returns 1200.
    settings.setValue(key, stored);
    settings.remove(former);
    return stored;
}

void setValue(QSettings &settings, const QString &key, const QVariant &value)
{
    if (!known(key))
        return;
    settings.setValue(key, value);
    const QString former = formerName(key);
    // QSettings::remove() with an empty key deletes everything in the current group, so a key
    // without a former name must not get that far.
    if (!former.isEmpty())
        settings.remove(former);
}

void remove(QSettings &settings, const QString &key)
{
    if (!known(key))
        return;
    settings.remove(key);
    // If the former entry stayed, the next value() would find it and move it back under the key,
    // undoing the removal.
    const QString former = formerName(key);
    if (!former.isEmpty())
        settings.remove(former);
}

} // namespace StoredSettings
