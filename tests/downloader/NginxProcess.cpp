/*
 * Writes a configuration into a scratch prefix, starts nginx on it and waits until its port
 * accepts connections. The later questions go two ways: open connections are asked from the
 * running server over HTTP, sent bytes are added up from its access log. For exact sums,
 * waitUntilIdle() comes before bodyBytesSent(). The process is kept until stop(), which the
 * destructor also calls.
 */
#include "tests/downloader/NginxProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QtTest>
#include "tests/support/ChildProcess.h"

NginxProcess::NginxProcess() = default;

NginxProcess::~NginxProcess()
{
    stop();
}

QString NginxProcess::executable()
{
    // With folders given, these are searched in place of PATH; the result is empty when none has
    // nginx.
    return QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                           QStringLiteral("/usr/bin")});
}

bool NginxProcess::start(const QString &root, const QString &prefix, const QString &slowRate)
{
    const QString nginx = executable();
    if (nginx.isEmpty()) {
        m_error = QStringLiteral("nginx not installed");
        return false;
    }
    m_prefix = prefix;
    // Everything under the prefix is deleted, logs of an earlier run included, so it must be a
    // folder of the test's own.
    QDir(prefix).removeRecursively();
    QDir().mkpath(prefix + QStringLiteral("/logs"));
    QDir().mkpath(prefix + QStringLiteral("/tmp"));

    // A free port: taken from the system, released, handed to nginx.
    {
        // The block ends the probe's life, and with it its hold on the port, before nginx binds
        // it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = probe.errorString();
            return false;
        }
        m_port = probe.serverPort();
    }

    const QString conf = prefix + QStringLiteral("/nginx.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    // With "daemon off" nginx stays the direct child, so the state of m_process and stop() concern
    // the server itself. The order of fields in log_format is what bodyBytesSent() counts on.
    // Status requests are kept out of the log, so polling adds no lines to it.
    out << "daemon off;\n"
        << "worker_processes 1;\n"
        << "pid " << prefix << "/nginx.pid;\n"
        << "error_log " << prefix << "/logs/error.log;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n"
        << "  log_format bytes '$request_method $status $body_bytes_sent \"$http_range\" $uri';\n"
        << "  access_log " << prefix << "/logs/access.log bytes;\n"
        << "  client_body_temp_path " << prefix << "/tmp; proxy_temp_path " << prefix << "/tmp;\n"
        << "  fastcgi_temp_path " << prefix << "/tmp; uwsgi_temp_path " << prefix << "/tmp; scgi_temp_path "
        << prefix << "/tmp;\n"
        << "  sendfile on; tcp_nopush on; keepalive_requests 10000;\n"
        // Under /straggle/ a request from the first byte is slow, any other not.
        << "  map $http_range $straggle_rate { \"~^bytes=0-\" 256k; default 0; }\n"
        << "  types { application/octet-stream bin; }\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << m_port << ";\n"
        << "    root " << root << ";\n"
        // Small sendfile chunks under /slow/: nginx then paces its rate in
        // small steps instead of 2 MiB bursts a connection, so what it counts
        // as sent has left it, not still queued in the socket when a test
        // kills the client.
        << "    location /slow/ { alias " << root << "/; limit_rate " << slowRate << "; sendfile_max_chunk 64k; }\n"
        << "    location /straggle/ { alias " << root << "/; limit_rate $straggle_rate; }\n"
        << "    location = /_status { stub_status; access_log off; }\n"
        << "  }\n"
        << "}\n";
    // The stream has its own buffer: without this the file could be closed before the text reached
    // it.
    out.flush();
    file.close();

    m_process.reset(new QProcess);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(nginx, {QStringLiteral("-p"), prefix, QStringLiteral("-e"), prefix + QStringLiteral("/logs/error.log"),
                             QStringLiteral("-c"), conf});
    if (!m_process->waitForStarted(10000)) {
        m_error = m_process->errorString();
        return false;
    }
    bool listening = false;
    // The wait ends early when nginx exits, for example over a bad configuration. So ended without
    // listening means that its output holds the reason, and not ended means that the time ran out.
    const bool ended = QTest::qWaitFor([this, &listening]() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        listening = socket.waitForConnected(200);
        return listening || m_process->state() == QProcess::NotRunning;
    }, 10000);
    if (listening)
        return true;
    m_error = ended ? QString::fromLocal8Bit(m_process->readAll()) : QStringLiteral("nginx did not start listening");
    return false;
}

void NginxProcess::stop()
{
    if (!m_process)
        return;
    ChildProcess::stop(*m_process);
    m_process.reset();
}

QString NginxProcess::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

int NginxProcess::activeConnections() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(5000))
        return -1;
    // With HTTP/1.0 nginx closes the connection after the reply, which ends the read loop without
    // waiting out its five seconds.
    socket.write("GET /_status HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply += socket.readAll();
    // The text is 19 characters long, so the number starts after it: "Active connections: 3" gives
    // 3 - 1 = 2.
    const int at = reply.indexOf("Active connections:");
    if (at < 0)
        return -1;
    // The status request itself is one of them.
    return reply.mid(at + 19).trimmed().split('\n').value(0).trimmed().toInt() - 1;
}

bool NginxProcess::waitUntilIdle(int timeoutMs) const
{
    // A failed query gives -1, which does not pass for idle.
    return QTest::qWaitFor([this]() { return activeConnections() == 0; }, timeoutMs);
}

QString NginxProcess::accessLog() const
{
    return m_prefix + QStringLiteral("/logs/access.log");
}

qint64 NginxProcess::bodyBytesSent(const QString &needle) const
{
    QFile file(accessLog());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 sum = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // Field 2, counted from 0, is the body size: GET 206 1048576 "bytes=0-" /slow/big.bin adds
        // 1048576. The logged $uri has no query, so a needle with one finds nothing. The sum
        // covers the whole log; a caller interested in one run subtracts the sum taken before it.
        if (line.contains(needle))
            sum += line.section(QLatin1Char(' '), 2, 2).toLongLong();
    }
    return sum;
}
