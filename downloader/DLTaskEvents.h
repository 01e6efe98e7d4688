#pragma once

#include <QEvent>
#include <QString>

#include "downloader/DLTaskInfo.h"

namespace DURovevizadu {

// The events by which a task learns what happened outside its own calls: the
// probe's result from its thread, its connections' progress and ends, and its
// own status changes. DLTaskStateDispatch creates and posts them.

class FileSizeEvent : public QEvent
{
public:
    static constexpr QEvent::Type TypeId = static_cast<QEvent::Type>(QEvent::User + 1);

    explicit FileSizeEvent(qint64 fileSize, const QString &downloadUrl = QString(), quint32 probeRun = 0);
    ~FileSizeEvent() override;

    qint64 fileSize() const { return m_fileSize; }
    // The address the probe found the file at (a 200 answer's Location), or empty.
    QString downloadUrl() const { return m_downloadUrl; }
    // Which run of the probe produced the result; a later start() supersedes it.
    quint32 probeRun() const { return m_probeRun; }
    // The answer's validators, which tell the same file from a changed one.
    QString etag() const { return m_etag; }
    QString lastModified() const { return m_lastModified; }
    void setValidators(const QString &etag, const QString &lastModified)
    {
        m_etag = etag;
        m_lastModified = lastModified;
    }
    // Why the probe gave up (size -1), for the task's failure message.
    QString failureText() const { return m_failureText; }
    void setFailureText(const QString &text) { m_failureText = text; }

private:
    qint64 m_fileSize;
    QString m_downloadUrl;
    quint32 m_probeRun;
    QString m_etag;
    QString m_lastModified;
    QString m_failureText;
};

class DLProgressEvent : public QEvent
{
public:
    static constexpr QEvent::Type TypeId = static_cast<QEvent::Type>(QEvent::User + 2);

    DLProgressEvent(const QString &hash, qint64 bytesReceived, qint64 downloadedCount, qint64 bytesTotal);
    ~DLProgressEvent() override;

    QString hash() const { return m_hash; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    qint64 downloadedCount() const { return m_downloadedCount; }
    qint64 bytesTotal() const { return m_bytesTotal; }

private:
    QString m_hash;
    qint64 m_bytesReceived;
    qint64 m_downloadedCount;
    qint64 m_bytesTotal;
};

class DLStatusEvent : public QEvent
{
public:
    static constexpr QEvent::Type TypeId = static_cast<QEvent::Type>(QEvent::User + 3);

    enum DLStatus {
        DL_NONE = 0,
        DL_STARTED = 1,
        DL_STOPPED = 2,
        DL_FINISHED = 3,
        DL_FAILED = 4
    };

    DLStatusEvent(const QString &hash, DLStatus status, bool isTaskPeerEvent);
    ~DLStatusEvent() override;

    QString hash() const { return m_hash; }
    DLStatus status() const { return m_status; }
    bool isTaskPeerEvent() const { return m_isTaskPeerEvent; }

private:
    QString m_hash;
    DLStatus m_status;
    bool m_isTaskPeerEvent;
};

class DLTaskInfoEvent : public QEvent
{
public:
    static constexpr QEvent::Type TypeId = static_cast<QEvent::Type>(QEvent::User + 4);

    DLTaskInfoEvent(const QString &hash, const DLTaskInfo &info);
    ~DLTaskInfoEvent() override;

    QString hash() const { return m_hash; }
    DLTaskInfo taskInfo() const { return m_info; }

private:
    QString m_hash;
    DLTaskInfo m_info;
};

} // namespace DURovevizadu
