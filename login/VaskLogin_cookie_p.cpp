/*
 * Asks for the disk home page with the stored cookies and, when the page carries a data object,
 * stores the token and user name found in it. execute() first follows redirects with HEAD
 * requests, then fetches the final address with GET and parses the body. Each way out of execute()
 * posts one outcome, either directly or through fail() or awaitReply(), because VaskLogin counts
 * outcomes to tell a replaced run from the current one. run() writes the cookies back after that,
 * whatever the outcome was.
 */
#include "login/VaskLogin_cookie_p.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "login/InnerStateHandler.h"
#include "login/LoginLogging.h"
#include "core/SingletonPointer.h"
#include "service/VaskCookieJar.h"
#include "service/VaskEndpoints.h"
#include "service/VaskHttp.h"
#include "login/VaskLoginHttp_p.h"
#include "service/VaskTokenProvider.h"

// The handler is borrowed, not owned: it is a child of VaskLogin, whose destructor waits for this
// thread before its children are deleted.
VaskLoginCookie::VaskLoginCookie(InnerStateHandler *handler, QObject *parent)
    : QThread(parent)
    , m_handler(handler)
{
}

VaskLoginCookie::~VaskLoginCookie() = default;

QString VaskLoginCookie::truncateYunData(const QString &page)
{
    return VaskLoginHttp::truncateYunData(page);
}

void VaskLoginCookie::fail(const QString &message)
{
    m_handler->dispatch(InnerEvent::CookieLoginFailure, message);
}

bool VaskLoginCookie::awaitReply(VaskLoginHttp &http, QNetworkReply *reply, const QString &noReply)
{
    if (!reply) {
        fail(noReply);
        return false;
    }
    // An interrupted wait ends here as well as a timed-out one, so a run stopped in favour of a
    // newer login still posts its outcome.
    if (!http.wait(reply)) {
        http.releaseReply();
        m_handler->dispatch(InnerEvent::CookieLoginTimeout, QCoreApplication::translate("VaskLogin", "Http time out"));
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(VaskLoginHttp::errorText(reply));
        return false;
    }
    return true;
}

void VaskLoginCookie::run()
{
    VaskLoginHttp http;
    execute(http);
    // Whatever the outcome, the cookies the service set during the run are kept.
    http.releaseReply();
    // The outcome is already posted by now. On success VaskLogin waits for this thread to end
    // before it reloads the process-wide jar, so the reload comes after this write.
    http.flushJar();
}

void VaskLoginCookie::execute(VaskLoginHttp &http)
{
    QUrl current(VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Http, QStringLiteral("/disk/home")));

    // Resolve the service's redirects with HEAD requests carrying the stored cookies.
    for (int redirects = 0;; ++redirects) {
        // Releasing can set the aborted flag, so clearing comes second. A flag left set would make
        // the next wait() return false even for a reply that arrived.
        http.releaseReply();
        http.clearAborted();
        qCDebug(lcLogin) << Q_FUNC_INFO << "     start url " << VaskLoginHttp::loggable(current);

        // A 302 without a Location leaves current empty, and the run fails here on the next pass.
        if (!current.isValid()) {
            qCDebug(lcLogin) << Q_FUNC_INFO << "Invalid url " << VaskLoginHttp::loggable(current);
            fail(QCoreApplication::translate("VaskLogin", "No http header"));
            return;
        }

        QNetworkRequest request(current);
        VaskLoginHttp::fillRequest(&request);
        // The list is read again on each pass, so cookies set by the previous answer go out with
        // this request.
        VaskCookieJar::applyCookieHeader(request, http.jar()->cookieList());
        QNetworkReply *reply = http.manager()->head(request);
        if (!awaitReply(http, reply, QCoreApplication::translate("VaskLogin", "No http header")))
            return;

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QUrl location = VaskLoginHttp::location(reply);
        qCDebug(lcLogin) << Q_FUNC_INFO << " header code " << status.toString() << " new url "
                         << VaskLoginHttp::loggable(location);
        if (status.isNull() || !status.isValid()) {
            fail(QCoreApplication::translate("VaskLogin", "Invalid http code."));
            return;
        }
        bool ok = false;
        const int code = status.toInt(&ok);
        if (!ok) {
            fail(QCoreApplication::translate("VaskLogin", "Invalid http code to int."));
            return;
        }
        if (code == 200)
            break;
        // Qt reports statuses from 400 up as errors, which awaitReply() has already handled. What
        // fails here is another code, such as 204 or 301.
        if (code != 302) {
            fail(QCoreApplication::translate("VaskLogin", "Http code [%1] error.").arg(code));
            return;
        }
        // The count starts at 0, so with a limit of 20 the run follows twenty redirects and fails
        // on the twenty-first 302.
        if (redirects >= VaskLoginHttp::maxRedirects) {
            fail(QCoreApplication::translate("VaskLogin", "Too many redirects"));
            return;
        }
        // A relative Location is relative to the address that answered it; a
        // missing one leaves no address to go on with.
        current = location.isEmpty() ? QUrl() : current.resolved(location);
        qCDebug(lcLogin) << Q_FUNC_INFO << " redirect : " << VaskLoginHttp::loggable(current);
    }

    // Fetch the page with the whole list: the stored session and whatever the
    // redirects set on the way (the jar merged those into its list).
    qCDebug(lcLogin) << Q_FUNC_INFO << " url now : " << VaskLoginHttp::loggable(current);
    http.releaseReply();
    http.clearAborted();
    QNetworkRequest request(current);
    VaskLoginHttp::fillRequest(&request);
    VaskCookieJar::applyCookieHeader(request, http.jar()->cookieList());
    QNetworkReply *reply = http.manager()->get(request);
    if (!awaitReply(http, reply, QCoreApplication::translate("VaskLogin", "No http reply")))
        return;
    // The body is copied out before the reply is released, since nothing can be read from it
    // afterwards.
    const QByteArray body = reply->readAll();
    http.releaseReply();

    // A blank page counts as success and leaves the token provider as it was.
    if (body.trimmed().isEmpty()) {
        m_handler->dispatch(InnerEvent::CookieLoginSuccess, QString());
        return;
    }

    const QString data = truncateYunData(VaskHttp::textUntilNul(body));
    // Empty when the page has no marker, no brace after it, or braces that never balance.
    if (data.isEmpty()) {
        qCDebug(lcLogin) << Q_FUNC_INFO << "Can't get yunData values";
        fail(QCoreApplication::translate("VaskLogin", "Can't get yunData values"));
        return;
    }

    // JSON is UTF-8 whatever the user's locale, so non-ASCII names survive.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLogin) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        fail(QCoreApplication::translate("VaskLogin", "Parse json error [%1]").arg(error.errorString()));
        return;
    }

    // A document that is not an object, or a token that is not a string, reads as empty here and
    // fails the check below.
    const QJsonObject object = document.object();
    const QString qzstoken = object.value(QStringLiteral("qzstoken")).toString();
    if (qzstoken.isEmpty()) {
        fail(QCoreApplication::translate("VaskLogin", "Can't get qzstoken"));
        return;
    }

    // Nothing is stored until the token has been found, so a failed run keeps the earlier values.
    // The user name is not checked: a missing one is stored as an empty string.
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setQzstoken(qzstoken);
    tokens->setUidStr(object.value(QStringLiteral("username")).toString());
    tokens->flush();
    m_handler->dispatch(InnerEvent::CookieLoginSuccess, QString());
}
