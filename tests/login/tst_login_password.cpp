// The password login end to end, driven through the facade as the login window
// drives it: against the emulator for the real passport sequence (captcha round
// trips, faults, form fields as received) and against a scripted peer for login
// replies and disk pages the emulator never sends.
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "tests/login/ScriptedLogin.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "login/VaskLoginHttp_p.h"
#include "service/VaskCookieJar.h"
#include "login/VaskLogin.h"
#include "login/VaskLogin_manually_p.h"
#include "service/VaskTokenProvider.h"

namespace {

// The order counts: a test compares the names of the received form with this list one by one. Its
// length, 25, also serves as the expected number of pairs when the input contains separators of
// its own.
const QStringList kFormFields = {
    "staticpage", "charset", "token", "tpl", "subpro", "apiver", "tt", "codestring", "safeflg",
    "u", "isPhone", "detect", "gid", "quick_user", "logintype", "logLoginType", "idc", "loginmerge",
    "foreignusername", "username", "password", "verifycode", "ppui_logintime", "countrycode", "callback"};

// Holds a separator (&), an equals sign, a plus, a percent sign, a space and two non-ASCII
// letters. A raw & would split the form field in two, a raw + may be read as a space, and "%e"
// looks like the start of an escape.
const QString kOddUser = QStringLiteral("\u00fc&b=c+d%e \u540d");
// Adds # and ? to the mix, which end the path or the query when they stand unescaped in a URL.
const QString kOddPassword = QStringLiteral("p&=+%\u00f6 ?#x");

// Everything the facade tells the interface, in order.
class Recorder : public QObject
{
public:
    // Passing this as the context object ties each connection to the recorder's life and runs the
    // lambdas in the recorder's thread, even when the signal is emitted from another one. The
    // lists therefore need no lock, but signals from another thread arrive only while the test
    // runs an event loop, as the wait methods do.
    explicit Recorder(VaskLogin *login)
    {
        connect(login, &VaskLogin::loginSuccess, this, [this] { events.append(QStringLiteral("success")); });
        connect(login, &VaskLogin::loginAbort, this, [this] { events.append(QStringLiteral("abort")); });
        connect(login, &VaskLogin::loginFailure, this,
                [this](const QString &m) { events.append(QStringLiteral("failure:") + m); });
        // The event list gets only the bare word, so tests can compare whole sequences without
        // knowing the random part of the address. The address itself goes to captchas, in the same
        // order.
        connect(login, &VaskLogin::captchaImgUrlChanged, this, [this](const QUrl &url) {
            events.append(QStringLiteral("captcha"));
            captchas.append(url);
        });
    }

    // With no events the index is -1, for which value() returns an empty string instead of
    // asserting.
    QString last() const { return events.value(events.size() - 1); }
    // Counts the outcomes that end a run: success, abort or failure. A captcha is a pause within a
    // run and doesn't count, so "captcha, captcha, success" gives 1.
    int finals() const
    {
        int n = 0;
        for (const QString &e : events)
            n += (e == QLatin1String("success") || e == QLatin1String("abort") || e.startsWith(QLatin1String("failure:")))
                ? 1 : 0;
        return n;
    }
    // The count is the total since the recorder was made, not since this call: after a first
    // outcome, a second run on the same facade has to wait for 2. Events are processed while
    // waiting; false means that the time ran out.
    bool waitFinals(int count, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return finals() >= count; }, ms);
    }
    // Also a running total, so the image that follows a wrong answer is awaited with 2.
    bool waitCaptchas(int count, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return captchas.size() >= count; }, ms);
    }

    QStringList events;
    QList<QUrl> captchas;
};

// Puts the shared token provider into a known state. The code string is emptied in any case, while
// the values this function doesn't name (token, pubkey, key) stay as the previous test left them.
void presetTokens(const QString &qzstoken, const QString &uid)
{
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setQzstoken(qzstoken);
    tokens->setUidStr(uid);
    tokens->setCodeString(QString());
    tokens->flush();
}

// Header names are case-insensitive, but the JSON keys keep the spelling they were recorded with,
// hence the search in place of a direct lookup. A missing header gives a null string, which
// toInt() turns into 0.
QString header(const QJsonObject &request, const QString &name)
{
    const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return QString();
}

// The form as the service received it: names in order, values decoded.
QList<QPair<QString, QString>> decodeForm(const QByteArray &body)
{
    // Splitting comes before decoding, so an escaped separator stays inside its value:
    // "username=a%26b" is one pair, cut at index 8, and yields "a&b". A plus sign is not turned
    // into a space here, so a sender that writes spaces as + would show up in the comparison.
    QList<QPair<QString, QString>> fields;
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        fields.append({QString::fromUtf8(pair.left(eq)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)))});
    }
    return fields;
}

// Filled by the message handler, which Qt calls in whichever thread logs. Every access goes
// through g_logMutex.
QStringList g_log;
QMutex g_logMutex;
// Writes the category, a space and the message as one entry, so that tests can filter on either.
// The category pointer may be null, hence the fallback to an empty text.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&g_logMutex);
    g_log.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message);
}

} // namespace

// Each test builds its own facade and recorder, then judges the run from three sides: the events
// announced, the requests the peer recorded, and the tokens and cookies left behind. The two peers
// are started once and shared, so init() and useEmulator() must bring them and the stored state
// back to a known start before a test relies on counts.
class TstLoginPassword : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // emulator
    void withoutCaptchaEveryFieldArrives();
    void captchaRoundTrip();
    void wrongAnswerBringsANewImage();
    void wrongPasswordFails();
    void userInputReachesTheServiceUnchanged();
    void replyWithoutMarkerStartsOver_data();
    void replyWithoutMarkerStartsOver();
    void silentStepAbortsAndTheNextLoginStartsOver();
    void newSessionAfterLogoutIsKept();
    void exitWhileWaitingForTheCaptchaStopsTheLogin();
    void logNeverCarriesSecrets();

    // scripted peer
    void loginReplyAndPageOutcomes_data();
    void loginReplyAndPageOutcomes();
    void errorTextsLeaveTheQueryOut();
    void brokenJsonpFails();

private:
    bool useEmulator();
    QJsonArray emulatorRequests(const QString &prefix, const QString &path = QString());
    QString captchaAnswer(const QUrl &image);

    // Serves the tests that dictate the service's replies; its answers, requests and handler are
    // wiped before each test.
    TestHttpServer m_scripted;
    EmulatorProcess m_emulator;
    // Guards the control calls in useEmulator() and cleanup(), which need a running emulator.
    bool m_emulatorStarted = false;
};

void TstLoginPassword::initTestCase()
{
    // Qt derives the locations for settings and application data from these two names, so they are
    // set before anything can read or write there.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY(m_scripted.listenWithTls(TestHome::scratch(QStringLiteral("scripted"))));
    // The time-outs the tests wait out, shortened.
    VaskLoginHttp::setTimeoutMs(1000);

    // Only the account with the odd characters is written here. The tests also sign in as "demo"
    // and "captcha", which this list doesn't contain.
    const QString accounts = TestHome::scratch(QStringLiteral("accounts")) + QStringLiteral("/accounts.json");
    QFile file(accounts);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonArray{QJsonObject{{"username", kOddUser}, {"password", kOddPassword},
                                                    {"captcha", false}}})
                   .toJson());
    // Closing writes out the buffered data; the emulator is a separate process and must find the
    // whole file when it starts.
    file.close();
    m_emulatorStarted = m_emulator.start({QStringLiteral("--accounts"), accounts});
    QVERIFY2(m_emulatorStarted, qPrintable(m_emulator.errorString()));
}

// Qt Test calls this before each test function and, in data-driven tests, before each row, so no
// row sees the tokens, cookies or scripted answers of the one before.
void TstLoginPassword::init()
{
    presetTokens(QString(), QString());
    VaskCookieJar().clear();
    m_scripted.clearAnswers();
    m_scripted.clearRequests();
    m_scripted.setHandler(nullptr);
}

// Runs after each test or data row, also after a failed one, so a fault set up by a test isn't
// left to one that follows.
void TstLoginPassword::cleanup()
{
    if (m_emulatorStarted)
        m_emulator.control(QStringLiteral("/_emulator/reset"));
}

// Has to be the first step of a test against the emulator. The client settings are applied each
// time because the scripted tests point the client at the other peer. Clearing the request list
// last lets a test count from zero. If the emulator didn't start, false makes the caller's QVERIFY
// fail at once instead of after a long wait.
bool TstLoginPassword::useEmulator()
{
    if (!m_emulatorStarted)
        return false;
    m_emulator.applyClientSettings();
    m_emulator.control(QStringLiteral("/_emulator/reset"));
    m_emulator.control(QStringLiteral("/_emulator/requests/clear"));
    return true;
}

// The prefix selects on the emulator's side, the optional path then narrows to exact matches:
// "/v2/" as prefix also covers "/v2/api/" and "/v2/getpublickey", and only the second argument
// singles out "/v2/" itself. The result keeps the order of the requests. A reply that isn't JSON
// gives an empty array, hence a count of 0.
QJsonArray TstLoginPassword::emulatorRequests(const QString &prefix, const QString &path)
{
    const QJsonArray all =
        QJsonDocument::fromJson(m_emulator.control(QStringLiteral("/_emulator/requests?path=") + prefix)).array();
    // Tests for null, not for empty: the default argument means "no filter".
    if (path.isNull())
        return all;
    QJsonArray exact;
    for (const QJsonValue &v : all) {
        if (v.toObject().value(QStringLiteral("path")).toString() == path)
            exact.append(v);
    }
    return exact;
}

QString TstLoginPassword::captchaAnswer(const QUrl &image)
{
    // The whole query of the image address is the code. It is passed on in encoded form because it
    // becomes part of another URL.
    return QString::fromUtf8(
        m_emulator.control(QStringLiteral("/_emulator/captcha-answer?code=") + image.query(QUrl::FullyEncoded)));
}

void TstLoginPassword::withoutCaptchaEveryFieldArrives()
{
    QVERIFY(useEmulator());
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("demo-password"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("success")});

    // The sequence, in order, with nothing in between.
    QStringList sequence;
    // Several steps share the path "/v2/api/", so the path alone can't tell them apart. The step's
    // name is one of the query keys and is added after a "?" to make the sequence readable.
    for (const QJsonValue &v : emulatorRequests(QStringLiteral("/"))) {
        const QJsonObject r = v.toObject();
        const QString path = r.value(QStringLiteral("path")).toString();
        // The control calls of the test itself are left out of the sequence.
        if (path.startsWith(QLatin1String("/_emulator")))
            continue;
        const QStringList keys = r.value(QStringLiteral("query")).toObject().keys();
        QString action;
        // Whole keys are compared, so "logincheck" is not taken for "login". Should more than one
        // of the names occur, the last in this list wins.
        for (const char *name : {"getapi", "logincheck", "reggetcodestr", "login"})
            action = keys.contains(QLatin1String(name)) ? QString::fromLatin1(name) : action;
        sequence.append(r.value(QStringLiteral("method")).toString() + QLatin1Char(' ') + path
                        + (action.isEmpty() ? QString() : QLatin1Char('?') + action));
    }
    QCOMPARE(sequence, (QStringList{"GET /", "GET /v2/api/?getapi", "GET /v2/api/?logincheck",
                                    "GET /v2/getpublickey", "GET /v2/?reggetcodestr", "POST /v2/api/?login",
                                    "HEAD /disk/home", "GET /disk/home"}));

    // In the order just verified, the entries under this path are 0 for getapi, 1 for logincheck
    // and 2 for the login form.
    const QJsonArray checks = emulatorRequests(QStringLiteral("/v2/api/"));
    const QJsonObject logincheck = checks.at(1).toObject().value(QStringLiteral("query")).toObject();
    // The reference for the rest of the test: the same token has to appear in the public key
    // request, in the form and finally in the token provider.
    const QString loginToken = logincheck.value(QStringLiteral("token")).toString();
    QVERIFY(!loginToken.isEmpty());
    QCOMPARE(logincheck.value(QStringLiteral("username")).toString(), QStringLiteral("demo"));
    const QJsonObject pubkey = emulatorRequests(QStringLiteral("/v2/getpublickey")).at(0).toObject();
    QCOMPARE(pubkey.value(QStringLiteral("query")).toObject().value(QStringLiteral("token")).toString(), loginToken);

    const QJsonObject post = checks.at(2).toObject();
    const QByteArray body = post.value(QStringLiteral("body")).toString().toUtf8();
    QCOMPARE(header(post, QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
    // The body has made a detour through a JSON string, but a percent-encoded form is plain ASCII,
    // so its size in bytes is still that of the request.
    QCOMPARE(header(post, QStringLiteral("Content-Length")).toInt(), body.size());
    QVERIFY(header(post, QStringLiteral("User-Agent")).startsWith(QLatin1String("Mozilla/5.0 (Windows;U;")));

    // The list keeps order and duplicates for the comparison of names; the hash, which would hide
    // both, is only for looking up values.
    const auto form = decodeForm(body);
    QStringList names;
    QHash<QString, QString> values;
    for (const auto &field : form) {
        names.append(field.first);
        values.insert(field.first, field.second);
    }
    QCOMPARE(names, kFormFields);
    QCOMPARE(values.value("token"), loginToken);
    QCOMPARE(values.value("username"), QStringLiteral("demo"));
    QCOMPARE(values.value("password"), QStringLiteral("demo-password"));
    // A missing field would also read as empty here. That it was sent, without a value, follows
    // from the comparison of names above.
    QCOMPARE(values.value("codestring"), QString());
    QCOMPARE(values.value("verifycode"), QString());
    QCOMPARE(values.value("staticpage"),
             m_emulator.httpOrigin() + QStringLiteral("/res/static/thirdparty/pass_v3_jump.html"));
    QCOMPARE(values.value("u"), m_emulator.httpOrigin() + QStringLiteral("/"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{13}$")).match(values.value("tt")).hasMatch());
    for (const char *fixed : {"charset=utf-8", "tpl=netdisk", "subpro=netdisk_web", "apiver=v3", "safeflg=0",
                              "detect=1", "quick_user=0", "logintype=basicLogin", "logLoginType=pc_loginBasic",
                              "loginmerge=true", "ppui_logintime=1319881", "callback=parent.qz__pcbs__7vxzg7"}) {
        // Each entry holds exactly one equals sign, so the split gives name and value:
        // "tpl=netdisk" becomes "tpl" and "netdisk".
        const QStringList kv = QString::fromLatin1(fixed).split('=');
        QCOMPARE(values.value(kv[0]), kv[1]);
    }

    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    QCOMPARE(tokens->uidStr(), QStringLiteral("demo"));
    QVERIFY(!tokens->qzstoken().isEmpty());
    QCOMPARE(tokens->token(), loginToken);
    QVERIFY(!tokens->pubkey().isEmpty());
    QVERIFY(!tokens->pubkey().startsWith(' ') && !tokens->pubkey().endsWith(' '));
    // Stored before the success was announced, and read by the next start.
    VaskTokenProvider reread(nullptr);
    QCOMPARE(reread.qzstoken(), tokens->qzstoken());
    QList<QByteArray> stored;
    for (const QNetworkCookie &c : VaskCookieJar().cookieList())
        stored.append(c.name());
    QVERIFY(stored.contains("NSID") && stored.contains("NSCHECK"));
}

// The facade's login() has two roles here: the first call starts a run, the second hands the
// answer to the run that is waiting for it.
void TstLoginPassword::captchaRoundTrip()
{
    QVERIFY(useEmulator());
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("captcha"));
    login.setPassWord(QStringLiteral("captcha-password"));
    login.login();
    QVERIFY(recorder.waitCaptchas(1));
    const QUrl image = recorder.captchas.first();
    QCOMPARE(image.scheme(), QStringLiteral("https"));
    QCOMPARE(image.path(), QStringLiteral("/cgi-bin/genimage"));
    QCOMPARE(login.captchaImgUrl(), image);
    const QString answer = captchaAnswer(image);
    QVERIFY(!answer.isEmpty());
    // The thread waits for the answer; nothing else happens meanwhile.
    QTest::qWait(300);
    QCOMPARE(recorder.events, QStringList{QStringLiteral("captcha")});
    // One request to exactly "/v2/" is the one that fetched the code. Checking an answer would add
    // a second, so 1 shows that nothing was submitted yet.
    QCOMPARE(emulatorRequests(QStringLiteral("/v2/"), QStringLiteral("/v2/")).size(), 1);

    // The text must be set before login(), since that call wakes the waiting run.
    login.setCaptchaText(answer);
    login.login();
    QVERIFY(recorder.waitFinals(1));
    QCOMPARE(recorder.events, (QStringList{"captcha", "success"}));
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->uidStr(), QStringLiteral("captcha"));

    const QJsonArray posts = emulatorRequests(QStringLiteral("/v2/api/"));
    // The form is the last request under this path, after getapi and logincheck.
    const QByteArray body = posts.last().toObject().value(QStringLiteral("body")).toString().toUtf8();
    QHash<QString, QString> values;
    for (const auto &field : decodeForm(body))
        values.insert(field.first, field.second);
    QCOMPARE(values.value("verifycode"), answer);
    // Compared in decoded form because decodeForm() has already removed the escapes on the other
    // side.
    QCOMPARE(values.value("codestring"), image.query(QUrl::FullyDecoded));
}

void TstLoginPassword::wrongAnswerBringsANewImage()
{
    QVERIFY(useEmulator());
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("captcha"));
    login.setPassWord(QStringLiteral("captcha-password"));
    login.login();
    QVERIFY(recorder.waitCaptchas(1));

    login.setCaptchaText(QStringLiteral("nope"));
    login.login();
    // Rejected by the check: the run starts over from the portal with a new code.
    QVERIFY(recorder.waitCaptchas(2));
    // A rejected code isn't offered again; the second image has to carry a new one.
    QVERIFY(recorder.captchas.at(1) != recorder.captchas.at(0));
    // Two visits to the portal show that the run began again from its first step instead of only
    // fetching another image.
    QCOMPARE(emulatorRequests(QStringLiteral("/"), QStringLiteral("/")).size(), 2);
    // The wrong answer is not reported as a failure: for the interface the same login is still
    // going on.
    QCOMPARE(recorder.finals(), 0);

    // The answer belongs to the second image, as each code has its own.
    login.setCaptchaText(captchaAnswer(recorder.captchas.at(1)));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    QCOMPARE(recorder.events, (QStringList{"captcha", "captcha", "success"}));
}

void TstLoginPassword::wrongPasswordFails()
{
    QVERIFY(useEmulator());
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("not-the-password"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("failure:Try to login error code = 4")});
    // init() emptied the token, so this shows that a refused login stores none.
    QVERIFY(SingletonPointer<VaskTokenProvider>::instance()->qzstoken().isEmpty());

    // The thread is gone; the corrected password starts a new run from the top.
    login.setPassWord(QStringLiteral("demo-password"));
    login.login();
    // The recorder has already counted the failure, so the second run's outcome is number 2.
    QVERIFY(recorder.waitFinals(2));
    QCOMPARE(recorder.last(), QStringLiteral("success"));
}

void TstLoginPassword::userInputReachesTheServiceUnchanged()
{
    QVERIFY(useEmulator());
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(kOddUser);
    login.setPassWord(kOddPassword);
    login.login();
    QVERIFY(recorder.waitFinals(1));
    // The emulator compares name and password exactly: success means both arrived.
    QCOMPARE(recorder.events, QStringList{QStringLiteral("success")});
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->uidStr(), kOddUser);

    const QJsonArray api = emulatorRequests(QStringLiteral("/v2/api/"));
    // The name also travels in the query of the account check, apart from the form, so its
    // encoding there is verified separately.
    QCOMPARE(api.at(1).toObject().value(QStringLiteral("query")).toObject().value(QStringLiteral("username")).toString(),
             kOddUser);
    const QJsonObject post = api.at(2).toObject();
    const QByteArray body = post.value(QStringLiteral("body")).toString().toUtf8();
    QCOMPARE(header(post, QStringLiteral("Content-Length")).toInt(), body.size());
    // An unescaped & in the name or the password would add a pair: 26 instead of 25.
    QCOMPARE(body.split('&').size(), kFormFields.size());
}

void TstLoginPassword::replyWithoutMarkerStartsOver_data()
{
    QTest::addColumn<int>("count"); // 0: every login reply lacks the marker
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("portalVisits");

    // The first reply lacks the marker and the run starts over; the second is complete. That makes
    // two visits to the portal.
    QTest::newRow("once, then signed in") << 1 << QStringLiteral("success") << 2;
    // The first run plus the permitted restarts, each beginning at the portal, hence the limit
    // plus one.
    QTest::newRow("always: bounded, then a clear failure")
        << 0 << QStringLiteral("failure:Can't read the error code from the login response")
        << VaskLoginManually::maxSequenceRestarts + 1;
}

void TstLoginPassword::replyWithoutMarkerStartsOver()
{
    QFETCH(int, count);
    QFETCH(QString, outcome);
    QFETCH(int, portalVisits);

    QVERIFY(useEmulator());
    m_emulator.control(QStringLiteral("/_emulator/fault?path=/v2/api/&mode=login-no-marker&count=%1").arg(count));
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("demo-password"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    // The whole list is compared: the interface hears of the outcome only, not of the restarts.
    QCOMPARE(recorder.events, QStringList{outcome});
    QCOMPARE(emulatorRequests(QStringLiteral("/"), QStringLiteral("/")).size(), portalVisits);
}

void TstLoginPassword::silentStepAbortsAndTheNextLoginStartsOver()
{
    QVERIFY(useEmulator());
    // The emulator leaves one public key request without a reply. The client gives up after the
    // 1000 ms set in initTestCase(), and with count=1 the next run gets through.
    m_emulator.control(QStringLiteral("/_emulator/fault?path=/v2/getpublickey&mode=silent&count=1"));
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("demo-password"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    QCOMPARE(recorder.events, QStringList{QStringLiteral("abort")});
    // A time-out ends the run at once, without the restart that follows a reply lacking its
    // marker.
    QCOMPARE(emulatorRequests(QStringLiteral("/"), QStringLiteral("/")).size(), 1);

    // The same facade is used again with the name and password it already holds.
    login.login();
    QVERIFY(recorder.waitFinals(2));
    QCOMPARE(recorder.last(), QStringLiteral("success"));
    QCOMPARE(emulatorRequests(QStringLiteral("/"), QStringLiteral("/")).size(), 2);
    QCOMPARE(emulatorRequests(QStringLiteral("/v2/getpublickey")).size(), 2);
}

void TstLoginPassword::newSessionAfterLogoutIsKept()
{
    QVERIFY(useEmulator());
    // Returns an empty array if there is no such cookie, so callers check for that before
    // comparing two sessions.
    auto sessionId = [](const QList<QNetworkCookie> &cookies) {
        for (const QNetworkCookie &c : cookies) {
            if (c.name() == "NSID")
                return c.value();
        }
        return QByteArray();
    };
    VaskCookieJar *shared = SingletonPointer<VaskCookieJar>::instance();
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("demo"));
    login.setPassWord(QStringLiteral("demo-password"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    const QByteArray first = sessionId(shared->cookieList());
    QVERIFY(!first.isEmpty());
    // A jar that read the first session, as a request executor's jar would.
    auto *oldReader = new VaskCookieJar;

    // Comes after the second jar was created, so that jar still holds the first session while the
    // stored one is replaced.
    login.logout();
    QVERIFY(shared->cookieList().isEmpty());
    login.login();
    QVERIFY(recorder.waitFinals(2));
    QCOMPARE(recorder.last(), QStringLiteral("success"));

    const QByteArray second = sessionId(shared->cookieList());
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    // Read through a new jar, which shows what was stored and not merely what the shared jar has
    // in memory.
    QCOMPARE(sessionId(VaskCookieJar().cookieList()), second);
    // Destroying jars that hold older lists (as at exit) leaves the new session.
    delete oldReader;
    // The shared jar has nothing left to save, so what the next check reads doesn't depend on a
    // later write.
    QVERIFY(!shared->isModified());
    QCOMPARE(sessionId(VaskCookieJar().cookieList()), second);

    // And the file opens the disk: the next start resumes the session.
    QSignalSpy resumed(&login, &VaskLogin::loginByCookieSuccess);
    // The spy exists before this call, and its wait() reacts only to a signal that arrives during
    // the wait. The success must therefore come through the event loop and not from within
    // loginByCookie().
    login.loginByCookie();
    QVERIFY(resumed.wait(20000));
}

void TstLoginPassword::exitWhileWaitingForTheCaptchaStopsTheLogin()
{
    QVERIFY(useEmulator());
    // Created on the heap so that the test can destroy it at a chosen moment, in the middle of a
    // run.
    auto *login = new VaskLogin;
    {
        // The recorder lives in a scope of its own and is gone, with its connections, before the
        // facade is deleted.
        Recorder recorder(login);
        login->setUserName(QStringLiteral("captcha"));
        login->setPassWord(QStringLiteral("captcha-password"));
        login->login();
        QVERIFY(recorder.waitCaptchas(1));
    }
    // Counts all requests under this path, including the GETs for getapi and logincheck; only a
    // change after the deletion matters.
    const int posts = emulatorRequests(QStringLiteral("/v2/api/")).size();
    // As at program exit: the facade goes while its thread waits for an answer.
    delete login;
    // Leaves time for a stray request to reach the emulator before the counts are taken.
    QTest::qWait(300);
    // The woken run ended without sending the (empty) answer or the login form.
    QCOMPARE(emulatorRequests(QStringLiteral("/v2/api/")).size(), posts);
    QCOMPARE(emulatorRequests(QStringLiteral("/v2/"), QStringLiteral("/v2/")).size(), 1);
}

void TstLoginPassword::logNeverCarriesSecrets()
{
    QVERIFY(useEmulator());
    // Switches on every level of these categories, so that debug messages are examined as well.
    // The rule stays in force for the tests that follow.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*=true"));
    {
        QMutexLocker locker(&g_logMutex);
        g_log.clear();
    }
    const QString password = QStringLiteral("captcha-password");
    const QString wrongAnswer = QStringLiteral("Wr0ngAnsw3r");
    QString answer;
    {
        // A failing QVERIFY returns from the function at once and would leave this handler
        // installed. The results of the waits are therefore kept in variables and checked only
        // after the previous handler is back.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        VaskLogin login;
        Recorder recorder(&login);
        login.setUserName(QStringLiteral("captcha"));
        login.setPassWord(password);
        login.login();
        const bool firstImage = recorder.waitCaptchas(1);
        login.setCaptchaText(wrongAnswer);
        login.login();
        const bool secondImage = recorder.waitCaptchas(2);
        // Without a second image there is no captchas.at(1) to read; the missing image is then
        // reported by the check further down.
        if (secondImage) {
            answer = captchaAnswer(recorder.captchas.at(1));
            login.setCaptchaText(answer);
            login.login();
        }
        const bool finished = recorder.waitFinals(1);
        qInstallMessageHandler(previous);
        QVERIFY(firstImage && secondImage && finished);
        QCOMPARE(recorder.last(), QStringLiteral("success"));
    }
    QStringList log;
    {
        QMutexLocker locker(&g_logMutex);
        // A copy taken under the lock lets the checks below run without holding it.
        log = g_log;
    }
    // The capture saw the login's trace, so an empty result means something.
    QVERIFY(log.filter(QStringLiteral("loginErrCode")).size() >= 1);
    // The run waited for an answer twice, once for each image, so at least two such lines are
    // expected.
    QVERIFY(log.filter(QStringLiteral("lock thread")).size() >= 2);

    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    QStringList secrets = {password, wrongAnswer, answer, tokens->qzstoken(), tokens->token()};
    for (const QNetworkCookie &c : VaskCookieJar().cookieList())
        secrets.append(QString::fromUtf8(c.value()));
    for (const QString &secret : secrets) {
        // An empty secret would reduce the pattern to two word boundaries, which match in any line
        // containing a word. It would also mean that the value was never obtained.
        QVERIFY(!secret.isEmpty());
        // Whole words only: a four-letter answer may well occur inside a port number.
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(secret)));
        // The failing line is printed with the message so that the place that logged it can be
        // found.
        for (const QString &line : log)
            QVERIFY2(!word.match(line).hasMatch(), qPrintable(QStringLiteral("secret in: ") + line));
    }
}

void TstLoginPassword::loginReplyAndPageOutcomes_data()
{
    // The login replies are used up in order. The row with endless restarts gives a single reply
    // but expects four visits, so it relies on the last one being repeated.
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("diskStatus");
    QTest::addColumn<QString>("oldToken");
    // Compared as a beginning only, so a row may leave out the part of a message that comes from
    // elsewhere.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("qzstoken");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("portalVisits");

    const QByteArray page("<script>var context={\"qzstoken\":\"qz-s\",\"username\":\"scripted\"};</script>");
    // Not only 0 counts as signed in: each of these codes must lead on to the disk page and take
    // the token and the name from it.
    for (int code : {0, 18, 400032, 400034, 120016, 400037, 400401}) {
        QTest::addRow("code %d signs in", code)
            << QList<QByteArray>{"<a href=\"jump?err_no=" + QByteArray::number(code) + "&callback=x&codestring=&\">"}
            << page << 200 << QString() << QStringLiteral("success") << "qz-s" << "scripted" << 1;
    }
    QTest::newRow("code 4") << QList<QByteArray>{"x err_no=4&codestring=&"} << page << 200 << QString()
                            << "failure:Try to login error code = 4" << "" << "" << 1;
    // The code is also recognised after "&error=", without any "err_no=" in the reply.
    QTest::newRow("&error= marker") << QList<QByteArray>{"x&error=120021&y"} << page << 200 << QString()
                                    << "failure:Try to login error code = 120021" << "" << "" << 1;
    // These codes need a code string to go on. Without one the run fails, and the message gives
    // the size of the reply instead of its content: "x err_no=3&callback=y" has 21 bytes, so the
    // text ends in "[21 bytes]".
    for (int code : {3, 6, 257, 200010}) {
        const QByteArray reply = "x err_no=" + QByteArray::number(code) + "&callback=y";
        QTest::addRow("code %d without a code string", code)
            << QList<QByteArray>{reply} << page << 200 << QString()
            << QStringLiteral("failure:Can't read the codestring from the response [%1 bytes]").arg(reply.size())
            << "" << "" << 1;
    }
    // The first reply carries a code string and sends the run back to the portal; the second signs
    // in. That gives two visits, and no image is shown in between.
    QTest::newRow("257 with a code string restarts")
        << QList<QByteArray>{"x err_no=257&codestring=capnew&", "x err_no=0&"} << page << 200 << QString()
        << "success" << "qz-s" << "scripted" << 2;
    // A service that keeps asking for a restart with no captcha for the user to
    // answer must not keep the login spinning for ever.
    QTest::newRow("endless 257 restarts are bounded")
        << QList<QByteArray>{"x err_no=257&codestring=again&"} << page << 200 << QString()
        << "failure:The login keeps restarting without a captcha to answer" << "" << "" << 4;
    // A redirect in place of the disk page means failure even though the login reply itself was
    // good.
    QTest::newRow("disk page answers 303") << QList<QByteArray>{"x err_no=0&"} << page << 303 << QString()
                                           << "failure:Wrong http status code [303]" << "" << "" << 1;
    // The text stops at the bracket because the parser's own wording follows there.
    QTest::newRow("unreadable page, no stored token")
        << QList<QByteArray>{"x err_no=0&"} << QByteArray("<html>no data</html>") << 200 << QString()
        << "failure:Parse json error [" << "" << "" << 1;
    // With a token already stored, an unreadable page is no failure. The user id is expected to be
    // empty, though, and not the "uid-old" set beforehand.
    QTest::newRow("unreadable page keeps the stored token")
        << QList<QByteArray>{"x err_no=0&"} << QByteArray("<html>no data</html>") << 200 << "qz-old" << "success"
        << "qz-old" << "" << 1;
    QTest::newRow("empty qzstoken, no stored token")
        << QList<QByteArray>{"x err_no=0&"} << QByteArray("context={\"qzstoken\":\"\",\"username\":\"u\"}") << 200
        << QString() << "failure:Can't get qzstoken" << "" << "" << 1;
    // The page is readable here, so the name is taken from it while the old token stays.
    QTest::newRow("empty qzstoken keeps the stored one")
        << QList<QByteArray>{"x err_no=0&"} << QByteArray("context={\"qzstoken\":\"\",\"username\":\"u\"}") << 200
        << "qz-old" << "success" << "qz-old" << "u" << 1;
    QTest::newRow("new qzstoken replaces the stored one") << QList<QByteArray>{"x err_no=0&"} << page << 200
                                                           << "qz-old" << "success" << "qz-s" << "scripted" << 1;
}

void TstLoginPassword::loginReplyAndPageOutcomes()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, page);
    QFETCH(int, diskStatus);
    QFETCH(QString, oldToken);
    QFETCH(QString, outcome);
    QFETCH(QString, qzstoken);
    QFETCH(QString, uid);
    QFETCH(int, portalVisits);

    ScriptedLogin::applyClientSettings(m_scripted);
    ScriptedLogin::scriptPasswordLogin(m_scripted, replies, page);
    // Has to come after the script, whose answer for the disk page it replaces.
    if (diskStatus != 200)
        m_scripted.setAnswer("/disk/home", TestHttpServer::redirect("/elsewhere", diskStatus));
    // The old user id is a marker: if it is still there after a successful login, the comparison
    // of ids fails.
    presetTokens(oldToken, QStringLiteral("uid-old"));

    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("user"));
    login.setPassWord(QStringLiteral("secret"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    // Keeps the event loop running a little longer, so that a second outcome announced by mistake
    // would be counted by the next check.
    QTest::qWait(50);
    QCOMPARE(recorder.finals(), 1);
    QVERIFY2(recorder.last().startsWith(outcome), qPrintable(recorder.last()));
    QCOMPARE(recorder.captchas.size(), 0);
    QCOMPARE(m_scripted.requestsTo("/").size(), portalVisits);

    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    if (outcome == QLatin1String("success")) {
        QCOMPARE(tokens->qzstoken(), qzstoken);
        QCOMPARE(tokens->uidStr(), uid);
    } else {
        // The failing rows start without a stored token, so this shows that none was saved on the
        // way to the failure.
        QCOMPARE(tokens->qzstoken(), oldToken);
    }
    // These three come from steps before the login reply and are expected even when the login then
    // fails.
    QCOMPARE(tokens->token(), QStringLiteral("scripted-token"));
    QCOMPARE(tokens->pubkey(), QStringLiteral("PUB"));
    QCOMPARE(tokens->key(), QStringLiteral("KEY"));
    // The cookies set before the outcome are kept, whatever it was.
    bool kept = false;
    for (const QNetworkCookie &c : VaskCookieJar().cookieList())
        kept = kept || c.name() == "NSID";
    QVERIFY(kept);
}

void TstLoginPassword::errorTextsLeaveTheQueryOut()
{
    ScriptedLogin::applyClientSettings(m_scripted);
    ScriptedLogin::scriptPasswordLogin(m_scripted, {"x err_no=0&"}, "context={}");
    // The token request and the account check share one path, so the handler tells them apart by
    // the query. The first must succeed for the run to reach the second, whose query holds both
    // the token and the user name.
    m_scripted.setHandler([](const TestHttpServer::Request &r) {
        if (r.query.startsWith("getapi"))
            return TestHttpServer::text("cb({\"data\":{\"token\":\"scripted-token\"}})");
        return TestHttpServer::text("gone", 404);
    });
    VaskLogin login;
    Recorder recorder(&login);
    login.setUserName(QStringLiteral("someone@example"));
    login.setPassWord(QStringLiteral("secret"));
    login.login();
    QVERIFY(recorder.waitFinals(1));
    const QString message = recorder.last();
    QVERIFY2(message.startsWith(QLatin1String("failure:")), qPrintable(message));
    // The account check failed; its address is named, its query is not.
    QVERIFY2(message.contains(QLatin1String("/v2/api/")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("scripted-token")), qPrintable(message));
    // Only the part before the @ is searched for, since an escaped address would hide the full
    // name from the comparison.
    QVERIFY2(!message.contains(QLatin1String("someone")), qPrintable(message));
}

void TstLoginPassword::brokenJsonpFails()
{
    ScriptedLogin::applyClientSettings(m_scripted);
    ScriptedLogin::scriptPasswordLogin(m_scripted, {"x err_no=0&"}, "context={}");
    // Every request that reaches the handler gets a reply with the right wrapper but no JSON
    // inside.
    m_scripted.setHandler([](const TestHttpServer::Request &) { return TestHttpServer::text("cb(not json)"); });
    VaskLogin login;
    Recorder recorder(&login);
    // No name or password is set: the run is expected to fail at the first such reply, before the
    // form is due.
    login.login();
    QVERIFY(recorder.waitFinals(1));
    // The lower-case "parse" matters, as the comparison is case-sensitive and the error for an
    // unreadable disk page begins with a capital.
    QVERIFY2(recorder.last().startsWith(QLatin1String("failure:parse json error [")), qPrintable(recorder.last()));
}

// Runs the tests under a QCoreApplication: no display is needed, yet there is an event loop to
// deliver the signals the recorders wait for.
QTEST_GUILESS_MAIN(TstLoginPassword)
#include "tst_login_password.moc"
