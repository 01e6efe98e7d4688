/*
 * Joins a QML element to its engine's action bus. classBegin() registers it with the dispatcher,
 * receiveAction() then re-emits delivered actions as the dispatched signal, and the destructor
 * withdraws the registration. The static list functions back the default property with m_children.
 */
#include "platform/AppListener.h"

#include <QQmlEngine>

#include "platform/PlatformLogging.h"

AppListener::AppListener(QObject *parent)
    : QObject(parent)
{
}

AppListener::~AppListener()
{
    // Null when the dispatcher was destroyed first or was never found.
    if (m_dispatcher)
        m_dispatcher->removeReceiver(this);
}

void AppListener::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

QQmlListProperty<QObject> AppListener::children()
{
    return QQmlListProperty<QObject>(this, this, &AppListener::appendChild, &AppListener::childCount,
                                     &AppListener::childAt, &AppListener::clearChildren);
}

void AppListener::classBegin()
{
    // Registering here keeps the listeners in the order they are declared;
    // actions reach this one only once its filters are connected.
    m_dispatcher = AppDispatcher::instance(qmlEngine(this));
    if (!m_dispatcher) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Listener created outside a QML engine receives nothing";
        return;
    }
    m_dispatcher->addReceiver(this, this);
}

void AppListener::componentComplete()
{
    m_completed = true;
}

void AppListener::receiveAction(const QString &type, const QJSValue &message)
{
    // An action refused here is not kept, so enabling the listener later replays nothing.
    if (!m_enabled || !m_completed)
        return;
    Q_EMIT dispatched(type, message);
}

void AppListener::appendChild(QQmlListProperty<QObject> *list, QObject *child)
{
    auto *self = static_cast<AppListener *>(list->data);
    // A child that already has a parent keeps it; the list itself owns nothing.
    if (!child->parent())
        child->setParent(self);
    self->m_children.append(child);
}

int AppListener::childCount(QQmlListProperty<QObject> *list)
{
    return static_cast<AppListener *>(list->data)->m_children.size();
}

QObject *AppListener::childAt(QQmlListProperty<QObject> *list, int index)
{
    // value() returns nullptr for an index outside the list.
    return static_cast<AppListener *>(list->data)->m_children.value(index);
}

void AppListener::clearChildren(QQmlListProperty<QObject> *list)
{
    static_cast<AppListener *>(list->data)->m_children.clear();
}
