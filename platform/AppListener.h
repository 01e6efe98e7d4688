#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQmlParserStatus>

#include "platform/AppDispatcher.h"

// Receives every action of its engine's dispatcher (`AppListener` in QuickFlux).
// Stores are AppListeners; their `Filter` children pick the types they handle.
// A disabled listener (enabled: false) and its filters see nothing.
class AppListener : public QObject, public QQmlParserStatus, public ActionReceiver
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QQmlListProperty<QObject> children READ children)
    Q_CLASSINFO("DefaultProperty", "children")

public:
    explicit AppListener(QObject *parent = nullptr);
    ~AppListener() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    QQmlListProperty<QObject> children();

    void classBegin() override;
    void componentComplete() override;
    void receiveAction(const QString &type, const QJSValue &message) override;

Q_SIGNALS:
    void dispatched(const QString &type, const QJSValue &message);
    void enabledChanged();

private:
    static void appendChild(QQmlListProperty<QObject> *list, QObject *child);
    static int childCount(QQmlListProperty<QObject> *list);
    static QObject *childAt(QQmlListProperty<QObject> *list, int index);
    static void clearChildren(QQmlListProperty<QObject> *list);

    QList<QObject *> m_children;
    QPointer<AppDispatcher> m_dispatcher;
    bool m_enabled = true;
    bool m_completed = false;
};
