// The size probe against a scripted server: what it reports, how many HEAD
// requests it spends, how it waits when asked to, where it gives up, and which
// headers go where.

#include <QSettings>
#include <QtTest>

#include "downloader/DLRequest.h"
#include "downloader/DLTaskEvents.h"
#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTaskStateDispatch.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

typedef TestHttpServer::Handler Handler;
typedef TestHttpServer::Response Response;
typedef TestHttpServer::Request Request;
// Lets a whole server script be one column of the probe table.
Q_DECLARE_METATYPE(Handler)

namespace {

// Stands in for the task: collects the probe's posted results.
class ResultSink : public QObject
{
public:
    // A size of -1 means that the probe gave up, while 0 means an answer without a length. The run
    // number tells which start of the probe a result belongs to.
    struct Result {
        qint64 size;
        QString downloadUrl;
        quint32 run;
    };
    QList<Result> results;

    // The values are copied out at once because Qt deletes a posted event after it is delivered.
    // Other events go on to QObject.
    bool event(QEvent *event) override
    {
        if (event->type() == FileSizeEvent::TypeId) {
            auto *e = static_cast<FileSizeEvent *>(event);
            results.append({e->fileSize(), e->downloadUrl(), e->probeRun()});
            return true;
        }
        return QObject::event(event);
    }
};

Response sized(int status, qint64 length)
{
    Response r;
    r.status = status;
    r.body = QByteArray(static_cast<int>(length), 'x');
    return r;
}

Response redirect(int status, const QByteArray &to)
{
    Response r;
    r.status = status;
    r.header("Location", to);
    return r;
}

} // namespace

// One server serves all tests; each sets its own handler, and init() clears the request log before
// every test and every table row, so that the counts of requests start from zero.
class TstDlProbe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void probe_data();
    void probe();
    void silentServer();
    void cookieStaysOnServiceHosts();
    void abortStillReportsOnce();

private:
    QList<ResultSink::Result> runProbe(const DLRequest &request, int timeoutMs = 20000);

    TestHttpServer m_server;
};

void TstDlProbe::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY(m_server.listen());
}

void TstDlProbe::init()
{
    m_server.clearRequests();
}

// Runs one probe to its end and returns all it reported. A timeout only warns here; the empty list
// then fails the caller's check for one result.
QList<ResultSink::Result> TstDlProbe::runProbe(const DLRequest &request, int timeoutMs)
{
    ResultSink sink;
    auto *dispatch = new DLTaskStateDispatch(&sink);
    // The probe gets a copy, so that any change it makes to the request shows in the comparison
    // with the original below.
    DLRequest copy = request;
    DLTaskHeaderReader probe(&copy, dispatch, &sink);
    probe.initFileSize();
    // Both conditions are needed: a result could arrive while the probe is still at work, and
    // requests sent after it would be missed in the counts.
    if (!QTest::qWaitFor([&]() { return !sink.results.isEmpty() && !probe.isRunning(); }, timeoutMs))
        qWarning("no probe result in time");
    // Delivers whatever is still queued, so a second result would be seen and fail the caller's
    // check.
    QCoreApplication::processEvents();
    probe.abort();
    // The probe never touches the task's own request.
    if (copy != request)
        qWarning("probe changed the request");
    return sink.results;
}

// The heads and gets columns fix the exact cost of each answer, so a needless attempt fails a row
// even if the size is right. An empty downloadPath means that no new address may be reported.
void TstDlProbe::probe_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("heads");
    QTest::addColumn<QString>("downloadPath");
    QTest::addColumn<int>("gets");

    QTest::newRow("200 with Content-Length")
        << Handler([](const Request &) { return sized(200, 1000); }) << qint64(1000) << 1 << QString() << 0;
    // Following the chain takes three HEADs, yet no address is reported: the download goes on
    // using the one it was given.
    QTest::newRow("302 chain, address kept") << Handler([](const Request &r) {
        if (r.target == "/start")
            return redirect(302, "/mid");
        if (r.target == "/mid")
            return redirect(302, "/file");
        return sized(200, 1000);
    }) << qint64(1000) << 3 << QString() << 0;
    // A Location beside a 200 is not followed, as the single HEAD shows, but it is reported as the
    // address to download from.
    QTest::newRow("200 carrying Location") << Handler([](const Request &) {
        Response r = sized(200, 1000);
        r.header("Location", "/real?b=2&a=1");
        return r;
    }) << qint64(1000) << 1 << QStringLiteral("/real?b=2&a=1") << 0;
    // Three attempts are the limit. The length of the error page, 10, must not be taken for the
    // size of the file.
    QTest::newRow("404 three times")
        << Handler([](const Request &) { return sized(404, 10); }) << qint64(-1) << 3 << QString() << 0;
    // Each attempt stops at the 301 and counts as failed, so /start is asked three times and /file
    // not at all.
    QTest::newRow("301 is not followed")
        << Handler([](const Request &r) { return r.target == "/start" ? redirect(301, "/file") : sized(200, 1000); })
        << qint64(-1) << 3 << QString() << 0;
    QTest::newRow("no Content-Length") << Handler([](const Request &) {
        Response r = sized(200, 0);
        r.sendContentLength = false;
        return r;
    }) << qint64(0) << 1 << QString() << 0;
    // The first request plus MaxRedirects followed ones. The loop ends the probe; repeating it for
    // each attempt would triple the count.
    QTest::newRow("redirect loop is bounded")
        << Handler([](const Request &) { return redirect(302, "/start"); }) << qint64(-1)
        << DLTaskHeaderReader::MaxRedirects + 1 << QString() << 0;
    QTest::newRow("one failure, then an answer") << Handler([](const Request &) {
        static int calls = 0;
        return ++calls == 1 ? sized(500, 0) : sized(200, 77);
    }) << qint64(77) << 2 << QString() << 0;
    // A server that asks to wait is waited for; the attempt after the pause
    // finds the size. Coming back too early gets a 404.
    QTest::newRow("503 with Retry-After, waited for") << Handler([](const Request &) {
        static QElapsedTimer since;
        if (!since.isValid()) {
            since.start();
            return TestHttpServer::status(503).header("Retry-After", "1");
        }
        // Coming back too early would cost a third HEAD after the 404, so the expected count of
        // two proves that the full second was waited.
        return since.elapsed() >= 1000 ? sized(200, 88) : sized(404, 0);
    }) << qint64(88) << 2 << QString() << 0;
    // A 405 won't change by asking again, so one HEAD is enough. The GET asks for a single byte
    // and must still find the full 5000.
    QTest::newRow("HEAD not allowed: size from the first byte") << Handler([](const Request &r) {
        return r.method == "HEAD" ? TestHttpServer::status(405) : TestHttpServer::fileResponse(r, QByteArray(5000, 'y'));
    }) << qint64(5000) << 1 << QString() << 1;
    // Here HEAD might have worked later, so all three attempts are used before the GET.
    QTest::newRow("every HEAD asked to wait: size from the first byte") << Handler([](const Request &r) {
        return r.method == "HEAD" ? TestHttpServer::status(429).header("Retry-After", "0")
                                  : TestHttpServer::fileResponse(r, QByteArray(6000, 'y'));
    }) << qint64(6000) << 3 << QString() << 1;
    // A server may ignore the range and answer 200 with the whole file; its Content-Length is then
    // the size.
    QTest::newRow("first byte answered whole: its length") << Handler([](const Request &r) {
        if (r.method == "HEAD")
            return TestHttpServer::status(501);
        Response whole = sized(200, 7000);
        return whole;
    }) << qint64(7000) << 1 << QString() << 1;
}

void TstDlProbe::probe()
{
    QFETCH(Handler, handler);
    QFETCH(qint64, size);
    QFETCH(int, heads);
    QFETCH(QString, downloadPath);
    QFETCH(int, gets);
    m_server.setHandler(handler);

    const QList<ResultSink::Result> results = runProbe(
        DLRequest(m_server.url(QStringLiteral("/start")), QStringLiteral("/d"), QStringLiteral("n")));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().size, size);
    // Reported addresses have their query sorted, so the expected one goes through the same
    // function before it is compared.
    QCOMPARE(results.first().downloadUrl,
             downloadPath.isEmpty() ? QString() : DLRequest::sortUrlQuery(m_server.url(downloadPath)));
    QCOMPARE(m_server.requestsByMethod("HEAD").size(), heads);
    QCOMPARE(m_server.requestsByMethod("GET").size(), gets);
    // Also catches requests of any other method.
    QCOMPARE(m_server.requests().size(), heads + gets);
    for (const Request &r : m_server.requestsByMethod("GET"))
        QCOMPARE(r.header("Range"), QByteArray("bytes=0-0"));
}

void TstDlProbe::silentServer()
{
    m_server.setHandler([](const Request &) {
        Response r;
        r.silent = true;
        return r;
    });
    // Three attempts at the normal limit would make the test slow.
    DLTimings::setProbeAttemptTimeoutMs(200);
    const QList<ResultSink::Result> results = runProbe(
        DLRequest(m_server.url(QStringLiteral("/start")), QStringLiteral("/d"), QStringLiteral("n")), 40000);
    // Restored before the checks: a failing QCOMPARE returns at once and would leave the short
    // limit to the tests that follow.
    DLTimings::resetToDefaults();
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().size, qint64(-1));
    QCOMPARE(m_server.requestsByMethod("HEAD").size(), 3);
}

// The request's own host is the service's here; "localhost" is somebody else.
void TstDlProbe::cookieStaysOnServiceHosts()
{
    // The same server under another host name, given as a full address because a relative one
    // would stay on the first host.
    const QByteArray elsewhere = m_server.url(QStringLiteral("/file"), QStringLiteral("localhost")).toUtf8();
    m_server.setHandler([elsewhere](const Request &r) {
        return r.target == "/start" ? redirect(302, elsewhere) : sized(200, 1000);
    });
    DLRequest request(m_server.url(QStringLiteral("/start")), QStringLiteral("/d"), QStringLiteral("n"));
    request.setRawHeader("Cookie", "NSID=session");
    request.setRawHeader("User-Agent", "Ombrel-Test");
    const QList<ResultSink::Result> results = runProbe(request);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().size, qint64(1000));

    const QList<Request> heads = m_server.requestsByMethod("HEAD");
    QCOMPARE(heads.size(), 2);
    QCOMPARE(heads.at(0).header("Cookie"), QByteArray("NSID=session"));
    QCOMPARE(heads.at(1).header("Host").left(9), QByteArray("localhost"));
    // Checks that the header is absent, so an empty Cookie would fail too. The other headers must
    // survive the change of host.
    QVERIFY(!heads.at(1).headers.contains("cookie"));
    for (const Request &head : heads) {
        QCOMPARE(head.header("User-Agent"), QByteArray("Ombrel-Test"));
        // With a compressed answer the Content-Length would not be the size of the file.
        QCOMPARE(head.header("Accept-Encoding"), QByteArray("identity"));
    }
}

void TstDlProbe::abortStillReportsOnce()
{
    m_server.setHandler([](const Request &) {
        Response r;
        r.silent = true;
        return r;
    });
    ResultSink sink;
    auto *dispatch = new DLTaskStateDispatch(&sink);
    DLRequest request(m_server.url(QStringLiteral("/start")), QStringLiteral("/d"), QStringLiteral("n"));
    DLTaskHeaderReader probe(&request, dispatch, &sink);
    probe.initFileSize();
    const quint32 firstRun = probe.currentRun();
    // Waits until the request has reached the server, so that the abort hits an attempt in
    // progress and not one still to be sent.
    QTRY_COMPARE(m_server.requestsByMethod("HEAD").size(), 1);

    probe.abort();
    // The probe counts as stopped at once, while its result arrives through the event queue; hence
    // the processEvents() before the results are counted.
    QVERIFY(!probe.isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(sink.results.size(), 1);
    QCOMPARE(sink.results.first().size, qint64(-1));
    QCOMPARE(sink.results.first().run, firstRun);
    // Giving up sends no further attempts.
    QCOMPARE(m_server.requestsByMethod("HEAD").size(), 1);

    // A new run is told apart from the aborted one.
    m_server.setHandler([](const Request &) { return sized(200, 5); });
    // The same object can be started again after an abort. Its new run number lets a receiver tell
    // a late result of the old run from one of the new.
    probe.initFileSize();
    QVERIFY(probe.currentRun() != firstRun);
    QTRY_COMPARE(sink.results.size(), 2);
    QCOMPARE(sink.results.last().size, qint64(5));
    QCOMPARE(sink.results.last().run, probe.currentRun());
}

QTEST_GUILESS_MAIN(TstDlProbe)
#include "tst_dlprobe.moc"
