/*
 * Runs a user-name-and-password login on a worker thread, as a fixed chain of HTTP requests whose
 * answers fill the token provider that later requests read from. The fetch and decode helpers post
 * the failure event themselves before they return false, so a step in the sequence only has to
 * stop. The outer loop repeats the whole sequence when the login reply holds no readable code,
 * within a limit, and posts success only after the tokens are flushed. The three user inputs sit
 * under one mutex because other threads write them, and the thread sleeps on a condition variable
 * while a captcha waits for its answer.
 */
#include "login/VaskLogin_manually_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "login/InnerStateHandler.h"
#include "login/LoginLogging.h"
#include "core/SingletonPointer.h"
#include "service/VaskEndpoints.h"
#include "service/VaskHttp.h"
#include "login/VaskLoginHttp_p.h"
#include "service/VaskTokenProvider.h"

namespace {

// A fixed client identifier in the 7-4-4-4-12 upper-case hexadecimal form.
const char kClientGid[] = "5A3C9E1-7B2D-4F60-A8C4-3E91D07B5F2A";

// Encodes the UTF-8 bytes of everything but letters, digits and "-._~", so a value cannot split a
// query or form: "a&b=c" becomes "a%26b%3Dc", and a space becomes "%20", not "+".
QByteArray enc(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

QString timeValue()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

QString passportApiBase()
{
    return VaskEndpoints::url(VaskEndpoints::PassportHost, VaskEndpoints::Https, QStringLiteral("/v2/api/"));
}

QString passportBase()
{
    return VaskEndpoints::url(VaskEndpoints::PassportHost, VaskEndpoints::Https, QStringLiteral("/v2/"));
}

// Expects a query whose values went through enc() already. It is parsed as encoded text, so "%26"
// stays as it is; encoding it a second time would give "%2526".
QUrl encodedUrl(const QString &base, const QByteArray &query)
{
    return QUrl::fromEncoded(base.toUtf8() + query);
}

// Lists the login codes that let the sequence go on to the home page. runSequence() tests the
// captcha codes and -1 first, so neither gets here, and a code missing from this list ends in
// LoginFailure.
bool isSignedInCode(int code)
{
    switch (code) {
    case 0:
    case 18:
    case 400032:
    case 400034:
    case 120016:
    case 400037:
    case 400401:
        return true;
    default:
        return false;
    }
}

bool isCaptchaCode(int code)
{
    return code == 3 || code == 6 || code == 257 || code == 200010;
}

// The value after the first of two markers (at a position above 0), up to the
// next "&". Null when neither marker is found or the value has no "&" after it.
QByteArray markedValue(const QByteArray &data, const QByteArray &first, const QByteArray &second)
{
    if (data.isEmpty())
        return QByteArray();
    // Collapsing white space can shift positions, so all the indexes below are taken from this
    // text and not from data.
    const QByteArray text = data.simplified();
    int start = -1;
    const int a = text.indexOf(first);
    if (a > 0) {
        start = a + first.size();
    } else {
        const int b = text.indexOf(second);
        if (b > 0)
            start = b + second.size();
    }
    if (start < 0)
        return QByteArray();
    // With the marker "&error=" and the text "x&error=18&y", the marker is at 1, start is 1 + 7 =
    // 8 and end is 10, which leaves "18".
    const int end = text.indexOf('&', start);
    if (end < 0)
        return QByteArray();
    // Never null from here on: the caller logs a found value, even an empty one.
    const QByteArray value = text.mid(start, end - start);
    return value.isNull() ? QByteArray("") : value;
}

} // namespace

// The handler is borrowed: it is not deleted here and is used without a null check, so it must be
// valid and outlive the run.
VaskLoginManually::VaskLoginManually(InnerStateHandler *handler, QObject *parent)
    : QThread(parent)
    , m_handler(handler)
    , m_tokens(SingletonPointer<VaskTokenProvider>::instance())
{
}

// Nothing here stops the thread. Qt ends the program when a running QThread is destroyed, so the
// owner has to wait for run() to return first.
VaskLoginManually::~VaskLoginManually() = default;

// Returns a copy taken under the lock, so the caller's value stays stable when a setter runs on
// another thread. The other two inputs work the same way under the same mutex.
QString VaskLoginManually::userName() const
{
    QMutexLocker locker(&m_inputMutex);
    return m_userName;
}

void VaskLoginManually::setUserName(const QString &userName)
{
    QMutexLocker locker(&m_inputMutex);
    m_userName = userName;
}

QString VaskLoginManually::passWord() const
{
    QMutexLocker locker(&m_inputMutex);
    return m_passWord;
}

void VaskLoginManually::setPassWord(const QString &passWord)
{
    QMutexLocker locker(&m_inputMutex);
    m_passWord = passWord;
}

QString VaskLoginManually::captchaText() const
{
    QMutexLocker locker(&m_inputMutex);
    return m_captchaText;
}

// Has to be called before the waiting thread is woken, because the run reads the text right after
// the wait. The run also calls it, to clear an answer that was turned down.
void VaskLoginManually::setCaptchaText(const QString &captchaText)
{
    QMutexLocker locker(&m_inputMutex);
    m_captchaText = captchaText;
}

// Lets code outside wake waitForCaptchaAnswer(). To stop a waiting login, request the interruption
// first and wake afterwards: the flag is read only before and after the wait, so the request alone
// does not end it.
QWaitCondition *VaskLoginManually::cond()
{
    return &m_cond;
}

void VaskLoginManually::fillRequest(QNetworkRequest *request) const
{
    VaskLoginHttp::fillRequest(request);
}

// Cuts the JSON out of a callback answer: "cb({'a':'b'})" has its "{" at 3 and its last ")" at 12,
// so nine characters remain, {"a":"b"}. A null result means there was nothing to cut out.
QString VaskLoginManually::truncateCallback(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    QString s = text;
    // The JSON parser takes double quotes only, so single-quoted answers are converted before it
    // sees them.
    s.replace(QLatin1Char('\''), QLatin1Char('"'));
    // An answer in bare parentheses has no callback name to skip, so only its outer two characters
    // go.
    if (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')))
        return s.mid(1, s.size() - 2);
    // Without a "{" the start is put at the end of the text, which makes the range check below
    // return a null string.
    int from = s.indexOf(QLatin1Char('{'));
    if (from < 0)
        from = s.size();
    // The last ")" is used because string values inside the object may contain one too. Without a
    // ")" the text runs to its end.
    int to = s.lastIndexOf(QLatin1Char(')'));
    if (to < 0)
        to = s.size();
    // For "cb()" the start is 4 and the end is 3. The null string returned then fails to parse,
    // and decodeJsonp() reports that.
    if (to <= from)
        return QString();
    return s.mid(from, to - from);
}

QString VaskLoginManually::truncateYunData(const QString &page) const
{
    return VaskLoginHttp::truncateYunData(page);
}

// Returns -1 for a reply without a code, whether the marker is missing or its value is empty.
// runSequence() answers -1 by starting over.
int VaskLoginManually::getErrorFromPostData(const QByteArray &data) const
{
    const QByteArray value = markedValue(data, QByteArrayLiteral("&error="), QByteArrayLiteral("err_no="));
    if (value.isNull())
        return -1;
    qCDebug(lcLogin) << Q_FUNC_INFO << " >>> data " << value;
    if (value.isEmpty())
        return -1;
    return value.toInt();
}

// The marker search is case-sensitive, so both spellings of the key are tried. Callers test the
// result with isEmpty(), which treats a missing and an empty value alike.
QString VaskLoginManually::getCodeStringFromPostData(const QByteArray &data) const
{
    const QByteArray value =
        markedValue(data, QByteArrayLiteral("&codestring="), QByteArrayLiteral("&codeString="));
    if (value.isNull())
        return QString();
    // The captcha code identifies a challenge; the log gets its length only.
    qCDebug(lcLogin) << Q_FUNC_INFO << " >>> data " << value.size() << "chars";
    return QString::fromUtf8(value);
}

QByteArray VaskLoginManually::loginForm(const QString &tt) const
{
    const QString jumpPage = VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Http,
                                                QStringLiteral("/res/static/thirdparty/pass_v3_jump.html"));
    const QString webRoot = VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Http, QStringLiteral("/"));
    // The token and the codestring come from the provider at the moment of the call, so steps 2
    // and 5 must have stored them first. The user's inputs are read here, each under its own short
    // lock.
    const QList<QPair<const char *, QString>> fields = {
        {"staticpage", jumpPage},
        {"charset", QStringLiteral("utf-8")},
        {"token", m_tokens->token()},
        {"tpl", QStringLiteral("netdisk")},
        {"subpro", QStringLiteral("netdisk_web")},
        {"apiver", QStringLiteral("v3")},
        {"tt", tt},
        {"codestring", m_tokens->codeString()},
        {"safeflg", QStringLiteral("0")},
        {"u", webRoot},
        {"isPhone", QString()},
        {"detect", QStringLiteral("1")},
        {"gid", QLatin1String(kClientGid)},
        {"quick_user", QStringLiteral("0")},
        {"logintype", QStringLiteral("basicLogin")},
        {"logLoginType", QStringLiteral("pc_loginBasic")},
        {"idc", QString()},
        {"loginmerge", QStringLiteral("true")},
        {"foreignusername", QString()},
        {"username", userName()},
        {"password", passWord()},
        {"verifycode", captchaText()},
        {"ppui_logintime", QStringLiteral("1319881")},
        {"countrycode", QString()},
        {"callback", QStringLiteral("parent.qz__pcbs__7vxzg7")},
    };
    QByteArray body;
    for (const auto &field : fields) {
        // The body is empty on the first pass only, since each field adds at least its name and
        // "=". Empty values stay in the form, as in "isPhone=&detect=1".
        if (!body.isEmpty())
            body += '&';
        body += field.first;
        body += '=';
        body += enc(field.second);
    }
    return body;
}

// The state is passed as an int because the header does not declare the event enum. It must hold
// an InnerEvent::EventState value.
void VaskLoginManually::post(int state, const QString &text)
{
    m_handler->dispatch(static_cast<InnerEvent::EventState>(state), text);
}

// On false one event has been posted and *out is unchanged, so the caller must neither post again
// nor read it. On true all three fields of *out are set. A redirect counts as success here:
// judging the status is left to the caller.
bool VaskLoginManually::fetch(VaskLoginHttp &http, Method method, const QUrl &url, Fetched *out,
                              const QByteArray &postBody, const QString &noReplyText)
{
    // The network-error return below leaves its reply held, so one left by an earlier call is let
    // go before the next request starts.
    http.releaseReply();
    http.clearAborted();

    QNetworkRequest request(url);
    fillRequest(&request);
    QNetworkReply *reply = nullptr;
    switch (method) {
    case Method::Get:
        reply = http.manager()->get(request);
        break;
    case Method::Head:
        reply = http.manager()->head(request);
        break;
    case Method::Post:
        // Set after fillRequest(), so these two values replace any that it put in the same
        // headers.
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        request.setRawHeader("Content-Length", QByteArray::number(postBody.size()));
        reply = http.manager()->post(request, postBody);
        break;
    }
    if (!reply) {
        post(InnerEvent::LoginFailure, noReplyText);
        return false;
    }
    // A wait that returns false is posted as LoginAbort, while a network error is posted as
    // LoginFailure; listeners can tell the two apart.
    if (!http.wait(reply)) {
        http.releaseReply();
        post(InnerEvent::LoginAbort, QCoreApplication::translate("VaskLogin", "Http time out"));
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        post(InnerEvent::LoginFailure, VaskLoginHttp::errorText(reply));
        return false;
    }
    // Everything needed is taken from the reply before it is released. The status stays a QVariant
    // because it is invalid when no HTTP status came back, which step 9 checks for.
    out->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out->location = VaskLoginHttp::location(reply);
    out->body = reply->readAll();
    http.releaseReply();
    return true;
}

// On false the failure is posted and *object keeps its old content. Valid JSON that is not an
// object gives an empty object and true, so its fields then read as empty.
bool VaskLoginManually::decodeJsonp(const QByteArray &body, QJsonObject *object)
{
    const QString text = truncateCallback(VaskHttp::textUntilNul(body));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcLogin) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "parse json error [%1]").arg(error.errorString()));
        return false;
    }
    *object = document.object();
    return true;
}

bool VaskLoginManually::fetchJsonp(VaskLoginHttp &http, const QUrl &url, QJsonObject *object)
{
    Fetched fetched;
    // The && stops after a failed fetch, so a single failure is posted and no empty body is
    // parsed.
    return fetch(http, Method::Get, url, &fetched) && decodeJsonp(fetched.body, object);
}

// Blocks without a time limit. False means that an interruption was requested, which the caller
// posts as LoginAbort.
bool VaskLoginManually::waitForCaptchaAnswer()
{
    qCDebug(lcLogin) << Q_FUNC_INFO << "============= lock thread";
    QMutexLocker locker(&m_waitMutex);
    // The flag is tested first because an interruption requested earlier may bring no further
    // wake, and the thread would then sleep on.
    if (!isInterruptionRequested())
        m_cond.wait(&m_waitMutex);
    return !isInterruptionRequested();
}

void VaskLoginManually::run()
{
    bool succeeded = false;
    {
        // Built inside run(), and so on the worker thread, because a QNetworkAccessManager may be
        // used only from the thread it lives in. The inner block destroys it before the thread
        // ends.
        VaskLoginHttp http;
        for (int restarts = 0;; ++restarts) {
            const Sequence result = runSequence(http);
            // Ended means the event is already out, so the loop leaves without posting another
            // one.
            if (result != Sequence::StartOver) {
                succeeded = result == Sequence::Succeeded;
                break;
            }
            // With a limit of 3 the sequence runs four times at most: restarts 0, 1 and 2 go round
            // again, and 3 gives up.
            if (restarts >= maxSequenceRestarts) {
                post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Can't read the error code from the login response"));
                break;
            }
            http.releaseReply();
        }
        // Flushed after failed runs as well, and before LoginSuccess goes out, so a listener that
        // reacts to success does not get ahead of it.
        m_tokens->flush();
        if (succeeded)
            post(InnerEvent::LoginSuccess, QString());
        http.releaseReply();
        http.flushJar();
    }
}

// The result tells run() what is still to be posted. Ended means this method has posted its event,
// while Succeeded and StartOver mean it has posted none and leaves that to run().
VaskLoginManually::Sequence VaskLoginManually::runSequence(VaskLoginHttp &http)
{
    Fetched fetched;

    // 1. Portal visit, for the cookies it sets.
    const QUrl portal(VaskEndpoints::url(VaskEndpoints::PortalHost, VaskEndpoints::Http, QString()));
    if (!fetch(http, Method::Get, portal, &fetched))
        return Sequence::Ended;

    QJsonObject object;

    // 2. Login token.
    {
        // The callback name can be any word, since truncateCallback() cuts from the first "{" and
        // does not compare names. The time is read anew for each request.
        const QUrl url = encodedUrl(passportApiBase(),
                                    "?getapi&tpl=netdisk&apiver=v3&tt=" + enc(timeValue())
                                        + "&class=login&logintype=basicLogin&callback=qz__cbs__k7tkx3");
        qCDebug(lcLogin) << Q_FUNC_INFO << "url " << VaskLoginHttp::loggable(url);
        if (!fetchJsonp(http, url, &object))
            return Sequence::Ended;
        // The steps below read the token back from the provider, so this step has to come before
        // them.
        m_tokens->setToken(object.value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString());
    }

    // 3. Account check; only the exchange matters.
    {
        const QUrl url = encodedUrl(passportApiBase(),
                                    "?logincheck&token=" + enc(m_tokens->token()) + "&tpl=netdisk&apiver=v3&tt="
                                        + enc(timeValue()) + "&username=" + enc(userName())
                                        + "&isphone=false&callback=qz__cbs__ps6wfe");
        qCDebug(lcLogin) << Q_FUNC_INFO << "url " << VaskLoginHttp::loggable(url);
        // The fields of the answer are not read, yet a failed request or an answer that does not
        // parse still ends the login.
        if (!fetchJsonp(http, url, &object))
            return Sequence::Ended;
    }

    // 4. Public key.
    {
        const QUrl url = encodedUrl(
            VaskEndpoints::url(VaskEndpoints::PassportHost, VaskEndpoints::Https, QStringLiteral("/v2/getpublickey")),
            "?token=" + enc(m_tokens->token()) + "&tpl=netdisk&apiver=v3&tt=" + enc(timeValue())
                + "&callback=qz__cbs__wl95ks");
        qCDebug(lcLogin) << Q_FUNC_INFO << "url " << VaskLoginHttp::loggable(url);
        if (!fetchJsonp(http, url, &object))
            return Sequence::Ended;
        // Trimming takes white space off both ends only; line breaks inside the key stay.
        m_tokens->setPubkey(object.value(QStringLiteral("pubkey")).toString().trimmed());
        m_tokens->setKey(object.value(QStringLiteral("key")).toString().trimmed());
    }

    // 5. Captcha code; empty when the service wants no captcha.
    {
        const QUrl url = encodedUrl(passportBase(),
                                    "?reggetcodestr&token=" + enc(m_tokens->token())
                                        + "&tpl=netdisk&apiver=v3&fr=login&callback=qz__cbs__l6c16p&tt="
                                        + enc(timeValue()));
        qCDebug(lcLogin) << Q_FUNC_INFO << "url " << VaskLoginHttp::loggable(url);
        if (!fetchJsonp(http, url, &object))
            return Sequence::Ended;
        // Stored even when empty, so a codestring left by an earlier run, for instance by step 8
        // before a restart, does not bring up a captcha that is no longer wanted.
        m_tokens->setCodeString(
            object.value(QStringLiteral("data")).toObject().value(QStringLiteral("verifyStr")).toString());
    }

    // 6. Captcha hand-off: the interface shows the image, the facade wakes us.
    if (!m_tokens->codeString().isEmpty()) {
        // The codestring is the whole query here, without a key in front of it.
        const QUrl image = encodedUrl(
            VaskEndpoints::url(VaskEndpoints::CaptchaHost, VaskEndpoints::Https, QStringLiteral("/cgi-bin/genimage")),
            "?" + enc(m_tokens->codeString()));
        qCDebug(lcLogin) << Q_FUNC_INFO << " m_captchaImgUrl " << VaskLoginHttp::loggable(image);
        // The address has to go out before the thread blocks, or nobody could see the image and
        // answer it.
        m_handler->dispatch(InnerEvent::CaptchaImgUrl, image);
        if (!waitForCaptchaAnswer()) {
            post(InnerEvent::LoginAbort, QCoreApplication::translate("VaskLogin", "Http time out"));
            return Sequence::Ended;
        }
    }
    qCDebug(lcLogin) << Q_FUNC_INFO << "======== continue thread";

    // 7. Captcha check.
    const QString answer = captchaText();
    // The answer decides here, not the codestring. When it is empty the check is skipped and the
    // form goes out with an empty verifycode.
    if (!answer.isEmpty()) {
        const QUrl url = encodedUrl(passportBase(),
                                    "?checkvcode&token=" + enc(m_tokens->token())
                                        + "&tpl=netdisk&subpro=netdisk_web&apiver=v3&tt=" + enc(timeValue())
                                        + "&verifycode=" + enc(answer) + "&codestring=" + enc(m_tokens->codeString())
                                        + "&callback=qz__cbs__ln4hgj");
        if (!fetchJsonp(http, url, &object))
            return Sequence::Ended;
        // A missing errInfo or "no" ends up as 0 through the conversions below, which counts as
        // passed. The text "500" and the number 500 both give 500.
        const QJsonObject errInfo = object.value(QStringLiteral("errInfo")).toObject();
        // Read as text as the service sends it; a bare number is taken as well.
        const int no = errInfo.value(QStringLiteral("no")).toVariant().toString().toInt();
        if (no != 0) {
            // The answer is spent: a restarted run must not check it again by
            // itself, or a stale answer would restart the login for ever.
            setCaptchaText(QString());
            qCDebug(lcLogin) << Q_FUNC_INFO << ">>>> need re-start thread to refresh captcha image";
            // The run ends here instead of looping, so whoever receives RestartThread has to start
            // the thread again. The message text goes in with the last arg(), so a "%1" inside it
            // is not taken for a place marker.
            post(InnerEvent::RestartThread, QCoreApplication::translate("VaskLogin", "Error code [%1], msg [%2]")
                                                .arg(no)
                                                .arg(errInfo.value(QStringLiteral("msg")).toString()));
            return Sequence::Ended;
        }
    }

    // 8. The login form.
    {
        const QUrl url = encodedUrl(passportApiBase(), "?login");
        const QByteArray form = loginForm(timeValue());
        if (!fetch(http, Method::Post, url, &fetched, form))
            return Sequence::Ended;
        // Refers to the shared Fetched, so it holds this reply only until the next fetch() fills
        // it again.
        const QByteArray &reply = fetched.body;
        const int code = getErrorFromPostData(reply);
        qCDebug(lcLogin) << Q_FUNC_INFO << ">>>>>  loginErrCode " << code;
        // For a reply with "&error=257&codestring=abc&" the code is 257 and "abc" is stored before
        // RestartThread is posted. Without a codestring there is no challenge to show, and the
        // login fails.
        if (isCaptchaCode(code)) {
            const QString codeString = getCodeStringFromPostData(reply);
            if (!codeString.isEmpty()) {
                m_tokens->setCodeString(codeString);
                qCDebug(lcLogin) << Q_FUNC_INFO << ">>>> send signal to re-start thread";
                post(InnerEvent::RestartThread, QCoreApplication::translate("VaskLogin", "Error code = %1").arg(code));
                return Sequence::Ended;
            }
            m_tokens->setCodeString(QString());
            // The reply body may carry session data; the message is shown and
            // logged, so it names the body's size only.
            post(InnerEvent::LoginFailure,
                 QCoreApplication::translate("VaskLogin", "Can't read the codestring from the response [%1 bytes]").arg(reply.size()));
            return Sequence::Ended;
        }
        // Nothing is posted, because run() decides between another try and giving up. The test has
        // to stand before the next one, which would report -1 as a login error.
        if (code == -1)
            return Sequence::StartOver;
        if (!isSignedInCode(code)) {
            qCDebug(lcLogin) << Q_FUNC_INFO << "Login error, Error code " << code;
            // Cleared so that the codestring of this failed try does not stay in the provider.
            m_tokens->setCodeString(QString());
            post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Try to login error code = %1").arg(code));
            return Sequence::Ended;
        }
    }

    // 9. Resolve the disk's web home page.
    QUrl current(VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Http, QStringLiteral("/disk/home")));
    // HEAD requests find the final address without loading the pages on the way. With a limit of
    // n, n redirects are followed and redirect n + 1 is an error, after n + 1 requests.
    for (int redirects = 0;; ++redirects) {
        if (!fetch(http, Method::Head, current, &fetched, QByteArray(), QCoreApplication::translate("VaskLogin", "Can't get http header")))
            return Sequence::Ended;
        if (fetched.status.isNull() || !fetched.status.isValid()) {
            post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Get http status code error!"));
            return Sequence::Ended;
        }
        // toInt() gives 0 on failure, so ok is what tells an unreadable status from a real number.
        bool ok = false;
        const int status = fetched.status.toInt(&ok);
        if (!ok) {
            post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Can't get http status code!"));
            return Sequence::Ended;
        }
        if (status == 200)
            break;
        // Only 302 is followed. Other statuses, 301 and 307 among them, end the login with their
        // number in the message.
        if (status != 302) {
            post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Wrong http status code [%1]").arg(status));
            return Sequence::Ended;
        }
        if (redirects >= VaskLoginHttp::maxRedirects) {
            post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Too many redirects"));
            return Sequence::Ended;
        }
        current = fetched.location.isEmpty() ? QUrl() : current.resolved(fetched.location);
        qCDebug(lcLogin) << Q_FUNC_INFO << " redirect : " << VaskLoginHttp::loggable(current);
    }

    // 10. Read the tokens from the page's data object.
    qCDebug(lcLogin) << Q_FUNC_INFO << "url " << VaskLoginHttp::loggable(current);
    if (!fetch(http, Method::Get, current, &fetched))
        return Sequence::Ended;
    // Read before anything is stored, because a qzstoken from an earlier login decides below
    // whether an unreadable page is fatal.
    const QString oldToken = m_tokens->qzstoken();
    const QString data = truncateYunData(VaskHttp::textUntilNul(fetched.body));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    if (!parsed && oldToken.isEmpty()) {
        qCDebug(lcLogin) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Parse json error [%1]").arg(error.errorString()));
        return Sequence::Ended;
    }
    // With an old qzstoken a page that does not parse counts as an empty object, so the lookups
    // below give empty strings and the login still succeeds.
    const QJsonObject page = parsed ? document.object() : QJsonObject();
    const QString qzstoken = page.value(QStringLiteral("qzstoken")).toString();
    if (qzstoken.isEmpty() && oldToken.isEmpty()) {
        post(InnerEvent::LoginFailure, QCoreApplication::translate("VaskLogin", "Can't get qzstoken"));
        return Sequence::Ended;
    }
    // An empty value must not overwrite the old qzstoken, which may be what let the run get this
    // far.
    if (!qzstoken.isEmpty())
        m_tokens->setQzstoken(qzstoken);
    m_tokens->setUidStr(page.value(QStringLiteral("username")).toString());
    // LoginSuccess is not posted here, since run() has to flush the tokens before it.
    return Sequence::Succeeded;
}
