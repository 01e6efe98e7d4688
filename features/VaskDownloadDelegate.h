#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariantList>

#include "downloader/DLTask.h"
#include "downloader/DLTaskInfo.h"
#include "downloader/DLTransmissionDatabase.h"
#include "service/VaskOperationRequest.h"
#include "features/VaskTransferModel.h"

class QTimer;

namespace DURovevizadu {
class DLRequest;
class DLTaskAccessMgr;
}

class VaskDownloadDelegateNodePriv : public QSharedData
{
public:
    VaskDownloadDelegateNodePriv() = default;
    VaskDownloadDelegateNodePriv(const VaskDownloadDelegateNodePriv &other) = default;
    virtual ~VaskDownloadDelegateNodePriv();

    DURovevizadu::DLTaskInfo placeholderTaskInfo;
    QString identifier;
    qint64 elapsedTimeOffset = 0;
};

// One entry of the download table: the live task (if any) and the last known
// record of the task, which stands in for it while no task object exists.
class VaskDownloadDelegateNode
{
public:
    VaskDownloadDelegateNode();
    VaskDownloadDelegateNode(const VaskDownloadDelegateNode &other);
    VaskDownloadDelegateNode &operator=(const VaskDownloadDelegateNode &other);
    virtual ~VaskDownloadDelegateNode();

    DURovevizadu::DLTask *task() const;
    void setTask(DURovevizadu::DLTask *task);
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    DURovevizadu::DLTaskInfo placeholderTaskInfo() const;
    void setPlaceholderTaskInfo(const DURovevizadu::DLTaskInfo &info);
    qint64 elapsedTimeOffset() const;
    void setElapsedTimeOffset(qint64 value);

    // The placeholder record is not compared.
    bool operator==(const VaskDownloadDelegateNode &other) const;
    bool operator!=(const VaskDownloadDelegateNode &other) const;

private:
    // Not owned; a guarded pointer so an entry never points at a deleted task.
    QPointer<DURovevizadu::DLTask> m_task;
    QSharedDataPointer<VaskDownloadDelegateNodePriv> d;
};

// Finished downloads, kept in "complete_task.json" beside the engine's database.
class VaskDownloadCompleteTaskDB : public DURovevizadu::DLTransmissionDatabase
{
    Q_OBJECT
public:
    explicit VaskDownloadCompleteTaskDB(QObject *parent = nullptr);
    ~VaskDownloadCompleteTaskDB() override;

    QString cfgFile() override;
    void onAppendTaskInfo(const DURovevizadu::DLTaskInfo &info) override;
    int onRemoveTaskInfo(const DURovevizadu::DLTaskInfo &info) override;
};

// Bridge between the interface and the download engine: turns a remote path into
// a download of the service's file-content endpoint, keeps one table entry per
// unfinished task, publishes the unfinished and finished tasks as two lists of
// maps, and once a second sends every running task's progress through the event
// hub ("DiskEvent").
class VaskDownloadDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList tasks READ tasks WRITE setTasks NOTIFY tasksChanged)
    Q_PROPERTY(QVariantList completedTasks READ completedTasks WRITE setCompletedTasks NOTIFY completedTasksChanged)
    // The rows of the transfers page, in a stable order, changed row by row.
    Q_PROPERTY(VaskTransferModel *transfers READ transfers CONSTANT)
    // Downloads that run at once; the others wait as queued, in order.
    Q_PROPERTY(int maxActiveDownloads READ maxActiveDownloads WRITE setMaxActiveDownloads NOTIFY maxActiveDownloadsChanged)
    // Bytes per second for all downloads together; 0 is no limit.
    Q_PROPERTY(qint64 downloadRateLimit READ downloadRateLimit WRITE setDownloadRateLimit NOTIFY downloadRateLimitChanged)
    // Connections a new download opens.
    Q_PROPERTY(int connectionsPerDownload READ connectionsPerDownload WRITE setConnectionsPerDownload NOTIFY connectionsPerDownloadChanged)
public:
    static constexpr int DefaultMaxActiveDownloads = 3;
    static constexpr int MaxActiveDownloadsLimit = 50;
    static constexpr int DefaultConnectionsPerDownload = 4;
    static constexpr int MaxConnectionsPerDownload = 16;

    explicit VaskDownloadDelegate(QObject *parent = nullptr);
    ~VaskDownloadDelegate() override;

    QVariantList tasks() const;
    QVariantList completedTasks() const;

    // A file that is already in the table for the same destination is not
    // downloaded twice: a stopped entry is resumed, a running one left alone.
    Q_INVOKABLE void download(const QString &from, const QString &savePath, const QString &saveName);
    // The same for one file of a downloaded folder: `group` is the local path
    // of the folder's top, which gathers its files into one row and goes
    // with the record into the finished list.
    Q_INVOKABLE void downloadInGroup(const QString &from, const QString &savePath, const QString &saveName,
                                     const QString &group);
    // Every queued and running download (or, with a group's identifier, the
    // group's) is paused; every paused and failed one queued again.
    Q_INVOKABLE void pauseAll();
    Q_INVOKABLE void resumeAll();
    // The download (or the folder's group) goes first in the list and in the queue.
    Q_INVOKABLE void moveToTop(const QString &hash);
    // Empties the finished list (the files stay).
    Q_INVOKABLE void clearFinished();
    // The state a row shows: "queued", "running", "paused", "failed", or empty.
    Q_INVOKABLE QString taskState(const QString &hash) const;
    // Why a download failed, in words for its row ("Server refused (404)",
    // "Disk full", "No connection"), from the engine's reason.
    static QString failureWords(const QString &reason);

    VaskTransferModel *transfers() const;
    int maxActiveDownloads() const;
    void setMaxActiveDownloads(int count);
    qint64 downloadRateLimit() const;
    void setDownloadRateLimit(qint64 bytesPerSecond);
    int connectionsPerDownload() const;
    void setConnectionsPerDownload(int count);
    // Whether the download runs: from the engine's start report until it
    // is paused or its end is reported; false while queued or starting.
    Q_INVOKABLE bool taskRunning(const QString &hash);
    // Drops a paused task from the list and from the engine's database; with
    // `removePartialFile` its partial file goes too (never a finished file).
    // A running task is left alone: it has to be paused first (one still
    // winding down after the pause is ended). False when
    // nothing was removed.
    Q_INVOKABLE bool removeTask(const QString &hash, bool removePartialFile);
    // Continues every task that was running when the program last ended (not
    // the ones the user paused); returns how many it started. Only a run that
    // ended normally names them (see the destructor).
    Q_INVOKABLE int resumeInterrupted();
    // Drops a finished download from the finished list; the file stays.
    Q_INVOKABLE bool removeCompleted(const QString &identifier);

    void parseDLTaskInfoList(const DURovevizadu::DLTaskInfoList &list);
    QVariantList convertTaskInfoHash();
    void parseCompletedTasks(const DURovevizadu::DLTaskInfoList &list);

public Q_SLOTS:
    void stop(const QString &hash);
    void resume(const QString &hash);

Q_SIGNALS:
    void tasksChanged(const QVariantList &tasks);
    void completedTasksChanged(const QVariantList &completedTasks);
    void maxActiveDownloadsChanged();
    void downloadRateLimitChanged();
    void connectionsPerDownloadChanged();

private Q_SLOTS:
    void setTasks(const QVariantList &tasks);
    void setCompletedTasks(const QVariantList &completedTasks);
    void connectTask(DURovevizadu::DLTask **task);

private:
    void onTaskStatusChanged(const QString &uuid, DURovevizadu::DLTask::TaskStatus status);
    void onTaskInfoChanged(const QString &uuid, const DURovevizadu::DLTaskInfo &info);
    void onTaskWaitingChanged(const QString &uuid, bool waiting);
    void onResumablesChanged(const DURovevizadu::DLTaskInfoList &list);
    void onProgressTick();
    void onTaskEnded(const QString &uuid, DURovevizadu::DLTask::TaskStatus status);

    // The Cookie header of the session currently in the cookie file.
    static QByteArray sessionCookieHeader();
    // An identifier for a finished record: the completion time in milliseconds,
    // moved on by one while it is taken, so two finishes never share one.
    QString completionIdentifier() const;
    // The entry already downloading `request`'s file to the same place, if any.
    QString findSameDownload(const DURovevizadu::DLRequest &request) const;
    DURovevizadu::DLRequest makeRequest(const QString &from, const QString &savePath, const QString &saveName,
                                        const QString &group);

    // The queue: what a queued download needs to start, and its upkeep.
    struct Source {
        QString from;
        QString savePath;
        QString saveName;
        QString requestUrl;
    };
    void schedule();
    // False when it could not start now (it stays queued or failed).
    bool startEntry(const QString &id);
    void setEntryState(const QString &id, VaskTransferModel::State state, const QString &error = QString());
    void syncModelWithTable();
    VaskTransferModel::Entry entryFromRecord(const QString &id, const DURovevizadu::DLTaskInfo &record) const;
    QStringList expandIds(const QString &hash) const;
    void loadQueue();
    void saveQueueLater();
    void saveQueue();
    QString queueFile() const;
    void refreshTasksLater();
    void loadSettings();

    VaskOpDownload m_downloadOperation;
    DURovevizadu::DLTaskAccessMgr *m_accessMgr = nullptr;
    QTimer *m_progressTimer = nullptr;
    VaskDownloadCompleteTaskDB *m_completedDB = nullptr;
    QMutex m_tableLock;
    QHash<QString, VaskDownloadDelegateNode> m_nodeTable;
    QVariantList m_tasks;
    qint64 m_tickCount = 0;
    qint64 m_startTime = 0;
    QVariantList m_completedTasks;
    // Destination each task of this run was asked for (the engine may number the
    // file name when the destination exists), keyed by task hash.
    QHash<QString, QString> m_requestedPaths;

    VaskTransferModel *m_model = nullptr;
    QHash<QString, Source> m_sources;
    // Bytes received by each running task at the last tick.
    QHash<QString, qint64> m_lastReceived;
    // Nothing starts by itself until the interface asks for something
    // (resumeInterrupted at start-up, a download, a resume).
    bool m_held = true;
    int m_nextQueueId = 0;
    QTimer *m_saveTimer = nullptr;
    bool m_tasksDirty = false;
    int m_maxActive = DefaultMaxActiveDownloads;
    qint64 m_rateLimit = 0;
    int m_connections = DefaultConnectionsPerDownload;
};
