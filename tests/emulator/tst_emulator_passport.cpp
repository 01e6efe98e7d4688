// The passport sequence, the login form's checks and the disk home page, driven
// the way the client drives them.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "tests/emulator/EmulatorTestClient.h"
#include "tests/support/TestHome.h"

namespace {

// Names and passwords full of characters that mean something in a query or form. The password
// holds a literal "%20", so decoding it twice would turn that into a blank and the sign-in would
// fail.
const QString kSpecialUser = QStringLiteral("zoë&co=1");
const QString kSpecialPassword = QStringLiteral("p&ss=+%20 wörd€");
const QString kSpecialCaptchaUser = QStringLiteral("用户+x");
const QString kSpecialCaptchaPassword = QStringLiteral("秘密 pw%");

// How passportSequence() treats the captcha; the values travel through an int column of the test
// table.
enum CaptchaAnswer { NoAnswer, RightAnswer, WrongAnswer };

// The cookies a browser would keep during one sign-in.
struct CookieJar {
    // One value per name: a cookie set again replaces the older one. Paths, expiry times and other
    // attributes are not tracked.
    QMap<QByteArray, QByteArray> cookies;
    void absorb(const HttpReply &reply)
    {
        for (const auto &c : reply.setCookies())
            cookies.insert(c.first, c.second);
    }
    // Joins the pairs with a bare ";" in the sorted order of the map; an empty jar gives an empty
    // header.
    QByteArray header() const
    {
        QList<QByteArray> pairs;
        for (auto it = cookies.cbegin(); it != cookies.cend(); ++it)
            pairs.append(it.key() + '=' + it.value());
        return pairs.join(';');
    }
};

// "cb({...})" -> the object; single quotes are read as double ones.
QJsonObject unwrapJsonp(QByteArray body, const QByteArray &callback)
{
    // Applies to the whole body, so an apostrophe inside a value would also become a double quote
    // and break the JSON.
    body.replace('\'', '"');
    // For the callback "cb" and the body "cb({})", 6 bytes long, this takes 6 - 2 - 2 = 2 bytes
    // from position 3, which is "{}". A body without the wrapper is parsed as it stands, which
    // jsonpCallbackName() uses.
    if (body.startsWith(callback + '(') && body.endsWith(')'))
        body = body.mid(callback.size() + 1, body.size() - callback.size() - 2);
    // Text that is not JSON gives an empty object, so the look-ups of the callers yield empty
    // texts and their checks fail there.
    return QJsonDocument::fromJson(body).object();
}

// The value after `marker` up to the next "&", or a null text when absent.
QString markerValue(const QByteArray &body, const QByteArray &marker)
{
    const int at = body.indexOf(marker);
    if (at < 0)
        return QString();
    const int start = at + marker.size();
    const int end = body.indexOf('&', start);
    // A value counts only when an "&" ends it. In "x&err_no=4&codestring=&y" the marker "err_no="
    // gives "4" and "&codestring=" gives an empty text that is not null, a difference
    // passportSequence() relies on.
    return end < 0 ? QString() : QString::fromUtf8(body.mid(start, end - start));
}

// The page's data object, cut out by plain brace balance after "context=".
QByteArray contextObject(QByteArray page)
{
    // Turns each run of whitespace into one blank, so line breaks in the page do not matter; runs
    // inside string members shrink too.
    page = page.simplified();
    const int at = page.indexOf("context=");
    if (at < 0)
        return QByteArray();
    int depth = 0;
    // Starts behind the 8 characters of "context=". With the marker at 0, "{" at 8 and the
    // matching "}" at 10, the length is 10 - 0 - 7 = 3, both braces included. Braces inside
    // strings are counted as well, so they have to balance for the cut to end in the right place.
    for (int i = at + 8; i < page.size(); ++i) {
        if (page.at(i) == '{')
            ++depth;
        else if (page.at(i) == '}' && --depth == 0)
            return page.mid(at + 8, i - at - 7);
    }
    // Reached when the braces never close; the empty result then fails to parse in the callers.
    return QByteArray();
}

} // namespace

// Runs the emulator as a separate process and talks to it over HTTP and HTTPS. The process is
// started once in initTestCase() and shared by the tests, while cleanup() resets it after each
// row. A sign-in fetches a token with getToken(), sends the fields from loginForm() and reads the
// result out of the answering page; a CookieJar carries the cookies from step to step.
class TstEmulatorPassport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void passportSequence_data();
    void passportSequence();
    void loginFormChecks_data();
    void loginFormChecks();
    void loginWithoutMarker();
    void jsonpCallbackName_data();
    void jsonpCallbackName();
    void diskHome_data();
    void diskHome();
    void otherPages_data();
    void otherPages();

private:
    // Passport addresses use the HTTPS origin; the portal and the disk home page are asked for
    // through the HTTP one.
    QString passport(const QString &pathAndQuery) const { return m_emu.httpsOrigin() + pathAndQuery; }
    QString getToken(CookieJar &jar);
    QList<QPair<QString, QString>> loginForm(const QString &token, const QString &code, const QString &user,
                                             const QString &password, const QString &answer) const;

    EmulatorProcess m_emu;
    EmulatorTestClient m_client;
};

void TstEmulatorPassport::initTestCase()
{
    // Qt derives default settings and data locations from these two names, so they are set before
    // the helpers below run.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    const QString accounts = TestHome::scratch(QStringLiteral("passport")) + QStringLiteral("/accounts.json");
    QFile file(accounts);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Adds the two fixture accounts; only the second carries the captcha flag. The "demo" and
    // "captcha" accounts used in the rows are not written here, so the tests rely on the emulator
    // knowing them besides this file.
    file.write(QJsonDocument(QJsonArray{
                                 QJsonObject{{QStringLiteral("username"), kSpecialUser}, {QStringLiteral("password"), kSpecialPassword}},
                                 QJsonObject{{QStringLiteral("username"), kSpecialCaptchaUser},
                                             {QStringLiteral("password"), kSpecialCaptchaPassword},
                                             {QStringLiteral("captcha"), true}},
                             })
                   .toJson());
    // The file has to be complete before the process is started with its path.
    file.close();
    QVERIFY2(m_emu.start({QStringLiteral("--accounts"), accounts}), qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
}

void TstEmulatorPassport::cleanup()
{
    // Qt Test calls this after each row, also after a failed one, so sessions, codes or armed
    // faults of one row do not reach the next.
    m_emu.control(QStringLiteral("/_emulator/reset"));
}

QString TstEmulatorPassport::getToken(CookieJar &jar)
{
    // The callback name in the query must be the same as the one given to unwrapJsonp() below, or
    // the wrapper is not removed and the token comes out empty.
    const HttpReply reply = m_client.get(passport(QStringLiteral("/v2/api/?getapi&tpl=netdisk&apiver=v3&tt=%1&class=login"
                                                                 "&logintype=basicLogin&callback=qz__cbs__k7tkx3")
                                                      .arg(QDateTime::currentMSecsSinceEpoch())),
                                         jar.header());
    // Keeps the cookies that came with the token, so the later requests of the sign-in send them
    // along.
    jar.absorb(reply);
    // A member missing on the way down gives an empty text instead of an error, so an empty token
    // means that the request failed.
    return unwrapJsonp(reply.body, "qz__cbs__k7tkx3").value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString();
}

QList<QPair<QString, QString>> TstEmulatorPassport::loginForm(const QString &token, const QString &code, const QString &user,
                                                              const QString &password, const QString &answer) const
{
    // A list rather than a map: it keeps the field order and lets loginFormChecks() replace or
    // drop a single entry. Fields with a null text still belong to the form and are sent empty.
    return {
        {QStringLiteral("staticpage"), m_emu.httpOrigin() + QStringLiteral("/res/static/thirdparty/pass_v3_jump.html")},
        {QStringLiteral("charset"), QStringLiteral("utf-8")},
        {QStringLiteral("token"), token},
        {QStringLiteral("tpl"), QStringLiteral("netdisk")},
        {QStringLiteral("subpro"), QStringLiteral("netdisk_web")},
        {QStringLiteral("apiver"), QStringLiteral("v3")},
        {QStringLiteral("tt"), QString::number(QDateTime::currentMSecsSinceEpoch())},
        {QStringLiteral("codestring"), code},
        {QStringLiteral("safeflg"), QStringLiteral("0")},
        {QStringLiteral("u"), m_emu.httpOrigin() + QStringLiteral("/")},
        {QStringLiteral("isPhone"), QString()},
        {QStringLiteral("detect"), QStringLiteral("1")},
        {QStringLiteral("gid"), QStringLiteral("3A5F1C2-9B0E-4D7A-8C61-0F2E4B6D8A1C")},
        {QStringLiteral("quick_user"), QStringLiteral("0")},
        {QStringLiteral("logintype"), QStringLiteral("basicLogin")},
        {QStringLiteral("logLoginType"), QStringLiteral("pc_loginBasic")},
        {QStringLiteral("idc"), QString()},
        {QStringLiteral("loginmerge"), QStringLiteral("true")},
        {QStringLiteral("foreignusername"), QString()},
        {QStringLiteral("username"), user},
        {QStringLiteral("password"), password},
        {QStringLiteral("verifycode"), answer},
        {QStringLiteral("ppui_logintime"), QStringLiteral("1319881")},
        {QStringLiteral("countrycode"), QString()},
        {QStringLiteral("callback"), QStringLiteral("parent.qz__pcbs__7vxzg7")},
    };
}

void TstEmulatorPassport::passportSequence_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("demandsCaptcha");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("errNo");

    // The last column is the err_no of the login page: 0 signs in, 2 is an unknown user, 4 a wrong
    // password and 257 a captcha that is missing or wrong.
    QTest::newRow("no captcha") << QStringLiteral("demo") << QStringLiteral("demo-password") << false << int(NoAnswer) << 0;
    QTest::newRow("captcha answered") << QStringLiteral("captcha") << QStringLiteral("captcha-password") << true << int(RightAnswer) << 0;
    QTest::newRow("captcha not answered") << QStringLiteral("captcha") << QStringLiteral("captcha-password") << true << int(NoAnswer) << 257;
    QTest::newRow("captcha answered wrongly") << QStringLiteral("captcha") << QStringLiteral("captcha-password") << true << int(WrongAnswer) << 257;
    QTest::newRow("wrong password") << QStringLiteral("demo") << QStringLiteral("demo-passwort") << false << int(NoAnswer) << 4;
    // A right captcha does not hide a wrong password: the answer is 4, not 257, and no new code is
    // handed out.
    QTest::newRow("captcha right, password wrong") << QStringLiteral("captcha") << QStringLiteral("not-the-password") << true << int(RightAnswer) << 4;
    QTest::newRow("unknown user") << QStringLiteral("nobody") << QStringLiteral("demo-password") << false << int(NoAnswer) << 2;
    QTest::newRow("fixture: & = + % in name and password") << kSpecialUser << kSpecialPassword << false << int(NoAnswer) << 0;
    // Sends a blank where the password has "+". If the form decoder mixed up the two, the wrong
    // password could be accepted.
    QTest::newRow("fixture: blank for +") << kSpecialUser << QString(kSpecialPassword).replace(QLatin1Char('+'), QLatin1Char(' '))
                                          << false << int(NoAnswer) << 4;
    QTest::newRow("fixture: non-ASCII with captcha") << kSpecialCaptchaUser << kSpecialCaptchaPassword << true << int(RightAnswer) << 0;
}

void TstEmulatorPassport::passportSequence()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, demandsCaptcha);
    QFETCH(int, answer);
    QFETCH(int, errNo);

    CookieJar jar;
    // 1. The portal sets its cookies.
    HttpReply reply = m_client.get(m_emu.httpOrigin() + QStringLiteral("/"));
    QCOMPARE(reply.status, 200);
    jar.absorb(reply);
    QVERIFY(jar.cookies.contains("NMBID"));

    // 2.-4. Token, account check, public key.
    const QString token = getToken(jar);
    QVERIFY(!token.isEmpty());
    const QString tt = QString::number(QDateTime::currentMSecsSinceEpoch());
    // Without the encoding, the "&" and "=" in "zoë&co=1" would split the name into separate query
    // parameters.
    const QString encodedUser = QString::fromLatin1(QUrl::toPercentEncoding(user));
    // This arg() fills its three markers in a single pass, so the "%3D" that stands for "=" in the
    // encoded name is not mistaken for the marker %3.
    reply = m_client.get(passport(QStringLiteral("/v2/api/?logincheck&token=%1&tpl=netdisk&apiver=v3&tt=%2&username=%3&isphone=false"
                                                 "&callback=qz__cbs__ps6wfe").arg(token, tt, encodedUser)),
                         jar.header());
    // The number is sent as a JSON string; toString() on a real JSON number would give an empty
    // text and fail here.
    QCOMPARE(unwrapJsonp(reply.body, "qz__cbs__ps6wfe").value(QStringLiteral("errInfo")).toObject().value(QStringLiteral("no")).toString(),
             QStringLiteral("0"));
    reply = m_client.get(passport(QStringLiteral("/v2/getpublickey?token=%1&tpl=netdisk&apiver=v3&tt=%2&callback=qz__cbs__wl95ks").arg(token, tt)),
                         jar.header());
    const QJsonObject key = unwrapJsonp(reply.body, "qz__cbs__wl95ks");
    QVERIFY(key.value(QStringLiteral("pubkey")).toString().contains(QLatin1String("BEGIN PUBLIC KEY")));
    QVERIFY(!key.value(QStringLiteral("key")).toString().isEmpty());

    // 5. The captcha code: non-empty exactly when the account demands one.
    reply = m_client.get(passport(QStringLiteral("/v2/?reggetcodestr&token=%1&tpl=netdisk&apiver=v3&fr=login&callback=qz__cbs__l6c16p&tt=%2")
                                      .arg(token, tt)),
                         jar.header());
    const QString code = unwrapJsonp(reply.body, "qz__cbs__l6c16p").value(QStringLiteral("data")).toObject().value(QStringLiteral("verifyStr")).toString();
    QCOMPARE(!code.isEmpty(), demandsCaptcha);

    // 6.-7. The image shows the answer; checkvcode judges it.
    QString typed;
    if (!code.isEmpty()) {
        // Asks the emulator's control address for the solution, so the test can answer without
        // reading the picture.
        const QString right = QString::fromUtf8(m_emu.control(QStringLiteral("/_emulator/captcha-answer?code=") + code));
        QCOMPARE(right.size(), 4);
        reply = m_client.get(passport(QStringLiteral("/cgi-bin/genimage?") + code));
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.header("Content-Type").startsWith("image/svg+xml"));
        QString shown;
        // Matches one character directly before a closing text tag. The letters are joined in
        // document order, so the picture must also list them in the order in which they are typed.
        const QRegularExpression letter(QStringLiteral(">([^<>])</text>"));
        for (auto it = letter.globalMatch(QString::fromUtf8(reply.body)); it.hasNext();)
            shown += it.next().captured(1);
        QCOMPARE(shown, right);
        // Without an answer checkvcode is skipped and "typed" stays empty, so it is left to the
        // login form to demand the captcha.
        if (answer != NoAnswer) {
            // The wrong answer is "AAAA", unless that happens to be the right one; then it is
            // "BBBB". It is therefore wrong for whatever code was drawn.
            typed = answer == RightAnswer ? right : (right == QLatin1String("AAAA") ? QStringLiteral("BBBB") : QStringLiteral("AAAA"));
            reply = m_client.get(passport(QStringLiteral("/v2/?checkvcode&token=%1&tpl=netdisk&subpro=netdisk_web&apiver=v3&tt=%2"
                                                         "&verifycode=%3&codestring=%4&callback=qz__cbs__ln4hgj")
                                              .arg(token, tt, typed, code)),
                                 jar.header());
            const QJsonObject info = unwrapJsonp(reply.body, "qz__cbs__ln4hgj").value(QStringLiteral("errInfo")).toObject();
            // Compares two truth values, so the check works both ways: "0" for a right answer, and
            // anything else for a wrong one. The message follows the same rule.
            QCOMPARE(info.value(QStringLiteral("no")).toString() == QLatin1String("0"), answer == RightAnswer);
            QCOMPARE(info.value(QStringLiteral("msg")).toString().isEmpty(), answer == RightAnswer);
        }
    }

    // 8. The login form: a page carrying err_no (never first) and codestring.
    const QByteArray form = EmulatorTestClient::form(loginForm(token, code, user, password, typed));
    reply = m_client.post(passport(QStringLiteral("/v2/api/?login")), jar.header(), form);
    QCOMPARE(reply.status, 200);
    jar.absorb(reply);
    QVERIFY(reply.body.indexOf("err_no=") > 0);
    QVERIFY(!reply.body.contains("&error="));
    QCOMPARE(markerValue(reply.body, "err_no=").toInt(), errNo);
    // The leading "&" makes sure that a whole field name is matched. A null result would mean that
    // the field is missing, an empty one that no new captcha is needed.
    const QString newCode = markerValue(reply.body, "&codestring=");
    QVERIFY(!newCode.isNull());
    // The password must not come back in the page, neither as plain text nor percent-encoded.
    QVERIFY(!reply.body.contains(password.toUtf8()) && !reply.body.contains(QUrl::toPercentEncoding(password)));

    // A failed captcha must bring a fresh code whose picture can be fetched at once, so the user
    // can try again without starting over.
    if (errNo == 257) {
        QVERIFY(!newCode.isEmpty());
        QVERIFY(newCode != code);
        QCOMPARE(m_client.get(passport(QStringLiteral("/cgi-bin/genimage?") + newCode)).status, 200);
    } else {
        QVERIFY(newCode.isEmpty());
    }
    if (!code.isEmpty()) {
        // A code answers one attempt only.
        QCOMPARE(m_client.get(passport(QStringLiteral("/cgi-bin/genimage?") + code)).status, 404);
    }

    // 9.-10. Signed in exactly when err_no is 0: the disk home page opens.
    QCOMPARE(jar.cookies.contains("NSID"), errNo == 0);
    // The redirect itself is the expected answer for a visitor who is not signed in, so the client
    // must report the 302 and not follow it.
    reply = m_client.head(m_emu.httpOrigin() + QStringLiteral("/disk/home"), jar.header());
    QCOMPARE(reply.status, errNo == 0 ? 200 : 302);
    if (errNo == 0) {
        reply = m_client.get(m_emu.httpOrigin() + QStringLiteral("/disk/home"), jar.header());
        const QJsonObject context = QJsonDocument::fromJson(contextObject(reply.body)).object();
        // The name has gone through the form, the session and the page's JSON by now, so the
        // fixture rows show that no step changed its special characters.
        QCOMPARE(context.value(QStringLiteral("username")).toString(), user);
        QVERIFY(!context.value(QStringLiteral("qzstoken")).toString().isEmpty());
    }
}

void TstEmulatorPassport::loginFormChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value"); // null: leave the field out
    QTest::addColumn<int>("errNo");

    // 100023 stands for a token that is unknown or missing, 100005 for a required field that is
    // absent or has an unsupported value.
    QTest::newRow("unknown token") << QStringLiteral("token") << QStringLiteral("0123456789abcdef") << 100023;
    QTest::newRow("no token") << QStringLiteral("token") << QString() << 100023;
    QTest::newRow("other tpl") << QStringLiteral("tpl") << QStringLiteral("mn") << 100005;
    QTest::newRow("other apiver") << QStringLiteral("apiver") << QStringLiteral("v2") << 100005;
    QTest::newRow("no staticpage") << QStringLiteral("staticpage") << QString() << 100005;
    QTest::newRow("no password field") << QStringLiteral("password") << QString() << 100005;
    QTest::newRow("no verifycode field") << QStringLiteral("verifycode") << QString() << 100005;
    // QStringLiteral("") is empty but not null, so the field is sent without a value. QString()
    // would remove it, which is a different case.
    QTest::newRow("empty user name") << QStringLiteral("username") << QStringLiteral("") << 1;
}

void TstEmulatorPassport::loginFormChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, errNo);

    CookieJar jar;
    const QString token = getToken(jar);
    // These values would sign in as they are, so the expected error can come only from the one
    // field changed below. A misspelt field name in a row would change nothing, give err_no 0 and
    // fail the row.
    QList<QPair<QString, QString>> fields = loginForm(token, QString(), QStringLiteral("demo"), QStringLiteral("demo-password"), QString());
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).first != field)
            continue;
        if (value.isNull())
            fields.removeAt(i);
        else
            fields[i].second = value;
        // Needed after removeAt(), which shifts the later entries down by one; each name occurs
        // once in the form, so nothing is left to find.
        break;
    }
    const HttpReply reply = m_client.post(passport(QStringLiteral("/v2/api/?login")), jar.header(), EmulatorTestClient::form(fields));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.indexOf("err_no=") > 0);
    QCOMPARE(markerValue(reply.body, "err_no=").toInt(), errNo);
    // A refused form must not set cookies, least of all those of a session.
    QVERIFY(reply.setCookies().isEmpty());
}

void TstEmulatorPassport::loginWithoutMarker()
{
    // Armed on the whole passport API path, used up only by the login form.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/v2/api/&mode=login-no-marker"));
    CookieJar jar;
    const QString token = getToken(jar);
    QVERIFY(!token.isEmpty());
    const QByteArray form = EmulatorTestClient::form(loginForm(token, QString(), QStringLiteral("demo"), QStringLiteral("demo-password"), QString()));
    HttpReply reply = m_client.post(passport(QStringLiteral("/v2/api/?login")), jar.header(), form);
    QCOMPARE(reply.status, 200);
    QVERIFY(!reply.body.contains("err_no="));
    QVERIFY(!reply.body.contains("&error="));
    QVERIFY(reply.setCookies().isEmpty());
    // The same form again, with the same token: the fault worked once, and the failed attempt did
    // not spend the token.
    reply = m_client.post(passport(QStringLiteral("/v2/api/?login")), jar.header(), form);
    QCOMPARE(markerValue(reply.body, "err_no=").toInt(), 0);
}

void TstEmulatorPassport::jsonpCallbackName_data()
{
    QTest::addColumn<QString>("callback");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("the client's name") << QStringLiteral("qz__cbs__k7tkx3") << true;
    QTest::newRow("dotted name") << QStringLiteral("parent.cb_1") << true;
    QTest::newRow("none") << QString() << false;
    // A callback that is not a plain, possibly dotted name must not be echoed as script, so the
    // answer is bare JSON.
    QTest::newRow("script, not a name") << QStringLiteral("alert(1);x") << false;
}

void TstEmulatorPassport::jsonpCallbackName()
{
    QFETCH(QString, callback);
    QFETCH(bool, wrapped);
    // Encoded so that the brackets and the semicolon of the last row arrive as part of the name.
    const HttpReply reply = m_client.get(passport(QStringLiteral("/v2/api/?getapi&tpl=netdisk&apiver=v3&callback=")
                                                  + QString::fromLatin1(QUrl::toPercentEncoding(callback))));
    QCOMPARE(reply.body.startsWith(callback.toUtf8() + '(') && reply.body.endsWith(')'), wrapped);
    if (!wrapped)
        QVERIFY(reply.body.startsWith('{'));
    // Works for both forms, since unwrapJsonp() leaves an unwrapped body alone: a refused name
    // costs the wrapper, not the token.
    QVERIFY(!unwrapJsonp(reply.body, callback.toUtf8()).value(QStringLiteral("data")).toObject().value(QStringLiteral("token")).toString().isEmpty());
}

void TstEmulatorPassport::diskHome_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("cookies"); // "session", "none", "wrong-check", "unknown"
    QTest::addColumn<int>("status");

    QTest::newRow("GET with session") << QByteArray("GET") << QStringLiteral("session") << 200;
    QTest::newRow("HEAD with session") << QByteArray("HEAD") << QStringLiteral("session") << 200;
    QTest::newRow("GET without cookies") << QByteArray("GET") << QStringLiteral("none") << 302;
    QTest::newRow("HEAD without cookies") << QByteArray("HEAD") << QStringLiteral("none") << 302;
    QTest::newRow("NSCHECK of another session") << QByteArray("HEAD") << QStringLiteral("wrong-check") << 302;
    QTest::newRow("unknown NSID") << QByteArray("GET") << QStringLiteral("unknown") << 302;
}

void TstEmulatorPassport::diskHome()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, cookies);
    QFETCH(int, status);

    const EmulatorSession session = m_emu.createSession(QStringLiteral("demo"));
    // A second session of the same user, so that in the "wrong-check" row both cookies are genuine
    // and only their pairing is wrong.
    const EmulatorSession other = m_emu.createSession(QStringLiteral("demo"));
    // Stays empty for "none". Index 0 of the session's cookies has to be NSID and index 1 NSCHECK;
    // the checks further down rely on that order too.
    QByteArray cookieHeader;
    if (cookies == QLatin1String("session"))
        cookieHeader = session.cookieHeader();
    else if (cookies == QLatin1String("wrong-check"))
        cookieHeader = "NSID=" + session.cookies.at(0).value() + ";NSCHECK=" + other.cookies.at(1).value();
    else if (cookies == QLatin1String("unknown"))
        cookieHeader = "NSID=nothing;NSCHECK=nothing";

    const QString home = m_emu.httpOrigin() + QStringLiteral("/disk/home");
    // Without cookies the header is left out altogether instead of being sent empty.
    const HttpReply reply = m_client.request(verb, home, cookieHeader.isEmpty() ? HeaderList() : HeaderList{{"Cookie", cookieHeader}});
    QCOMPARE(reply.status, status);
    if (status == 302) {
        // To a login page that has no data object; no session re-issued, only
        // the service's own cookie that every disk page redirect sets.
        const QString location = QString::fromLatin1(reply.header("Location"));
        QVERIFY(location.startsWith(m_emu.httpOrigin() + QStringLiteral("/")));
        QCOMPARE(reply.setCookies().size(), 1);
        QCOMPARE(reply.setCookies().first().first, QByteArray("NPREF"));
        const HttpReply login = m_client.get(location);
        QCOMPARE(login.status, 200);
        // contextObject() finds the data by this marker, so its absence is what tells the login
        // page from the home page.
        QVERIFY(!login.body.contains("context="));
        return;
    }
    // The session cookies are re-issued on every answer.
    QMap<QByteArray, QByteArray> set;
    for (const auto &c : reply.setCookies())
        set.insert(c.first, c.second);
    QCOMPARE(set.value("NSID"), session.cookies.at(0).value());
    QCOMPARE(set.value("NSCHECK"), session.cookies.at(1).value());
    // HEAD must carry the same status and cookies as GET but no body, so there is no data object
    // to check.
    if (verb == "HEAD") {
        QVERIFY(reply.body.isEmpty());
        return;
    }
    const QByteArray object = contextObject(reply.body);
    QJsonParseError error;
    const QJsonObject context = QJsonDocument::fromJson(object, &error).object();
    // Parsing succeeds only if contextObject() cut at the right brace; a cut too early or too late
    // leaves invalid JSON.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(context.value(QStringLiteral("qzstoken")).toString(), session.qzstoken);
    QCOMPARE(context.value(QStringLiteral("username")).toString(), QStringLiteral("demo"));
    // Braces inside string members: the cut-out must still end at the object's end.
    QVERIFY(object.count('{') > context.size() / 4);
    QVERIFY(QRegularExpression(QStringLiteral("\"[^\"]*\\{[^\"]*\"")).match(QString::fromUtf8(object)).hasMatch());
}

void TstEmulatorPassport::otherPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("web video player") << QStringLiteral("/play/video");
    QTest::newRow("login jump page") << QStringLiteral("/res/static/thirdparty/pass_v3_jump.html");
    QTest::newRow("disk web root") << QStringLiteral("/");
}

void TstEmulatorPassport::otherPages()
{
    QFETCH(QString, path);
    // Both origins must serve these pages, and without any cookies. The type is compared by its
    // beginning, because a charset may follow it.
    for (const QString &origin : {m_emu.httpOrigin(), m_emu.httpsOrigin()}) {
        const HttpReply reply = m_client.get(origin + path);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
    }
}

// Creates a QCoreApplication without any GUI, which gives the child process and the network
// requests an event loop to work with.
QTEST_GUILESS_MAIN(TstEmulatorPassport)
#include "tst_emulator_passport.moc"
