#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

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
    // after DLTimings::retryBasePauseMs(), then twice as long each time; a
    // connection that got further than any before it gets a fresh budget.
    static constexpr int MaxSegmentRetries = 5;
    // Redirects one segment request follows before it counts as a loop.
    static constexpr int MaxRedirects = 10;
    // Besides every DLTimings::checkpointIntervalMs(), the counts are stored
    // whenever this much more is in the partial file.
    static constexpr qint64 CheckpointBytes = 2 * 1024 * 1024;
    // A free connection takes over part of what another one still has to
    // fetch when that is at least this much ...
    static constexpr quint64 MinSplitBytes = 2 * 1024 * 1024;
    // ... or, from a connection that is silent or waiting for its retry, at
    // least this.
    static constexpr quint64 MinSlowSplitBytes = 512 * 1024;
    // Connections a task made from a stored record opens at most (records of
    // split downloads have more segments than connections).
    static constexpr int MaxRestoredConnections = 4;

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
    // One segment of the running download and the connection that fetches it.
    struct Slot {
        int id = 0;
        DLTaskPeerInfo segment;     // its range; completedCount is not kept up to date
        DLTaskPeer *peer = nullptr; // the current connection, possibly ended
        quint64 stored = 0;         // bytes of the segment in the partial file
        quint64 best = 0;           // the most it held in this run
        int retries = 0;
        int rangeRefusals = 0;      // answers in a row that ignored the range
        int redirects = 0;
        QUrl url;                   // where its next request goes
        bool retryPending = false;
        bool ended = false;         // its connection's end has been handled
        bool stalled = false;
        qint64 windowBytes = 0;     // received since the last tick
        double speed = -1;          // bytes per second, -1 while unknown
        bool speedKnown = false;    // measured over a second at least
        int ticks = 0;              // ticks its current connection has been measured
        qint64 startedAt = 0;       // DLTimings::nowMs() when its connection started
        quint64 storedAtStart = 0;
    };

    void init(DLTransmissionDatabase *db);
    QNetworkReply *sendSegmentRequest(const Slot &slot);
    Slot *findSlot(const QString &hash);
    Slot *findSlotById(int id);
    bool slotComplete(const Slot &slot) const;
    bool slotBusy(const Slot &slot) const;
    void handlePeerStatus(const QString &hash, int status);
    void handleSlotFailure(Slot &slot);
    void scheduleRetry(Slot &slot, const QString &why);
    void restartSlot(int id, quint64 generation);
    bool startSlot(Slot &slot);
    void fillConnections();
    bool splitSlowest();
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
    bool isPermanentStatus(int status, const QUrl &url) const;

    QNetworkAccessManager *m_manager = nullptr;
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
    // Bumped on every set-up of the connections: a retry scheduled for an
    // earlier run never touches the connections of a later one.
    quint64 m_generation = 0;
};

// Registers the engine's value types for queued connections and QVariant.
void registerDownloaderMetaTypes();

} // namespace DURovevizadu
