/*
 * Turns signals that a QML document adds to its creator object into actions. Once the component is
 * complete, the added signals are found through the meta-object and each gets a relay that
 * remembers its name, because the receiving slot has no other way to know which signal fired.
 */
#include "platform/ActionCreator.h"

#include <QMetaMethod>
#include <QQmlEngine>

#include "platform/AppDispatcher.h"
#include "platform/PlatformLogging.h"

ActionCreator::ActionCreator(QObject *parent)
    : QObject(parent)
{
}

void ActionCreator::componentComplete()
{
    m_dispatcher = AppDispatcher::instance(qmlEngine(this));
    if (!m_dispatcher) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Action creator outside a QML engine dispatches nothing";
        return;
    }
    const QMetaObject *mo = metaObject();
    const QMetaMethod relaySlot = ActionCreatorRelay::staticMetaObject.method(
        ActionCreatorRelay::staticMetaObject.indexOfSlot("relay()"));
    // Starting past the C++ class's own methods skips inherited signals such as destroyed().
    for (int i = ActionCreator::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod method = mo->method(i);
        if (method.methodType() != QMetaMethod::Signal)
            continue;
        const QString name = QString::fromLatin1(method.name());
        // Property change signals of the document are not actions.
        if (name.endsWith(QLatin1String("Changed")) && mo->indexOfProperty(name.chopped(7).toLatin1()) >= 0)
            continue;
        // The relay is a child of the creator, so its plain back pointer does not outlive it.
        auto *relay = new ActionCreatorRelay(name, this);
        // relay() takes no arguments, so Qt drops whatever the signal carries.
        connect(this, method, relay, relaySlot);
    }
}

void ActionCreator::dispatchSignal(const QString &name)
{
    if (m_dispatcher)
        m_dispatcher->dispatch(name);
}

ActionCreatorRelay::ActionCreatorRelay(const QString &name, ActionCreator *creator)
    : QObject(creator)
    , m_name(name)
    , m_creator(creator)
{
}

void ActionCreatorRelay::relay()
{
    m_creator->dispatchSignal(m_name);
}
