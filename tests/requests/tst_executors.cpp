// Operation executors against the local service emulator: what goes on the
// wire, the signals of every outcome, and the cookie jars they share.
#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

#include "tests/support/EmulatorProcess.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "service/VaskActions.h"
#include "service/VaskCookieJar.h"
#include "service/VaskTokenProvider.h"

namespace {
// The executor's signals in order, as short texts.
class Recorder : public QObject
{
public:
    explicit Recorder(VaskBaseRequest *r)
    {
        connect(r, &VaskBaseRequest::requestStarted, this, [this] { events << "started"; });
        connect(r, &VaskBaseRequest::requestSuccess, this, [this](const QString &t) { events << "success"; texts << t; });
        connect(r, &VaskBaseRequest::requestFailure, this, [this](const QString &t) { events << "failure"; texts << t; });
        connect(r, &VaskBaseRequest::requestAbort, this, [this] { events << "abort"; });
        connect(r, &VaskBaseRequest::requestResult, this, [this](VaskBaseRequest::RequestRet ret, const QString &t) {
            events << QStringLiteral("result%1").arg(int(ret));
            results << t;
        });
        // Raw-body mode: the text goes in `results` too, so waitResults() serves both.
        connect(r, &VaskBaseRequest::requestBody, this, [this](VaskBaseRequest::RequestRet ret, const QByteArray &b) {
            events << QStringLiteral("body%1").arg(int(ret));
            results << QString::fromUtf8(b);
        });
    }
    bool waitResults(int count, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return results.size() >= count; }, timeoutMs);
    }
    QStringList events;
    QStringList texts;     // of requestSuccess / requestFailure
    QStringList results;   // of requestResult
};

QList<QNetworkCookie> cookieFile()
{
    const VaskCookieJar jar;
    return jar.cookieList();
}

QString cookieNames(const QList<QNetworkCookie> &cookies)
{
    QStringList out;
    for (const QNetworkCookie &c : cookies)
        out << QString::fromUtf8(c.name() + "=" + c.value());
    return out.join(';');
}

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

// Stands for a reply that sets a cookie: the network layer hands reply cookies
// to whichever jar the shared manager holds.
void replySetsCookie(const QByteArray &name, const QByteArray &value, const QString &origin)
{
    QNetworkCookie cookie(name, value);
    cookie.setPath("/");
    QVERIFY(VaskBaseRequest::networkMgr()->cookieJar()->setCookiesFromUrl({cookie}, QUrl(origin + "/api/list")));
}
} // namespace

class TstExecutors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sendsHeadersCookiesAndToken();
    void valuesArriveUnchanged_data();
    void valuesArriveUnchanged();
    void replyCookieBesideTheSession_data();
    void replyCookieBesideTheSession();
    void secondRequestAbortsFirst();
    void silentReplyTimesOut();
    void tricklingReplyCompletes();
    void rawBodyEndings_data();
    void rawBodyEndings();
    void bigRawBodyArrivesWhole();
    void rawBodyStops_data();
    void rawBodyStops();
    void transferErrors_data();
    void transferErrors();
    void callerValuesPersist();
    void jarHandOver();
    void replyCookiesWrittenWhenFileUnchanged();
    void olderListNeverOverwritesNewerFile_data();
    void olderListNeverOverwritesNewerFile();
    void secretsStayOutOfTheLog();

private:
    QJsonArray requests(const QString &path) const
    {
        return QJsonDocument::fromJson(m_emu.control("/_emulator/requests?path=" + path)).array();
    }

    // A folder "/big-listing" of the emulator's disk whose listing spans
    // several of the slices a raw body is taken in (over 3 MiB); its path on
    // the disk, or empty when it could not be made.
    static constexpr int kBigFolderEntries = 12000;
    QString makeBigFolder() const
    {
        const QString folder = m_emu.diskDir() + QStringLiteral("/big-listing");
        if (!QDir().mkpath(folder))
            return QString();
        for (int i = 0; i < kBigFolderEntries; ++i) {
            QFile file(folder + QStringLiteral("/entry-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            if (!file.exists() && !file.open(QIODevice::WriteOnly))
                return QString();
        }
        return folder;
    }

    EmulatorProcess m_emu;
    EmulatorSession m_session;
};

void TstExecutors::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY2(m_emu.start({"--sample", "--sample-big-size", "65536"}), qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
}

void TstExecutors::init()
{
    m_emu.control("/_emulator/reset");
    m_emu.control("/_emulator/requests/clear");
    m_session = m_emu.signIn("demo");
    QVERIFY(m_session.isValid());
}

void TstExecutors::cleanup()
{
    m_emu.control("/_emulator/reset");
    VaskBaseRequest::setTimeoutMs(5000);
    VaskBaseRequest::setRawBodySliceBytes(0);
}

void TstExecutors::sendsHeadersCookiesAndToken()
{
    VaskActionListDir executor;
    QVERIFY(!executor.isFinished());   // idle
    Recorder rec(&executor);
    executor.request();
    QVERIFY(rec.waitResults(1));
    QCOMPARE(rec.events, (QStringList {"started", "success", "result1"}));
    QCOMPARE(rec.results.first(), rec.texts.first());
    const QJsonObject reply = QJsonDocument::fromJson(rec.results.first().toUtf8()).object();
    QCOMPARE(reply.value("errno").toInt(-1), 0);
    QVERIFY(!executor.isFinished());   // idle again

    const QJsonArray sent = requests("/api/list");
    QCOMPARE(sent.size(), 1);
    const QJsonObject r = sent.first().toObject();
    QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
    QCOMPARE(r.value("scheme").toString(), QStringLiteral("https"));
    const QJsonObject headers = r.value("headers").toObject();
    QCOMPARE(headers.value("User-Agent").toString(),
             QStringLiteral("Mozilla/5.0 (Windows;U;Windows NT 5.1;zh-CN;rv:1.9.2.9) Gecko/20100101 Firefox/43.0"));
    QCOMPARE(headers.value("Accept").toString(),
             QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    // Every cookie of the file, name=value joined by ";" without spaces.
    QCOMPARE(headers.value("Cookie").toString().toUtf8(), VaskCookieJar::cookieHeader(cookieFile()));
    QCOMPARE(headers.value("Cookie").toString().toUtf8(), m_session.cookieHeader());
    const QJsonObject query = r.value("query").toObject();
    QCOMPARE(query.value("qzstoken").toString(), m_session.qzstoken);
    QCOMPARE(query.value("dir").toString(), QStringLiteral("/"));
    QCOMPARE(query.value("channel").toString(), QStringLiteral("chunlei"));
    QCOMPARE(query.keys().size(), 8);
}

void TstExecutors::valuesArriveUnchanged_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("delimiters") << "a&b=c;d";
    QTest::newRow("plus") << "1+1=2 c++";
    QTest::newRow("percent") << "100% %41 %zz";
    QTest::newRow("quotes") << "say \"hi\" it's";
    QTest::newRow("non-ascii") << QString::fromUtf8("Ünïcödé 音乐 😀");
    QTest::newRow("all of them") << QString::fromUtf8("[\"/a&b=c+d%e'f\\\"g é\"]");
}

void TstExecutors::valuesArriveUnchanged()
{
    QFETCH(QString, value);

    // Form field of a POST.
    VaskActionRecycleRestore post;
    post.operationPtr()->appendPostDataParameters("fidlist", value);
    Recorder postRec(&post);
    post.request();
    QVERIFY(postRec.waitResults(1));
    const QJsonArray posts = requests("/api/recycle/restore");
    QCOMPARE(posts.size(), 1);
    const QJsonObject r = posts.first().toObject();
    QCOMPARE(r.value("method").toString(), QStringLiteral("POST"));
    const QJsonObject headers = r.value("headers").toObject();
    QCOMPARE(headers.value("Content-Type").toString(), QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = r.value("body").toString().toUtf8();
    QCOMPARE(headers.value("Content-Length").toString().toInt(), body.size());
    QString received;
    int fields = 0;
    for (const QByteArray &pair : body.split('&')) {
        ++fields;
        const int eq = pair.indexOf('=');
        QByteArray raw = pair.mid(eq + 1);
        raw.replace('+', ' ');   // as a form decoder reads it
        if (pair.left(eq) == "fidlist")
            received = QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
    }
    QCOMPARE(fields, 1);
    QCOMPARE(received, value);

    // Query value of a GET, as the service itself decoded it.
    VaskActionSearch get;
    get.operationPtr()->setParameters("key", value);
    Recorder getRec(&get);
    get.request();
    QVERIFY(getRec.waitResults(1));
    const QJsonArray gets = requests("/api/search");
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().toObject().value("query").toObject().value("key").toString(), value);
}

void TstExecutors::replyCookieBesideTheSession_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("newExecutor");
    QTest::newRow("GET, same executor") << false << false;
    QTest::newRow("POST, same executor") << true << false;
    QTest::newRow("GET, a new executor") << false << true;
}

// The emulator, like real services, sets a cookie of its own on every API
// answer. Once the jar held it, Qt used to send it alone in place of the
// header built from the list, and the session was gone.
void TstExecutors::replyCookieBesideTheSession()
{
    QFETCH(bool, post);
    QFETCH(bool, newExecutor);

    const auto makeExecutor = [post]() -> std::unique_ptr<VaskBaseRequest> {
        if (post) {
            auto e = std::make_unique<VaskActionRecycleRestore>();
            e->operationPtr()->appendPostDataParameters("fidlist", "[1]");
            return e;
        }
        return std::make_unique<VaskActionListDir>();
    };
    const QString path = post ? QStringLiteral("/api/recycle/restore") : QStringLiteral("/api/list");
    std::unique_ptr<VaskBaseRequest> first = makeExecutor();
    Recorder rec(first.get());
    first->request();
    QVERIFY(rec.waitResults(1));
    QVERIFY2(cookieNames(first->cookieJar()->cookieList()).contains("NPREF="), "the answer set its own cookie");

    std::unique_ptr<VaskBaseRequest> second = newExecutor ? makeExecutor() : nullptr;
    VaskBaseRequest *again = newExecutor ? second.get() : first.get();
    Recorder againRec(again);
    again->request();
    QVERIFY(againRec.waitResults(1));

    const QJsonArray sent = requests(path);
    QCOMPARE(sent.size(), 2);
    const QString header = sent.last().toObject().value("headers").toObject().value("Cookie").toString();
    for (const QNetworkCookie &c : m_session.cookies)
        QVERIFY2(header.contains(QString::fromUtf8(c.name() + "=" + c.value())), qPrintable(header));
    QVERIFY2(header.contains("NPREF="), qPrintable(header));
    // The service saw the session: not "not signed in" (-6).
    const int errNo = QJsonDocument::fromJson(againRec.results.first().toUtf8()).object().value("errno").toInt(-1);
    QVERIFY2(errNo != -6, qPrintable(againRec.results.first()));
}

void TstExecutors::secondRequestAbortsFirst()
{
    m_emu.control("/_emulator/fault?path=/api/list&mode=latency&ms=1500&count=1");
    VaskActionListDir executor;
    Recorder rec(&executor);
    executor.request();
    QVERIFY(!executor.isFinished());   // busy
    executor.request();
    // The first is reported before the second goes out.
    QCOMPARE(rec.events, (QStringList {"started", "abort", "result0", "started"}));
    QCOMPARE(rec.results, QStringList {QString()});
    QVERIFY(rec.waitResults(2));
    QCOMPARE(rec.events, (QStringList {"started", "abort", "result0", "started", "success", "result1"}));
    QCOMPARE(QJsonDocument::fromJson(rec.results.at(1).toUtf8()).object().value("errno").toInt(-1), 0);
    QTest::qWait(1800);
    QCOMPARE(rec.results.size(), 2);   // nothing more from the aborted one
}

void TstExecutors::silentReplyTimesOut()
{
    QCOMPARE(VaskBaseRequest::timeoutMs(), 5000);   // the program's default
    VaskBaseRequest::setTimeoutMs(800);
    m_emu.control("/_emulator/fault?path=/api/list&mode=silent&count=1");
    VaskActionListDir executor;
    Recorder rec(&executor);
    QElapsedTimer timer;
    timer.start();
    executor.request();
    QVERIFY(rec.waitResults(1, 12000));
    // Not early.
    QVERIFY2(timer.elapsed() >= 780, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(rec.events, (QStringList {"started", "abort", "result0"}));
    QCOMPARE(rec.results, QStringList {QString()});
    QVERIFY(!executor.isFinished());
}

// The time-out measures silence: a reply that keeps coming for several times
// the time-out completes.
void TstExecutors::tricklingReplyCompletes()
{
    VaskActionListDir executor;
    Recorder rec(&executor);
    executor.request();
    QVERIFY(rec.waitResults(1));
    const int size = rec.results.first().toUtf8().size();
    QVERIFY(size > 100);

    VaskBaseRequest::setTimeoutMs(1000);
    // A tenth of the rate every 100 ms: the body takes about 3.5 s.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=throttle&rate=%1").arg(size * 2 / 7));
    QElapsedTimer timer;
    timer.start();
    executor.request();
    QVERIFY(rec.waitResults(2, 20000));
    QVERIFY2(timer.elapsed() > 2000, "the reply really trickled");
    QCOMPARE(rec.events.mid(3), (QStringList {"started", "success", "result1"}));
    QCOMPARE(rec.results.at(1), rec.results.at(0));
}

// A big listing hands over its bytes, gathered as they arrive: every ending
// is reported once, by requestBody() alone, and the bytes are what the text
// mode would have made the text of.
void TstExecutors::rawBodyEndings_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("answer") << QString() << QStringList {"started", "body1"};
    QTest::newRow("trickling answer") << "mode=throttle&rate=4000" << QStringList {"started", "body1"};
    QTest::newRow("HTTP 500") << "mode=status&code=500" << QStringList {"started", "failure", "body1"};
    QTest::newRow("silent") << "mode=silent" << QStringList {"started", "abort", "body0"};
}

void TstExecutors::rawBodyEndings()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, events);

    VaskActionListDir plain;
    Recorder plainRec(&plain);
    plain.request();
    QVERIFY(plainRec.waitResults(1));

    VaskBaseRequest::setTimeoutMs(800);
    if (!fault.isEmpty())
        m_emu.control("/_emulator/fault?path=/api/list&count=1&" + fault);
    VaskActionListDir executor;
    executor.setRawBody(true);
    Recorder rec(&executor);
    executor.request();
    QVERIFY(rec.waitResults(1, 20000));
    QCOMPARE(rec.events, events);
    if (events.last() == QLatin1String("body0"))
        QCOMPARE(rec.results.first(), QString());
    else if (events.contains(QStringLiteral("failure")))
        QCOMPARE(rec.results.first(), rec.texts.first());
    else
        QCOMPARE(rec.results.first(), plainRec.results.first());
    QVERIFY(!executor.isFinished());
}

// A listing of megabytes is taken from the network a slice per turn of the
// event loop; the slices must join up to exactly the answer, reported once.
void TstExecutors::bigRawBodyArrivesWhole()
{
    const QString folder = makeBigFolder();
    QVERIFY(!folder.isEmpty());

    VaskActionListDir plain;
    plain.operationPtr()->setParameters(QStringLiteral("dir"), QStringLiteral("/big-listing"));
    Recorder plainRec(&plain);
    plain.request();
    QVERIFY(plainRec.waitResults(1, 30000));
    QCOMPARE(plainRec.events, (QStringList {"started", "success", "result1"}));

    VaskActionListDir executor;
    executor.setRawBody(true);
    executor.operationPtr()->setParameters(QStringLiteral("dir"), QStringLiteral("/big-listing"));
    QByteArray body;
    connect(&executor, &VaskBaseRequest::requestBody, this, [&](VaskBaseRequest::RequestRet, const QByteArray &b) {
        body = b;
    });
    Recorder rec(&executor);
    executor.request();
    QVERIFY(rec.waitResults(1, 30000));
    QCOMPARE(rec.events, (QStringList {"started", "body1"}));
    QVERIFY2(body.size() > 3 * 1024 * 1024, "the answer spans several slices");
    QCOMPARE(QString::fromUtf8(body), plainRec.results.first());
    QVERIFY(QJsonDocument::fromJson(body).object().value(QStringLiteral("list")).toArray().size() == kBigFolderEntries);
    QVERIFY(QDir(folder).removeRecursively());
}

// The owner may stop a listing at any point: before the answer, as it begins,
// or once the network is done but its last slices are still to be taken
// (slices of 256 bytes make that phase many turns long). Whenever it does, the
// listing reports its end exactly once and never hands over a body.
void TstExecutors::rawBodyStops_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("events");
    const QStringList cancelled {"started", "failure", "body1"};
    const QStringList stopped {"started", "abort", "body0"};
    QTest::newRow("before the answer") << "asked" << cancelled;
    QTest::newRow("as the answer begins") << "answering" << cancelled;
    // Only the report was left: it says stopped.
    QTest::newRow("once the network is done") << "received" << stopped;
}

void TstExecutors::rawBodyStops()
{
    QFETCH(QString, when);
    QFETCH(QStringList, events);

    VaskBaseRequest::setRawBodySliceBytes(256);
    VaskActionListDir executor;
    executor.setRawBody(true);
    Recorder rec(&executor);
    executor.request();
    QNetworkReply *reply = nullptr;
    const auto replies = VaskBaseRequest::networkMgr()->findChildren<QNetworkReply *>();
    for (QNetworkReply *candidate : replies) {
        if (!candidate->isFinished())
            reply = candidate;
    }
    QVERIFY(reply);
    if (when == QLatin1String("asked"))
        executor.abort();
    else if (when == QLatin1String("answering"))
        connect(reply, &QNetworkReply::metaDataChanged, &executor, &VaskBaseRequest::abort);
    else
        // After the executor's own handler, which was connected first.
        connect(reply, &QNetworkReply::finished, &executor, &VaskBaseRequest::abort);
    QVERIFY(rec.waitResults(1));
    QCOMPARE(rec.events, events);
    if (events.contains(QStringLiteral("failure")))
        QVERIFY(!rec.results.first().contains(QLatin1String("\"list\"")));
    // Nothing more comes of it later: the next listing's report is the next one.
    VaskBaseRequest::setRawBodySliceBytes(0);
    executor.request();
    QVERIFY(rec.waitResults(2));
    QCOMPARE(rec.events.mid(events.size()), (QStringList {"started", "body1"}));
    QVERIFY(rec.results.last().contains(QLatin1String("\"list\"")));
}

void TstExecutors::transferErrors_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("ownerAbort");
    QTest::newRow("HTTP 500") << "path=/api/list&mode=status&code=500" << false << false;
    QTest::newRow("HTTP 404") << "path=/api/list&mode=status&code=404" << false << false;
    QTest::newRow("connection dropped") << "path=/api/list&mode=drop&bytes=0" << false << false;
    QTest::newRow("unreachable host") << QString() << true << false;
    QTest::newRow("abort by the owner") << "path=/api/list&mode=latency&ms=3000" << false << true;
}

void TstExecutors::transferErrors()
{
    QFETCH(QString, fault);
    QFETCH(bool, unreachable);
    QFETCH(bool, ownerAbort);

    if (!fault.isEmpty())
        m_emu.control("/_emulator/fault?" + fault);
    QSettings settings;
    if (unreachable)
        settings.setValue("Endpoints/httpsPort", closedPort());
    VaskActionListDir executor;
    executor.operationPtr();   // hosts are read when the description is built
    if (unreachable)
        settings.setValue("Endpoints/httpsPort", m_emu.httpsPort());
    Recorder rec(&executor);
    executor.request();
    if (ownerAbort) {
        // Aborted once the service holds it.
        QTRY_COMPARE_WITH_TIMEOUT(requests("/api/list").size(), 1, 10000);
        executor.abort();
    }
    QVERIFY(rec.waitResults(1));
    // A transfer error is reported as success carrying the error text.
    QCOMPARE(rec.events, (QStringList {"started", "failure", "result1"}));
    QCOMPARE(rec.results.first(), rec.texts.first());
    const QString text = rec.results.first();
    QVERIFY(!text.isEmpty());
    QVERIFY(QJsonDocument::fromJson(text.toUtf8()).isNull());
    QVERIFY2(!text.contains(m_session.qzstoken), qPrintable(text));
}

void TstExecutors::callerValuesPersist()
{
    VaskActionListDir executor;
    executor.operationPtr()->setParameters("dir", "/music");
    Recorder rec(&executor);
    executor.request();
    QVERIFY(rec.waitResults(1));
    // Once the clock has moved on, a description built anew would carry
    // another time.
    const QString firstTime = requests("/api/list").at(0).toObject().value("query").toObject().value("t").toString();
    QTRY_VERIFY(QString::number(QDateTime::currentMSecsSinceEpoch()) != firstTime);
    executor.request();
    QVERIFY(rec.waitResults(2));
    const QJsonArray sent = requests("/api/list");
    QCOMPARE(sent.size(), 2);
    const QJsonObject q1 = sent.at(0).toObject().value("query").toObject();
    const QJsonObject q2 = sent.at(1).toObject().value("query").toObject();
    QCOMPARE(q2.value("dir").toString(), QStringLiteral("/music"));
    // Built once: the time of the first request stays.
    QCOMPARE(q2.value("t").toString(), q1.value("t").toString());
}

void TstExecutors::jarHandOver()
{
    QNetworkAccessManager *mgr = VaskBaseRequest::networkMgr();
    auto a = std::make_unique<VaskActionListDir>();
    QCOMPARE(mgr->cookieJar(), a->cookieJar());
    auto b = std::make_unique<VaskActionSearch>();
    QCOMPARE(mgr->cookieJar(), b->cookieJar());
    auto c = std::make_unique<VaskActionShareRecord>();
    QCOMPARE(mgr->cookieJar(), c->cookieJar());

    // The newest executor still alive takes over from one destroyed.
    c.reset();
    QCOMPARE(mgr->cookieJar(), b->cookieJar());
    a.reset();   // not the installed one: nothing changes
    QCOMPARE(mgr->cookieJar(), b->cookieJar());

    // The survivor works, and reply cookies land in a live jar.
    Recorder rec(b.get());
    b->request();
    QVERIFY(rec.waitResults(1));
    QCOMPARE(rec.events, (QStringList {"started", "success", "result1"}));
    replySetsCookie("HANDOVER", "1", m_emu.httpsOrigin());
    QVERIFY(cookieNames(b->cookieJar()->cookieList()).contains("HANDOVER=1"));

    VaskCookieJar *last = b->cookieJar();
    b.reset();
    QVERIFY(mgr->cookieJar() != nullptr);
    QVERIFY(mgr->cookieJar() != last);
    replySetsCookie("AFTER", "1", m_emu.httpsOrigin());   // no executor left: still a live jar

    auto d = std::make_unique<VaskActionListDir>();
    QCOMPARE(mgr->cookieJar(), d->cookieJar());
}

void TstExecutors::replyCookiesWrittenWhenFileUnchanged()
{
    auto a = std::make_unique<VaskActionListDir>();
    replySetsCookie("FRESH", "reply-value", m_emu.httpsOrigin());
    // Handing the manager to a newer executor writes what the replies gave.
    auto b = std::make_unique<VaskActionSearch>();
    const QString onDisk = cookieNames(cookieFile());
    QVERIFY2(onDisk.contains("FRESH=reply-value"), qPrintable(onDisk));
    for (const QNetworkCookie &c : m_session.cookies)
        QVERIFY(onDisk.contains(QString::fromUtf8(c.name() + "=" + c.value())));

    // And the older executor sends it from now on.
    Recorder rec(a.get());
    a->request();
    QVERIFY(rec.waitResults(1));
    const QString header = requests("/api/list").last().toObject().value("headers").toObject().value("Cookie").toString();
    QVERIFY2(header.contains("FRESH=reply-value"), qPrintable(header));
}

void TstExecutors::olderListNeverOverwritesNewerFile_data()
{
    QTest::addColumn<bool>("logout");
    QTest::addColumn<bool>("byHandOver");
    QTest::newRow("new login, executor destroyed") << false << false;
    QTest::newRow("new login, newer executor") << false << true;
    QTest::newRow("logout, executor destroyed") << true << false;
    QTest::newRow("logout, newer executor") << true << true;
}

void TstExecutors::olderListNeverOverwritesNewerFile()
{
    QFETCH(bool, logout);
    QFETCH(bool, byHandOver);

    auto a = std::make_unique<VaskActionListDir>();   // holds the first session
    replySetsCookie("STALE", "from-old-session", m_emu.httpsOrigin());
    QVERIFY(a->cookieJar()->isModified());

    // Another instance writes after: a login or a logout.
    QList<QNetworkCookie> expected;
    if (logout) {
        VaskCookieJar other;
        other.clear();
    } else {
        expected = m_emu.signIn("demo").cookies;
        QVERIFY(cookieNames(expected) != cookieNames(m_session.cookies));
    }
    const QString before = cookieNames(cookieFile());

    std::unique_ptr<VaskActionSearch> b;
    if (byHandOver)
        b = std::make_unique<VaskActionSearch>();
    else
        a.reset();

    QCOMPARE(cookieNames(cookieFile()), before);
    if (logout)
        QVERIFY(!QFile::exists(VaskCookieJar::defaultFilePath()));
    else
        QCOMPARE(cookieNames(cookieFile()), cookieNames(expected));
    b.reset();
    a.reset();
    QCOMPARE(cookieNames(cookieFile()), before);
}

namespace {
QStringList *s_log = nullptr;
QtMessageHandler s_previous = nullptr;
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_log)
        s_log->append(message);
    if (s_previous)
        s_previous(type, context, message);
}
} // namespace

void TstExecutors::secretsStayOutOfTheLog()
{
    QSettings settings;
    settings.setValue("privateSharePassword", "pw!9");
    settings.sync();
    QLoggingCategory::setFilterRules("ombrel.*=true");
    QStringList log;
    s_log = &log;
    s_previous = qInstallMessageHandler(capture);

    {
        VaskActionListDir list;
        Recorder listRec(&list);
        list.request();
        QVERIFY(listRec.waitResults(1));

        VaskActionPrivShare share;
        share.operationPtr()->appendPostDataParameters("fid_list", "[1]");
        QCOMPARE(share.operationPtr()->postDataParameter("pwd"), QStringLiteral("pw!9"));
        Recorder shareRec(&share);
        share.request();
        QVERIFY(shareRec.waitResults(1));

        m_emu.control("/_emulator/fault?path=/api/search&mode=status&code=500");
        VaskActionSearch failing;
        Recorder failRec(&failing);
        failing.request();
        QVERIFY(failRec.waitResults(1));
        QCOMPARE(failRec.events.at(1), QStringLiteral("failure"));
    }

    qInstallMessageHandler(s_previous);
    s_log = nullptr;
    settings.remove("privateSharePassword");

    const QString all = log.join('\n');
    QVERIFY2(all.contains(" url is "), "the request lines were logged");
    QVERIFY2(all.contains("request failure"), "the failure line was logged");
    QVERIFY2(!all.contains(m_session.qzstoken), "request token in the log");
    QVERIFY2(!all.contains("pw!9"), "share password in the log");
    for (const QNetworkCookie &c : m_session.cookies)
        QVERIFY2(!all.contains(QString::fromUtf8(c.value())), "cookie value in the log");
}

QTEST_GUILESS_MAIN(TstExecutors)
#include "tst_executors.moc"
