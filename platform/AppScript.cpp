/*
 * Evaluates a QML script string as a run that may wait for signals before it ends. receiveAction()
 * or a direct call enters run(); once() parks callbacks in m_waiting, and onceFired_p() takes them
 * out as their signals fire. Both run() and onceFired_p() finish with exitIfIdle(), while exit()
 * ends the run at once. m_running and m_waiting carry the state between these calls.
 */
#include "platform/AppScript.h"

#include <QQmlEngine>
#include <QQmlExpression>

#include "platform/PlatformLogging.h"

AppScript::AppScript(QObject *parent)
    : QObject(parent)
{
}

AppScript::~AppScript()
{
    if (m_dispatcher)
        m_dispatcher->removeReceiver(this);
}

void AppScript::setRunWhen(const QString &type)
{
    if (m_runWhen == type)
        return;
    m_runWhen = type;
    Q_EMIT runWhenChanged();
}

void AppScript::setScript(const QQmlScriptString &script)
{
    m_script = script;
    Q_EMIT scriptChanged();
}

void AppScript::setAutoExit(bool autoExit)
{
    if (m_autoExit == autoExit)
        return;
    m_autoExit = autoExit;
    Q_EMIT autoExitChanged();
}

void AppScript::classBegin()
{
    // Registered in declaration order; runs start only once complete.
    m_dispatcher = AppDispatcher::instance(qmlEngine(this));
    if (m_dispatcher)
        m_dispatcher->addReceiver(this, this);
    else
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Script created outside a QML engine never runs on actions";
}

void AppScript::componentComplete()
{
    m_completed = true;
}

void AppScript::receiveAction(const QString &type, const QJSValue &message)
{
    // The empty check keeps a script without runWhen from starting on an action whose type is
    // empty.
    if (m_completed && !m_runWhen.isEmpty() && type == m_runWhen)
        run(message);
}

void AppScript::run(const QJSValue &message)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Script has no engine";
        return;
    }
    // The pending run ends before the new message is stored, so its finished(-1) handlers still
    // read the old one.
    if (m_running)
        exit(-1);

    // An empty object lets the script read message.x as undefined instead of throwing.
    m_message = (message.isUndefined() || message.isNull()) ? engine->newObject() : message;
    // Set before the script is evaluated, because once() refuses to work while this is false.
    m_running = true;
    Q_EMIT messageChanged();
    Q_EMIT runningChanged();
    Q_EMIT started();

    if (!m_script.isEmpty()) {
        // The null context leaves the script its own, while this object as scope makes message,
        // once and exit resolve here.
        QQmlExpression expression(m_script, nullptr, this);
        expression.evaluate();
        if (expression.hasError())
            qCWarning(lcPlatform) << Q_FUNC_INFO << "Script failed:" << expression.error().toString();
    }
    exitIfIdle();
}

void AppScript::exit(int returnCode)
{
    if (!m_running)
        return;
    disconnectWaiting();
    m_running = false;
    Q_EMIT runningChanged();
    Q_EMIT finished(returnCode);
}

void AppScript::once(const QJSValue &signal, const QJSValue &callback)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || !m_running) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "once() outside a running script is ignored";
        return;
    }
    if (!signal.property(QStringLiteral("connect")).isCallable() || !callback.isCallable()) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "once() needs a signal and a function";
        return;
    }
    if (m_wrapperFactory.isUndefined()) {
        // The wrapper hands the signal's arguments back here, where the run's
        // bookkeeping decides whether the callback still applies.
        m_wrapperFactory = engine->evaluate(QStringLiteral(
            "(function (owner, id) {"
            "  return function () { owner.onceFired_p(id, Array.prototype.slice.call(arguments)); };"
            "})"));
        // Pin the ownership the object already has, so wrapping it for JavaScript
        // doesn't hand a parentless script over to the collector.
        QQmlEngine::setObjectOwnership(this, QQmlEngine::objectOwnership(this));
        m_self = engine->newQObject(this);
    }
    // Ids go on counting across runs, so a wrapper from an earlier run can't match a newer entry.
    const int id = m_nextId++;
    const QJSValue wrapper = m_wrapperFactory.call({m_self, QJSValue(id)});
    QJSValue connectFn = signal.property(QStringLiteral("connect"));
    const QJSValue result = connectFn.callWithInstance(signal, {wrapper});
    if (result.isError()) {
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Can't connect:" << result.toString();
        return;
    }
    // Stored only after connecting worked; a failed entry would keep an autoExit run open.
    m_waiting.insert(id, {signal, wrapper, callback});
}

void AppScript::onceFired_p(int id, const QJSValue &arguments)
{
    auto it = m_waiting.find(id);
    if (it == m_waiting.end())
        return;
    const Waiting waiting = it.value();
    // Removed before the callback runs, so a signal firing again meanwhile finds no entry, and the
    // callback may call once() itself.
    m_waiting.erase(it);
    QJSValue disconnectFn = waiting.signal.property(QStringLiteral("disconnect"));
    disconnectFn.callWithInstance(waiting.signal, {waiting.wrapper});

    QJSValueList args;
    // A signal emitted with (3, "a") arrives as an array of length 2 and becomes callback(3, "a").
    const int count = arguments.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < count; ++i)
        args.append(arguments.property(quint32(i)));
    QJSValue callback = waiting.callback;
    const QJSValue result = callback.call(args);
    if (result.isError())
        qCWarning(lcPlatform) << Q_FUNC_INFO << "Callback failed:" << result.toString();
    exitIfIdle();
}

void AppScript::disconnectWaiting()
{
    const auto waiting = m_waiting;
    m_waiting.clear();
    for (const Waiting &w : waiting) {
        QJSValue disconnectFn = w.signal.property(QStringLiteral("disconnect"));
        disconnectFn.callWithInstance(w.signal, {w.wrapper});
    }
}

void AppScript::exitIfIdle()
{
    // With two callbacks waiting, the first to fire leaves one entry and the run goes on; the
    // second leaves none and ends it with 0. After an explicit exit(3), m_running is false and no
    // second finished() follows.
    if (m_running && m_autoExit && m_waiting.isEmpty())
        exit(0);
}
