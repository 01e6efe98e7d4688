#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <future>

#include "downloader/DLRequest.h"
#include "downloader/DLTaskEvents.h"
#include "downloader/DLRetryPolicy.h"
#include "downloader/DLSegmentPlan.h"
#include "downloader/DLTaskInfo.h"
#include "downloader/DLTaskSlot.h"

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
    // after DLTimings::retryBasePauseMs(), then twice as long each time; a
    // connection that got further than any before it gets a fresh budget
    // (DLRetryPolicy decides).
    static constexpr int MaxSegmentRetries = DLRetryPolicy::MaxRetries;
    // Redirects one segment request follows before it counts as a loop.
    static constexpr int MaxRedirects = 10;
    // Besides every DLTimings::checkpointIntervalMs(), the counts are stored
    // whenever this much more is in the partial file.
    static constexpr qint64 CheckpointBytes = 2 * 1024 * 1024;
    // A free connection takes over part of what another one still has to
    // fetch when that is at least this much, or less from a slow or stuck
    // one (DLSegmentPlan decides).
    static constexpr quint64 MinSplitBytes = DLSegmentPlan::MinSplitBytes;
    static constexpr quint64 MinSlowSplitBytes = DLSegmentPlan::MinSlowSplitBytes;
    // Connections a task made from a stored record opens at most (records of
    // split downloads have more segments than connections).
    static constexpr int MaxRestoredConnections = 4;
    // A connection's pace is known after a second, or once it moved this
    // much; an early estimate counts after this long.
    static constexpr quint64 SpeedSampleBytes = 1024 * 1024;
    static constexpr qint64 EarlySpeedMs = 250;
    // A connection that received nothing for this long while others run
    // gives up all it has not received yet to a free connection.
    static constexpr qint64 IdleMs = 200;
    // Connections Qt's network access manager opens to one host and port.
    static constexpr int ConnectionsPerManager = 6;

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
    // Why the task failed, in words fit for a log line or a message (the
    // HTTP status, the system's text for a file error); empty otherwise.
    QString errorString() const;
    // Running, but no byte flows because the server asked to come back later
    // (429 or 503): a transfers list says "Waiting for the server".
    bool isWaitingForServer() const;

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
    void waitingForServerChanged(const QString &uuid, bool waiting);

protected:
    void initTaskInfo();
    void download();
    void saveInfo(bool notify = true);
    bool allPeerCompleted();
    void managerFinishedFile();

private:
    void finishNaming(bool named, const QString &error);

    using Slot = DLTaskSlot;

    void init(DLTransmissionDatabase *db);
    QNetworkReply *sendSegmentRequest(Slot &slot);
    QNetworkAccessManager *managerFor(Slot &slot);
    Slot *findSlot(const QString &hash);
    Slot *findSlotById(int id);
    bool slotComplete(const Slot &slot) const;
    int busyCount() const;
    void handlePeerStatus(const QString &hash, int status);
    void handleSlotFailure(Slot &slot, bool wasSilent);
    void scheduleRetry(Slot &slot, const QString &why);
    void waitForServer(Slot &slot, int status, qint64 retryAfterMs);
    void restartLater(Slot &slot, int delayMs);
    void restartSlot(int id, quint64 generation);
    void updateWaiting();
    bool startSlot(Slot &slot);
    void fillConnections();
    double startDelaySeconds() const;
    double estimatedSpeed(const Slot &slot) const;
    bool splitSlowest();
    bool findStoredRecord(DLTaskInfo *found, bool *own) const;
    bool claimDestination();
    void failSetUp(const QString &reason);
    void startSpotCheck();
    void discardStoredBytes(const QString &etag, const QString &lastModified);
    void fallBackToSingleConnection(const QString &why);
    void startOver(const QString &etag, const QString &lastModified);
    void setUpSlots();
    void failTask(const QString &reason);
    void stopPeers();
    void deletePeers();
    void endRunIfStill(TaskStatus ended);
    void stopRun(TaskStatus status, DLStatusEvent::DLStatus reported);
    void onTick();
    void saveProgress();
    void checkCompletionLater();
    bool finishIfAlreadyInPlace();
    void reportFinished();
    bool destinationUsedByOtherRecord(const QString &filePath) const;
    void recomputeDownloaded();
    QList<DLTaskPeerInfo> currentSegments(bool complete) const;
    bool hasPeers() const;

    // The first for every request; more when a download has more than
    // ConnectionsPerManager connections.
    QList<QNetworkAccessManager *> m_managers;
    DLTaskHeaderReader *m_probe = nullptr;
    DLTaskStateDispatch *m_dispatch = nullptr;
    DLTransmissionDatabase *m_db = nullptr;
    QList<Slot> m_slots;
    DLRequest m_request;
    TaskStatus m_status = TASK_STOPPED;
    DLTaskInfo m_info;
    QString m_uuid;
    QMutex m_lock;
    bool m_restored = false;
    qint64 m_bytesFileSize = -1;
    qint64 m_bytesDownloaded = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesStartOffest = 0;

    QTimer *m_tickTimer = nullptr;
    QElapsedTimer m_sinceSave;
    QElapsedTimer m_sinceTick;
    qint64 m_lastSavedCount = -1;
    int m_nextSlotId = 0;
    // The server answered ranges with whole bodies: one connection, no range.
    bool m_noRange = false;
    // This run already started over for a changed file once.
    bool m_startedOver = false;
    QString m_probeEtag;
    QString m_probeLastModified;
    QString m_errorString;
    // Pieces of the stored bytes to compare with the server's before the
    // connections of a resumed download open.
    QList<QPair<quint64, quint64>> m_spotRanges;
    bool m_setUpFailed = false;
    // The partial file this task created, or continued from its record.
    QString m_ownPartial;
    bool m_waitingForServer = false;
    // The size probe pauses because the server asked it to.
    bool m_probeWaiting = false;
    // The finished partial file is being synced and renamed off this thread:
    // every byte is there, so a stop meanwhile changes nothing.
    std::future<void> m_naming;
    bool m_namingBusy = false;
    // Bumped on every set-up of the connections: a retry scheduled for an
    // earlier run never touches the connections of a later one.
    quint64 m_generation = 0;
};

// Registers the engine's value types for queued connections and QVariant.
void registerDownloaderMetaTypes();

} // namespace DURovevizadu
