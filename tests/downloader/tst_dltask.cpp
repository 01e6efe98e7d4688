// Whole downloads through the access manager and the task, against a scripted
// local server: the bytes that arrive, the requests that carry them, what the
// task database holds at each step, and how failures end.

#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "downloader/DLTaskAccessMgr.h"
#include "downloader/DLResumePlan.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "tests/support/TestHttpServer.h"
#include "tests/downloader/ReplyMisuseWatch.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

// Runs real downloads against a local HTTP server and checks the files on disk, the server's
// request log and the stored records. A test installs a Script with serve(), gets a task from
// newTask() or from a stored identifier, puts a Watch on it before starting it and then waits for
// a status. Before each test or data row init() empties the log, goes back to the plain script and
// makes a new folder; cleanup() resets the timings and deletes the tasks. Server, manager,
// database and m_content live for the whole run, so what a test leaves in them is there for the
// next.
typedef TestHttpServer::Response Response;
typedef TestHttpServer::Request Request;
// How the server answers one request for the file.
typedef std::function<Response(const Request &, const QByteArray &)> Script;
// Lets a test data column hold a function, so that a row can bring its own server.
Q_DECLARE_METATYPE(Script)

namespace {

// The seed comes from the size, so one size gives the same bytes in each call and each run, and a
// failure can be repeated.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(4242 + size);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(generator.generate() & 0xff);
    return data;
}

// A file that cannot be opened reads as empty, so where absence matters the tests also check for
// the file itself.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The usual server behaviour, installed by init(). Most other scripts take this answer and change
// one thing about it.
Response plain(const Request &r, const QByteArray &content)
{
    return TestHttpServer::fileResponse(r, content);
}

// 16 KiB every 40 ms is about 400 KiB/s for each answer. A quarter of the 3 MiB file then takes
// some two seconds, which leaves time to stop a task halfway.
Response slow(const Request &r, const QByteArray &content)
{
    Response response = TestHttpServer::fileResponse(r, content);
    response.chunkSize = 16 * 1024;
    response.chunkDelayMs = 40;
    return response;
}

// First byte asked for by a GET, or -1 without a Range header.
qint64 rangeStart(const Request &r)
{
    const QByteArray range = r.header("Range");
    if (!range.startsWith("bytes="))
        return -1;
    // In "bytes=100-199" the dash is at index 9, so three characters from index 6 give 100.
    return range.mid(6, range.indexOf('-') - 6).toLongLong();
}

// Status numbers in the order they were reported, for failure messages.
QString statusText(const QList<DLTask::TaskStatus> &statuses)
{
    QStringList names;
    for (DLTask::TaskStatus status : statuses)
        names.append(QString::number(int(status)));
    return names.join(QLatin1Char(','));
}

// Records the reports of one task.
struct Watch {
    // Attach it before start(), or the first reports are missed.
    explicit Watch(DLTask *task)
    {
        // The task is also the context object, so the connection goes with the task. The lambda
        // writes into this Watch, which must therefore be alive for as long as the task reports.
        QObject::connect(task, &DLTask::statusChanged, task,
                         [this](const QString &, DLTask::TaskStatus status) { statuses.append(status); });
        QObject::connect(task, &DLTask::downloadProgress, task,
                         [this](const QString &, qint64, qint64 downloaded, qint64) { progress.append(downloaded); });
    }
    // Asks whether the status was ever reported, not whether it holds now. A status already in the
    // list returns at once, so waiting for a second stop or finish takes a new Watch.
    bool waitFor(DLTask::TaskStatus status, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&]() { return statuses.contains(status); }, timeoutMs);
    }
    QList<DLTask::TaskStatus> statuses;
    // Bytes stored so far, as given by each progress report.
    QList<qint64> progress;
};

// Collects the engine's warnings while it lives.
class WarningWatch
{
public:
    WarningWatch()
    {
        // Set before the handler is installed, so that the first message finds its watch.
        current() = this;
        m_previous = qInstallMessageHandler(handle);
    }
    ~WarningWatch()
    {
        // Undone in the opposite order, so the handler is out of use before the pointer is
        // cleared.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList messages() const { return m_messages; }

private:
    // A message handler is a plain function without user data, so the living watch is found
    // through this static pointer. It holds one, so two watches must not overlap.
    static WarningWatch *&current()
    {
        static WarningWatch *watch = nullptr;
        return watch;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        WarningWatch *self = current();
        // Only warnings of the downloader's own logging category are kept; Qt's other messages are
        // none of the test's business.
        if (self && type == QtWarningMsg && context.category && QByteArray(context.category) == "ombrel.downloader")
            self->m_messages.append(message);
        // Every message still goes on to the handler that was there before, so test output and
        // other watchers lose nothing.
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace

class TstDlTask : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void wholeDownload_data();
    void wholeDownload();
    void cookieStaysOnServiceHosts_data();
    void cookieStaysOnServiceHosts();
    void cookieHeaderExactAfterAnswersSetCookies();
    void savePathAsFileUrl();
    void stopAndResumeInOneRun();
    void resumeStoredRecord_data();
    void resumeStoredRecord();
    void progressStoredWhileRunning();
    void everyByteStoredBeforeTheRename();
    void existingDestination();
    void secondRequestForRecordedDownload();
    void stopDuringProbeThenResume();
    void retriesUsedUpThenResume();
    void unwritableFolder();
    void answersThatEndTheTask_data();
    void answersThatEndTheTask();
    void segmentRedirects_data();
    void segmentRedirects();
    void serverIgnoringRanges_data();
    void serverIgnoringRanges();
    void unknownSizeRetries_data();
    void unknownSizeRetries();
    void checkpointsAnnounceNothing();
    void changedFileStartsOver_data();
    void changedFileStartsOver();
    void resumeKeepsWhatItHas();
    void probeFailureOnResumeKeepsEverything();
    void finishedFileAlreadyInPlace();
    void writeErrorHasTheSystemText();
    void silentConnectionIsDropped();
    void stragglerIsSplit();
    void unsafeSaveName_data();
    void unsafeSaveName();

    void sessionOnlyToAllowedOrigins_data();
    void sessionOnlyToAllowedOrigins();
    void resumedTaskTrustsTodaysOrigins();
    void serverAskingToWait_data();
    void serverAskingToWait();
    void twoTasksOneName();
    void partialFileOfSomeoneElse();
    void sameSizeReplacedFileStartsOver();
    void eightConnectionsAtOnce();
    void managerResumables();
    void managerGet();

private:
    QString freshDir();
    // Makes the task and enters it in m_tasks but does not start it, so a test can attach its
    // watches first.
    DLTask *newTask(const QString &name, int connections = 4, const QString &path = QStringLiteral("/file"));
    DLTaskInfo storedRecord(const QString &identifier) const;
    // A stored download of m_content into m_dir/file.bin whose segments hold
    // `counts` bytes each (the partial file holds the real bytes).
    DLTaskInfo storeRecord(const QList<quint64> &counts, const QString &identifier);
    QList<Request> gets() const { return m_server.requestsByMethod("GET"); }
    // The GETs of segments: without the pieces a resume compares first with
    // the server's bytes (those of `trusted`, the counts it goes on from).
    QList<Request> segmentGets(const QList<DLTaskPeerInfo> &trusted) const;
    void serve(const Script &script);

    TestHttpServer m_server;
    // The server's file. serve() copies it, so after a change serve() must be called again. init()
    // does not reset it.
    QByteArray m_content;
    QString m_dir;
    std::unique_ptr<DLTaskAccessMgr> m_mgr;
    // Deleted by cleanup(). A test that deletes a task itself must take it out of here first, or
    // it would be deleted twice.
    QList<DLTask *> m_tasks;
};

void TstDlTask::initTestCase()
{
    // Installed before any request is made; cleanup() then expects it to have seen nothing after
    // each test.
    ReplyMisuseWatch::install();
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    // Organization and application name are part of the data paths Qt hands out, so they are set
    // before the manager is made.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY(m_server.listen());
    // The 13 extra bytes make the size 3145741, which four does not divide: three segments of
    // 786435 bytes and a last one of 786436.
    m_content = randomBytes(3 * 1024 * 1024 + 13);
    m_mgr.reset(new DLTaskAccessMgr);
}

void TstDlTask::init()
{
    // What the tests wait out (retry pauses) takes milliseconds here.
    DLTimings::setRetryBasePauseMs(20);
    // Request counts in a test then cover that test or data row alone.
    m_server.clearRequests();
    serve(plain);
    m_dir = freshDir();
}

void TstDlTask::cleanup()
{
    QCOMPARE(ReplyMisuseWatch::seen(), 0);
    // Puts back whatever time-outs and intervals the test changed.
    DLTimings::resetToDefaults();
    qDeleteAll(m_tasks);
    m_tasks.clear();
}

void TstDlTask::serve(const Script &script)
{
    // The handler gets its own copy of the bytes and the script, so it depends on no local of the
    // test that installed it.
    const QByteArray content = m_content;
    m_server.setHandler([script, content](const Request &r) { return script(r, content); });
}

QString TstDlTask::freshDir()
{
    return TestFiles::freshFolderForCurrentTest(QStringLiteral("dl"));
}

DLTask *TstDlTask::newTask(const QString &name, int connections, const QString &path)
{
    DLRequest request(m_server.url(path), m_dir, name);
    request.setRawHeader("User-Agent", "Ombrel-Test");
    request.setPreferThreadCount(connections);
    // With false the request's own headers stand and the manager's are left out; managerGet()
    // checks both ways.
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    return task;
}

DLTaskInfo TstDlTask::storedRecord(const QString &identifier) const
{
    // An identifier that is not stored gives a default record, not an error.
    return DLTaskAccessMgr::getTransDB()->dataHash()->value(identifier);
}

// Leaves out the GETs whose Range is exactly one of the pieces the resume plan compares. The plan
// is computed from the same counts, so `trusted` must be what the task really went on from, not
// just what the record says.
QList<Request> TstDlTask::segmentGets(const QList<DLTaskPeerInfo> &trusted) const
{
    QList<QByteArray> checks;
    for (const auto &range : DLResumePlan::spotCheckRanges(trusted))
        checks.append(QStringLiteral("bytes=%1-%2").arg(range.first).arg(range.second).toLatin1());
    QList<Request> result;
    for (const Request &r : gets()) {
        if (!checks.contains(r.header("Range")))
            result.append(r);
    }
    return result;
}

// The number of counts sets the number of segments: {0} makes a single one, four values make four.
DLTaskInfo TstDlTask::storeRecord(const QList<quint64> &counts, const QString &identifier)
{
    const QString finalPath = m_dir + QStringLiteral("/file.bin");
    QFile partial(finalPath + PEER_TAG);
    partial.open(QIODevice::WriteOnly | QIODevice::Truncate);
    DLTaskInfo info;
    info.setIdentifier(identifier);
    // Sorted the way DLRequest sorts it, so that record and request have the same URL.
    info.setRequestUrl(DLRequest::sortUrlQuery(m_server.url(QStringLiteral("/file"))));
    info.setDownloadUrl(info.requestUrl());
    info.setFilePath(finalPath);
    info.setTotalSize(m_content.size());
    QList<DLTaskPeerInfo> segments = DLTask::splitSegments(m_content.size(), counts.size(), finalPath + PEER_TAG);
    qint64 ready = 0;
    for (int i = 0; i < segments.size(); ++i) {
        DLTaskPeerInfo &segment = segments[i];
        segment.setCompletedCount(counts.at(i));
        // dlCompleted() is limited to the block, so a count that is too high adds no more than the
        // segment holds.
        ready += qint64(segment.dlCompleted());
        // Seeking over the missing parts leaves gaps that read as zeros, and the file ends with
        // the last byte written, not at its full size.
        partial.seek(qint64(segment.startIndex()));
        partial.write(m_content.mid(int(segment.startIndex()), int(segment.dlCompleted())));
    }
    partial.close();
    info.setReadySize(ready);
    info.setPeerList(segments);
    DLTaskAccessMgr::getTransDB()->appendTaskInfo(info);
    DLTaskAccessMgr::getTransDB()->flush();
    return info;
}

void TstDlTask::wholeDownload_data()
{
    // `ranged` says whether the GETs carry a Range header, and `minGets` is the least number of
    // them. It is a lower bound because retries may add more.
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("connections");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<int>("minGets");

    const QByteArray big = m_content;
    QTest::newRow("4 connections") << Script(plain) << big << 4 << true << 4;
    QTest::newRow("1 connection") << Script(plain) << big << 1 << true << 1;
    // Three bytes make three segments of one byte, whatever the number of connections asked for.
    QTest::newRow("more connections than bytes") << Script(plain) << QByteArray("abc") << 8 << true << 3;
    // Zero connections are treated as one.
    QTest::newRow("no connections asked") << Script(plain) << QByteArray("abcdefg") << 0 << true << 1;
    // Without a Content-Length the file cannot be split, so one GET without a range fetches it.
    QTest::newRow("unknown size") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.sendContentLength = false;
        return response;
    }) << big << 4 << false << 1;
    QTest::newRow("empty file") << Script(plain) << QByteArray() << 4 << false << 1;
    // The 404 to the size probe does not end the task: the file is fetched as one of unknown size.
    QTest::newRow("size probe fails") << Script([](const Request &r, const QByteArray &c) {
        return r.method == "HEAD" ? TestHttpServer::status(404) : plain(r, c);
    }) << big << 4 << false << 1;

    // The second segment's first answer is the whole file, sent slowly so the
    // other segments are complete before it: written at that segment's offset
    // it would overwrite them.
    auto ignored = std::make_shared<bool>(false);
    // Four segments and one retry make five GETs. The flag is shared through a pointer because a
    // std::function may be copied, and all copies must agree on what has already happened.
    QTest::newRow("range ignored once") << Script([ignored](const Request &r, const QByteArray &c) {
        if (r.method == "GET" && rangeStart(r) > 0 && !*ignored) {
            *ignored = true;
            Response response;
            response.body = c;
            response.chunkSize = 32 * 1024;
            response.chunkDelayMs = 5;
            return response;
        }
        return plain(r, c);
    }) << big << 4 << true << 5;

    auto shifted = std::make_shared<bool>(false);
    // The answer claims to start seven bytes after the byte asked for, and its body agrees with
    // the claim. Only the Content-Range header shows that the bytes would land in the wrong place.
    QTest::newRow("wrong Content-Range once") << Script([shifted](const Request &r, const QByteArray &c) {
        const qint64 first = rangeStart(r);
        if (r.method == "GET" && first > 0 && !*shifted) {
            *shifted = true;
            Response response;
            response.status = 206;
            response.header("Content-Range", "bytes " + QByteArray::number(first + 7) + '-'
                                                 + QByteArray::number(c.size() - 1) + '/' + QByteArray::number(c.size()));
            response.body = c.mid(static_cast<int>(first + 7), 100000);
            return response;
        }
        return plain(r, c);
    }) << big << 4 << true << 5;

    auto drops = std::make_shared<int>(0);
    QTest::newRow("connections dropped mid-segment") << Script([drops](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        // The method is tested first, so a HEAD does not use up one of the four drops.
        if (r.method == "GET" && (*drops)++ < 4)
            response.dropAfter = 100000;
        // Four cut answers and at least one continuation for each segment give the eight GETs.
        return response;
    }) << big << 4 << true << 8;

    // 5000 bytes too many: whatever is beyond the segment's end must be thrown away, as it belongs
    // to the next segment. For the last segment mid() stops at the end of the content, so nothing
    // is added there.
    QTest::newRow("body longer than the range") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        if (response.status == 206)
            response.body = c.mid(static_cast<int>(rangeStart(r)), response.body.size() + 5000);
        return response;
    }) << big << 4 << true << 4;
}

void TstDlTask::wholeDownload()
{
    QFETCH(Script, script);
    QFETCH(QByteArray, content);
    QFETCH(int, connections);
    QFETCH(bool, ranged);
    QFETCH(int, minGets);
    // Must follow the new content, as serve() copies it.
    m_content = content;
    serve(script);

    DLTask *task = newTask(QStringLiteral("file.bin"), connections);
    Watch watch(task);
    // The size must be announced once, even in the rows where segments are retried.
    QSignalSpy started(task, &DLTask::initFileSize);
    task->start();
    QVERIFY2(watch.waitFor(DLTask::TASK_FINISHED), qPrintable(statusText(watch.statuses)));

    QCOMPARE(watch.statuses.first(), DLTask::TASK_DOWNLOADING);
    QCOMPARE(watch.statuses.last(), DLTask::TASK_FINISHED);
    QVERIFY(!watch.statuses.contains(DLTask::TASK_FAILED));
    const QString finalPath = m_dir + QStringLiteral("/file.bin");
    QCOMPARE(readFile(finalPath), content);
    // The partial file has become the final one, and nothing else may be left beside it.
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
    QCOMPARE(task->bytesDownloaded(), qint64(content.size()));
    QCOMPARE(task->taskInfo().readySize(), qint64(content.size()));
    // A finished download leaves the database; the task still has its own copy of the record.
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(task->uuid()));
    QCOMPARE(started.count(), 1);

    const QList<Request> requests = gets();
    QVERIFY2(requests.size() >= minGets, qPrintable(QString::number(requests.size())));
    for (const Request &r : requests) {
        // No row mixes the two kinds: a download is split, or it comes whole.
        QCOMPARE(rangeStart(r) >= 0, ranged);
        QCOMPARE(r.header("User-Agent"), QByteArray("Ombrel-Test"));
    }
    if (QByteArray(QTest::currentDataTag()) == "connections dropped mid-segment") {
        // Each segment went on from where its connection dropped.
        const QList<DLTaskPeerInfo> segments = DLTask::splitSegments(content.size(), 4, QString());
        // The cuts are worked out again with the engine's own function, then the GETs are sorted
        // to the segment in which they start.
        for (const DLTaskPeerInfo &s : segments) {
            QList<qint64> starts;
            for (const Request &r : requests) {
                const qint64 first = rangeStart(r);
                if (first >= qint64(s.startIndex()) && first <= qint64(s.endIndex()))
                    starts.append(first);
            }
            QVERIFY(starts.size() >= 2);
            // The log is in order of arrival. The first GET of a segment asks for its start and
            // the last one for a later byte, so the 100000 bytes before the cut were not thrown
            // away.
            QCOMPARE(starts.first(), qint64(s.startIndex()));
            QVERIFY(starts.last() > qint64(s.startIndex()));
        }
    }
    if (ranged) {
        // With ranges, a retry goes on from what is stored, so the reported number must not drop.
        for (int i = 1; i < watch.progress.size(); ++i)
            QVERIFY(watch.progress.at(i) >= watch.progress.at(i - 1));
    }
}

void TstDlTask::cookieStaysOnServiceHosts_data()
{
    QTest::addColumn<QStringList>("cookieHosts");
    QTest::addColumn<bool>("cookieElsewhere");
    QTest::newRow("only the request's host") << QStringList() << false;
    // The odd capitals check that host names are compared without regard to case.
    QTest::newRow("the other host named") << QStringList{QStringLiteral("LocalHost")} << true;
    QTest::newRow("another host named") << QStringList{QStringLiteral("example.org")} << false;
}

// The probe's 200 answer moves the download to "localhost": the session goes
// there only when the caller names it among the cookie hosts.
void TstDlTask::cookieStaysOnServiceHosts()
{
    QFETCH(QStringList, cookieHosts);
    QFETCH(bool, cookieElsewhere);
    // The same server under another host name, which makes it another host as far as the cookie is
    // concerned.
    const QByteArray elsewhere = m_server.url(QStringLiteral("/file"), QStringLiteral("localhost")).toUtf8();
    serve([elsewhere](const Request &r, const QByteArray &c) {
        if (r.method == "HEAD" && r.target == "/start") {
            Response response = plain(r, c);
            // The status stays 200; the Location header alone tells the task to fetch the data
            // elsewhere.
            response.header("Location", elsewhere);
            return response;
        }
        return plain(r, c);
    });
    DLRequest request(m_server.url(QStringLiteral("/start")), m_dir, QStringLiteral("file.bin"));
    request.setRawHeader("Cookie", "NSID=session;NSCHECK=x");
    request.setCookieHosts(cookieHosts);
    request.setPreferThreadCount(4);
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);

    // The probe went to the request's own host, so it has the session in all three rows.
    QCOMPARE(m_server.requestsByMethod("HEAD").first().header("Cookie"), QByteArray("NSID=session;NSCHECK=x"));
    QCOMPARE(task->request().downloadUrl(), QString::fromUtf8(elsewhere));
    QCOMPARE(gets().size(), 4);
    for (const Request &r : gets()) {
        QVERIFY(r.header("Host").startsWith("localhost"));
        // Looks for the header itself, as header() would give the same empty value for a missing
        // one. The keys of this map are in lower case.
        QCOMPARE(r.headers.contains("cookie"), cookieElsewhere);
        if (cookieElsewhere)
            QCOMPARE(r.header("Cookie"), QByteArray("NSID=session;NSCHECK=x"));
    }
}

// Data hosts set cookies of their own; the network manager stores them, but
// every later request still carries exactly the session's header.
void TstDlTask::cookieHeaderExactAfterAnswersSetCookies()
{
    auto cut = std::make_shared<bool>(false);
    serve([cut](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        // Put on every answer, that of the probe included, so the network manager has a foreign
        // cookie to add before the first GET goes out.
        response.header("Set-Cookie", "tracker=abc; Path=/");
        if (r.method == "GET" && rangeStart(r) == 0 && !*cut) {
            // Its retry is sent after answers have set their cookie.
            *cut = true;
            response.dropAfter = 100000;
        }
        return response;
    });
    DLRequest request(m_server.url(QStringLiteral("/file")), m_dir, QStringLiteral("file.bin"));
    request.setRawHeader("Cookie", "NSID=session;NSCHECK=x");
    request.setPreferThreadCount(4);
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // Four segments and the retry of the one that was cut.
    QVERIFY(gets().size() >= 5);
    for (const Request &r : m_server.requests())
        QCOMPARE(r.header("Cookie"), QByteArray("NSID=session;NSCHECK=x"));
}

// The folder chooser hands "file:" URLs; the file lands in the folder whose
// name they encode, whatever characters it holds.
void TstDlTask::savePathAsFileUrl()
{
    // Each of these characters is special in a URL: "%" begins an escape, "#" a fragment and "?" a
    // query, and the rest may be written encoded.
    const QString folder = m_dir + QStringLiteral("/50% off #1? Grüße 文件");
    QVERIFY(QDir().mkpath(folder));
    DLRequest request(m_server.url(QStringLiteral("/file")), QUrl::fromLocalFile(folder).toString(),
                      QStringLiteral("file.bin"));
    request.setPreferThreadCount(4);
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(folder + QStringLiteral("/file.bin")), m_content);
    // Exactly one folder: a path decoded wrongly would have made a second one under another name.
    QCOMPARE(QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(folder).fileName()});
    QCOMPARE(task->taskInfo().filePath(), folder + QStringLiteral("/file.bin"));
}

void TstDlTask::stopAndResumeInOneRun()
{
    // Slow enough that all four segments are still unfinished when the task is stopped.
    serve(slow);
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QTRY_VERIFY_WITH_TIMEOUT(task->bytesDownloaded() > 400 * 1024, 20000);
    // The status changes at once, but closing the connections and reporting the stop wait for the
    // event loop.
    task->abort();
    QCOMPARE(task->status(), DLTask::TASK_STOPPED);
    // The stop has not been handled yet: the connections still exist.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Can't resume as download peer still exists")));
    // Called before the event loop has run, so the task refuses with a warning and stays stopped.
    task->resume();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
    QCOMPARE(task->status(), DLTask::TASK_STOPPED);

    // The record keeps counts of bytes that really are in the partial file.
    const DLTaskInfo stored = storedRecord(task->uuid());
    QCOMPARE(stored.status(), DLTaskInfo::INFO_STOPPED);
    QCOMPARE(stored.peerList().size(), 4);
    const QByteArray partial = readFile(m_dir + QStringLiteral("/file.bin.peer"));
    qint64 sum = 0;
    QList<qint64> expectedStarts;
    // Record and partial file must agree: the bytes each segment counts are compared with the same
    // stretch of the content.
    for (const DLTaskPeerInfo &s : stored.peerList()) {
        sum += qint64(s.dlCompleted());
        expectedStarts.append(qint64(s.rangeStart()));
        QCOMPARE(partial.mid(int(s.startIndex()), int(s.dlCompleted())),
                 m_content.mid(int(s.startIndex()), int(s.dlCompleted())));
    }
    QVERIFY(sum > 0);
    QCOMPARE(stored.readySize(), sum);
    // Record, task and file give one number, from which the resume goes on.
    QCOMPARE(task->bytesDownloaded(), sum);

    // From here the log holds the resume's requests alone.
    m_server.clearRequests();
    serve(plain);
    task->resume();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
    // What the resumed run did not have to fetch.
    QCOMPARE(task->bytesStartOffest(), sum);
    // The stored bytes were compared with the server's first.
    QCOMPARE(gets().size() - segmentGets(stored.peerList()).size(), DLResumePlan::spotCheckRanges(stored.peerList()).size());
    QList<qint64> starts;
    for (const Request &r : segmentGets(stored.peerList()))
        starts.append(rangeStart(r));
    // Connections reach the server in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(starts.begin(), starts.end());
    std::sort(expectedStarts.begin(), expectedStarts.end());
    QCOMPARE(starts, expectedStarts);
    // Four reports in all: the refused resume added none.
    QCOMPARE(watch.statuses, (QList<DLTask::TaskStatus>{DLTask::TASK_DOWNLOADING, DLTask::TASK_STOPPED,
                                                       DLTask::TASK_DOWNLOADING, DLTask::TASK_FINISHED}));
}

void TstDlTask::resumeStoredRecord_data()
{
    QTest::addColumn<bool>("deletePartial");
    QTest::newRow("partial file kept") << false;
    QTest::newRow("partial file deleted") << true;
}

void TstDlTask::resumeStoredRecord()
{
    QFETCH(bool, deletePartial);
    serve(slow);
    DLTask *first = newTask(QStringLiteral("file.bin"));
    Watch firstWatch(first);
    first->start();
    QTRY_VERIFY_WITH_TIMEOUT(first->bytesDownloaded() > 300 * 1024, 20000);
    first->abort();
    QVERIFY(firstWatch.waitFor(DLTask::TASK_STOPPED));
    const QString identifier = first->uuid();
    const DLTaskInfo stored = storedRecord(identifier);
    // Taken off the list first, as the test deletes this task itself.
    m_tasks.removeAll(first);
    delete first;
    // Destroying a stopped task leaves its record alone.
    QCOMPARE(storedRecord(identifier), stored);

    if (deletePartial)
        QVERIFY(QFile::remove(m_dir + QStringLiteral("/file.bin.peer")));
    m_server.clearRequests();
    serve(plain);
    // A second task object from the record alone, as after a restart of the program.
    DLTask *task = m_mgr->get(identifier);
    QVERIFY(task);
    m_tasks.append(task);
    QCOMPARE(task->uuid(), identifier);
    QCOMPARE(task->request().filePath(), m_dir + QStringLiteral("/file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(identifier));

    QList<qint64> starts;
    // Without a partial file there is nothing to compare, so no GETs are left out.
    for (const Request &r : segmentGets(deletePartial ? QList<DLTaskPeerInfo>() : stored.peerList()))
        starts.append(rangeStart(r));
    std::sort(starts.begin(), starts.end());
    QList<qint64> expected;
    // Counts mean nothing without the bytes behind them: when the partial file is gone, each
    // segment is fetched from its start.
    for (const DLTaskPeerInfo &s : stored.peerList())
        expected.append(qint64(deletePartial ? s.startIndex() : s.rangeStart()));
    QCOMPARE(starts, expected);
    QCOMPARE(task->bytesStartOffest(), deletePartial ? qint64(0) : stored.readySize());
}

void TstDlTask::progressStoredWhileRunning()
{
    // About five seconds for the whole file: more than two save intervals.
    serve([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        // 8 KiB every 50 ms is 160 KiB/s, so a quarter of the file takes a little under five
        // seconds.
        response.chunkSize = 8 * 1024;
        response.chunkDelayMs = 50;
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    // The file itself is read, not the list in memory, because it is what a crash would leave
    // behind.
    const QString dbFile = DLTaskAccessMgr::getTransDB()->filePath();
    QJsonObject onDisk;
    // Between the start and the stop the file is rewritten with growing counts.
    const bool seen = QTest::qWaitFor([&]() {
        QFile file(dbFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Text that does not parse gives an empty array, so the poll just tries again.
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("identifier")).toString() == task->uuid()
                && object.value(QStringLiteral("readySize")).toString().toLongLong() > 0) {
                onDisk = object;
                return true;
            }
        }
        return false;
    }, 15000);
    QVERIFY(seen);
    QCOMPARE(task->status(), DLTask::TASK_DOWNLOADING);
    QCOMPARE(onDisk.value(QStringLiteral("taskStatus")).toString(), QStringLiteral("0"));
    // Read after the snapshot of the record, so it may hold more than was counted, but not less:
    // bytes must reach the file before a count that includes them.
    const QByteArray partial = readFile(m_dir + QStringLiteral("/file.bin.peer"));
    for (const QJsonValue &value : onDisk.value(QStringLiteral("peerList")).toArray()) {
        const int start = value.toObject().value(QStringLiteral("startIndex")).toString().toInt();
        const int count = value.toObject().value(QStringLiteral("completedCount")).toString().toInt();
        QCOMPARE(partial.mid(start, count), m_content.mid(start, count));
    }
    task->abort();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
}

void TstDlTask::everyByteStoredBeforeTheRename()
{
    // A run that stored and counted every byte but did not get to rename the
    // file (a crash at the very end). Its restored task asks again for the
    // complete segments; one of those requests is never answered.
    auto silentOnce = std::make_shared<bool>(true);
    serve([silentOnce](const Request &r, const QByteArray &c) {
        // The first GET to arrive gets no answer at all. The task must still finish, and without a
        // stop in between.
        if (r.method == "GET" && *silentOnce) {
            *silentOnce = false;
            Response response;
            response.silent = true;
            return response;
        }
        return plain(r, c);
    });
    const QString finalPath = m_dir + QStringLiteral("/file.bin");
    QFile partial(finalPath + PEER_TAG);
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write(m_content);
    partial.close();

    DLTaskInfo info;
    info.setIdentifier(QStringLiteral("00112233445566778899aabbccddeeff"));
    info.setRequestUrl(DLRequest::sortUrlQuery(m_server.url(QStringLiteral("/file"))));
    info.setDownloadUrl(info.requestUrl());
    info.setFilePath(finalPath);
    info.setTotalSize(m_content.size());
    info.setReadySize(m_content.size());
    QList<DLTaskPeerInfo> segments = DLTask::splitSegments(m_content.size(), 4, finalPath + PEER_TAG);
    for (DLTaskPeerInfo &segment : segments)
        segment.setCompletedCount(segment.blockSize());
    info.setPeerList(segments);
    DLTaskAccessMgr::getTransDB()->appendTaskInfo(info);

    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QVERIFY(!watch.statuses.contains(DLTask::TASK_STOPPED));
    QCOMPARE(readFile(finalPath), m_content);
    QVERIFY(!QFile::exists(finalPath + PEER_TAG));
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(info.identifier()));
}

void TstDlTask::existingDestination()
{
    QFile old(m_dir + QStringLiteral("/file.bin"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();

    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    // The name is taken, so the task moves to the first free number and keeps the new name in its
    // request.
    QCOMPARE(task->request().saveName(), QStringLiteral("file-0.bin"));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file-0.bin")), m_content);
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), QByteArray("the user's own file"));
}

void TstDlTask::secondRequestForRecordedDownload()
{
    serve(slow);
    DLTask *first = newTask(QStringLiteral("file.bin"));
    Watch firstWatch(first);
    first->start();
    QTRY_VERIFY_WITH_TIMEOUT(first->bytesDownloaded() > 200 * 1024, 20000);
    first->abort();
    QVERIFY(firstWatch.waitFor(DLTask::TASK_STOPPED));
    // Record and partial file as they are now, for comparison after the second download.
    const DLTaskInfo stored = storedRecord(first->uuid());
    const QByteArray partialBefore = readFile(m_dir + QStringLiteral("/file.bin.peer"));

    serve(plain);
    // Same URL, folder and name as the stopped task. It must neither take over that download nor
    // write to its partial file.
    DLTask *second = newTask(QStringLiteral("file.bin"));
    Watch secondWatch(second);
    second->start();
    QVERIFY(secondWatch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(second->request().saveName(), QStringLiteral("file-0.bin"));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file-0.bin")), m_content);
    // The recorded download is left exactly as it was.
    QCOMPARE(storedRecord(first->uuid()), stored);
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin.peer")), partialBefore);

    // The first download still owns its name, so it can go on as file.bin.
    first->resume();
    QVERIFY(firstWatch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(first->request().saveName(), QStringLiteral("file.bin"));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
}

void TstDlTask::stopDuringProbeThenResume()
{
    auto silentOnce = std::make_shared<bool>(true);
    serve([silentOnce](const Request &r, const QByteArray &c) {
        // Only the first probe is left hanging; the one sent by the resume is answered.
        if (r.method == "HEAD" && *silentOnce) {
            *silentOnce = false;
            Response response;
            response.silent = true;
            return response;
        }
        return plain(r, c);
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    // Waits until the probe has reached the server, so that the stop falls in the middle of it.
    QTRY_COMPARE(m_server.requestsByMethod("HEAD").size(), 1);
    task->abort();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
    // The size is not known yet, so there are no segments and nothing worth storing.
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(task->uuid()));

    // The new probe run supersedes the stopped one, whose give-up result must
    // not turn this into a download of unknown size.
    task->resume();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // Four GETs with ranges show that the size was known to the second run; a download of unknown
    // size would use one GET without a range.
    QCOMPARE(gets().size(), 4);
    for (const Request &r : gets())
        QVERIFY(rangeStart(r) >= 0);
}

void TstDlTask::retriesUsedUpThenResume()
{
    serve([](const Request &r, const QByteArray &c) {
        // The probe succeeds and only the data is refused, so the task has its segments when the
        // retries begin.
        return r.method == "GET" ? TestHttpServer::status(503) : plain(r, c);
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FAILED, 60000));
    QCOMPARE(task->status(), DLTask::TASK_FAILED);
    QCOMPARE(watch.statuses.first(), DLTask::TASK_DOWNLOADING);

    QHash<qint64, int> perSegment;
    for (const Request &r : gets())
        ++perSegment[rangeStart(r)];
    int most = 0;
    for (int n : perSegment)
        most = qMax(most, n);
    // One first try and then the retries. Only the highest count is checked, as the first segment
    // to give up ends the task and the others may have had fewer tries.
    QCOMPARE(most, 1 + DLTask::MaxSegmentRetries);

    // The task stopped with its record stored, so it can be resumed.
    const DLTaskInfo stored = storedRecord(task->uuid());
    QCOMPARE(stored.status(), DLTaskInfo::INFO_STOPPED);
    QCOMPARE(stored.peerList().size(), 4);

    serve(plain);
    task->resume();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
}

void TstDlTask::unwritableFolder()
{
    QFile blocker(m_dir + QStringLiteral("/not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a regular file, so the folder cannot be made, not even by a user to
    // whom permissions do not apply.
    m_dir += QStringLiteral("/not-a-folder/sub");

    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FAILED));
    QCOMPARE(task->status(), DLTask::TASK_FAILED);
    QVERIFY(!watch.statuses.contains(DLTask::TASK_FINISHED));
    // Gives late reports time to arrive: the failure must be announced once, however many parts of
    // the task meet it.
    QTest::qWait(200);
    QCOMPARE(watch.statuses.count(DLTask::TASK_FAILED), 1);
}

// How each answer to the segment requests ends the task: permanent ones at
// once with the status in the message, transient ones after retries.
void TstDlTask::answersThatEndTheTask_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("finishes");
    QTest::addColumn<QString>("message");
    // An upper bound here, unlike in wholeDownload(): it shows that permanent answers are not
    // retried.
    QTest::addColumn<int>("maxGets");

    QTest::newRow("404 everywhere") << Script([](const Request &, const QByteArray &) { return TestHttpServer::status(404); })
                                    << false << "404" << 1;
    // The four segments may each have been sent before the first 410 comes back, hence up to four.
    QTest::newRow("410 for the data") << Script([](const Request &r, const QByteArray &c) {
        return r.method == "GET" ? TestHttpServer::status(410) : plain(r, c);
    }) << false << "410" << 4;
    QTest::newRow("redirect loop") << Script([](const Request &r, const QByteArray &) {
        Response response;
        response.status = 302;
        // Points back at the address just asked for, so only the limit on redirects ends it.
        response.header("Location", r.target);
        return response;
    }) << false << "redirects" << DLTask::MaxRedirects + 1;
    auto once = std::make_shared<QSet<qint64>>();
    QTest::newRow("503 once per segment") << Script([once](const Request &r, const QByteArray &c) {
        // Segments are told apart by their start. Each is refused once and then served, at most 4
        // x 2 = 8 GETs.
        if (r.method == "GET" && !once->contains(rangeStart(r))) {
            once->insert(rangeStart(r));
            return TestHttpServer::status(503);
        }
        return plain(r, c);
    }) << true << "" << 8;
    auto refused = std::make_shared<bool>(false);
    // The service may refuse a session for a moment: its 403 is retried.
    QTest::newRow("403 from the service once") << Script([refused](const Request &r, const QByteArray &c) {
        if (r.method == "GET" && !*refused) {
            *refused = true;
            return TestHttpServer::status(403);
        }
        return plain(r, c);
    }) << true << "" << 5;
    auto busy = std::make_shared<int>(0);
    QTest::newRow("429 twice") << Script([busy](const Request &r, const QByteArray &c) {
        // The first two GETs are refused, so four segments need six.
        if (r.method == "GET" && (*busy)++ < 2)
            return TestHttpServer::status(429);
        return plain(r, c);
    }) << true << "" << 6;
}

void TstDlTask::answersThatEndTheTask()
{
    QFETCH(Script, script);
    QFETCH(bool, finishes);
    QFETCH(QString, message);
    QFETCH(int, maxGets);
    serve(script);
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    // Waits for either end, so a task that ends the wrong way fails in the comparison below and
    // not by running into the time-out.
    QVERIFY(QTest::qWaitFor([&]() {
        return watch.statuses.contains(DLTask::TASK_FINISHED) || watch.statuses.contains(DLTask::TASK_FAILED);
    }, 30000));
    QCOMPARE(watch.statuses.contains(DLTask::TASK_FINISHED), finishes);
    if (finishes) {
        QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    } else {
        // The message must name the status or the redirects, as it is what the user gets to see.
        QVERIFY2(task->errorString().contains(message), qPrintable(task->errorString()));
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/file.bin")));
    }
    QVERIFY2(gets().size() <= maxGets, qPrintable(QString::number(gets().size())));
}

// Data addresses that answer with a redirect, as content services and CDNs
// do: every segment follows it; the session goes only to its own hosts.
void TstDlTask::segmentRedirects_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("otherHost");
    QTest::newRow("302 relative") << 302 << true << false;
    QTest::newRow("302 to another host") << 302 << false << true;
    QTest::newRow("307 absolute, same host") << 307 << false << false;
    QTest::newRow("301 to another host") << 301 << false << true;
}

void TstDlTask::segmentRedirects()
{
    QFETCH(int, code);
    QFETCH(bool, relative);
    QFETCH(bool, otherHost);
    // A relative address keeps the host. The absolute ones differ only in the name used for the
    // same machine, which is enough to make another host.
    const QByteArray target = relative ? QByteArray("/data/file?sig=1")
                                       : m_server.url(QStringLiteral("/data/file?sig=1"),
                                                      otherHost ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"))
                                             .toUtf8();
    serve([code, target](const Request &r, const QByteArray &c) {
        // Only GETs for "/file" are redirected. The probe is answered in place, so each segment
        // meets the redirect for itself, and the new address does not redirect again.
        if (r.method == "GET" && r.target == "/file") {
            Response response;
            response.status = code;
            response.header("Location", target);
            return response;
        }
        return plain(r, c);
    });
    DLRequest request(m_server.url(QStringLiteral("/file")), m_dir, QStringLiteral("file.bin"));
    request.setRawHeader("Cookie", "NSID=session");
    request.setPreferThreadCount(4);
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    Watch watch(task);
    // A redirect is no error: nothing about it is logged as a warning.
    WarningWatch warnings;
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QVERIFY2(warnings.messages().isEmpty(), qPrintable(warnings.messages().join(QLatin1Char('\n'))));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    int data = 0;
    for (const Request &r : gets()) {
        if (!r.target.startsWith("/data/"))
            continue;
        // Counts the requests after the redirect, one for each segment.
        ++data;
        QVERIFY(rangeStart(r) >= 0);
        QCOMPARE(r.header("Host").startsWith("localhost"), otherHost);
        // A missing header reads as empty, so this covers both the session sent and the session
        // held back.
        QCOMPARE(r.header("Cookie"), otherHost ? QByteArray() : QByteArray("NSID=session"));
    }
    QCOMPARE(data, 4);
}

// A server that never serves ranges (python's http.server), or always
// another range: the file comes over one connection from its first byte,
// fresh or resumed, and is right.
void TstDlTask::serverIgnoringRanges_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("resume");
    // Status 200 with all the bytes, whatever range was asked for.
    auto wholeBody = [](const Request &r, const QByteArray &c) {
        Response response;
        response.body = c;
        Q_UNUSED(r)
        return response;
    };
    auto otherRange = [](const Request &r, const QByteArray &c) {
        if (r.method != "GET" || rangeStart(r) < 0)
            return plain(r, c);
        // Starts one byte late each time, and says so in Content-Range. Retrying the range can
        // therefore never help.
        const qint64 first = rangeStart(r) + 1;
        Response response;
        response.status = 206;
        response.header("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(c.size() - 1)
                                             + '/' + QByteArray::number(c.size()));
        response.body = c.mid(static_cast<int>(first));
        return response;
    };
    QTest::newRow("whole body, fresh") << Script(wholeBody) << false;
    QTest::newRow("whole body, resumed") << Script(wholeBody) << true;
    QTest::newRow("another range every time") << Script(otherRange) << false;
}

void TstDlTask::serverIgnoringRanges()
{
    QFETCH(Script, script);
    QFETCH(bool, resume);
    QString identifier;
    if (resume) {
        // A stored download with a third of every segment in place.
        serve(plain);
        const QString finalPath = m_dir + QStringLiteral("/file.bin");
        QFile partial(finalPath + PEER_TAG);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(m_content);
        partial.close();
        DLTaskInfo info;
        info.setIdentifier(QStringLiteral("0123456789abcdef0123456789abcd01"));
        info.setRequestUrl(DLRequest::sortUrlQuery(m_server.url(QStringLiteral("/file"))));
        info.setDownloadUrl(info.requestUrl());
        info.setFilePath(finalPath);
        info.setTotalSize(m_content.size());
        QList<DLTaskPeerInfo> segments = DLTask::splitSegments(m_content.size(), 4, finalPath + PEER_TAG);
        qint64 ready = 0;
        for (DLTaskPeerInfo &segment : segments) {
            // The file holds all the bytes, but the record counts only a third of each segment.
            segment.setCompletedCount(segment.blockSize() / 3);
            ready += qint64(segment.blockSize() / 3);
        }
        info.setReadySize(ready);
        info.setPeerList(segments);
        DLTaskAccessMgr::getTransDB()->appendTaskInfo(info);
        identifier = info.identifier();
        // Bytes the resumed run must not keep: the server's file is what counts.
        QVERIFY(partial.open(QIODevice::ReadWrite));
        partial.write(QByteArray(1000, 'x'));
        partial.close();
    }
    serve(script);
    DLTask *task = resume ? m_mgr->get(identifier) : newTask(QStringLiteral("file.bin"));
    QVERIFY(task);
    if (resume)
        m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
    // The last request had no Range: the task gave up on segments and took the file in one piece.
    QCOMPARE(rangeStart(gets().last()), qint64(-1));
}

// A file of unknown size (HEAD refused, and the first byte's answer names no
// total) whose connection is cut every time:
// it goes on from the bytes written where the server serves ranges after
// all, and otherwise gives up after the retries instead of starting over for
// ever.
void TstDlTask::unknownSizeRetries_data()
{
    QTest::addColumn<bool>("rangesServed");
    QTest::newRow("ranges served") << true;
    QTest::newRow("ranges ignored") << false;
}

void TstDlTask::unknownSizeRetries()
{
    QFETCH(bool, rangesServed);
    serve([rangesServed](const Request &r, const QByteArray &c) {
        // Refusing HEAD makes the probe try a GET of the first byte instead.
        if (r.method == "HEAD")
            return TestHttpServer::status(405);
        // Asked for its first byte instead, it does not name the total, or
        // fails.
        if (r.header("Range") == "bytes=0-0") {
            if (!rangesServed)
                return TestHttpServer::status(500);
            Response first;
            first.status = 206;
            first.body = c.left(1);
            // The star means that the total is not known, so the task learns that ranges work but
            // not how long the file is.
            first.header("Content-Range", "bytes 0-0/*");
            return first;
        }
        // In the other case the whole body comes with status 200, even for a request with a range.
        Response response = rangesServed ? plain(r, c) : TestHttpServer::status(200);
        if (!rangesServed)
            response.body = c;
        // Every answer that starts at the beginning is cut (before its
        // Content-Length is reached, so the cut shows).
        if (!rangesServed || rangeStart(r) <= 0)
            response.dropAfter = 100000;
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(QTest::qWaitFor([&]() {
        return watch.statuses.contains(DLTask::TASK_FINISHED) || watch.statuses.contains(DLTask::TASK_FAILED);
    }, 30000));
    // The size probe's own GETs asked for the first byte only.
    QCOMPARE(gets().first().header("Range"), QByteArray("bytes=0-0"));
    QList<Request> segmentRequests;
    for (const Request &r : gets()) {
        if (r.header("Range") != "bytes=0-0")
            segmentRequests.append(r);
    }
    if (rangesServed) {
        QCOMPARE(watch.statuses.last(), DLTask::TASK_FINISHED);
        QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
        QCOMPARE(segmentRequests.size(), 2);
        // The range has no end, as the end is not known.
        QCOMPARE(segmentRequests.at(1).header("Range"), QByteArray("bytes=100000-"));
    } else {
        QCOMPARE(watch.statuses.last(), DLTask::TASK_FAILED);
        // The first try and the retries. Starting over brings nothing new, so it must not win the
        // task more tries.
        QCOMPARE(segmentRequests.size(), 1 + DLTask::MaxSegmentRetries);
        QVERIFY(!QFile::exists(m_dir + QStringLiteral("/file.bin")));
    }
}

// The counts go to the file several times a second while the task runs, but
// such a checkpoint is no change of the task list: nobody rebuilds a list
// for it.
void TstDlTask::checkpointsAnnounceNothing()
{
    // Short enough for several checkpoints within the two seconds or so that the download takes.
    DLTimings::setCheckpointIntervalMs(50);
    serve(slow);
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    QSignalSpy records(task, &DLTask::taskInfoChanged);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_DOWNLOADING));
    // Made after the start was reported, as storing the new record is a real change of the list.
    // The other spy is cleared for the same reason.
    QSignalSpy lists(DLTaskAccessMgr::getTransDB(), &DLTransmissionDatabase::listChanged);
    records.clear();
    const QString dbFile = DLTaskAccessMgr::getTransDB()->filePath();
    // Different ready sizes found in the file. Three of them mean that it was rewritten at least
    // twice during the watch.
    QSet<qint64> seen;
    QVERIFY(QTest::qWaitFor([&]() {
        QFile file(dbFile);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
                const QJsonObject object = value.toObject();
                if (object.value(QStringLiteral("identifier")).toString() == task->uuid())
                    seen.insert(object.value(QStringLiteral("readySize")).toString().toLongLong());
            }
        }
        return seen.size() >= 3;
    }, 20000));
    // Still downloading, so the counts below cover checkpoints and not the end of the task.
    QCOMPARE(task->status(), DLTask::TASK_DOWNLOADING);
    QCOMPARE(lists.count(), 0);
    QCOMPARE(records.count(), 0);
    task->abort();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
}

// The file changed on the server between a stop and the resume, same size:
// the validators tell, and the resumed task starts over from byte 0.
void TstDlTask::changedFileStartsOver_data()
{
    QTest::addColumn<QByteArray>("validator");
    QTest::addColumn<bool>("restored");
    // The live task resumes without a probe: If-Range tells it.
    QTest::newRow("ETag, same task") << QByteArray("ETag") << false;
    QTest::newRow("Last-Modified, same task") << QByteArray("Last-Modified") << false;
    // A task made from the record probes first: the validators tell it.
    QTest::newRow("ETag, restored") << QByteArray("ETag") << true;
    QTest::newRow("Last-Modified, restored") << QByteArray("Last-Modified") << true;
}

void TstDlTask::changedFileStartsOver()
{
    QFETCH(QByteArray, validator);
    QFETCH(bool, restored);
    // Version, content and speed are shared with the handler, so the test can replace the file on
    // the server while it runs.
    auto version = std::make_shared<QByteArray>(validator == "ETag" ? "\"v1\"" : "Mon, 01 Jun 2026 10:00:00 GMT");
    auto content = std::make_shared<QByteArray>(m_content);
    auto slowly = std::make_shared<bool>(true);
    m_server.setHandler([validator, version, content, slowly](const Request &r) {
        Response response = *slowly ? slow(r, *content) : plain(r, *content);
        response.header(validator, *version);
        const QByteArray ifRange = r.header("If-Range");
        // What a server does with If-Range: if the validator no longer fits, the range is dropped
        // and the whole file sent. An empty Request has no Range header, which gives that answer.
        if (!ifRange.isEmpty() && ifRange != *version && response.status == 206) {
            response = plain(Request(), *content);
            response.header(validator, *version);
        }
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QTRY_VERIFY_WITH_TIMEOUT(task->bytesDownloaded() > 300 * 1024, 20000);
    task->abort();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
    // At least one of the validators must have been stored, or a later run could not tell that the
    // file changed.
    QCOMPARE(storedRecord(task->uuid()).etag().isEmpty() && storedRecord(task->uuid()).lastModified().isEmpty(), false);
    for (const Request &r : gets())
        QVERIFY(!r.header("If-Range").isEmpty());

    // Same size, other bytes, other validator.
    QByteArray changed = m_content;
    // One byte in every thousand is changed. XOR with a value other than zero always gives a
    // different byte, while the size stays the same.
    for (int i = 0; i < changed.size(); i += 1000)
        changed[i] = static_cast<char>(changed.at(i) ^ 0x5a);
    *content = changed;
    *version = validator == "ETag" ? "\"v2\"" : "Tue, 02 Jun 2026 10:00:00 GMT";
    *slowly = false;
    m_server.clearRequests();
    // Swaps the live task for one made from its record, so that the resume begins with a probe.
    if (restored) {
        const QString identifier = task->uuid();
        m_tasks.removeAll(task);
        delete task;
        task = m_mgr->get(identifier);
        QVERIFY(task);
        m_tasks.append(task);
    }
    // A new watch, as the first one may have seen statuses of the run before.
    Watch resumed(task);
    restored ? task->start() : task->resume();
    QVERIFY(resumed.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), changed);
    QCOMPARE(task->bytesStartOffest(), qint64(0));
    // The new validator must be in use by the end, so the bytes of the new file are not mixed with
    // a later version either.
    QCOMPARE(gets().last().header("If-Range"), *version);
    if (restored) {
        // The probe told the restored task the new validator before its first GET, so the old one
        // is not sent at all.
        for (const Request &r : gets())
            QCOMPARE(r.header("If-Range"), *version);
    }
}

// A resume asks only for what is missing: nothing for complete segments,
// the rest of a segment whose bytes are there, and the whole of a segment
// whose bytes the (shortened) partial file no longer holds.
void TstDlTask::resumeKeepsWhatItHas()
{
    // 786435 bytes, with the 3145741 bytes set in initTestCase().
    const quint64 block = quint64(m_content.size() / 4);
    const DLTaskInfo info = storeRecord({block, block / 2, block / 2, block / 2},
                                        QStringLiteral("00000000000000000000000000000007"));
    // Damage: the file ends inside the third segment's stored bytes.
    const QList<DLTaskPeerInfo> segments = info.peerList();
    // The third segment counts half a block, but only a quarter is left of it, and the fourth
    // segment's bytes are gone altogether.
    QVERIFY(QFile::resize(info.filePath() + PEER_TAG, qint64(segments.at(2).startIndex() + block / 4)));

    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // The counts beyond the file's end are not trusted.
    QList<DLTaskPeerInfo> trusted = segments;
    // A segment is kept whole or not at all: the quarter block left of the third is not used.
    trusted[2].setCompletedCount(0);
    trusted[3].setCompletedCount(0);
    QList<qint64> starts;
    for (const Request &r : segmentGets(trusted))
        starts.append(rangeStart(r));
    std::sort(starts.begin(), starts.end());
    // Three requests: the first segment is complete and asks for nothing, the second goes on from
    // its middle, the other two begin again.
    QCOMPARE(starts, (QList<qint64>{qint64(segments.at(1).rangeStart()), qint64(segments.at(2).startIndex()),
                                   qint64(segments.at(3).startIndex())}));
    // One block and a half, 786435 + 393217 = 1179652 bytes.
    QCOMPARE(task->bytesStartOffest(), qint64(block + block / 2));
    // The finished record counts every byte.
    QCOMPARE(task->taskInfo().readySize(), qint64(m_content.size()));
    for (const DLTaskPeerInfo &segment : task->taskInfo().peerList())
        QCOMPARE(segment.dlCompleted(), segment.blockSize());
}

// The service is unreachable on resume: the stored record and the partial
// file stay exactly as they are, and the task ends failed.
void TstDlTask::probeFailureOnResumeKeepsEverything()
{
    // The probe tries more than once, and a short time for each try keeps the test quick.
    DLTimings::setProbeAttemptTimeoutMs(100);
    const quint64 block = quint64(m_content.size() / 4);
    // A mix of part, part, full and empty, so that a change to any kind of segment would show.
    const DLTaskInfo info = storeRecord({block / 2, block / 3, block, 0}, QStringLiteral("00000000000000000000000000000008"));
    const QByteArray partialBefore = readFile(info.filePath() + PEER_TAG);
    serve([](const Request &, const QByteArray &) { return TestHttpServer::status(503); });
    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FAILED));
    QVERIFY2(task->errorString().contains(QLatin1String("503")), qPrintable(task->errorString()));
    // Only the size probe asked (its last try a GET of the first byte).
    for (const Request &r : gets())
        QCOMPARE(r.header("Range"), QByteArray("bytes=0-0"));
    // Compared with the record as it was stored: the failed try may not change a count or an
    // address.
    QCOMPARE(storedRecord(info.identifier()), info);
    QCOMPARE(readFile(info.filePath() + PEER_TAG), partialBefore);

    // Once the service answers again, only the missing bytes are fetched.
    serve(plain);
    m_tasks.removeAll(task);
    // The failed task goes before another is made for the same record.
    delete task;
    task = m_mgr->get(info.identifier());
    m_tasks.append(task);
    Watch again(task);
    task->start();
    QVERIFY(again.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    QCOMPARE(task->bytesStartOffest(), info.readySize());
}

// A crash between the rename and the removal of the record: the resume
// finishes without a single request.
void TstDlTask::finishedFileAlreadyInPlace()
{
    const quint64 block = quint64(m_content.size() / 4);
    // The last segment is one byte longer than the others, as four does not divide the size, so
    // all four are complete here.
    const DLTaskInfo info = storeRecord({block, block, block, block + 1}, QStringLiteral("00000000000000000000000000000009"));
    // The state after such a crash: the file has its final name, there is no partial file, and the
    // record is still stored.
    QVERIFY(QFile::rename(info.filePath() + PEER_TAG, info.filePath()));
    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    // The size and the counts are enough to tell that the download is complete, so the server is
    // not asked even for the size.
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(readFile(info.filePath()), m_content);
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), QStringList{QStringLiteral("file.bin")});
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(info.identifier()));
    QCOMPARE(task->taskInfo().readySize(), qint64(m_content.size()));
}

// A full disk: the task fails with the system's own words.
void TstDlTask::writeErrorHasTheSystemText()
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    // A device that is always full (one connection: it cannot seek). A new
    // task never writes into a partial file it did not create, so the device
    // is the partial file of a stored download.
    const DLTaskInfo info = storeRecord({0}, QStringLiteral("0000000000000000000000000000000f"));
    QVERIFY(QFile::remove(m_dir + QStringLiteral("/file.bin.peer")));
    // Opening the link works and writing to it fails with "No space left on device", as on a full
    // disk.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), m_dir + QStringLiteral("/file.bin.peer")));
    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FAILED));
    QVERIFY2(task->errorString().contains(QLatin1String("No space left on device")), qPrintable(task->errorString()));
    QVERIFY(!QFile::exists(m_dir + QStringLiteral("/file.bin")));
}

// A connection that goes silent mid-body (socket open, nothing sent) is
// dropped after the stall time-out and its range fetched by others.
void TstDlTask::silentConnectionIsDropped()
{
    // Silence for 300 ms counts as a stall, so the test does not have to sit out the default.
    DLTimings::setStallTimeoutMs(300);
    DLTimings::setCheckpointIntervalMs(50);
    auto silenced = std::make_shared<bool>(false);
    serve([silenced](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        // Only the first GET from byte 0 goes silent. Its socket stays open, so no network error
        // tells the task that something is wrong.
        if (r.method == "GET" && rangeStart(r) == 0 && !*silenced) {
            *silenced = true;
            response.stallAfter = 100000;
        }
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // The end of the first segment, by the same division that splitSegments() uses.
    const qint64 firstEnd = m_content.size() / 4;
    bool continued = false;
    for (const Request &r : gets())
        continued = continued || (rangeStart(r) >= 100000 && rangeStart(r) < firstEnd);
    QVERIFY(continued);
}

// One connection far slower than the others: when the others are done, the
// rest of its range is split off for them, so it does not set the time.
void TstDlTask::stragglerIsSplit()
{
    DLTimings::setCheckpointIntervalMs(50);
    // At about 320 KiB/s the first quarter, 3 MiB, would take nearly ten seconds on its own. The
    // new content stays for the tests after this one.
    m_content = randomBytes(12 * 1024 * 1024);
    serve([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        // Only the GET from byte 0 is slow, so a piece split off from it arrives at full speed.
        if (r.method == "GET" && rangeStart(r) == 0) {
            response.chunkSize = 16 * 1024;
            response.chunkDelayMs = 50; // about 320 KiB/s
        }
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED, 60000));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    const qint64 firstEnd = m_content.size() / 4;
    int takenOver = 0;
    for (const Request &r : gets()) {
        // A start inside the first quarter but after byte 0 can only belong to a piece taken from
        // the slow connection.
        if (rangeStart(r) > 0 && rangeStart(r) < firstEnd)
            ++takenOver;
    }
    QVERIFY(takenOver >= 1);
    // The slow connection kept far less than its quarter, and nothing was
    // fetched twice.
    QVERIFY2(task->bytesReceived() < m_content.size() + 1024 * 1024, qPrintable(QString::number(task->bytesReceived())));
}

void TstDlTask::unsafeSaveName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("only a slash") << "/";
    QTest::newRow("sub folder") << "a/b";
    QTest::newRow("escape") << "../escape.bin";
}

void TstDlTask::unsafeSaveName()
{
    QFETCH(QString, name);
    // One folder deeper than usual, so that a name with ".." in it would leave its file where the
    // test can see it.
    const QString inner = m_dir + QStringLiteral("/inner");
    QDir().mkpath(inner);
    m_dir = inner;
    DLTask *task = newTask(name);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FAILED));
    // The failure is the only report: the name is checked before the task counts as downloading.
    QCOMPARE(watch.statuses, QList<DLTask::TaskStatus>{DLTask::TASK_FAILED});
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(QDir(inner).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // Lists the folder above, where "../escape.bin" would have ended up.
    QCOMPARE(QDir(inner + QStringLiteral("/..")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("inner")});
}

// The session goes to the origins it may go to (scheme, host and port), not
// to another port of the same host.
void TstDlTask::sessionOnlyToAllowedOrigins_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("another port of the same host") << false;
    QTest::newRow("that port named among the origins") << true;
}

void TstDlTask::sessionOnlyToAllowedOrigins()
{
    QFETCH(bool, named);
    // A second server on the same address; only the port is different.
    TestHttpServer other;
    QVERIFY(other.listen());
    const QByteArray content = m_content;
    other.setHandler([content](const Request &r) { return TestHttpServer::fileResponse(r, content); });
    const QByteArray target = other.url(QStringLiteral("/data/file")).toUtf8();
    serve([target](const Request &r, const QByteArray &c) {
        if (r.method == "GET")
            return TestHttpServer::status(302).header("Location", target);
        return plain(r, c);
    });
    DLRequest request(m_server.url(QStringLiteral("/file")), m_dir, QStringLiteral("file.bin"));
    request.setRawHeader("Cookie", "NSID=session");
    if (named)
        request.setCookieHosts({QStringLiteral("http://127.0.0.1:%1").arg(other.port())});
    request.setPreferThreadCount(4);
    DLTask *task = m_mgr->get(request, false);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // The request's own origin gets the session in both rows, for the probe and for the GETs that
    // are redirected.
    for (const Request &r : m_server.requests())
        QCOMPARE(r.header("Cookie"), QByteArray("NSID=session"));
    // Each segment followed the redirect, so the check below has requests to look at.
    QCOMPARE(other.requestsByMethod("GET").size(), 4);
    for (const Request &r : other.requests())
        QCOMPARE(r.header("Cookie"), named ? QByteArray("NSID=session") : QByteArray());
}

// A stored download made for a host the configuration no longer names: the
// session goes to today's origins only, not to the host of the old record.
void TstDlTask::resumedTaskTrustsTodaysOrigins()
{
    TestHttpServer today;
    QVERIFY(today.listen());
    // The record's address is on m_server, which the manager made below does not name.
    const DLTaskInfo info = storeRecord({1000, 0, 0, 0}, QStringLiteral("0000000000000000000000000000000a"));
    DLTaskAccessMgr manager;
    // The session and the place it may go to come from the manager. The record adds neither.
    manager.setCookieHosts({QStringLiteral("http://127.0.0.1:%1").arg(today.port())});
    manager.setRawHeader("Cookie", "NSID=session");
    DLTask *task = manager.get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // Without this the loop below would also pass if nothing had been asked of the old host.
    QVERIFY(!m_server.requests().isEmpty());
    for (const Request &r : m_server.requests())
        QVERIFY2(!r.headers.contains("cookie"), r.method + " " + r.target);
}

// 429 and 503 with Retry-After: the segment (or the size probe) waits as long
// as the server says, shows it, and does not spend the retries meant for
// broken connections. Coming back too early gets a 404, which ends the task.
void TstDlTask::serverAskingToWait_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("busyAnswers");
    // More refusals than retries, so the task can only finish if they are counted apart. With a
    // wait of 0 seconds the test stays short.
    QTest::newRow("503 many more times than the retries") << 503 << QByteArray("0") << DLTask::MaxSegmentRetries + 3;
    QTest::newRow("429 many more times than the retries") << 429 << QByteArray("0") << DLTask::MaxSegmentRetries + 3;
    QTest::newRow("503 for a second, waited for") << 503 << QByteArray("1") << 1;
    // No busy answers to the GETs means that the probe is the one told to wait.
    QTest::newRow("the size probe asked to wait") << 503 << QByteArray("1") << 0;
}

void TstDlTask::serverAskingToWait()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, busyAnswers);
    auto answered = std::make_shared<int>(0);
    auto since = std::make_shared<QElapsedTimer>();
    const qint64 waitMs = retryAfter.toLongLong() * 1000;
    const bool probeWaits = busyAnswers == 0;
    auto probed = std::make_shared<bool>(false);
    // Captured by copy, but the counters are shared pointers, so each call of the script sees the
    // same state.
    serve([=](const Request &r, const QByteArray &c) {
        if (r.method == "HEAD" && probeWaits && !*probed) {
            *probed = true;
            since->start();
            return TestHttpServer::status(status).header("Retry-After", retryAfter);
        }
        if (r.method == "HEAD" && since->isValid() && since->elapsed() < waitMs)
            return TestHttpServer::status(404);
        if (r.method != "GET")
            return plain(r, c);
        if (*answered < busyAnswers) {
            ++*answered;
            // The clock starts anew with each refusal, as each sets its own waiting time.
            since->start();
            return TestHttpServer::status(status).header("Retry-After", retryAfter);
        }
        if (since->isValid() && since->elapsed() < waitMs)
            return TestHttpServer::status(404);
        return plain(r, c);
    });
    // One connection, so GETs come one after the other and can be counted exactly.
    DLTask *task = newTask(QStringLiteral("file.bin"), 1);
    Watch watch(task);
    QList<bool> waiting;
    connect(task, &DLTask::waitingForServerChanged, task, [&waiting](const QString &, bool w) { waiting.append(w); });
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), m_content);
    // The refused GETs and the one that is served, with none in between.
    QCOMPARE(gets().size(), busyAnswers + 1);
    QCOMPARE(m_server.requestsByMethod("HEAD").size(), probeWaits ? 2 : 1);
    QVERIFY(!waiting.isEmpty());
    // The wait must be shown when it begins and taken back in the end, or the task would seem to
    // wait for ever.
    QCOMPARE(waiting.first(), true);
    QCOMPARE(waiting.last(), false);
    QVERIFY(!task->isWaitingForServer());
}

// Two downloads of one file into one folder under one name, started
// together: each owns a partial file of its own and ends under a name of
// its own, with its own bytes.
void TstDlTask::twoTasksOneName()
{
    TestHttpServer other;
    QVERIFY(other.listen());
    const QByteArray otherContent = randomBytes(m_content.size());
    other.setHandler([otherContent](const Request &r) { return TestHttpServer::fileResponse(r, otherContent); });
    DLTask *first = newTask(QStringLiteral("file.bin"));
    DLRequest request(other.url(QStringLiteral("/file")), m_dir, QStringLiteral("file.bin"));
    request.setPreferThreadCount(4);
    DLTask *second = m_mgr->get(request, false);
    m_tasks.append(second);
    Watch firstWatch(first);
    Watch secondWatch(second);
    first->start();
    // Started before the event loop runs again, so the second must choose its name while the first
    // has not finished its file.
    second->start();
    QVERIFY(firstWatch.waitFor(DLTask::TASK_FINISHED));
    QVERIFY(secondWatch.waitFor(DLTask::TASK_FINISHED));
    QVERIFY(first->request().filePath() != second->request().filePath());
    QCOMPARE(readFile(first->request().filePath()), m_content);
    QCOMPARE(readFile(second->request().filePath()), otherContent);
    QStringList names = QDir(m_dir).entryList(QDir::Files);
    names.sort();
    // Two finished files and no partial file left by either.
    QCOMPARE(names, (QStringList{QStringLiteral("file-0.bin"), QStringLiteral("file.bin")}));
}

// A partial file no stored download counts (another process's, running
// now): a new download never writes into it, and it stays as it is.
void TstDlTask::partialFileOfSomeoneElse()
{
    QFile foreign(m_dir + QStringLiteral("/file.bin.peer"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("somebody else's bytes");
    foreign.close();
    DLTask *task = newTask(QStringLiteral("file.bin"));
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    // adjustSaveName() alone would allow file.bin, as it does not look at partial files. The task
    // itself steps aside when it finds one it does not own.
    QCOMPARE(task->request().filePath(), m_dir + QStringLiteral("/file-0.bin"));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file-0.bin")), m_content);
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin.peer")), QByteArray("somebody else's bytes"));
}

// The file was replaced on the server by another of the same size with the
// same validators (within the same second): the pieces compared before the
// resume differ, and the whole file is fetched again.
void TstDlTask::sameSizeReplacedFileStartsOver()
{
    auto content = std::make_shared<QByteArray>(m_content);
    m_server.setHandler([content](const Request &r) {
        Response response = TestHttpServer::fileResponse(r, *content);
        // The same validators before and after, so neither the probe nor If-Range can notice the
        // change.
        response.header("ETag", "\"same\"");
        response.header("Last-Modified", "Mon, 14 Dec 2026 10:00:00 GMT");
        return response;
    });
    const DLTaskInfo info = storeRecord({500000, 400000, 0, 300000}, QStringLiteral("0000000000000000000000000000000b"));
    DLTaskInfo withValidators = info;
    withValidators.setEtag(QStringLiteral("\"same\""));
    withValidators.setLastModified(QStringLiteral("Mon, 14 Dec 2026 10:00:00 GMT"));
    // Stored again under the same identifier, now with the validators the server sends.
    DLTaskAccessMgr::getTransDB()->appendTaskInfo(withValidators);
    DLTaskAccessMgr::getTransDB()->flush();
    // The server's file now: the same size, other bytes in the middle of the
    // second segment's stored part.
    QByteArray replaced = m_content;
    // The changed 64 KiB begin 100000 bytes into the second segment and end at 165536, well inside
    // its 400000 stored bytes.
    for (int i = 0; i < 64 * 1024; ++i)
        replaced[int(info.peerList().at(1).startIndex()) + 100000 + i] = char(i * 7);
    *content = replaced;

    DLTask *task = m_mgr->get(info.identifier());
    QVERIFY(task);
    m_tasks.append(task);
    Watch watch(task);
    task->start();
    QVERIFY(watch.waitFor(DLTask::TASK_FINISHED));
    QCOMPARE(readFile(m_dir + QStringLiteral("/file.bin")), replaced);
    // One piece that differs throws out all stored bytes, those of the other segments too, as they
    // come from the old file.
    QCOMPARE(task->bytesStartOffest(), qint64(0));
}

// More segments than Qt's network access manager connects to one host and
// port at a time: every one of them has its request on the wire at once.
void TstDlTask::eightConnectionsAtOnce()
{
    // Nobody is dropped for silence while the test looks.
    DLTimings::setStallTimeoutMs(120000);
    serve([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        if (r.method == "GET")
            response.stallAfter = 1000;
        return response;
    });
    DLTask *task = newTask(QStringLiteral("file.bin"), 8);
    Watch watch(task);
    task->start();
    QTRY_COMPARE_WITH_TIMEOUT(gets().size(), 8, 20000);
    QSet<qint64> starts;
    for (const Request &r : gets())
        starts.insert(rangeStart(r));
    // Eight different starts, so they are eight segments and not retries of fewer.
    QCOMPARE(starts.size(), 8);
    task->abort();
    QVERIFY(watch.waitFor(DLTask::TASK_STOPPED));
}

void TstDlTask::managerResumables()
{
    DLTransmissionDatabase *db = DLTaskAccessMgr::getTransDB();
    DLTaskAccessMgr second;
    // The database is one for the process: a second manager does not replace it.
    QCOMPARE(DLTaskAccessMgr::getTransDB(), db);
    QSignalSpy firstSpy(m_mgr.get(), &DLTaskAccessMgr::resumablesChanged);
    QSignalSpy secondSpy(&second, &DLTaskAccessMgr::resumablesChanged);

    DLTaskInfo info;
    info.setIdentifier(QStringLiteral("0123456789abcdef0123456789abcdef"));
    info.setRequestUrl(QStringLiteral("http://h/f"));
    info.setDownloadUrl(QStringLiteral("http://h/f"));
    info.setFilePath(m_dir + QStringLiteral("/x.bin"));
    info.setPeerList(DLTask::splitSegments(100, 2, info.filePath() + PEER_TAG));
    db->appendTaskInfo(info);

    // One change reaches both managers, once each, and the signal brings the whole list with it.
    for (QSignalSpy *spy : {&firstSpy, &secondSpy}) {
        QCOMPARE(spy->count(), 1);
        const DLTaskInfoList list = spy->first().first().value<DLTaskInfoList>();
        // Searched for and not compared as a whole, as the list may also hold records of earlier
        // tests.
        QVERIFY(std::any_of(list.begin(), list.end(), [&](const DLTaskInfo &i) { return i == info; }));
    }
    QVERIFY(second.resumables().contains(info));
    db->removeTaskInfo(info);
    QVERIFY(!m_mgr->resumables().contains(info));
    // The removal is announced like the addition.
    QCOMPARE(firstSpy.count(), 2);
}

void TstDlTask::managerGet()
{
    // An empty or unknown identifier gives a null pointer, so callers have to check the result.
    QVERIFY(!m_mgr->get(QString()));
    QVERIFY(!m_mgr->get(QStringLiteral("not-stored")));

    DLTaskInfo info;
    info.setIdentifier(QStringLiteral("fedcba9876543210fedcba9876543210"));
    // Already in sorted order, so the restored request can be compared with it unchanged.
    info.setRequestUrl(QStringLiteral("http://h/f?b=2&a=1"));
    info.setDownloadUrl(QStringLiteral("http://elsewhere/f"));
    info.setFilePath(m_dir + QStringLiteral("/x.bin"));
    info.setPeerList(DLTask::splitSegments(100, 3, info.filePath() + PEER_TAG));
    DLTaskAccessMgr::getTransDB()->appendTaskInfo(info);
    // Stays set on the shared manager, and so applies to each later get() that uses the manager's
    // headers.
    m_mgr->setRawHeader("Cookie", "from-manager");
    m_mgr->setRawHeader(QByteArray(), "ignored");
    QCOMPARE(m_mgr->rawHeaders().size(), 1);

    // The task comes without a parent, so the caller owns it; here the pointer deletes it.
    std::unique_ptr<DLTask> restored(m_mgr->get(info.identifier()));
    QVERIFY(restored);
    QVERIFY(!restored->parent());
    QCOMPARE(restored->status(), DLTask::TASK_STOPPED);
    QCOMPARE(restored->uuid(), info.identifier());
    QCOMPARE(restored->request().requestUrl(), info.requestUrl());
    // The stored download address is not used again. A restored task begins at the request URL, as
    // the data may be somewhere else by now.
    QCOMPARE(restored->request().downloadUrl(), info.requestUrl());
    QCOMPARE(restored->request().savePath(), m_dir);
    QCOMPARE(restored->request().saveName(), QStringLiteral("x.bin"));
    // Taken from the number of stored segments, as the record has no field of its own set for it
    // here.
    QCOMPARE(restored->request().preferThreadCount(), 3);
    QCOMPARE(restored->request().rawHeaders().value("Cookie"), QByteArray("from-manager"));
    DLTaskAccessMgr::getTransDB()->removeTaskInfo(info);

    DLRequest request(QStringLiteral("http://h/f"), m_dir, QStringLiteral("y.bin"));
    request.setRawHeader("Cookie", "from-request");
    std::unique_ptr<DLTask> withManager(m_mgr->get(request, true));
    std::unique_ptr<DLTask> withoutManager(m_mgr->get(request, false));
    // With true the manager's value replaces the request's header of the same name.
    QCOMPARE(withManager->request().rawHeaders().value("Cookie"), QByteArray("from-manager"));
    QCOMPARE(withoutManager->request().rawHeaders().value("Cookie"), QByteArray("from-request"));
    // The same request twice still makes two tasks, each with its own identifier.
    QVERIFY(withManager->uuid() != withoutManager->uuid());
    QCOMPARE(withManager->uuid().size(), 32);
}

QTEST_GUILESS_MAIN(TstDlTask)
#include "tst_dltask.moc"
