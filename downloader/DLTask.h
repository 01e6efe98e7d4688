#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "DLRequest.h"
#include "DLTaskEvents.h"
#include "DLTaskInfo.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace DURovevizadu {

class DLTaskHeaderReader;
class DLTaskPeer;
class DLTaskStateDispatch;
class DLTransmissionDatabase;

// Suffix of a task's partial file: "<destination>.peer". Every segment writes
// at its own offsets into this one file, so the complete partial file is the
// download itself and only needs its final name.
extern const QString PEER_TAG;

// One download: probes the size, picks a free destination name, splits the
// file into segments fetched over parallel connections, keeps its record in
// the task database and renames the partial file when every byte is there.
// Signals are emitted from the task's own event handler, after the call that
// caused them has returned.
class DLTask : public QObject
{
    Q_OBJECT
public:
    enum TaskStatus {
        TASK_DOWNLOADING = 0,
        TASK_STOPPED = 1,
        TASK_FINISHED = 2,
        TASK_FAILED = 3
    };
    Q_ENUM(TaskStatus)

    // A failed segment is fetched again from where it stopped this many times,
    // after RetryBaseDelayMs, then twice as long each time; a connection that
    // delivered bytes before failing gets a fresh budget.
    static constexpr int MaxSegmentRetries = 5;
    static constexpr int RetryBaseDelayMs = 500;
    // While running, the counts of bytes already in the partial file are stored
    // this often, so a crash loses at most this much work.
    static constexpr int ProgressSaveIntervalMs = 2000;

    DLTask(DLTransmissionDatabase *db, const DLRequest &request, QObject *parent = nullptr);
    explicit DLTask(DLTransmissionDatabase *db, QObject *parent = nullptr);
    DLTask(DLTransmissionDatabase *db, const DLTaskInfo &info, const QHash<QByteArray, QByteArray> &headers,
           QObject *parent = nullptr);
    ~DLTask() override;

    DLRequest request() const;
    void setRequest(const DLRequest &request);
    DLTaskInfo taskInfo() const;
    QString uuid() const;
    TaskStatus status() const;
    qint64 bytesReceived() const;
    qint64 bytesDownloaded() const;
    qint64 bytesFileSize() const;
    qint64 bytesStartOffest() const;

    bool event(QEvent *event) override;

    // The segments of a file of `fileSize` bytes over `count` connections; the
    // last one takes the remainder. A size below 1 (unknown) gives one segment
    // that is fetched without a range.
    static QList<DLTaskPeerInfo> splitSegments(qint64 fileSize, int count, const QString &partialPath);
    // A name that does not exist yet in the request's folder: the save name
    // itself, or "base-k.suffix" with the first free k.
    static QString adjustSaveName(const DLRequest &request);
    // Always numbered: "base-k.suffix" for the first k whose path is free.
    static QString constructFileNameSuffix(const QString &filePath);
    // One plain file name component: not empty, not "." or "..", no "/".
    static bool isPlainFileName(const QString &name);

public Q_SLOTS:
    void start();
    void abort();
    void suspend();
    void resume();

Q_SIGNALS:
    void initFileSize(qint64 fileSize);
    void downloadProgress(const QString &uuid, qint64 bytesReceived, qint64 bytesDownloaded, qint64 bytesFileSize);
    void statusChanged(const QString &uuid, DLTask::TaskStatus status);
    void taskInfoChanged(const QString &uuid, const DLTaskInfo &info);

protected:
    void initTaskInfo();
    void download();
    void saveInfo(bool notify = true);
    bool allPeerCompleted();
    void managerFinishedFile();

private:
    void init(DLTransmissionDatabase *db);
    QNetworkReply *sendSegmentRequest(const DLTaskPeerInfo &segment);
    DLTaskPeer *findPeer(const QString &hash) const;
    void handlePeerStatus(const QString &hash, int status);
    void scheduleRetry(DLTaskPeer *peer);
    void restartSegment(const QString &hash, quint64 generation);
    void failTask(const QString &reason);
    void stopPeers();
    void deletePeers();
    void endRunIfStill(TaskStatus ended);
    void stopRun(TaskStatus status, DLStatusEvent::DLStatus reported);
    void saveProgress();
    bool destinationUsedByOtherRecord(const QString &filePath) const;
    void recomputeDownloaded();

    QNetworkAccessManager *m_manager = nullptr;
    DLTaskHeaderReader *m_probe = nullptr;
    DLTaskStateDispatch *m_dispatch = nullptr;
    DLTransmissionDatabase *m_db = nullptr;
    QList<DLTaskPeer *> m_peers;
    DLRequest m_request;
    TaskStatus m_status = TASK_STOPPED;
    DLTaskInfo m_info;
    QHash<QString, quint64> m_progress;
    QString m_uuid;
    QMutex m_lock;
    bool m_restored = false;
    qint64 m_bytesFileSize = -1;
    qint64 m_bytesDownloaded = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesStartOffest = 0;

    QTimer *m_saveTimer = nullptr;
    qint64 m_lastSavedCount = -1;
    QHash<QString, int> m_retries;
    // Bumped on every set-up of the connections: a retry scheduled for an
    // earlier run never touches the connections of a later one.
    quint64 m_generation = 0;
};

// Registers the engine's value types for queued connections and QVariant.
void registerDownloaderMetaTypes();

} // namespace DURovevizadu
