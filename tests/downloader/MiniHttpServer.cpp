/*
 * Gathers the bytes of each socket until a request head is complete, records the request, and
 * sends what the handler returns for it. The body then leaves through a function that reschedules
 * itself on timers, so reading and sending share one event loop, which a test has to keep running.
 * listen() comes before port() and url(), which have no real port until then. A request's own body
 * is not parsed.
 */
#include "tests/downloader/MiniHttpServer.h"

#include <memory>

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

MiniHttpServer::MiniHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &MiniHttpServer::onNewConnection);
    m_handler = [](const Request &) { return Response{}; };
}

MiniHttpServer::~MiniHttpServer()
{
    // The listening server deletes its open sockets when it goes, after this
    // object's own members: they must not call back into it then.
    const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

bool MiniHttpServer::listen()
{
    // Port 0 lets the system pick a free one, so servers running side by side do not collide.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 MiniHttpServer::port() const
{
    return m_server.serverPort();
}

QString MiniHttpServer::url(const QString &path, const QString &host) const
{
    // The path goes in last, so a percent escape in it, such as %20, is not taken for a
    // placeholder.
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
}

void MiniHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

QList<MiniHttpServer::Request> MiniHttpServer::requests() const
{
    return m_requests;
}

QList<MiniHttpServer::Request> MiniHttpServer::requests(const QByteArray &method) const
{
    QList<Request> result;
    for (const Request &r : m_requests) {
        if (r.method == method)
            result.append(r);
    }
    return result;
}

void MiniHttpServer::clearRequests()
{
    m_requests.clear();
}

qint64 MiniHttpServer::bodyBytesSent() const
{
    return m_bodyBytesSent;
}

MiniHttpServer::Response MiniHttpServer::fileResponse(const Request &request, const QByteArray &content)
{
    Response response;
    const QByteArray range = request.header("Range");
    const qint64 size = content.size();
    if (range.startsWith("bytes=")) {
        const QByteArray rangeText = range.mid(6);
        const int dash = rangeText.indexOf('-');
        // okLast starts true because an open range such as bytes=4- names no last byte and keeps
        // size - 1. A suffix range such as bytes=-500 has no first number, so okFirst stays false
        // and the whole content goes out with 200.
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
            // Both ends are inclusive. For ten bytes of content, bytes=4-99 is cut to last = 9,
            // which gives "bytes 4-9/10" and a body of 9 - 4 + 1 = 6 bytes.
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

void MiniHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            // The key is the socket's address, which a later socket may get again, so the buffer
            // must not outlive it.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void MiniHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A head can arrive in pieces: without the blank line the bytes stay in the buffer and the
    // next readyRead adds to them.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = buffer.left(end);
    buffer.remove(0, end + 4);

    Request request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Recorded before the handler runs, so a handler that calls requests() finds the current one
    // last, and silent answers are recorded too.
    m_requests.append(request);
    sendResponse(socket, request, m_handler(request));
}

void MiniHttpServer::sendResponse(QTcpSocket *socket, const Request &request, const Response &response)
{
    if (response.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Taken from the full body, before HEAD or dropAfter shortens the copy below, so a client can
    // tell that a dropped or stalled transfer is incomplete.
    if (response.sendContentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
    bool drop = false;
    // A dropAfter at or past the end changes nothing. With 100000 bytes, dropAfter 70000 and
    // chunks of 65536, pieces of 65536 and 4464 bytes go out, then abort() replaces the normal
    // close.
    if (response.dropAfter >= 0 && response.dropAfter < body.size()) {
        body.truncate(static_cast<int>(response.dropAfter));
        drop = true;
    }

    // The body goes out in chunks, paced by the socket (or by the delay),
    // so a slow or dropping server looks like one to the client.
    auto offset = std::make_shared<int>(0);
    QPointer<QTcpSocket> guard(socket);
    // The function captures the pointer that owns it, which keeps it alive between timer shots;
    // finish() breaks that circle.
    auto pump = std::make_shared<std::function<void()>>();
    auto finish = [pump]() {
        // Released later: a function must not destroy itself while it runs.
        QTimer::singleShot(0, [pump]() { *pump = nullptr; });
    };
    *pump = [this, guard, body, offset, pump, drop, response, finish]() {
        if (!guard) {
            finish();
            return;
        }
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
        // Without a delay the socket's queue is the brake: above 512 KiB nothing is added until a
        // look 1 ms later finds it shorter.
        if (response.chunkDelayMs == 0 && guard->bytesToWrite() > 512 * 1024) {
            QTimer::singleShot(1, guard, [pump]() { if (*pump) (*pump)(); });
            return;
        }
        int size = response.chunkSize;
        if (response.stallAfter >= 0)
            size = static_cast<int>(qMin<qint64>(size, response.stallAfter - *offset));
        const QByteArray chunk = body.mid(*offset, size);
        *offset += chunk.size();
        m_bodyBytesSent += chunk.size();
        guard->write(chunk);
        guard->flush();
        QTimer::singleShot(response.chunkDelayMs, guard, [pump]() { if (*pump) (*pump)(); });
    };
    (*pump)();
}
