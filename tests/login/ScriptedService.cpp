/*
 * Answers HTTP requests from a script on two loopback ports, one plain and one TLS. Sockets from
 * both listeners go through accept(), which ties them to serve(); that collects bytes per socket
 * until a request is whole, logs it, picks the reply and closes the connection. start() must
 * succeed before applyClientSettings(), because until then the ports are 0 and there is no
 * certificate. Requests, answers and buffers are kept without locks, so calls belong on the
 * object's own thread.
 */
#include "tests/login/ScriptedService.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

// A plain QTcpServer makes QTcpSocket objects, which cannot do a TLS handshake, so this one builds
// a QSslSocket from the descriptor. It passes the socket straight to accept() and queues nothing
// for nextPendingConnection().
class ScriptedService::TlsServer : public QTcpServer
{
public:
    explicit TlsServer(ScriptedService *owner)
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
        // The key type must match what start() asks openssl for, an EC key in PEM form.
        socket->setPrivateKey(QSslKey(m_owner->m_key, QSsl::Ec, QSsl::Pem));
        // The client is not asked for a certificate of its own.
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Connected before the handshake starts, so a disconnect during it already reaches the
        // cleanup.
        m_owner->accept(socket, true);
        socket->startServerEncryption();
    }

private:
    ScriptedService *m_owner;
};

ScriptedService::ScriptedService(QObject *parent)
    : QObject(parent)
{
}

ScriptedService::~ScriptedService() = default;

bool ScriptedService::start(const QString &stateDir)
{
    const QString certPath = stateDir + QStringLiteral("/scripted-cert.pem");
    const QString keyPath = stateDir + QStringLiteral("/scripted-key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished() is also false when openssl cannot be started, a case the exit code alone
    // would not show. The call blocks for up to 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        qWarning("openssl failed: %s", openssl.readAllStandardError().constData());
        return false;
    }
    QFile cert(certPath);
    QFile key(keyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = cert.readAll();
    m_key = key.readAll();

    m_http = new QTcpServer(this);
    connect(m_http, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, hence the loop.
        while (QTcpSocket *socket = m_http->nextPendingConnection())
            accept(socket, false);
    });
    // Created after the certificate and key are read, since its sockets load both from the owner.
    m_https = new TlsServer(this);
    // Port 0 lets the system pick a free one; httpPort() and httpsPort() report the choice.
    return m_http->listen(QHostAddress::LocalHost, 0) && m_https->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedService::httpPort() const
{
    return m_http ? m_http->serverPort() : 0;
}

quint16 ScriptedService::httpsPort() const
{
    return m_https ? m_https->serverPort() : 0;
}

void ScriptedService::applyClientSettings() const
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QStringLiteral("Endpoints"));
    for (const char *key : {"diskHost", "pcsHost", "passportHost", "portalHost", "captchaHost"})
        settings.setValue(QLatin1String(key), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("httpPort"), httpPort());
    settings.setValue(QStringLiteral("httpsPort"), httpsPort());
    settings.remove(QStringLiteral("caFile"));
    settings.endGroup();
    settings.sync();

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    const QSslCertificate mine(m_certificate, QSsl::Pem);
    // Calling this twice adds the certificate once. Another start() makes a new certificate, which
    // is then added beside the earlier one.
    if (!cas.contains(mine)) {
        cas.append(mine);
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

// Matches the path without its query, so "/v2/api/" returns the getapi, logincheck and login
// requests alike, in order of arrival. The caller tells them apart by query.
QList<ScriptedService::Request> ScriptedService::requests(const QByteArray &path) const
{
    QList<Request> result;
    for (const Request &r : m_requests) {
        if (r.path == path)
            result.append(r);
    }
    return result;
}

ScriptedService::Response ScriptedService::text(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    // Content-Length and Connection are left out here because serve() adds them to the replies it
    // sends.
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
    return r;
}

ScriptedService::Response ScriptedService::redirect(const QByteArray &location, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location));
    return r;
}

// Replaces the current handler and restarts the reply count at 0. Fixed answers set earlier for
// other paths stay and still win over the handler.
void ScriptedService::scriptPasswordLogin(const QList<QByteArray> &loginReplies, const QByteArray &page)
{
    setAnswer("/", text("<html>portal</html>"));
    auto posts = std::make_shared<int>(0);
    setHandler([loginReplies, posts](const Request &r) -> Response {
        if (r.path == "/v2/api/" && r.query.startsWith("getapi"))
            return text("qz__cbs__k7tkx3({\"errInfo\":{\"no\":\"0\"},\"data\":{\"token\":\"scripted-token\"}})");
        if (r.path == "/v2/api/" && r.query.startsWith("logincheck"))
            return text("qz__cbs__ps6wfe({\"errInfo\":{\"no\":\"0\"},\"data\":{}})");
        if (r.path == "/v2/api/" && r.query == "login") {
            // For an empty list the index is -1, and value() then gives an empty body instead of
            // failing.
            const int i = qMin((*posts)++, loginReplies.size() - 1);
            Response answer = text(loginReplies.value(i));
            answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("NSID=scripted; Path=/")));
            return answer;
        }
        if (r.path == "/v2/getpublickey")
            return text("qz__cbs__wl95ks({'errno':'0','pubkey':' PUB ','key':' KEY '})");
        if (r.path == "/v2/" && r.query.startsWith("reggetcodestr"))
            return text("qz__cbs__l6c16p({\"errInfo\":{\"no\":\"0\"},\"data\":{\"verifyStr\":\"\"}})");
        return text("not scripted", 404);
    });
    setAnswer("/disk/home", text(page));
}

void ScriptedService::accept(QTcpSocket *socket, bool tls)
{
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, tls] { serve(socket, tls); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        // The entry must go with its socket: a later socket could get the same address and would
        // inherit the leftover bytes.
        m_buffers.remove(socket);
        socket->deleteLater();
    });
}

void ScriptedService::serve(QTcpSocket *socket, bool tls)
{
    // Creates an empty buffer on the first read. The reference holds while nothing is inserted
    // into the hash; its last use is the clear() below, before the handler runs.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // The blank line ends the headers. Until it arrives the bytes stay in the buffer, and the next
    // readyRead tries again.
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    request.tls = tls;
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes off
    // later.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    // "/v2/api/?login" gives the path "/v2/api/" and the query "login"; without a question mark
    // the query is empty.
    const int q = target.indexOf('?');
    request.path = q < 0 ? target : target.left(q);
    request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Skips lines with no colon or no name before it. When a header is repeated, the last
        // value stays.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or unreadable length becomes 0, so the request counts as having no body.
    const int length = request.headers.value("content-length").toInt();
    // With headerEnd at 100 and a length of 20, 124 bytes are needed: the 4 are the blank line's
    // separator. If fewer are there, the headers are parsed afresh on the next read.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    // Logged before a reply is chosen, so silent and unscripted requests show up in requests()
    // too.
    m_requests.append(request);

    Response response;
    if (m_answers.contains(request.path))
        response = m_answers.value(request.path);
    else if (m_handler)
        response = m_handler(request);
    else
        response = text("not scripted", 404);
    // The socket stays open with nothing sent, so the client waits until it gives up or closes.
    if (response.silent)
        return;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    for (const auto &header : response.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // A HEAD reply still states the length of the body it leaves out.
    if (request.method != "HEAD")
        out += response.body;
    socket->write(out);
    // Closes after the pending bytes are written; the disconnected signal then frees the socket
    // and its buffer.
    socket->disconnectFromHost();
}
