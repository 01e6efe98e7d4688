/*
 * Delivers actions one at a time to registered receivers and then to listeners of a signal, with
 * one dispatcher for each QML engine. An action dispatched during a delivery waits in a queue, so
 * receivers see actions in the order they were dispatched. Removed receivers are only blanked
 * during a delivery, and the list shrinks after the queue is empty.
 */
#include "platform/AppDispatcher.h"

#include <algorithm>

#include <QHash>
#include <QQmlEngine>

#include "platform/PlatformLogging.h"

namespace {
QHash<QQmlEngine *, AppDispatcher *> &dispatchers()
{
    static QHash<QQmlEngine *, AppDispatcher *> table;
    return table;
}
} // namespace

AppDispatcher::AppDispatcher(QQmlEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
}

AppDispatcher::~AppDispatcher()
{
    // Without this, a new engine at the same address would be given the deleted dispatcher.
    dispatchers().remove(m_engine);
}

AppDispatcher *AppDispatcher::instance(QQmlEngine *engine)
{
    if (!engine)
        return nullptr;
    auto &table = dispatchers();
    auto it = table.find(engine);
    if (it != table.end())
        return it.value();
    auto *dispatcher = new AppDispatcher(engine);
    // The engine must not collect it as a JavaScript-owned singleton: it is the
    // engine's child and goes with it.
    QQmlEngine::setObjectOwnership(dispatcher, QQmlEngine::CppOwnership);
    table.insert(engine, dispatcher);
    return dispatcher;
}

QObject *AppDispatcher::qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(scriptEngine)
    return instance(engine);
}

void AppDispatcher::dispatch(const QString &type, const QJSValue &message)
{
    QJSValue normalized = message;
    // Receivers get an empty object in place of undefined or null, so reading a property of the
    // message does not throw.
    if (normalized.isUndefined() || normalized.isNull())
        normalized = m_engine->newObject();

    // If a receiver of A dispatches B, B is queued here and delivered once A has reached the
    // others.
    m_queue.enqueue({type, normalized});
    if (m_dispatching)
        return; // delivered by the loop below, once the current action is done

    m_dispatching = true;
    Q_EMIT dispatchingChanged();
    while (!m_queue.isEmpty()) {
        const Pending next = m_queue.dequeue();
        deliver(next.type, next.message);
    }
    // Cleared before the signal below, so a dispatch from its handler runs its own loop.
    m_dispatching = false;
    compactReceivers();
    Q_EMIT dispatchingChanged();
}

void AppDispatcher::dispatchMap(const QString &type, const QVariantMap &message)
{
    dispatch(type, m_engine->toScriptValue(message));
}

void AppDispatcher::deliver(const QString &type, const QJSValue &message)
{
    // Receivers added while this action is delivered start with the next one.
    const int count = m_receivers.size();
    for (int i = 0; i < count; ++i) {
        // A copy, because a receiver may add another one during the call and the list may then
        // move in memory.
        const Entry entry = m_receivers.at(i);
        if (!entry.receiver || !entry.owner)
            continue;
        entry.receiver->receiveAction(type, message);
    }
    Q_EMIT dispatched(type, message);
}

void AppDispatcher::addReceiver(QObject *owner, ActionReceiver *receiver)
{
    // Compares the receiver only, so adding it again with another owner changes nothing.
    for (const Entry &entry : qAsConst(m_receivers)) {
        if (entry.receiver == receiver)
            return;
    }
    m_receivers.append({owner, receiver});
}

void AppDispatcher::removeReceiver(ActionReceiver *receiver)
{
    for (Entry &entry : m_receivers) {
        if (entry.receiver == receiver) {
            // Never shrink the list under a running delivery loop.
            entry.receiver = nullptr;
            m_needsCompaction = true;
        }
    }
    // During a dispatch the blanked entry stays, which keeps the indexes and the count in
    // deliver() valid; dispatch() compacts afterwards.
    if (!m_dispatching)
        compactReceivers();
}

void AppDispatcher::compactReceivers()
{
    if (!m_needsCompaction)
        return;
    m_needsCompaction = false;
    m_receivers.erase(std::remove_if(m_receivers.begin(), m_receivers.end(),
                                     [](const Entry &e) { return !e.receiver || !e.owner; }),
                      m_receivers.end());
}
