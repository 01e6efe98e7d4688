// The cookie login end to end: the facade runs it on its thread against a peer on
// 127.0.0.1. The scripted peer sends the pages the emulator never sends (an empty
// page, odd data objects, chosen status codes); the emulator serves real sessions.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "tests/login/ScriptedLogin.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "login/VaskLoginHttp_p.h"
#include "service/VaskCookieJar.h"
#include "login/VaskLogin.h"
#include "service/VaskTokenProvider.h"

namespace {
// What one run of runCookieLogin showed. With finished false no outcome signal came within the
// time limit, and message stays empty unless the failure signal was seen.
struct Outcome {
    bool finished = false;
    bool success = false;
    QString message;
    int outcomes = 0;
};

// Runs one cookie login and waits for its outcome signal.
Outcome runCookieLogin(VaskLogin &login, int timeoutMs = 20000)
{
    // Both spies have to exist before the login starts, because a spy records only what is emitted
    // after its creation.
    QSignalSpy ok(&login, &VaskLogin::loginByCookieSuccess);
    QSignalSpy failed(&login, &VaskLogin::loginByCookieFailure);
    login.loginByCookie();
    Outcome outcome;
    // Waiting this way keeps the event loop of this thread running. The login works on its own
    // thread and its outcome arrives here as a posted event, so a plain sleep would never see it.
    outcome.finished = QTest::qWaitFor([&] { return ok.count() + failed.count() > 0; }, timeoutMs);
    QTest::qWait(50); // a second outcome would be a fault; give it a chance to show
    outcome.outcomes = ok.count() + failed.count();
    outcome.success = ok.count() > 0;
    // The first argument of the first failure is its text. The guard matters because reading entry
    // 0 of an empty spy is out of range.
    if (failed.count() > 0)
        outcome.message = failed.at(0).at(0).toString();
    return outcome;
}

// Makes the cookie file hold exactly these cookies. A new jar starts with what the file already
// has, so it is cleared before the inserts, and flush writes the result. An empty list leaves no
// stored session.
void storeCookies(const QList<QNetworkCookie> &cookies)
{
    VaskCookieJar writer;
    writer.clear();
    for (const QNetworkCookie &c : cookies)
        writer.insertCookie(c);
    writer.flush();
}

// Reads through a fresh jar, so the names come from the file and not from the memory of a jar that
// a login used. Callers may compare the order too.
QList<QByteArray> cookieNamesInFile()
{
    VaskCookieJar reader;
    QList<QByteArray> names;
    for (const QNetworkCookie &c : reader.cookieList())
        names.append(c.name());
    return names;
}

// Gives the shared token provider known values and writes them to the settings. Tests use them as
// a baseline: after a failed login the old token must still be there.
void presetTokens(const QString &qzstoken, const QString &uid)
{
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    tokens->setQzstoken(qzstoken);
    tokens->setUidStr(uid);
    tokens->flush();
}
} // namespace

class TstLoginCookie : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    // scripted peer
    void pageOutcomes_data();
    void pageOutcomes();
    void redirects_data();
    void redirects();
    void storedCookiesTravelInTheHeader();
    void silentServerTimesOut();
    void secondCallInterruptsTheRunningLogin();

    // emulator
    void validSessionSignsIn();
    void noSessionEndsOnTheLoginPage();
    void emulatorStatusAndRedirectFaults_data();
    void emulatorStatusAndRedirectFaults();
    void expiredSessionFails();
    void sessionOutlivesEmulatorRestart();

private:
    bool ensureEmulator();

    TestHttpServer m_scripted;
    // Started by the first test that asks for it through ensureEmulator, then shared by the later
    // ones. The restart test uses two processes of its own instead.
    EmulatorProcess m_emulator;
    bool m_emulatorStarted = false;
};

void TstLoginCookie::initTestCase()
{
    // QSettings finds its store by organization and application name, so both are set before
    // anything reads or writes settings.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // If the peer cannot listen, this check fails and Qt Test skips all the test functions, which
    // would otherwise wait for a server that is not there.
    QVERIFY(m_scripted.listenWithTls(TestHome::scratch(QStringLiteral("scripted"))));
    // Has to run before the setter below, which replaces the value for the whole process.
    QCOMPARE(VaskLoginHttp::timeoutMs(), 5000);   // the program's default
    // The time-outs the tests wait out, shortened.
    VaskLoginHttp::setTimeoutMs(1000);
}

// Qt Test calls this before each test function and again before each data row, so every row starts
// with the same two cookies and the same "before" tokens.
void TstLoginCookie::init()
{
    m_scripted.clearAnswers();
    m_scripted.clearRequests();
    // Drops the handler that secondCallInterruptsTheRunningLogin installs. That lambda holds a
    // reference to a local counter, which is gone once the test has returned.
    m_scripted.setHandler(nullptr);
    // Tests against the emulator point the settings at it themselves.
    ScriptedLogin::applyClientSettings(m_scripted);
    // The order counts: storedCookiesTravelInTheHeader expects the Cookie header to list NSID
    // first, and pageOutcomes expects the same order in the file.
    storeCookies({QNetworkCookie("NSID", "stored-id"), QNetworkCookie("NSCHECK", "stored-check")});
    presetTokens(QStringLiteral("qz-before"), QStringLiteral("uid-before"));
}

// Switches the current test from the scripted peer to the emulator. It must be called again in
// each emulator test, since init has just pointed the client settings back at the scripted peer.
// Returns false if the process does not start.
bool TstLoginCookie::ensureEmulator()
{
    // A failed start leaves the flag false, so the next emulator test tries again.
    if (!m_emulatorStarted)
        m_emulatorStarted = m_emulator.start({});
    if (!m_emulatorStarted)
        return false;
    m_emulator.applyClientSettings();
    m_emulator.control("/_emulator/reset");
    return true;
}

// Each row is a page body with the expected result. Rows that fail expect the tokens preset in
// init, because a login that fails must not overwrite the stored ones.
void TstLoginCookie::pageOutcomes_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message"); // prefix of the failure message
    QTest::addColumn<QString>("qzstoken");
    QTest::addColumn<QString>("uid");

    // With nothing to read the login still succeeds, and neither token is replaced by an empty
    // value.
    QTest::newRow("empty page keeps the stored login")
        << QByteArray() << true << QString() << "qz-before" << "uid-before";
    QTest::newRow("white space only") << QByteArray(" \r\n\t ") << true << QString() << "qz-before" << "uid-before";
    QTest::newRow("data object")
        << QByteArray("<script>var context={\"qzstoken\":\"qz-new\",\"username\":\"demo\",\"theme\":\"x\"};</script>")
        << true << QString() << "qz-new" << "demo";
    // The object is found by counting braces, those inside strings included. Here they come in
    // pairs: the depth goes 1, 2, 1 for {a}, likewise for {ok} and {}, and reaches 0 only at the
    // final brace.
    QTest::newRow("balanced braces inside strings")
        << QByteArray("context={\"note\":\"{a}\",\"qzstoken\":\"qz{ok}\",\"username\":\"n{}\"};")
        << true << QString() << "qz{ok}" << "n{}";
    // The page is given as UTF-8 bytes, c3 a9 for each accented letter, and must be stored as the
    // two-accent name of three characters.
    QTest::newRow("non-ASCII user name")
        << QByteArray("context={\"qzstoken\":\"qz-u\",\"username\":\"\xc3\xa9t\xc3\xa9\"};") << true << QString()
        << "qz-u" << QStringLiteral("\u00e9t\u00e9");
    // The user name is optional, unlike qzstoken. A page without it stores an empty uid in place
    // of the old one.
    QTest::newRow("missing username") << QByteArray("context={\"qzstoken\":\"qz-only\"};") << true << QString()
                                      << "qz-only" << "";
    QTest::newRow("no data object") << QByteArray("<html>please sign in</html>") << false
                                    << "Can't get yunData values" << "qz-before" << "uid-before";
    // The depth falls back to 0 at the brace inside "x}", so the parser gets {"a":"x} and rejects
    // it. The row gives only the start of the message, up to the bracket.
    QTest::newRow("quoted brace cuts the object short")
        << QByteArray("context={\"a\":\"x}\",\"qzstoken\":\"t\"};") << false << "Parse json error [" << "qz-before"
        << "uid-before";
    // The page does name a user, yet uid-before stays: without a usable qzstoken neither value is
    // stored.
    QTest::newRow("empty qzstoken") << QByteArray("context={\"qzstoken\":\"\",\"username\":\"demo\"};") << false
                                    << "Can't get qzstoken" << "qz-before" << "uid-before";
    QTest::newRow("missing qzstoken") << QByteArray("context={\"username\":\"demo\"};") << false
                                      << "Can't get qzstoken" << "qz-before" << "uid-before";
}

void TstLoginCookie::pageOutcomes()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, qzstoken);
    QFETCH(QString, uid);

    TestHttpServer::Response answer = TestHttpServer::text(page);
    // The extra cookie tells a jar written back after the run from the file that init stored. It
    // must turn up once, although the login requests the page twice, with HEAD and with GET.
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("SEEN=1; Path=/")));
    m_scripted.setAnswer("/disk/home", answer);

    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.outcomes, 1);
    QCOMPARE(outcome.success, success);
    // A prefix test, and an empty prefix matches any text, so this line has an effect only in the
    // rows that name a message.
    QVERIFY2(outcome.message.startsWith(message), qPrintable(outcome.message));

    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    QCOMPARE(tokens->qzstoken(), qzstoken);
    QCOMPARE(tokens->uidStr(), uid);
    // Every outcome writes the run's jar back: stored cookies plus the new one.
    QCOMPARE(cookieNamesInFile(), (QList<QByteArray>{"NSID", "NSCHECK", "SEEN"}));
}

// A hop is split at its spaces into three fields, and the third must always be there. For a 200 it
// is only a filler word, and "-" asks for an answer without headers.
void TstLoginCookie::redirects_data()
{
    QTest::addColumn<QStringList>("hops"); // "path status location" per answer
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    // Three 302s are followed and the fourth address answers, so the redirect limit must be at
    // least three.
    QTest::newRow("chain of 302s") << QStringList{"/disk/home 302 /r1", "/r1 302 /r2", "/r2 302 /r3", "/r3 200 page"}
                                   << true << QString();
    // The location is resolved against the address that sent it: next, seen from /disk/home,
    // becomes /disk/next.
    QTest::newRow("relative location") << QStringList{"/disk/home 302 next", "/disk/next 200 page"} << true
                                       << QString();
    // Only 302 is followed. The target /r1 would have answered with a good page, so a login that
    // followed the 301 would succeed and fail this row.
    QTest::newRow("301") << QStringList{"/disk/home 301 /r1", "/r1 200 page"} << false
                         << QStringLiteral("Http code [301] error.");
    // The status is judged at each hop: the 302 from /disk/home is followed, then the 303 from /r1
    // ends the login.
    QTest::newRow("303 after a 302") << QStringList{"/disk/home 302 /r1", "/r1 303 /r2", "/r2 200 page"} << false
                                     << QStringLiteral("Http code [303] error.");
    QTest::newRow("302 without Location") << QStringList{"/disk/home 302 -"} << false
                                          << QStringLiteral("No http header");
    // The only answer points back at itself, so nothing but the login's own limit can end the
    // chain.
    QTest::newRow("redirect loop") << QStringList{"/disk/home 302 /disk/home"} << false
                                   << QStringLiteral("Too many redirects");
}

void TstLoginCookie::redirects()
{
    QFETCH(QStringList, hops);
    QFETCH(bool, success);
    QFETCH(QString, message);

    for (const QString &hop : hops) {
        const QStringList parts = hop.split(' ');
        const int status = parts[1].toInt();
        TestHttpServer::Response answer =
            status == 200 ? TestHttpServer::text("context={\"qzstoken\":\"qz-r\",\"username\":\"r\"}")
                          : TestHttpServer::redirect(parts[2].toUtf8(), status);
        // Takes the Location away while the redirect status stays.
        if (parts[2] == QLatin1String("-"))
            answer.headers.clear();
        m_scripted.setAnswer(parts[0].toUtf8(), answer);
    }
    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.outcomes, 1);
    QCOMPARE(outcome.success, success);
    // Compared in full here, unlike in pageOutcomes; for a success both sides are empty.
    QCOMPARE(outcome.message, message);
    if (success) {
        QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), QStringLiteral("qz-r"));
        // The page is fetched once, from the end of the chain.
        const QByteArray last = hops.last().split(' ').first().toUtf8();
        // Counts GETs over all paths. The redirects are walked with HEAD, so for the chain of 302s
        // the peer sees four HEADs and then one GET to /r3.
        int gets = 0;
        for (const TestHttpServer::Request &r : m_scripted.requests())
            gets += r.method == "GET" ? 1 : 0;
        QCOMPARE(gets, 1);
        QCOMPARE(m_scripted.requestsTo(last).last().method, QByteArray("GET"));
    }
}

void TstLoginCookie::storedCookiesTravelInTheHeader()
{
    // An empty page is enough for a success, and this test looks only at the requests.
    m_scripted.setAnswer("/disk/home", TestHttpServer::text(""));
    VaskLogin login;
    QVERIFY(runCookieLogin(login).success);
    const QList<TestHttpServer::Request> requests = m_scripted.requestsTo("/disk/home");
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("HEAD"));
    // The pairs are joined by a bare semicolon without a space, in stored order. The peer's header
    // names are looked up in lower case.
    QCOMPARE(requests[0].headers.value("cookie"), QByteArray("NSID=stored-id;NSCHECK=stored-check"));
    QVERIFY(requests[0].headers.value("user-agent").startsWith("Mozilla/5.0 (Windows;U;Windows NT 5.1;zh-CN"));
    QCOMPARE(requests[0].headers.value("accept"),
             QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QCOMPARE(requests[1].method, QByteArray("GET"));
}

// The peer takes the request and sends nothing, so the run ends by the 1000 ms time-out set in
// initTestCase, well inside the 20 s that runCookieLogin waits.
void TstLoginCookie::silentServerTimesOut()
{
    TestHttpServer::Response silent;
    silent.silent = true;
    m_scripted.setAnswer("/disk/home", silent);
    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.outcomes, 1);
    QCOMPARE(outcome.message, QStringLiteral("Http time out"));
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), QStringLiteral("qz-before"));
}

void TstLoginCookie::secondCallInterruptsTheRunningLogin()
{
    // Counts the HEAD requests to /disk/home and so tells the two runs apart: the first is left
    // hanging, later requests are answered.
    int heads = 0;
    m_scripted.setHandler([&heads](const TestHttpServer::Request &r) {
        // The counter is last in the condition, so a GET or another path does not raise it.
        if (r.path == "/disk/home" && r.method == "HEAD" && ++heads == 1) {
            TestHttpServer::Response silent;
            silent.silent = true;
            return silent;
        }
        return TestHttpServer::text("context={\"qzstoken\":\"qz-second\",\"username\":\"s\"}");
    });
    VaskLogin login;
    // runCookieLogin would wait for the first run to end, so this test keeps its own spies and
    // covers both calls with them.
    QSignalSpy ok(&login, &VaskLogin::loginByCookieSuccess);
    QSignalSpy failed(&login, &VaskLogin::loginByCookieFailure);
    login.loginByCookie();
    // The second call must wait until the first run's HEAD has arrived. Otherwise the second run
    // could send HEAD number 1 and be the one left without an answer.
    QTRY_COMPARE(heads, 1);
    login.loginByCookie();

    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 20000);
    QTest::qWait(200);
    // The replaced run's outcome neither reaches the interface nor stops the new run.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(heads, 2);
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), QStringLiteral("qz-second"));
}

void TstLoginCookie::validSessionSignsIn()
{
    QVERIFY(ensureEmulator());
    const auto session = m_emulator.signIn(QStringLiteral("demo"));
    // With both tokens empty, the values checked below can only come from this login.
    presetTokens(QString(), QString());
    // Backdate the file so its rewrite shows.
    QFile file(VaskCookieJar::defaultFilePath());
    // The file must be open for setFileTime to work, and ReadWrite keeps its contents where
    // WriteOnly would empty it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.success, qPrintable(outcome.message));
    VaskTokenProvider *tokens = SingletonPointer<VaskTokenProvider>::instance();
    QCOMPARE(tokens->qzstoken(), session.qzstoken);
    QCOMPARE(tokens->uidStr(), QStringLiteral("demo"));
    // The file was set back 3600 s, so a rewrite is far newer than old plus 60 s, while an
    // untouched file is not. The margin allows for coarse file times.
    QVERIFY(QFileInfo(VaskCookieJar::defaultFilePath()).lastModified() > old.addSecs(60));
    QVERIFY(cookieNamesInFile().contains("NSID"));
    // What the next start reads is what was written.
    VaskTokenProvider reread(nullptr);
    QCOMPARE(reread.qzstoken(), session.qzstoken);
}

void TstLoginCookie::noSessionEndsOnTheLoginPage()
{
    QVERIFY(ensureEmulator());
    // Comes after init, which stores two cookies before each test; the login now starts with none.
    storeCookies({});
    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, false);
    QCOMPARE(outcome.message, QStringLiteral("Can't get yunData values"));
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), QStringLiteral("qz-before"));
}

// The fault column is the tail of a control request, to which the test adds the path /disk/home.
void TstLoginCookie::emulatorStatusAndRedirectFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");

    QTest::newRow("301") << QStringLiteral("mode=status&code=301") << false << QStringLiteral("Http code [301] error.");
    QTest::newRow("303") << QStringLiteral("mode=status&code=303") << false << QStringLiteral("Http code [303] error.");
    // The count runs out after three redirects to the same address, and the fourth request gets
    // the page. That tells it from the endless loop in redirects_data.
    QTest::newRow("three 302s back to the page")
        << QStringLiteral("mode=redirect&count=3&to=/disk/home") << true << QString();
    QTest::newRow("silent") << QStringLiteral("mode=silent") << false << QStringLiteral("Http time out");
}

void TstLoginCookie::emulatorStatusAndRedirectFaults()
{
    QFETCH(QString, fault);
    QFETCH(bool, success);
    QFETCH(QString, message);

    QVERIFY(ensureEmulator());
    m_emulator.control("/_emulator/reset");
    const auto session = m_emulator.signIn(QStringLiteral("demo"));
    // Clears the request log after the sign-in, so the count of five below covers the cookie login
    // alone.
    m_emulator.control("/_emulator/requests/clear");
    // Set only after the sign-in, so that the fault meets the login under test.
    m_emulator.control(QStringLiteral("/_emulator/fault?path=/disk/home&%1").arg(fault));
    // Repeated after signIn, so the comparison below starts from known tokens whatever the sign-in
    // left behind.
    presetTokens(QStringLiteral("qz-before"), QStringLiteral("uid-before"));

    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    // Done before the checks, because a failing QVERIFY or QCOMPARE returns at once and would
    // leave the fault in place.
    m_emulator.control("/_emulator/reset");
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.outcomes, 1);
    QCOMPARE(outcome.success, success);
    QCOMPARE(outcome.message, message);
    if (success) {
        QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), session.qzstoken);
        const QJsonArray seen =
            QJsonDocument::fromJson(m_emulator.control("/_emulator/requests?path=/disk/home")).array();
        QCOMPARE(seen.size(), 5); // three redirected HEADs, the answered HEAD, the GET
        // The redirects set a cookie beside the session, and Qt would swap an
        // explicit Cookie header for the jar's cookies: every later
        // request still carries the whole stored session, and that cookie.
        for (int i = 1; i < seen.size(); ++i) {
            // The loop starts at 1 because request 0 goes out before any redirect could set NPREF.
            // A missing header reads as an empty string and fails the checks below.
            const QString cookie = seen.at(i).toObject().value("headers").toObject().value("Cookie").toString();
            for (const QNetworkCookie &c : session.cookies)
                QVERIFY2(cookie.contains(QString::fromUtf8(c.name() + '=' + c.value())), qPrintable(cookie));
            QVERIFY2(cookie.contains(QStringLiteral("NPREF=")), qPrintable(cookie));
        }
    } else {
        QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), QStringLiteral("qz-before"));
    }
}

// The cookies are still sent, but the session behind them has ended, so the run ends with the same
// message as one without cookies.
void TstLoginCookie::expiredSessionFails()
{
    QVERIFY(ensureEmulator());
    m_emulator.control("/_emulator/reset");
    m_emulator.signIn(QStringLiteral("demo"));
    m_emulator.control("/_emulator/fault?path=/disk/home&mode=expire-session");
    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    m_emulator.control("/_emulator/reset");
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, false);
    QCOMPARE(outcome.message, QStringLiteral("Can't get yunData values"));
}

// The demo starts a new emulator each time; a stored session must still open
// the disk, from the cookies alone.
void TstLoginCookie::sessionOutlivesEmulatorRestart()
{
    const QString state = TestHome::scratch(QStringLiteral("restarted-emulator"));
    // State from an earlier run could hold a session of its own and hide a failure to save this
    // one.
    QDir(state).removeRecursively();
    QVERIFY(QDir().mkpath(state));
    EmulatorProcess first;
    QVERIFY2(first.start({QStringLiteral("--state-dir"), state}), qPrintable(first.errorString()));
    first.applyClientSettings();
    const auto session = first.signIn(QStringLiteral("demo"));
    // The first process is gone before its session file is examined and before the second starts,
    // so the two never share the directory.
    first.stop();
    const QFileInfo sessions(state + QStringLiteral("/sessions.json"));
    QVERIFY(sessions.exists());
    // Masks out the owner's bits: mode 0600 leaves nothing and passes, 0640 leaves ReadGroup and
    // fails.
    QCOMPARE(sessions.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                       | QFileDevice::WriteOther),
             QFileDevice::Permissions());

    EmulatorProcess second;
    QVERIFY2(second.start({QStringLiteral("--state-dir"), state}), qPrintable(second.errorString()));
    // The settings still point at the first process, which has stopped.
    second.applyClientSettings();
    // Without the stored tokens, the token compared at the end must have been fetched with the
    // cookies.
    presetTokens(QString(), QString());
    VaskLogin login;
    const Outcome outcome = runCookieLogin(login);
    second.stop();
    QVERIFY(outcome.finished);
    QVERIFY2(outcome.success, qPrintable(outcome.message));
    QCOMPARE(SingletonPointer<VaskTokenProvider>::instance()->qzstoken(), session.qzstoken);
}

// Creates a QCoreApplication and no GUI; the event loop it provides is needed to deliver the
// login's outcome.
QTEST_GUILESS_MAIN(TstLoginCookie)
#include "tst_login_cookie.moc"
