/*
 * Gives the field names of stored and displayed records one definition each, and hands them to QML
 * as constant properties of a singleton whose getters return those same strings.
 */
#include "downloader/DLTransmissionDatabaseKeys.h"

namespace DURovevizadu {

// These objects are built during static initialization, whose order between source files is not
// fixed, so a static initializer in another file must not read them.
const QString TASK_INFO_UID = QStringLiteral("uid");
const QString TASK_INFO_DL_URL = QStringLiteral("downloadUrl");
const QString TASK_INFO_REQ_URL = QStringLiteral("requestUrl");
const QString TASK_INFO_TOTAL_SIZE = QStringLiteral("totalSize");
const QString TASK_INFO_READY_SIZE = QStringLiteral("readySize");
const QString TASK_INFO_PEER_LIST = QStringLiteral("peerList");
const QString TASK_INFO_FILE_PATH = QStringLiteral("filePath");
const QString TASK_INFO_STATUS = QStringLiteral("taskStatus");
const QString TASK_PEER_START_IDX = QStringLiteral("startIndex");
const QString TASK_PEER_END_IDX = QStringLiteral("endIndex");
const QString TASK_PEER_COMPLETED_CNT = QStringLiteral("completedCount");
// Saved task lists carry these spellings as their keys: with a changed value, records already in
// the database file would no longer match.
const QString TASK_INFO_IDENTIFIER = QStringLiteral("identifier");
const QString TASK_INFO_ETAG = QStringLiteral("etag");
const QString TASK_INFO_LAST_MODIFIED = QStringLiteral("lastModified");
const QString TASK_INFO_GROUP = QStringLiteral("group");

DLTransmissionDatabaseKeysName::DLTransmissionDatabaseKeysName(QObject *parent)
    : QObject(parent)
{
}

DLTransmissionDatabaseKeysName::~DLTransmissionDatabaseKeysName() = default;

// The getters return the shared constants, not literals of their own, so a changed key reaches C++
// and QML together.
QString DLTransmissionDatabaseKeysName::keyUid() const { return TASK_INFO_UID; }
QString DLTransmissionDatabaseKeysName::keyDownloadUrl() const { return TASK_INFO_DL_URL; }
QString DLTransmissionDatabaseKeysName::keyRequestUrl() const { return TASK_INFO_REQ_URL; }
QString DLTransmissionDatabaseKeysName::keyTotalSize() const { return TASK_INFO_TOTAL_SIZE; }
QString DLTransmissionDatabaseKeysName::keyReadySize() const { return TASK_INFO_READY_SIZE; }
QString DLTransmissionDatabaseKeysName::keyPeerList() const { return TASK_INFO_PEER_LIST; }
QString DLTransmissionDatabaseKeysName::keyFilePath() const { return TASK_INFO_FILE_PATH; }
QString DLTransmissionDatabaseKeysName::keyStartIndex() const { return TASK_PEER_START_IDX; }
QString DLTransmissionDatabaseKeysName::keyEndIndex() const { return TASK_PEER_END_IDX; }
QString DLTransmissionDatabaseKeysName::keyCompletedCount() const { return TASK_PEER_COMPLETED_CNT; }
QString DLTransmissionDatabaseKeysName::KeyTaskStatus() const { return TASK_INFO_STATUS; }
QString DLTransmissionDatabaseKeysName::KeyIdentifier() const { return TASK_INFO_IDENTIFIER; }
QString DLTransmissionDatabaseKeysName::keyGroup() const { return TASK_INFO_GROUP; }

QObject *DLTransmissionDatabaseKeysName::qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    // Neither engine is needed: the object holds no state of its own, so each call can return an
    // independent instance.
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new DLTransmissionDatabaseKeysName(nullptr);
}

} // namespace DURovevizadu
