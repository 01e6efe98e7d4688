#pragma once

#include <QAtomicInt>
#include <QString>
#include <QtGlobal>

// Counts Qt's complaint about a reply aborted inside its own readyRead
// ("... must only be called once"): the engine must never cause it.
namespace ReplyMisuseWatch {

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline QAtomicInt &complaints()
{
    static QAtomicInt count;
    return count;
}

inline void watch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("must only be called once")))
        complaints().fetchAndAddRelaxed(1);
    if (previousHandler())
        previousHandler()(type, context, message);
}

inline void install()
{
    previousHandler() = qInstallMessageHandler(watch);
}

inline int seen()
{
    return complaints().loadRelaxed();
}

} // namespace ReplyMisuseWatch
