/*
 * Passes on the actions of its parent whose type is in a list. When the component is complete it
 * looks up the parent's two-argument signal at run time and connects it to the slot that fits the
 * message type; both slots end in the same signal with a QJSValue message.
 */
#include "platform/ActionFilter.h"

#include <QMetaMethod>
#include <QQmlEngine>

#include "platform/PlatformLogging.h"

ActionFilter::ActionFilter(QObject *parent)
    : QObject(parent)
{
}

void ActionFilter::setType(const QString &type)
{
    // The size counts too: with the types "a" and "b", setting "a" must still narrow the list.
    if (m_types.size() == 1 && m_types.first() == type)
        return;
    m_types = QStringList{type};
    Q_EMIT typeChanged();
    Q_EMIT typesChanged();
}

void ActionFilter::setTypes(const QStringList &types)
{
    if (m_types == types)
        return;
    m_types = types;
    // Both properties read the same list, so either setter notifies both.
    Q_EMIT typeChanged();
    Q_EMIT typesChanged();
}

void ActionFilter::componentComplete()
{
    QObject *source = parent();
    if (!source) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Filter without a parent receives nothing";
        return;
    }
    // The parent may be a C++ listener (QJSValue message) or a QML object whose
    // `signal dispatched(string type, var message)` carries a QVariant.
    const QMetaObject *mo = source->metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod signal = mo->method(i);
        if (signal.methodType() != QMetaMethod::Signal || signal.name() != "dispatched"
            || signal.parameterCount() != 2 || signal.parameterType(0) != QMetaType::QString)
            continue;
        const char *slot = signal.parameterType(1) == qMetaTypeId<QJSValue>()
                               ? "filterAction(QString,QJSValue)"
                               : "filterVariantAction(QString,QVariant)";
        const QMetaMethod target = metaObject()->method(metaObject()->indexOfSlot(slot));
        // Stops at the first connection made, so one action is not passed on twice.
        if (connect(source, signal, this, target))
            return;
    }
    qCWarning(lcPlatform) << Q_FUNC_INFO << "Parent has no dispatched(type, message) signal:"
                          << source->metaObject()->className();
}

void ActionFilter::filterAction(const QString &type, const QJSValue &message)
{
    if (m_types.contains(type))
        Q_EMIT dispatched(type, message);
}

void ActionFilter::filterVariantAction(const QString &type, const QVariant &message)
{
    if (!m_types.contains(type))
        return;
    // A variant may wrap a QJSValue, which is unwrapped rather than converted.
    if (message.userType() == qMetaTypeId<QJSValue>()) {
        Q_EMIT dispatched(type, message.value<QJSValue>());
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    // Without an engine nothing can be converted, and the message goes out as undefined.
    Q_EMIT dispatched(type, engine ? engine->toScriptValue(message) : QJSValue());
}
