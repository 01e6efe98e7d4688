#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// A scriptable HTTP/1.1 peer on 127.0.0.1 for what the emulator cannot be made
// to send: every request is recorded and answered by a fixed answer for its
// path or by the test's handler, which can also keep silent, cut the body
// short, stall, or send it slowly. listenWithTls() adds a TLS port with a
// throw-away certificate made through the library (no external command);
// both ports answer from the same script. Runs on the thread that created it
// (the test's main thread); every connection is closed after one answer.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;  // as sent: the path with its query
        QByteArray path;    // without the query
        QByteArray query;   // raw, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool tls = false;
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
    static Response status(int code);
    // A page of text (HTML content type).
    static Response text(const QByteArray &body, int status = 200);
    static Response redirect(const QByteArray &location, int status = 302);
    // The usual answer for a file: 200, or 206 for a satisfiable single range,
    // 416 past the end. HEAD gets the headers only.
    static Response fileResponse(const Request &request, const QByteArray &content);

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // The plain HTTP port only.
    bool listen();
    // The plain port and a TLS port, its certificate and key written to
    // `stateDir` (the key owner-only). False, with a warning, when either fails.
    bool listenWithTls(const QString &stateDir);

    quint16 port() const;
    quint16 tlsPort() const;
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;
    // The TLS port's certificate (PEM), for a client to trust.
    QByteArray certificate() const { return m_certificate; }

    // Answers every path without a fixed answer; without one, 404.
    void setHandler(Handler handler);
    void setAnswer(const QByteArray &path, const Response &response) { m_answers.insert(path, response); }
    void clearAnswers() { m_answers.clear(); }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsByMethod(const QByteArray &method) const;
    QList<Request> requestsTo(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }
    // Body bytes written to clients so far.
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

private:
    class TlsServer;
    QList<Request> requestsWhere(const std::function<bool(const Request &)> &accept) const;
    void accept(QTcpSocket *socket, bool tls);
    void serve(QTcpSocket *socket, bool tls);
    void sendResponse(QTcpSocket *socket, const Request &request, const Response &response);

    QTcpServer m_http;
    TlsServer *m_https = nullptr;
    QByteArray m_certificate;
    QByteArray m_key;
    Handler m_handler;
    QHash<QByteArray, Response> m_answers;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    qint64 m_bodyBytesSent = 0;
};
