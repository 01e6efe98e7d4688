#pragma once

#include <memory>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

// The network-conditions proxy (tests/support/netproxy.py) in front of a
// local server: per connection a rate, a delay each way, one slower
// connection, silence after some bytes. Each ended connection is one entry of
// report(): its number, rate, bytes each way and the proxy's own times.
class NetProxyProcess
{
public:
    NetProxyProcess();
    ~NetProxyProcess();

    // The script's path comes from OMBREL_NETPROXY.
    static QString script();

    // `options` are the script's own (--rate, --delay-ms, ...).
    bool start(quint16 targetPort, const QStringList &options, const QString &reportPath);
    // Ends the proxy (its standard input closes) and waits for it.
    void stop();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const;
    QList<QJsonObject> report() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_reportPath;
    QString m_error;
    quint16 m_port = 0;
};
