#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A canned peer on 127.0.0.1 for the replies the emulator cannot be made to send
// (an empty disk page, a login reply with a given error code, ...). One plain
// HTTP port and one TLS port with a throw-away certificate; both answer from the
// same script. Runs on the thread that created it (the test's main thread).
class ScriptedService : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;   // without the query
        QByteArray query;  // raw, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        bool tls = false;
    };
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool silent = false; // never answer
    };
    using Handler = std::function<Response(const Request &)>;

    explicit ScriptedService(QObject *parent = nullptr);
    ~ScriptedService() override;

    // Generates the certificate with openssl in `stateDir` and starts listening.
    bool start(const QString &stateDir);

    // Points the client's endpoint settings at this peer and trusts its certificate.
    void applyClientSettings() const;

    quint16 httpPort() const;
    quint16 httpsPort() const;

    // The handler answers every path that has no fixed answer.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setAnswer(const QByteArray &path, const Response &response) { m_answers.insert(path, response); }
    void clearAnswers() { m_answers.clear(); }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

    static Response text(const QByteArray &body, int status = 200);
    static Response redirect(const QByteArray &location, int status = 302);

    // The canned passport sequence of a service that wants no captcha, answering
    // the login form with `loginReplies` in turn (the last one repeats), and a
    // disk page `page`. Its login token is "scripted-token".
    void scriptPasswordLogin(const QList<QByteArray> &loginReplies, const QByteArray &page);

private:
    class TlsServer;
    void accept(QTcpSocket *socket, bool tls);
    void serve(QTcpSocket *socket, bool tls);

    QTcpServer *m_http = nullptr;
    TlsServer *m_https = nullptr;
    QByteArray m_certificate;
    QByteArray m_key;
    Handler m_handler;
    QHash<QByteArray, Response> m_answers;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
