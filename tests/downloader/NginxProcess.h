#pragma once

#include <memory>

#include <QString>

class QProcess;

// nginx (the Debian package) serving a folder on 127.0.0.1 for the engine's
// tests and benchmarks, with its own prefix and configuration in the test's
// scratch area. Every request is logged as
//   "<method> <status> <body bytes sent> <Range header>"
// to accessLog(). Under /slow/ the same files are sent at `slowRate` per
// connection; under /straggle/ at 256 KiB/s to requests from the first byte
// and without limit to all others.
class NginxProcess
{
public:
    NginxProcess();
    ~NginxProcess();

    static QString executable();

    bool start(const QString &root, const QString &prefix, const QString &slowRate = QStringLiteral("2m"));
    void stop();
    QString errorString() const { return m_error; }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    QString accessLog() const;
    // Connections open besides the asking one (nginx's own count), -1 when it
    // could not be asked. nginx logs a request once its connection is gone, so
    // at zero the access log is complete.
    int activeConnections() const;
    bool waitUntilIdle(int timeoutMs = 15000) const;
    // Body bytes sent for requests whose log line contains `needle`.
    qint64 bodyBytesSent(const QString &needle) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_prefix;
    QString m_error;
    quint16 m_port = 0;
};
