/*
 * Carries reports from any calling thread to signals on the thread that owns the hub. A dispatch
 * call packs its arguments into a heap event, the inner poster queues that for its own parent, and
 * the event loop later passes it to event(), which unpacks it and emits the matching signal. The
 * two event type numbers, QEvent::User and the one after it, tie the sending half to the receiving
 * half.
 */
#include "features/VaskEvent.h"

#include <QCoreApplication>
#include <QMutexLocker>

EventDispatch::EventDispatch(QObject *parent)
    : QObject(parent)
{
}

EventDispatch::~EventDispatch() = default;

void EventDispatch::post(QEvent *event)
{
    QMutexLocker locker(&m_mutex);
    // postEvent takes ownership; an event for a receiver that is gone is dropped
    // by the event system.
    QCoreApplication::postEvent(parent(), event, Qt::NormalEventPriority);
}

VaskEvent::VaskEvent(QObject *parent)
    : QObject(parent)
    , m_dispatch(new EventDispatch(this))
{
}

VaskEvent::~VaskEvent()
{
    if (m_dispatch) {
        m_dispatch->deleteLater();
        m_dispatch = nullptr;
    }
}

void VaskEvent::dispatchDownloadProgress(const QString &hash, qint64 bytesPerSecond, qint64 bytesDownloaded,
                                         qint64 runElapsedMSecs)
{
    if (!m_dispatch)
        return;
    m_dispatch->post(new DownloadProgressEvent(hash, bytesPerSecond, bytesDownloaded, runElapsedMSecs));
}

void VaskEvent::dispatchTaskStatus(const QString &hash, VaskEvent::TaskStatus status)
{
    if (!m_dispatch)
        return;
    m_dispatch->post(new TaskStatusEvent(hash, status));
}

bool VaskEvent::event(QEvent *e)
{
    switch (static_cast<int>(e->type())) {
    // The type number is the only proof behind the static_cast, so any other event class sent to
    // this object must use a different number.
    case DownloadProgressEvent::EventType: {
        const auto *p = static_cast<DownloadProgressEvent *>(e);
        Q_EMIT downloadProgress(p->hash(), p->bytesPerSecond(), static_cast<double>(p->bytesDownloaded()),
                              p->runElapsedMSecs());
        // The event loop deletes the posted event after this returns; the signal is given copies
        // of its values, never the event itself.
        return true;
    }
    case TaskStatusEvent::EventType: {
        const auto *s = static_cast<TaskStatusEvent *>(e);
        Q_EMIT taskStatusChanged(s->hash(), s->status());
        return true;
    }
    default:
        return QObject::event(e);
    }
}

DownloadProgressEvent::DownloadProgressEvent(const QString &hash, qint64 bytesPerSecond, qint64 bytesDownloaded,
                                             qint64 runElapsedMSecs)
    : QEvent(EventType)
    , m_hash(hash)
    , m_bytesPerSecond(bytesPerSecond)
    , m_bytesDownloaded(bytesDownloaded)
    , m_runElapsedMSecs(runElapsedMSecs)
{
}

DownloadProgressEvent::~DownloadProgressEvent() = default;

TaskStatusEvent::TaskStatusEvent(const QString &hash, VaskEvent::TaskStatus status)
    : QEvent(EventType)
    , m_hash(hash)
    , m_status(status)
{
}

TaskStatusEvent::~TaskStatusEvent() = default;
