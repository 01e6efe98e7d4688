#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QVariantMap>
#include <QVector>

class QJSEngine;
class QQmlEngine;

// Something the dispatcher delivers actions to: listeners and scripts.
class ActionReceiver
{
public:
    virtual ~ActionReceiver() = default;
    virtual void receiveAction(const QString &type, const QJSValue &message) = 0;
};

// The one action bus of a QML engine (`AppDispatcher` in `import QuickFlux 1.0`).
//
// An action reaches every receiver before the next action is delivered: an action
// dispatched while a delivery is under way (from a handler, a store, a script) is
// queued and delivered once the current one is done, in the order of the calls.
// Receivers registered during a delivery start with the next action.
class AppDispatcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDispatcher)
    Q_PROPERTY(bool dispatching READ isDispatching NOTIFY dispatchingChanged)

public:
    // The dispatcher of `engine`, created on first use as a child of the engine.
    static AppDispatcher *instance(QQmlEngine *engine);
    // Provider for the QML singleton registration.
    static QObject *qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine);

    ~AppDispatcher() override;

    // `message` may be left out: handlers then see an empty object, never undefined.
    Q_INVOKABLE void dispatch(const QString &type, const QJSValue &message = QJSValue());
    // For C++ callers: the map becomes the message object.
    void dispatchMap(const QString &type, const QVariantMap &message = {});

    bool isDispatching() const { return m_dispatching; }

    void addReceiver(QObject *owner, ActionReceiver *receiver);
    void removeReceiver(ActionReceiver *receiver);

Q_SIGNALS:
    // Emitted for each action after every receiver has had it.
    void dispatched(const QString &type, const QJSValue &message);
    void dispatchingChanged();

private:
    explicit AppDispatcher(QQmlEngine *engine);
    void deliver(const QString &type, const QJSValue &message);
    void compactReceivers();

    struct Entry {
        QPointer<QObject> owner;
        ActionReceiver *receiver = nullptr;
    };
    struct Pending {
        QString type;
        QJSValue message;
    };

    QQmlEngine *m_engine;
    QVector<Entry> m_receivers;
    QQueue<Pending> m_queue;
    bool m_dispatching = false;
    bool m_needsCompaction = false;
};
