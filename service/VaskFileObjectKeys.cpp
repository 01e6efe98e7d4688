/*
 * Defines the strings under which a file entry's members are stored and looked up, plus the object
 * that hands them to QML. They are ordinary globals, so a namespace-scope initializer elsewhere
 * must not read them: initialization order between source files is undefined. The listing reader
 * keeps to this by storing only their addresses and reading the text on first use.
 */
#include "service/VaskFileObjectKeys.h"

const QString VASK_FILE_KEY_SIZE = QStringLiteral("size");
const QString VASK_FILE_KEY_CATEGORY = QStringLiteral("category");
const QString VASK_FILE_KEY_UNLIST = QStringLiteral("unlist");
const QString VASK_FILE_KEY_IS_DIR = QStringLiteral("isdir");
const QString VASK_FILE_KEY_DIR_EMPTY = QStringLiteral("dir_empty");
const QString VASK_FILE_KEY_EMPTY = QStringLiteral("empty");
const QString VASK_FILE_KEY_FS_ID = QStringLiteral("fs_id");
const QString VASK_FILE_KEY_SERVER_MTIME = QStringLiteral("server_mtime");
const QString VASK_FILE_KEY_OPER_ID = QStringLiteral("oper_id");
const QString VASK_FILE_KEY_SERVER_CTIME = QStringLiteral("server_ctime");
const QString VASK_FILE_KEY_LOCAL_MTIME = QStringLiteral("local_mtime");
const QString VASK_FILE_KEY_MD5 = QStringLiteral("md5");
const QString VASK_FILE_KEY_PATH = QStringLiteral("path");
const QString VASK_FILE_KEY_LOCAL_CTIME = QStringLiteral("local_ctime");
const QString VASK_FILE_KEY_SERVER_FILENAME = QStringLiteral("server_filename");
const QString VASK_FILE_KEY_OBJECT_KEY = QStringLiteral("object_key");
const QString VASK_FILE_KEY_THUBMS = QStringLiteral("thumbs");
const QString VASK_FILE_KEY_THUBMS_ICON = QStringLiteral("icon");
const QString VASK_FILE_KEY_THUBMS_SMALL = QStringLiteral("url1");
const QString VASK_FILE_KEY_THUBMS_MIDDLE = QStringLiteral("url2");
const QString VASK_FILE_KEY_THUBMS_LARGE = QStringLiteral("url3");
const QString VASK_FILE_KEY_LEFTTIME = QStringLiteral("leftTime");

VaskFileObjectKeyName::VaskFileObjectKeyName(QObject *parent)
    : QObject(parent)
{
}

// Has the signature of a QML singleton provider. The QML engine takes ownership of the returned
// object, so it needs no parent.
QObject *VaskFileObjectKeyName::qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new VaskFileObjectKeyName(nullptr);
}
