#pragma once

#include <QEvent>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

// Posts the hub's events to its parent (the hub). The recursive mutex serialises
// creating and posting, so events from any one thread keep their order and a
// nested dispatch from the same thread cannot block.
class EventDispatch : public QObject
{
    Q_OBJECT
public:
    explicit EventDispatch(QObject *parent = nullptr);
    ~EventDispatch() override;

    void post(QEvent *event);

private:
    QRecursiveMutex m_mutex;
};

// The one process-wide object through which download progress and task start and
// stop reach the interface (context property "DiskEvent"). Dispatching may happen
// from any thread; the signals are always emitted later, from the event loop of
// the thread that owns the hub (the GUI thread).
//
// Byte counts and speeds travel as 64-bit values; bytesDownloaded reaches QML as a
// double, which holds every byte count below 2^53 exactly.
class VaskEvent : public QObject
{
    Q_OBJECT
public:
    enum TaskStatus {
        STATUS_RUNNING = 0,
        STATUS_STOP = 1,
        // The engine gave up on the task (its retries used up); it is stopped
        // with its counts stored and can be resumed.
        STATUS_FAILED = 2
    };
    Q_ENUM(TaskStatus)

    explicit VaskEvent(QObject *parent = nullptr);
    ~VaskEvent() override;

    void dispatchDownloadProgress(const QString &hash, qint64 bytesPerSecond, qint64 bytesDownloaded,
                                  qint64 runElapsedMSecs);
    void dispatchTaskStatus(const QString &hash, VaskEvent::TaskStatus status);

    bool event(QEvent *e) override;

Q_SIGNALS:
    void downloadProgress(const QString &hash, qint64 bytesPerSecond, double bytesDownloaded,
                          qint64 runElapsedMSecs);
    void taskStatusChanged(const QString &hash, VaskEvent::TaskStatus status);

private:
    EventDispatch *m_dispatch = nullptr;
};

class DownloadProgressEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::User;

    DownloadProgressEvent(const QString &hash, qint64 bytesPerSecond, qint64 bytesDownloaded,
                          qint64 runElapsedMSecs);
    ~DownloadProgressEvent() override;

    QString hash() const { return m_hash; }
    qint64 bytesPerSecond() const { return m_bytesPerSecond; }
    qint64 bytesDownloaded() const { return m_bytesDownloaded; }
    qint64 runElapsedMSecs() const { return m_runElapsedMSecs; }

private:
    QString m_hash;
    qint64 m_bytesPerSecond;
    qint64 m_bytesDownloaded;
    qint64 m_runElapsedMSecs;
};

class TaskStatusEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 1);

    TaskStatusEvent(const QString &hash, VaskEvent::TaskStatus status);
    ~TaskStatusEvent() override;

    QString hash() const { return m_hash; }
    VaskEvent::TaskStatus status() const { return m_status; }

private:
    QString m_hash;
    VaskEvent::TaskStatus m_status;
};
