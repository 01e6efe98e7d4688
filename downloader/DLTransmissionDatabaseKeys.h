#pragma once

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace DURovevizadu {

// Names of the record fields wherever a record becomes a map: the presentation
// map, the task database file and the QML key singleton.
extern const QString TASK_INFO_UID;
extern const QString TASK_INFO_DL_URL;
extern const QString TASK_INFO_REQ_URL;
extern const QString TASK_INFO_TOTAL_SIZE;
extern const QString TASK_INFO_READY_SIZE;
extern const QString TASK_INFO_PEER_LIST;
extern const QString TASK_INFO_FILE_PATH;
extern const QString TASK_INFO_STATUS;
extern const QString TASK_PEER_START_IDX;
extern const QString TASK_PEER_END_IDX;
extern const QString TASK_PEER_COMPLETED_CNT;
extern const QString TASK_INFO_IDENTIFIER;
// Validators of the file the stored bytes came from (not shown to QML).
extern const QString TASK_INFO_ETAG;
extern const QString TASK_INFO_LAST_MODIFIED;
// The downloaded folder a file belongs to; optional, absent for single files.
extern const QString TASK_INFO_GROUP;

// The record key names for QML (singleton "DownloaderObjectKey").
class DLTransmissionDatabaseKeysName : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString keyUid READ keyUid CONSTANT)
    Q_PROPERTY(QString keyDownloadUrl READ keyDownloadUrl CONSTANT)
    Q_PROPERTY(QString keyRequestUrl READ keyRequestUrl CONSTANT)
    Q_PROPERTY(QString keyTotalSize READ keyTotalSize CONSTANT)
    Q_PROPERTY(QString keyReadySize READ keyReadySize CONSTANT)
    Q_PROPERTY(QString keyPeerList READ keyPeerList CONSTANT)
    Q_PROPERTY(QString keyFilePath READ keyFilePath CONSTANT)
    Q_PROPERTY(QString keyStartIndex READ keyStartIndex CONSTANT)
    Q_PROPERTY(QString keyEndIndex READ keyEndIndex CONSTANT)
    Q_PROPERTY(QString keyCompletedCount READ keyCompletedCount CONSTANT)
    Q_PROPERTY(QString KeyTaskStatus READ KeyTaskStatus CONSTANT)
    Q_PROPERTY(QString KeyIdentifier READ KeyIdentifier CONSTANT)
    Q_PROPERTY(QString keyGroup READ keyGroup CONSTANT)
public:
    explicit DLTransmissionDatabaseKeysName(QObject *parent = nullptr);
    ~DLTransmissionDatabaseKeysName() override;

    QString keyUid() const;
    QString keyDownloadUrl() const;
    QString keyRequestUrl() const;
    QString keyTotalSize() const;
    QString keyReadySize() const;
    QString keyPeerList() const;
    QString keyFilePath() const;
    QString keyStartIndex() const;
    QString keyEndIndex() const;
    QString keyCompletedCount() const;
    QString KeyTaskStatus() const;
    QString KeyIdentifier() const;
    QString keyGroup() const;

    // Singleton provider for qmlRegisterSingletonType: a new instance without
    // parent, owned by the QML engine.
    static QObject *qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine);
};

} // namespace DURovevizadu
