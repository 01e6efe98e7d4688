/*
 * Serves scripted HTTP answers on the local host, plain and if asked over TLS, and can hold back,
 * slow down or cut off an answer on purpose. Both listeners hand their sockets to accept(), which
 * feeds incoming bytes to serve(); that collects a whole request in m_buffers, records it in
 * m_requests, picks an answer and passes it to sendResponse(). The work is done in signal handlers
 * and timers, so a test that blocks this thread without processing events gets no answer.
 */
#include "tests/support/TestHttpServer.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "emulator/TlsCertificate.h"

// Creates its sockets itself, because a plain QTcpServer would make ones that cannot encrypt.
class TestHttpServer::TlsServer : public QTcpServer
{
public:
    explicit TlsServer(TestHttpServer *owner)
        : QTcpServer(owner)
        , m_owner(owner)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(QSslCertificate(m_owner->m_certificate, QSsl::Pem));
        socket->setPrivateKey(QSslKey(m_owner->m_key, QSsl::Ec, QSsl::Pem));
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The signals are connected before the handshake starts, so no request can arrive unheard.
        // serve() then reads decrypted bytes.
        m_owner->accept(socket, true);
        socket->startServerEncryption();
    }

private:
    TestHttpServer *m_owner;
};

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_http, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_http.nextPendingConnection())
            accept(socket, false);
    });
}

TestHttpServer::~TestHttpServer()
{
    // The listening servers delete their open sockets when they go, after
    // this object's own members: they must not call back into it then.
    QList<QTcpSocket *> sockets = m_http.findChildren<QTcpSocket *>();
    if (m_https)
        sockets += m_https->findChildren<QTcpSocket *>();
    // This drops only connections whose receiver is this server. The destroyed() hook set in
    // sendResponse() does not have it as receiver, so it still runs and frees the pump.
    for (QTcpSocket *socket : qAsConst(sockets))
        socket->disconnect(this);
}

TestHttpServer::Response TestHttpServer::status(int code)
{
    Response response;
    response.status = code;
    return response;
}

TestHttpServer::Response TestHttpServer::text(const QByteArray &body, int status)
{
    Response response;
    response.status = status;
    response.body = body;
    response.header("Content-Type", "text/html; charset=utf-8");
    return response;
}

TestHttpServer::Response TestHttpServer::redirect(const QByteArray &location, int status)
{
    Response response;
    response.status = status;
    response.header("Location", location);
    return response;
}

// Answers a single "bytes=first-last" range. For 100 bytes of content, "bytes=10-19" gives 206
// with 10 bytes, "bytes=90-" the last 10, and "bytes=10-999" is cut to 10-99. A suffix such as
// "bytes=-5" has no first number, so it gets the whole content with 200.
TestHttpServer::Response TestHttpServer::fileResponse(const Request &request, const QByteArray &content)
{
    Response response;
    const QByteArray range = request.header("Range");
    const qint64 size = content.size();
    if (range.startsWith("bytes=")) {
        const QByteArray rangeText = range.mid(6);
        const int dash = rangeText.indexOf('-');
        bool okFirst = false;
        bool okLast = true;
        const qint64 first = rangeText.left(dash).toLongLong(&okFirst);
        qint64 last = size - 1;
        if (dash + 1 < rangeText.size())
            last = rangeText.mid(dash + 1).toLongLong(&okLast);
        if (okFirst && okLast && first <= last) {
            if (first >= size) {
                response.status = 416;
                response.header("Content-Range", "bytes */" + QByteArray::number(size));
                return response;
            }
            last = qMin(last, size - 1);
            response.status = 206;
            response.header("Content-Range", QByteArrayLiteral("bytes ") + QByteArray::number(first) + '-'
                                                 + QByteArray::number(last) + '/' + QByteArray::number(size));
            response.body = content.mid(first, last - first + 1);
            return response;
        }
        // An invalid range is ignored, as real servers do.
    }
    response.status = 200;
    response.body = content;
    return response;
}

bool TestHttpServer::listen()
{
    return m_http.listen(QHostAddress::LocalHost, 0);
}

// Writes a certificate and key into stateDir, then opens the plain and the TLS port, each picked
// by the system. Call it instead of listen(), not after it: a QTcpServer that already listens
// refuses to listen again.
bool TestHttpServer::listenWithTls(const QString &stateDir)
{
    QDir().mkpath(stateDir);
    const QString certPath = stateDir + QStringLiteral("/test-server-cert.pem");
    const QString keyPath = stateDir + QStringLiteral("/test-server-key.pem");
    const QString failure = TlsCertificate::generateSelfSigned(certPath, keyPath, QStringLiteral("Ombrel test server"));
    if (!failure.isEmpty()) {
        qWarning("no certificate for the test server: %s", qPrintable(failure));
        return false;
    }
    QFile cert(certPath);
    QFile key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = cert.readAll();
    m_key = key.readAll();
    if (!m_https)
        m_https = new TlsServer(this);
    return listen() && m_https->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return m_http.serverPort();
}

quint16 TestHttpServer::tlsPort() const
{
    return m_https ? m_https->serverPort() : 0;
}

// The path is filled in last, so percent escapes in it, as in "/a%20b", are not taken for place
// markers. The port is the plain one, also when TLS is on.
QString TestHttpServer::url(const QString &path, const QString &host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
}

void TestHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QList<TestHttpServer::Request> TestHttpServer::requestsWhere(const std::function<bool(const Request &)> &accept) const
{
    QList<Request> result;
    for (const Request &r : m_requests) {
        if (accept(r))
            result.append(r);
    }
    return result;
}

QList<TestHttpServer::Request> TestHttpServer::requestsByMethod(const QByteArray &method) const
{
    return requestsWhere([&method](const Request &r) { return r.method == method; });
}

QList<TestHttpServer::Request> TestHttpServer::requestsTo(const QByteArray &path) const
{
    return requestsWhere([&path](const Request &r) { return r.path == path; });
}

void TestHttpServer::accept(QTcpSocket *socket, bool tls)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, tls] { serve(socket, tls); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

// Runs whenever more data arrives. Until the blank line and then the announced body are there, it
// returns and leaves the buffer for the next call to add to.
void TestHttpServer::serve(QTcpSocket *socket, bool tls)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    request.tls = tls;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    const int q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Names are stored in lower case, since HTTP ignores their case and the content-length
        // lookup below depends on it.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    // With headerEnd at 50 and a length of 10 the request is complete at 64 bytes, the 4 being the
    // line ends that close the header. Without a Content-Length the body counts as empty.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    m_requests.append(request);

    Response response;
    if (m_answers.contains(request.path))
        response = m_answers.value(request.path);
    else if (m_handler)
        response = m_handler(request);
    else
        response = text("not scripted", 404);
    // Sending may close the socket at once, which removes its entry from m_buffers, so the buffer
    // reference must not be used after this.
    sendResponse(socket, request, response);
}

void TestHttpServer::sendResponse(QTcpSocket *socket, const Request &request, const Response &response)
{
    // The connection stays open without a byte sent, so the client runs into its own time-out.
    if (response.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // The length is that of the full body even for HEAD or when dropAfter cuts it, so a client can
    // tell that bytes are missing.
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
    bool drop = false;
    // A dropAfter of 100 on a body of 300 bytes sends at most 100 and then aborts; at 300 or more
    // nothing is cut and the connection ends normally.
    if (response.dropAfter >= 0 && response.dropAfter < body.size()) {
        body.truncate(static_cast<int>(response.dropAfter));
        drop = true;
    }

    // The body goes out in chunks, paced by the socket (or by the delay),
    // so a slow or dropping server looks like one to the client.
    auto offset = std::make_shared<int>(0);
    QPointer<QTcpSocket> guard(socket);
    auto pump = std::make_shared<std::function<void()>>();
    auto finish = [pump]() {
        // Released later: a function must not destroy itself while it runs.
        QTimer::singleShot(0, [pump]() { *pump = nullptr; });
    };
    // The pump holds itself until it finishes; a socket that goes first (the
    // client closed it, or the server is going) cancels its pending turn, so
    // the socket's end releases the pump too.
    connect(socket, &QObject::destroyed, [pump]() { *pump = nullptr; });
    *pump = [this, guard, body, offset, pump, drop, response, finish]() {
        if (!guard) {
            finish();
            return;
        }
        // Checked before the stall, so a stallAfter at or beyond the end of the body has no
        // effect.
        if (*offset >= body.size()) {
            guard->flush();
            if (drop)
                guard->abort();
            else
                guard->disconnectFromHost();
            finish();
            return;
        }
        if (response.stallAfter >= 0 && *offset >= response.stallAfter) {
            // Nothing more, ever: the client has to notice by itself.
            guard->flush();
            finish();
            return;
        }
        // Without a delay, the next turn waits while more than 512 KiB is unsent, so a slow reader
        // does not make the socket buffer grow to the whole body.
        if (response.chunkDelayMs == 0 && guard->bytesToWrite() > 512 * 1024) {
            QTimer::singleShot(1, guard, [pump]() { if (*pump) (*pump)(); });
            return;
        }
        int size = response.chunkSize;
        // The last chunk is shortened to stop exactly at stallAfter: with chunks of 400 and a
        // stallAfter of 1000 it sends 400, 400 and 200.
        if (response.stallAfter >= 0)
            size = static_cast<int>(qMin<qint64>(size, response.stallAfter - *offset));
        const QByteArray chunk = body.mid(*offset, size);
        *offset += chunk.size();
        m_bodyBytesSent += chunk.size();
        guard->write(chunk);
        guard->flush();
        // Even a delay of 0 goes through the event loop, so other connections, and a client in the
        // same thread, get their turn between chunks.
        QTimer::singleShot(response.chunkDelayMs, guard, [pump]() { if (*pump) (*pump)(); });
    };
    (*pump)();
}
