/*
 * Wraps a login state and its text or address in an event and posts it to the handler's parent, so
 * a login thread can report an outcome and go on without waiting for it to be handled.
 */
#include "login/InnerStateHandler.h"

#include <QCoreApplication>
#include <QMutexLocker>

InnerEvent::InnerEvent(EventState state, const QString &data)
    : QEvent(innerEventType)
    , m_state(state)
    , m_data(data)
{
}

InnerEvent::InnerEvent(EventState state, const QUrl &url)
    : QEvent(innerEventType)
    , m_state(state)
    , m_url(url)
{
}

InnerStateHandler::InnerStateHandler(QObject *parent)
    : QObject(parent)
    , m_mutex(QMutex::Recursive)
{
}

void InnerStateHandler::dispatch(InnerEvent::EventState state, const QString &text)
{
    QMutexLocker locker(&m_mutex);
    post(new InnerEvent(state, text));
}

void InnerStateHandler::dispatch(InnerEvent::EventState state, const QUrl &url)
{
    QMutexLocker locker(&m_mutex);
    post(new InnerEvent(state, url));
}

void InnerStateHandler::post(InnerEvent *event)
{
    QObject *receiver = parent();
    // With no parent there is no receiver, and the queue never takes the event, so it has to be
    // freed here.
    if (!receiver) {
        delete event;
        return;
    }
    // The event queue owns the event from here on.
    QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
}
