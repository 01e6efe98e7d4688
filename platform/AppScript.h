#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQmlScriptString>

#include "platform/AppDispatcher.h"

// `AppScript` in QuickFlux: a piece of script started by an action (`runWhen`)
// or by `run()`, that may wait for signals with `once(signal, callback)` and ends
// with `exit(code)`. Inside `script`, `message` is the starting action's message.
//
// A new start while a run is pending ends that run first (finished(-1)) and drops
// its waiting callbacks, so a question asked twice never answers twice.
// With `autoExit` (default) a run that waits for nothing ends by itself.
class AppScript : public QObject, public QQmlParserStatus, public ActionReceiver
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(AppScript)
    Q_PROPERTY(QString runWhen READ runWhen WRITE setRunWhen NOTIFY runWhenChanged)
    Q_PROPERTY(QQmlScriptString script READ script WRITE setScript NOTIFY scriptChanged)
    Q_PROPERTY(QJSValue message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool autoExit READ autoExit WRITE setAutoExit NOTIFY autoExitChanged)

public:
    explicit AppScript(QObject *parent = nullptr);
    ~AppScript() override;

    QString runWhen() const { return m_runWhen; }
    void setRunWhen(const QString &type);
    QQmlScriptString script() const { return m_script; }
    void setScript(const QQmlScriptString &script);
    QJSValue message() const { return m_message; }
    bool isRunning() const { return m_running; }
    bool autoExit() const { return m_autoExit; }
    void setAutoExit(bool autoExit);

    Q_INVOKABLE void run(const QJSValue &message = QJSValue());
    Q_INVOKABLE void exit(int returnCode = 0);
    // Calls `callback` with the signal's arguments the first time `signal` fires
    // during this run; ending the run disconnects it.
    Q_INVOKABLE void once(const QJSValue &signal, const QJSValue &callback);
    // Called by the wrapper that once() connects; not for documents.
    Q_INVOKABLE void onceFired_p(int id, const QJSValue &arguments);

    void classBegin() override;
    void componentComplete() override;
    void receiveAction(const QString &type, const QJSValue &message) override;

Q_SIGNALS:
    void started();
    void finished(int returnCode);
    void runWhenChanged();
    void scriptChanged();
    void messageChanged();
    void runningChanged();
    void autoExitChanged();

private:
    struct Waiting {
        QJSValue signal;
        QJSValue wrapper;
        QJSValue callback;
    };
    void disconnectWaiting();
    void exitIfIdle();

    QString m_runWhen;
    QQmlScriptString m_script;
    QJSValue m_message;
    QJSValue m_self;
    QJSValue m_wrapperFactory;
    QHash<int, Waiting> m_waiting;
    QPointer<AppDispatcher> m_dispatcher;
    int m_nextId = 1;
    bool m_running = false;
    bool m_autoExit = true;
    bool m_completed = false;
};
