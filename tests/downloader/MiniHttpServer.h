#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A scriptable HTTP/1.1 server on 127.0.0.1 for the engine's tests: every
// request is recorded and answered by the test's handler, which can also keep
// silent, cut the body short, or send it slowly.
class MiniHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;      // with its query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false;        // never answer
        qint64 dropAfter = -1;      // close the connection after this many body bytes
        qint64 stallAfter = -1;     // fall silent after this many body bytes, connection open
        bool sendContentLength = true;
        int chunkSize = 64 * 1024;
        int chunkDelayMs = 0;       // pause between chunks (a slow server)

        Response &header(const QByteArray &name, const QByteArray &value)
        {
            headers.append(qMakePair(name, value));
            return *this;
        }
    };

    using Handler = std::function<Response(const Request &)>;

    // An answer with this status and no body.
    static Response status(int code)
    {
        Response response;
        response.status = code;
        return response;
    }

    explicit MiniHttpServer(QObject *parent = nullptr);
    ~MiniHttpServer() override;

    bool listen();
    quint16 port() const;
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    void setHandler(Handler handler);
    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &method) const;
    void clearRequests();
    // Body bytes written to clients so far.
    qint64 bodyBytesSent() const;

    // The usual answer for a file: 200, or 206 for a satisfiable single range,
    // 416 past the end. HEAD gets the headers only.
    static Response fileResponse(const Request &request, const QByteArray &content);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void sendResponse(QTcpSocket *socket, const Request &request, const Response &response);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_bodyBytesSent = 0;
};
