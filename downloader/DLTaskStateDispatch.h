#pragma once

#include <QMutex>
#include <QObject>

#include "downloader/DLTaskEvents.h"

namespace DURovevizadu {

// Posts a task's events to the task (its parent) from any thread; they are
// delivered in the task's thread in posting order.
class DLTaskStateDispatch : public QObject
{
    Q_OBJECT
public:
    explicit DLTaskStateDispatch(QObject *parent);
    ~DLTaskStateDispatch() override;

    void dispatchFileSize(qint64 size);
    void dispatchFileSize(qint64 size, const QString &downloadUrl, quint32 probeRun);
    // Posts a file-size event the caller has filled in.
    void dispatchFileSize(FileSizeEvent *event);
    void dispatchDownloadProgress(const QString &hash, qint64 bytesReceived, qint64 downloadedCount, qint64 bytesTotal);
    void dispatchDownloadStatus(const QString &hash, DLStatusEvent::DLStatus status, bool isTaskPeerEvent);
    void dispatchDLTaskInfo(const QString &hash, const DLTaskInfo &info);

private:
    void post(QEvent *event);

    QMutex m_mutex;
};

} // namespace DURovevizadu
