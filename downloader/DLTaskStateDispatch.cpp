/*
 * Wraps sizes, progress, status and task info in heap-allocated Qt events and queues them for the
 * parent object, so another thread can report without touching the task directly. The dispatch
 * methods all end in post(), and the parent's event loop delivers each event later, in the
 * parent's thread.
 */
#include "downloader/DLTaskStateDispatch.h"

#include <QCoreApplication>

namespace DURovevizadu {

DLTaskStateDispatch::DLTaskStateDispatch(QObject *parent)
    : QObject(parent)
    , m_mutex(QMutex::Recursive)
{
}

DLTaskStateDispatch::~DLTaskStateDispatch() = default;

void DLTaskStateDispatch::post(QEvent *event)
{
    QMutexLocker locker(&m_mutex);
    QCoreApplication::postEvent(parent(), event, Qt::NormalEventPriority);
}

void DLTaskStateDispatch::dispatchFileSize(qint64 size)
{
    post(new FileSizeEvent(size));
}

void DLTaskStateDispatch::dispatchFileSize(qint64 size, const QString &downloadUrl, quint32 probeRun)
{
    post(new FileSizeEvent(size, downloadUrl, probeRun));
}

// The event must come from new and belongs to the queue after this call: the parent's thread may
// already have handled and deleted it.
void DLTaskStateDispatch::dispatchFileSize(FileSizeEvent *event)
{
    post(event);
}

void DLTaskStateDispatch::dispatchDownloadProgress(const QString &hash, qint64 bytesReceived, qint64 downloadedCount,
                                                   qint64 bytesTotal)
{
    post(new DLProgressEvent(hash, bytesReceived, downloadedCount, bytesTotal));
}

void DLTaskStateDispatch::dispatchDownloadStatus(const QString &hash, DLStatusEvent::DLStatus status,
                                                 bool isTaskPeerEvent)
{
    post(new DLStatusEvent(hash, status, isTaskPeerEvent));
}

void DLTaskStateDispatch::dispatchDLTaskInfo(const QString &hash, const DLTaskInfo &info)
{
    post(new DLTaskInfoEvent(hash, info));
}

} // namespace DURovevizadu
