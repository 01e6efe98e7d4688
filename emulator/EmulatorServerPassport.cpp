// The portal and passport side of the emulated service: the sign-in sequence
// (token, account check, public key, captcha, login form) and its cookies.
#include "emulator/EmulatorServer.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include "emulator/DiskStore.h"

namespace {

// Passport error numbers of the login form answer.
enum LoginError {
    // These numbers leave the server as text: login() puts them into err_no, while passportApi()
    // and publicKey() send UnknownToken or MalformedForm in their JSON answers. Changing one
    // changes what clients see.
    LoginOk = 0,
    BadUserName = 1,
    UnknownUser = 2,
    WrongPassword = 4,
    CaptchaNeeded = 257,
    MalformedForm = 100005,
    UnknownToken = 100023,
};

// Gives the moment 30 days from now in the form cookies use. The C locale keeps day and month
// names English whatever the system language, and the time is taken in UTC because the text ends
// in a fixed "GMT".
QString cookieExpiry()
{
    return QLocale::c().toString(QDateTime::currentDateTimeUtc().addDays(30), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

} // namespace

// Sends the object as compact JSON, wrapped in a call when the request names an acceptable
// callback and bare otherwise. It sets only the body and its type, so a caller that wants another
// status sets that itself.
void EmulatorServer::jsonp(Call &call, const QJsonObject &object)
{
    // Accepts 1 to 128 characters: "cb_1" and "app.done" match, while "1cb", "a(b" and an empty
    // name do not and get the bare JSON.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$.]{0,127}$"));
    const QString body = QString::fromStdString(HttpUtil::toJson(object));
    const QString callback = call.param(QStringLiteral("callback"));
    // A name that is not a plain identifier would be script we echo back.
    const QString text = safeName.match(callback).hasMatch() ? QStringLiteral("%1(%2)").arg(callback, body) : body;
    // toStdString() yields UTF-8, which is what the declared charset promises.
    call.res.set_content(text.toStdString(), "text/javascript; charset=utf-8");
}

// Sends both halves of a session, its id and its check value. They share one expiry text so that
// neither outlives the other in the browser. login() calls this for a new session and diskHome()
// to extend an existing one.
void EmulatorServer::setSessionCookies(Call &call, const Passport::Session &session)
{
    const QString expiry = cookieExpiry();
    call.res.set_header("Set-Cookie", QStringLiteral("%1=%2; expires=%3; path=/; HttpOnly")
                                          .arg(QLatin1String(Passport::sessionCookieName()), session.id, expiry)
                                          .toStdString());
    // set_header() adds to a multimap, so this second Set-Cookie goes out beside the first instead
    // of replacing it.
    call.res.set_header("Set-Cookie", QStringLiteral("%1=%2; expires=%3; path=/; HttpOnly")
                                          .arg(QLatin1String(Passport::sessionCheckCookieName()), session.check, expiry)
                                          .toStdString());
}

// Needs no session. A browser that already sends NMBID keeps its value, so the id stays the same
// from visit to visit.
void EmulatorServer::portalPage(Call &call)
{
    // The portal hands every new visitor a browser id, as real portals do.
    if (!call.cookies.contains(QStringLiteral("NMBID"))) {
        // The value is "b1." followed by 32 hex digits. Unlike the session cookies it has no
        // HttpOnly, so page scripts can read it.
        call.res.set_header("Set-Cookie", QStringLiteral("NMBID=b1.%1; expires=%2; path=/")
                                              .arg(HttpUtil::randomToken(32, true), cookieExpiry())
                                              .toStdString());
    }
    simplePage(call, QStringLiteral("Nimbrel"),
               QStringLiteral("<h1>Nimbrel</h1><p><a href=\"/disk/home\">My disk</a></p>"));
}

// The first query name selects the action, as in "/v2/api/?login". A client asks getapi for a
// token, names its user with logincheck, and finally posts the login form with that same token.
void EmulatorServer::passportApi(Call &call)
{
    const QString action = call.firstQueryName();
    if (action == QLatin1String("login") && call.isPost()) {
        login(call);
    } else if (action == QLatin1String("getapi")) {
        // The token issued here is what logincheck, publicKey() and login() later look up. Error
        // numbers are sent as strings, "0" and not 0.
        jsonp(call, QJsonObject{
                        {QStringLiteral("errInfo"), QJsonObject{{QStringLiteral("no"), QStringLiteral("0")}}},
                        {QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("token"), m_passport.issueLoginToken()}}},
                    });
    } else if (action == QLatin1String("logincheck")) {
        const QString token = call.param(QStringLiteral("token"));
        const bool known = m_passport.isLoginToken(token);
        // Ties the user name to the token because reggetcodestr in passportBase() reads only the
        // token and finds the account through this binding. Whether the account exists is not
        // reported here; login() answers that.
        if (known)
            m_passport.bindUser(token, call.param(QStringLiteral("username")));
        jsonp(call, QJsonObject{
                        {QStringLiteral("errInfo"),
                         QJsonObject{{QStringLiteral("no"), known ? QStringLiteral("0") : QString::number(UnknownToken)}}},
                        {QStringLiteral("data"), QJsonObject{}},
                    });
    } else {
        jsonp(call, QJsonObject{{QStringLiteral("errInfo"),
                                 QJsonObject{{QStringLiteral("no"), QString::number(MalformedForm)},
                                             {QStringLiteral("msg"), QStringLiteral("unknown action")}}}});
        // A "login" request that is not a POST ends up here as well, since the first branch
        // demands both.
        call.res.status = 400;
    }
}

// Answers a known token with the public key and a fresh 32-character key, which this method does
// not store. Its errno and msg sit at the top level, not inside errInfo as in the other passport
// answers.
void EmulatorServer::publicKey(Call &call)
{
    // The refusal goes through jsonp() and therefore keeps its double quotes; only the successful
    // answer is rewritten.
    if (!m_passport.isLoginToken(call.param(QStringLiteral("token")))) {
        jsonp(call, QJsonObject{{QStringLiteral("errno"), QString::number(UnknownToken)}, {QStringLiteral("msg"), QStringLiteral("token error")}});
        return;
    }
    // Written with single quotes, as the real passport does; clients rewrite them.
    QString body = QString::fromStdString(HttpUtil::toJson(QJsonObject{
        {QStringLiteral("errno"), QStringLiteral("0")},
        {QStringLiteral("msg"), QString()},
        {QStringLiteral("pubkey"), m_publicKey},
        {QStringLiteral("key"), HttpUtil::randomToken(32)},
    }));
    // The swap runs over the finished text, values included, so it relies on no value holding a
    // quote of either kind. The random key meets this, being letters and digits only.
    body.replace(QLatin1Char('"'), QLatin1Char('\''));
    const QString callback = call.param(QStringLiteral("callback"));
    // The callback rule of jsonp() is repeated because that method serialises the object itself
    // and leaves no room for the quote swap. Keep the two patterns equal.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$.]{0,127}$"));
    const QString text = safeName.match(callback).hasMatch() ? QStringLiteral("%1(%2)").arg(callback, body) : body;
    call.res.set_content(text.toStdString(), "text/javascript; charset=utf-8");
}

// Serves the captcha steps around the login form: reggetcodestr hands out a code when the account
// needs one, checkvcode tests an answer ahead of the login. Other actions get a plain page.
void EmulatorServer::passportBase(Call &call)
{
    const QString action = call.firstQueryName();
    const QString token = call.param(QStringLiteral("token"));
    if (action == QLatin1String("reggetcodestr")) {
        QString code;
        const auto account = m_passport.account(m_passport.userOfToken(token));
        // The account is tested before its captcha flag is read. An unknown token, a token with no
        // matching account and an account without captcha all leave the code empty, and the answer
        // still reports "0".
        if (m_passport.isLoginToken(token) && account && account->captcha)
            code = m_passport.newCaptcha();
        jsonp(call, QJsonObject{
                        {QStringLiteral("errInfo"), QJsonObject{{QStringLiteral("no"), QStringLiteral("0")}}},
                        {QStringLiteral("data"), QJsonObject{{QStringLiteral("verifyStr"), code}}},
                    });
    } else if (action == QLatin1String("checkvcode")) {
        const QString answer = m_passport.captchaAnswer(call.param(QStringLiteral("codestring")));
        // An unknown code has an empty answer, so without the isEmpty() test it would match an
        // empty verifycode. The comparison is exact, including case. The code is not dropped here,
        // which leaves it usable for the login that follows.
        const bool right = !answer.isEmpty() && answer == call.param(QStringLiteral("verifycode"));
        jsonp(call, QJsonObject{
                        {QStringLiteral("errInfo"),
                         QJsonObject{{QStringLiteral("no"), right ? QStringLiteral("0") : QStringLiteral("500002")},
                                     {QStringLiteral("msg"), right ? QString() : QStringLiteral("The verification code is wrong")}}},
                        {QStringLiteral("data"), QJsonObject{}},
                    });
    } else {
        simplePage(call, QStringLiteral("Nimbrel passport"), QStringLiteral("<p>Nimbrel passport</p>"));
    }
}

// Draws the answer belonging to a code as an SVG picture. It only looks the code up and does not
// drop it, so the picture can be fetched again before the login attempt.
void EmulatorServer::captchaImage(Call &call)
{
    // The whole query is the code.
    const QString answer = m_passport.captchaAnswer(HttpUtil::decodeComponent(call.rawQuery, false));
    if (answer.isEmpty()) {
        call.res.status = 404;
        call.res.set_content("unknown code", "text/plain");
        return;
    }
    QString letters;
    // Letters stand 24 units apart and alternate in height and tilt, each turned around its own
    // position: the first at (14, 26) by -6 degrees, the second at (38, 30) by 8. A fifth starts
    // at x = 110 of 120, so longer answers would need a wider picture. Escaping keeps a letter
    // such as "<" from breaking the markup.
    for (int i = 0; i < answer.size(); ++i) {
        letters += QStringLiteral("<text x=\"%1\" y=\"%2\" transform=\"rotate(%3 %1 %2)\">%4</text>")
                       .arg(14 + i * 24)
                       .arg(i % 2 ? 30 : 26)
                       .arg(i % 2 ? 8 : -6)
                       .arg(answer.mid(i, 1).toHtmlEscaped());
    }
    // SVG paints in document order, so the letters come last and lie over the background and the
    // curve.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\" viewBox=\"0 0 120 40\">"
                                       "<rect width=\"120\" height=\"40\" fill=\"#e8eef7\"/>"
                                       "<path d=\"M0 28 C30 8 60 38 120 14\" stroke=\"#9ab\" stroke-width=\"2\" fill=\"none\"/>"
                                       "<g font-family=\"sans-serif\" font-size=\"24\" font-weight=\"bold\" fill=\"#2a3f6a\">%1</g></svg>")
                            .arg(letters);
    call.res.set_header("Cache-Control", "no-store");
    call.res.set_content(svg.toStdString(), "image/svg+xml");
}

// Checks the form, token, user name, account, captcha and password in that order, and the first
// failure decides the answer. Failures set no HTTP error status; the result travels in err_no.
// Only a login that passes every check creates a session.
void EmulatorServer::login(Call &call)
{
    // This page carries no err_no at all. It is sent before any check, so the attempt neither uses
    // up a captcha code nor creates a session.
    if (call.loginNoMarker) {
        simplePage(call, QStringLiteral("Nimbrel passport"), QStringLiteral("<p>Please try again later.</p>"));
        return;
    }
    const QString username = call.field(QStringLiteral("username"));
    const QString token = call.field(QStringLiteral("token"));
    // tpl and apiver must have exact values, and staticpage, u and callback must not be empty.
    // password, codestring and verifycode need only be present, because a first attempt has no
    // captcha to fill in. An empty user name is left to its own error below.
    const bool formComplete = call.field(QStringLiteral("tpl")) == QLatin1String("netdisk")
        && call.field(QStringLiteral("apiver")) == QLatin1String("v3")
        && !call.field(QStringLiteral("staticpage")).isEmpty() && !call.field(QStringLiteral("u")).isEmpty()
        && !call.field(QStringLiteral("callback")).isEmpty() && HttpUtil::contains(call.form, QStringLiteral("password"))
        && HttpUtil::contains(call.form, QStringLiteral("codestring")) && HttpUtil::contains(call.form, QStringLiteral("verifycode"));
    if (!formComplete) {
        loginReply(call, MalformedForm, QString(), username);
        return;
    }
    if (!m_passport.isLoginToken(token)) {
        loginReply(call, UnknownToken, QString(), username);
        return;
    }
    if (username.isEmpty()) {
        loginReply(call, BadUserName, QString(), username);
        return;
    }
    // The name comes from the form itself, not from the one logincheck bound to the token.
    const auto account = m_passport.account(username);
    if (!account) {
        loginReply(call, UnknownUser, QString(), username);
        return;
    }
    if (account->captcha) {
        // A code answers one attempt only; a missing or wrong answer gets a new one.
        const QString code = call.field(QStringLiteral("codestring"));
        // The answer is read before the code is dropped, as it could not be looked up afterwards.
        // Because this happens ahead of the password check, a wrong password also costs the code,
        // and a retry with the same code gets 257 and a new one.
        const QString answer = m_passport.captchaAnswer(code);
        if (!code.isEmpty())
            m_passport.dropCaptcha(code);
        // An empty codestring on the first attempt lands here too: the client receives 257 with a
        // new code, fetches its picture and posts the form again with both fields filled.
        if (answer.isEmpty() || answer != call.field(QStringLiteral("verifycode"))) {
            loginReply(call, CaptchaNeeded, m_passport.newCaptcha(), username);
            return;
        }
    }
    if (account->password != call.field(QStringLiteral("password"))) {
        loginReply(call, WrongPassword, QString(), username);
        return;
    }
    // loginReply() sets only the body, so the cookies added here go out with the success page.
    setSessionCookies(call, m_passport.createSession(username));
    loginReply(call, LoginOk, QString(), username);
}

void EmulatorServer::loginReply(Call &call, int errNo, const QString &codeString, const QString &username)
{
    // The answer is a page that sends the browser on to the jump page with the
    // result in its query; clients read err_no and codestring from that text.
    // The query ends in "&": a reader takes a value up to the next "&".
    const QString jump = QString::fromStdString(HttpUtil::percentEncode(call.field(QStringLiteral("staticpage"))));
    // The three texts go into one arg() call, which fills the places in a single pass. Chained
    // calls could mistake an escape such as "%3A" in the encoded callback for a place marker. A
    // success for "bob" with callback "cb" gives "err_no=0&callback=cb&codestring=&userName=bob&".
    const QString query = QStringLiteral("err_no=%1&callback=%2&codestring=%3&userName=%4&")
                              .arg(errNo)
                              .arg(QString::fromStdString(HttpUtil::percentEncode(call.field(QStringLiteral("callback")))),
                                   codeString, QString::fromStdString(HttpUtil::percentEncode(username)));
    // Here too both texts must go in together: an encoded "/" is "%2F", whose "%2" a second arg()
    // call would replace. The encoding also keeps quotes in staticpage from ending the script
    // string, and the script undoes it with decodeURIComponent.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
                                        "</head>\n<body>\n<script type=\"text/javascript\">\n"
                                        "var href = decodeURIComponent(\"%1\")+\"?\"\n"
                                        "href += \"%2\";\n"
                                        "if(window.location){window.location.replace(href);}else{document.location.replace(href);}\n"
                                        "</script>\n</body></html>\n")
                             .arg(jump, query);
    call.res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

// Shows the disk page to a signed-in visitor and sends anyone else to the login page with a 302.
void EmulatorServer::diskHome(Call &call)
{
    const auto session = m_passport.session(call.cookies);
    if (!session) {
        // The address of this page travels in "u", percent-encoded so that its own punctuation
        // cannot disturb the query. The redirect keeps the scheme of the request.
        const QString home = origin(call.https) + QStringLiteral("/disk/home");
        call.res.set_redirect((origin(call.https) + QStringLiteral("/login?u=")
                               + QString::fromStdString(HttpUtil::percentEncode(home))).toStdString(),
                              302);
        return;
    }
    // Sends the same session again with a new expiry, so each visit moves the 30 days forward.
    setSessionCookies(call, *session);
    const qint64 userNumber = DiskStore::fsIdOf(QLatin1Char('~') + session->username);
    // Beside the two members clients read, some of our own; their strings carry
    // braces on purpose, as web pages' data often do.
    QJsonObject context{
        {QStringLiteral("username"), session->username},
        {QStringLiteral("qzstoken"), session->qzstoken},
        {QStringLiteral("userNumber"), userNumber},
        {QStringLiteral("serverTime"), QDateTime::currentSecsSinceEpoch()},
        {QStringLiteral("theme"), QStringLiteral("{light}")},
        {QStringLiteral("avatar"), origin(false) + QStringLiteral("/static/avatar.png")},
        {QStringLiteral("entry"), QJsonObject{{QStringLiteral("from"), QStringLiteral("{home}")}}},
        {QStringLiteral("features"), QJsonArray{QStringLiteral("{chunk-a}{chunk-b}"), QStringLiteral("list")}},
    };
    // "<" escaped so no member can end the script block.
    QString contextText = QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Compact));
    // In JSON text "<" occurs only inside strings, so replacing it everywhere keeps the JSON
    // valid, and a script reads the escape back as "<".
    contextText.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Nimbrel - My disk</title>\n"
                                        "</head>\n<body>\n<div id=\"layoutApp\"></div>\n<script type=\"text/javascript\">\n"
                                        "var context=%1;\n</script>\n</body>\n</html>\n")
                             .arg(contextText);
    call.res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

// The form posts to the "?login" action, which passportApi() passes on to login(). The "u" that
// diskHome() adds to the address is not read here.
void EmulatorServer::loginPage(Call &call)
{
    simplePage(call, QStringLiteral("Nimbrel - Sign in"),
               QStringLiteral("<form method=\"post\" action=\"/v2/api/?login\">"
                              "<input name=\"username\"><input name=\"password\" type=\"password\">"
                              "<button>Sign in</button></form>"));
}
