#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "emulator/FaultInjector.h"
#include "emulator/HttpUtil.h"
#include "emulator/Passport.h"
#include "emulator/RequestLog.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class DiskStore;
class ShareRegistry;

// The emulated service on 127.0.0.1: one HTTP and one HTTPS listener serving the
// same routes (portal, passport, disk pages, disk API, share endpoints, file
// content, thumbnails, the web player) plus the control endpoints under
// "/_emulator/" that tests use to create sessions, arm faults and read back the
// requests they made.
class EmulatorServer
{
public:
    struct Config {
        QString certFile;
        QString keyFile;
        int httpPort = 0;  // 0 = any free port
        int httpsPort = 0;
        bool verbose = false; // one line per request on stderr
        // The non-session cookie on API answers and disk page redirects.
        bool preferenceCookie = true;
    };

    EmulatorServer(Passport &passport, DiskStore &disk, ShareRegistry &shares);
    ~EmulatorServer();

    bool start(const Config &config, QString *error);
    void stop();

    int httpPort() const { return m_httpPort; }
    int httpsPort() const { return m_httpsPort; }
    QString origin(bool https) const;

    FaultInjector &faults() { return m_faults; }
    RequestLog &requests() { return m_requests; }

private:
    // One request on its way through the handlers.
    struct Call {
        Call(const httplib::Request &request, httplib::Response &response, bool secure, const std::string &content)
            : req(request), res(response), https(secure), body(content)
        {
        }
        const httplib::Request &req;
        httplib::Response &res;
        bool https = false;
        const std::string &body;
        QString path;
        std::string rawQuery;
        HttpUtil::ParamList query;
        HttpUtil::ParamList form;
        QMap<QString, QString> cookies;
        bool ignoreRange = false;
        bool wrongRange = false;
        bool loginNoMarker = false;

        QString param(const QString &name, const QString &fallback = QString()) const
        {
            return HttpUtil::value(query, name, fallback);
        }
        QString field(const QString &name, const QString &fallback = QString()) const
        {
            return HttpUtil::value(form, name, fallback);
        }
        QString firstQueryName() const { return query.isEmpty() ? QString() : query.first().first; }
        bool isPost() const;
    };

    void registerRoutes(httplib::Server &server, bool https);
    void handle(const httplib::Request &req, httplib::Response &res, bool https, const std::string &body);
    bool applyFaults(Call &call, QList<FaultInjector::Fault> &faults);
    void route(Call &call);
    void record(const Call &call);
    void setPreferenceCookie(Call &call);

    // Control endpoints.
    void control(Call &call);

    // Portal and passport.
    void portalPage(Call &call);
    void passportApi(Call &call);
    void passportBase(Call &call);
    void publicKey(Call &call);
    void captchaImage(Call &call);
    void login(Call &call);
    void loginReply(Call &call, int errNo, const QString &codeString, const QString &username);
    void jsonp(Call &call, const QJsonObject &object);
    void setSessionCookies(Call &call, const Passport::Session &session);

    // Disk pages.
    void diskHome(Call &call);
    void loginPage(Call &call);
    void simplePage(Call &call, const QString &title, const QString &body);
    void sharePage(Call &call);

    // Disk API and share endpoints.
    std::optional<Passport::Session> apiSession(Call &call);
    void apiList(Call &call);
    void apiCategoryList(Call &call);
    void apiRecycleList(Call &call);
    void apiRecycleRestore(Call &call);
    void apiSearch(Call &call);
    void apiFileManager(Call &call);
    void shareSet(Call &call);
    void shareRecord(Call &call);
    void shareCancel(Call &call);
    void json(Call &call, QJsonObject object, int status = 200);
    void jsonWithList(Call &call, const QJsonObject &head, const char *member, const std::string &arrayText);
    void apiError(Call &call, int errNo, const QString &message);
    bool requirePost(Call &call);

    // File content and pictures.
    void pcsFile(Call &call);
    void thumbnail(Call &call);

    Passport &m_passport;
    DiskStore &m_disk;
    ShareRegistry &m_shares;
    FaultInjector m_faults;
    RequestLog m_requests;
    bool m_verbose = false;
    bool m_preferenceCookie = true;
    QString m_publicKey;

    std::unique_ptr<httplib::Server> m_http;
    std::unique_ptr<httplib::Server> m_https;
    std::thread m_httpThread;
    std::thread m_httpsThread;
    int m_httpPort = 0;
    int m_httpsPort = 0;
};
