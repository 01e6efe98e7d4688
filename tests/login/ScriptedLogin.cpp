/*
 * Prepares both ends of a login test: the client is directed to a TestHttpServer through its
 * stored endpoints and the default TLS configuration, and the server is loaded with canned
 * replies. Ports and certificate are copied at the time of the call, and QSettings finds its store
 * by the organization and application names, so the server and both names must be set up before
 * applyClientSettings().
 */
#include "tests/login/ScriptedLogin.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace ScriptedLogin {

void applyClientSettings(const TestHttpServer &server)
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    settings.beginGroup(QStringLiteral("Endpoints"));
    for (const char *key : {"diskHost", "pcsHost", "passportHost", "portalHost", "captchaHost"})
        settings.setValue(QLatin1String(key), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("httpPort"), server.port());
    settings.setValue(QStringLiteral("httpsPort"), server.tlsPort());
    settings.remove(QStringLiteral("caFile"));
    settings.endGroup();
    // Writes the entries out now, so that another reader of the store, even in a different
    // process, can see them.
    settings.sync();

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    const QSslCertificate mine(server.certificate(), QSsl::Pem);
    // The default configuration belongs to the whole process; the check keeps repeated calls from
    // adding the same certificate again.
    if (!cas.contains(mine)) {
        cas.append(mine);
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
}

void scriptPasswordLogin(TestHttpServer &server, const QList<QByteArray> &loginReplies, const QByteArray &page)
{
    using Request = TestHttpServer::Request;
    using Response = TestHttpServer::Response;
    const auto text = [](const QByteArray &body, int status = 200) { return TestHttpServer::text(body, status); };
    server.setAnswer("/", text("<html>portal</html>"));
    // The handler is stored as a copyable function, so the count is shared by its copies instead
    // of being duplicated with them.
    auto posts = std::make_shared<int>(0);
    server.setHandler([loginReplies, posts, text](const Request &r) -> Response {
        if (r.path == "/v2/api/" && r.query.startsWith("getapi"))
            return text("qz__cbs__k7tkx3({\"errInfo\":{\"no\":\"0\"},\"data\":{\"token\":\"scripted-token\"}})");
        if (r.path == "/v2/api/" && r.query.startsWith("logincheck"))
            return text("qz__cbs__ps6wfe({\"errInfo\":{\"no\":\"0\"},\"data\":{}})");
        if (r.path == "/v2/api/" && r.query == "login") {
            // With two replies, successive posts get index 0, 1, 1, 1: the count runs on while
            // qMin holds the index at the last entry.
            const int i = qMin((*posts)++, loginReplies.size() - 1);
            Response answer = text(loginReplies.value(i));
            answer.header("Set-Cookie", "NSID=scripted; Path=/");
            return answer;
        }
        if (r.path == "/v2/getpublickey")
            return text("qz__cbs__wl95ks({'errno':'0','pubkey':' PUB ','key':' KEY '})");
        if (r.path == "/v2/" && r.query.startsWith("reggetcodestr"))
            return text("qz__cbs__l6c16p({\"errInfo\":{\"no\":\"0\"},\"data\":{\"verifyStr\":\"\"}})");
        return text("not scripted", 404);
    });
    server.setAnswer("/disk/home", text(page));
}

} // namespace ScriptedLogin
