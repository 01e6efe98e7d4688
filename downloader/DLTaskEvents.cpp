/*
 * Builds the four events, each constructor handing its class's own TypeId to QEvent so that a
 * receiver can tell them apart by type() before casting.
 */
#include "downloader/DLTaskEvents.h"

namespace DURovevizadu {

// Validators and failure text start out empty; the probe adds them through the setters before it
// dispatches the event, the text only for a negative size.
FileSizeEvent::FileSizeEvent(qint64 fileSize, const QString &downloadUrl, quint32 probeRun)
    : QEvent(TypeId)
    , m_fileSize(fileSize)
    , m_downloadUrl(downloadUrl)
    , m_probeRun(probeRun)
{
}

FileSizeEvent::~FileSizeEvent() = default;

DLProgressEvent::DLProgressEvent(const QString &hash, qint64 bytesReceived, qint64 downloadedCount, qint64 bytesTotal)
    : QEvent(TypeId)
    , m_hash(hash)
    , m_bytesReceived(bytesReceived)
    , m_downloadedCount(downloadedCount)
    , m_bytesTotal(bytesTotal)
{
}

DLProgressEvent::~DLProgressEvent() = default;

DLStatusEvent::DLStatusEvent(const QString &hash, DLStatus status, bool isTaskPeerEvent)
    : QEvent(TypeId)
    , m_hash(hash)
    , m_status(status)
    , m_isTaskPeerEvent(isTaskPeerEvent)
{
}

DLStatusEvent::~DLStatusEvent() = default;

DLTaskInfoEvent::DLTaskInfoEvent(const QString &hash, const DLTaskInfo &info)
    : QEvent(TypeId)
    , m_hash(hash)
    , m_info(info)
{
}

DLTaskInfoEvent::~DLTaskInfoEvent() = default;

} // namespace DURovevizadu
