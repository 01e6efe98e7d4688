/*
 * Declares one set of names for the members of a file entry, so that C++ and QML code cannot drift
 * apart in spelling. The strings live in the source file; the QObject below holds no state of its
 * own and only returns them through read-only properties. A new key needs a declaration here, a
 * definition, a property with its getter, and a place in the listing reader's key table, without
 * which the Directory and Category shapes drop the member.
 */
#pragma once

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

// The member names of a remote file entry, as the service spells them. The
// listings key their maps by these; QML reads them through FileObjectKey.
extern const QString VASK_FILE_KEY_SIZE;
extern const QString VASK_FILE_KEY_CATEGORY;
extern const QString VASK_FILE_KEY_UNLIST;
extern const QString VASK_FILE_KEY_IS_DIR;
extern const QString VASK_FILE_KEY_DIR_EMPTY;
extern const QString VASK_FILE_KEY_EMPTY;
extern const QString VASK_FILE_KEY_FS_ID;
extern const QString VASK_FILE_KEY_SERVER_MTIME;
extern const QString VASK_FILE_KEY_OPER_ID;
extern const QString VASK_FILE_KEY_SERVER_CTIME;
extern const QString VASK_FILE_KEY_LOCAL_MTIME;
extern const QString VASK_FILE_KEY_MD5;
extern const QString VASK_FILE_KEY_PATH;
extern const QString VASK_FILE_KEY_LOCAL_CTIME;
extern const QString VASK_FILE_KEY_SERVER_FILENAME;
extern const QString VASK_FILE_KEY_OBJECT_KEY;
extern const QString VASK_FILE_KEY_THUBMS;
extern const QString VASK_FILE_KEY_THUBMS_ICON;
extern const QString VASK_FILE_KEY_THUBMS_SMALL;
extern const QString VASK_FILE_KEY_THUBMS_MIDDLE;
extern const QString VASK_FILE_KEY_THUBMS_LARGE;
extern const QString VASK_FILE_KEY_LEFTTIME;

// Wraps the globals because QML cannot read plain C++ variables. CONSTANT tells the engine that a
// value will not change, so bindings need no notify signal; a getter must therefore return the
// same text for the life of the object.
class VaskFileObjectKeyName : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString keySize READ keySize CONSTANT)
    Q_PROPERTY(QString keyCategory READ keyCategory CONSTANT)
    Q_PROPERTY(QString keyUnlist READ keyUnlist CONSTANT)
    Q_PROPERTY(QString keyIsdir READ keyIsdir CONSTANT)
    Q_PROPERTY(QString keyDirEmpty READ keyDirEmpty CONSTANT)
    Q_PROPERTY(QString keyEmpty READ keyEmpty CONSTANT)
    Q_PROPERTY(QString keyFsId READ keyFsId CONSTANT)
    Q_PROPERTY(QString keyServerMTime READ keyServerMTime CONSTANT)
    Q_PROPERTY(QString keyOperId READ keyOperId CONSTANT)
    Q_PROPERTY(QString keyServerCTime READ keyServerCTime CONSTANT)
    Q_PROPERTY(QString keyLocalMTime READ keyLocalMTime CONSTANT)
    Q_PROPERTY(QString keyMd5 READ keyMd5 CONSTANT)
    Q_PROPERTY(QString keyPath READ keyPath CONSTANT)
    Q_PROPERTY(QString keyLocalCTime READ keyLocalCTime CONSTANT)
    Q_PROPERTY(QString keyServerFilename READ keyServerFilename CONSTANT)
    Q_PROPERTY(QString keyFileObjKey READ keyFileObjKey CONSTANT)
    Q_PROPERTY(QString keyThumbs READ keyThumbs CONSTANT)
    Q_PROPERTY(QString keyThumbsIcon READ keyThumbsIcon CONSTANT)
    Q_PROPERTY(QString keyThumbsSmall READ keyThumbsSmall CONSTANT)
    Q_PROPERTY(QString keyThumbsMiddle READ keyThumbsMiddle CONSTANT)
    Q_PROPERTY(QString keyThumbsLarge READ keyThumbsLarge CONSTANT)
    Q_PROPERTY(QString keyLeftTime READ keyLeftTime CONSTANT)
public:
    explicit VaskFileObjectKeyName(QObject *parent = nullptr);

    QString keySize() const { return VASK_FILE_KEY_SIZE; }
    QString keyCategory() const { return VASK_FILE_KEY_CATEGORY; }
    QString keyUnlist() const { return VASK_FILE_KEY_UNLIST; }
    // The listing reader turns a JSON true or the number 1 into the text "1", and false or 0 into
    // "0". Script code has to compare with "1", since the non-empty string "0" counts as true in
    // JavaScript.
    QString keyIsdir() const { return VASK_FILE_KEY_IS_DIR; }
    QString keyDirEmpty() const { return VASK_FILE_KEY_DIR_EMPTY; }
    QString keyEmpty() const { return VASK_FILE_KEY_EMPTY; }
    // The listing reader delivers numbers as text, which keeps every digit of a 64-bit integer; a
    // JavaScript number is exact only up to 2^53.
    QString keyFsId() const { return VASK_FILE_KEY_FS_ID; }
    QString keyServerMTime() const { return VASK_FILE_KEY_SERVER_MTIME; }
    QString keyOperId() const { return VASK_FILE_KEY_OPER_ID; }
    QString keyServerCTime() const { return VASK_FILE_KEY_SERVER_CTIME; }
    QString keyLocalMTime() const { return VASK_FILE_KEY_LOCAL_MTIME; }
    QString keyMd5() const { return VASK_FILE_KEY_MD5; }
    QString keyPath() const { return VASK_FILE_KEY_PATH; }
    QString keyLocalCTime() const { return VASK_FILE_KEY_LOCAL_CTIME; }
    QString keyServerFilename() const { return VASK_FILE_KEY_SERVER_FILENAME; }
    QString keyFileObjKey() const { return VASK_FILE_KEY_OBJECT_KEY; }
    // The Directory shape leaves out a nested object or array under this key; the Category shape
    // keeps an object as a map.
    QString keyThumbs() const { return VASK_FILE_KEY_THUBMS; }
    QString keyThumbsIcon() const { return VASK_FILE_KEY_THUBMS_ICON; }
    QString keyThumbsSmall() const { return VASK_FILE_KEY_THUBMS_SMALL; }
    QString keyThumbsMiddle() const { return VASK_FILE_KEY_THUBMS_MIDDLE; }
    QString keyThumbsLarge() const { return VASK_FILE_KEY_THUBMS_LARGE; }
    QString keyLeftTime() const { return VASK_FILE_KEY_LEFTTIME; }

    static QObject *qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine);
};
