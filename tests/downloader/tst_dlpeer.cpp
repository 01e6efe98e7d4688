// One segment connection: which bytes of the partial file it writes, and the
// progress and end it reports, for good answers and for answers that must
// never be written.

#include <limits>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include "downloader/DLTaskEvents.h"
#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTaskInfo.h"
#include "downloader/DLTaskPeer.h"
#include "downloader/DLTaskStateDispatch.h"
#include "tests/support/TestHttpServer.h"
#include "tests/downloader/ReplyMisuseWatch.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

// Runs single DLTaskPeer connections against a local HTTP server and checks what each one leaves
// in the partial file and reports to its sink. Each row of the data table pairs a scripted answer
// with a segment, the expected event text and the byte range that may change. The peer's events
// travel through a DLTaskStateDispatch to the sink, which turns them into short strings the tests
// compare. The server, the content and the partial file's path are set up once, while the file
// itself is refilled before every test or row, so rows do not depend on each other.
typedef TestHttpServer::Response Response;
typedef TestHttpServer::Request Request;
// Builds the answer from the request and the full content. The metatype declaration below lets
// QtTest carry it as a data column.
typedef std::function<Response(const Request &, const QByteArray &)> Script;
Q_DECLARE_METATYPE(Script)

namespace {

// Collects a peer's reports as text: "P<bytes>" for progress (consecutive
// reports summed), "F" for DL_FINISHED, "X" for DL_FAILED, each status
// followed by its hash in hashes.
class Sink : public QObject
{
public:
    QStringList events;
    QStringList hashes;
    qint64 lastDownloadedCount = -1;

    bool event(QEvent *event) override
    {
        if (event->type() == DLProgressEvent::TypeId) {
            auto *e = static_cast<DLProgressEvent *>(event);
            lastDownloadedCount = e->downloadedCount();
            // Summing makes the expected text independent of how the network splits the body:
            // reports of 1000 and 2000 bytes in a row read as "P3000", the same as one report of
            // 3000.
            if (!events.isEmpty() && events.last().startsWith(QLatin1Char('P')))
                events.last() = QStringLiteral("P%1").arg(events.last().mid(1).toLongLong() + e->bytesReceived());
            else
                events.append(QStringLiteral("P%1").arg(e->bytesReceived()));
            return true;
        }
        if (event->type() == DLStatusEvent::TypeId) {
            auto *e = static_cast<DLStatusEvent *>(event);
            // Any status other than DL_FINISHED reads as "X", so a row expecting "F" cannot pass
            // on another status.
            events.append(e->status() == DLStatusEvent::DL_FINISHED ? QStringLiteral("F") : QStringLiteral("X"));
            hashes.append(e->hash());
            return true;
        }
        return QObject::event(event);
    }
    bool ended() const { return events.contains(QStringLiteral("F")) || events.contains(QStringLiteral("X")); }
};

Response plain(const Request &r, const QByteArray &c)
{
    return TestHttpServer::fileResponse(r, c);
}

} // namespace

// The tests share one server and one network manager. A handler stays set on the server until the
// next test replaces it, so a test that needs an answer sets its own first.
class TstDlPeer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void segment_data();
    void segment();
    void unwritablePartialFile();
    void abortWhileConnecting();
    void hashIdentifiesTheSegment();

private:
    QNetworkReply *get(const DLTaskPeerInfo &segment, bool ranged);

    TestHttpServer m_server;
    QNetworkAccessManager m_manager;
    QByteArray m_content;
    QString m_partial;
};

void TstDlPeer::initTestCase()
{
    ReplyMisuseWatch::install();
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY(m_server.listen());
    m_content.resize(10000);
    // The fixed seed gives the same 10000 bytes in every run, so a failing row can be repeated.
    QRandomGenerator generator(99);
    for (char &c : m_content)
        c = static_cast<char>(generator.generate() & 0xff);
    m_partial = TestHome::scratch(QStringLiteral("peer")) + QStringLiteral("/file.bin.peer");
}

void TstDlPeer::cleanup()
{
    // Runs after every row, so a misuse seen during a row is reported against that row.
    QCOMPARE(ReplyMisuseWatch::seen(), 0);
}

void TstDlPeer::init()
{
    // Request counts start from zero for each test; abortWhileConnecting relies on this.
    m_server.clearRequests();
    // Every byte a test expects untouched stays an 'x'.
    QFile file(m_partial);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(m_content.size(), 'x'));
}

QNetworkReply *TstDlPeer::get(const DLTaskPeerInfo &segment, bool ranged)
{
    const QUrl url(m_server.url(QStringLiteral("/file")));
    QNetworkRequest request(url);
    DLTaskHeaderReader::applyRawHeaders(request, url, {}, {});
    // Both ends of an HTTP byte range are inclusive, as is the segment's end index, so no one is
    // added or taken away here.
    if (ranged)
        request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(segment.rangeStart()).arg(segment.endIndex()).toUtf8());
    return m_manager.get(request);
}

void TstDlPeer::segment_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("writtenFrom");
    QTest::addColumn<int>("writtenTo"); // exclusive; everything else stays untouched

    // Stands for an end that is not known. No body reaches this index, so in these rows the end of
    // the segment cannot tell the peer that it is done.
    const quint64 unknown = std::numeric_limits<quint64>::max() - 1;
    // The end column is inclusive and writtenTo is exclusive: 0 to 2999 is 3000 bytes, hence
    // "P3000" and 3000.
    QTest::newRow("one piece, written at the end") << Script(plain) << quint64(0) << quint64(2999) << quint64(0) << true
                                                   << "P3000 F" << 0 << 3000;
    // 500 bytes of the segment count as stored, so writing begins at 1000 + 500 = 1500 and runs to
    // 3999, which is 2500 bytes. The 'x' bytes from 1000 to 1499 must survive.
    QTest::newRow("continues from the stored count") << Script(plain) << quint64(1000) << quint64(3999) << quint64(500)
                                                     << true << "P2500 F" << 1500 << 4000;
    QTest::newRow("larger than the write threshold") << Script(plain) << quint64(0) << quint64(9999) << quint64(0)
                                                     << true << "P10000 F" << 0 << 10000;
    // All 1000 bytes of 0 to 999 are already stored, so nothing is left to ask for, and a 416
    // counts as success without any progress report.
    QTest::newRow("complete segment answered 416") << Script([](const Request &, const QByteArray &) {
        return TestHttpServer::status(416);
    }) << quint64(0) << quint64(999) << quint64(1000) << true << "F" << 0 << 0;
    // The body starts at byte 0 of the file while the segment starts at 5000; writing it there
    // would put the wrong bytes in place, so the peer must fail before its first write.
    QTest::newRow("range ignored, whole body") << Script([](const Request &, const QByteArray &c) {
        Response response;
        response.body = c;
        return response;
    }) << quint64(5000) << quint64(7999) << quint64(0) << true << "X" << 0 << 0;
    // Header and body agree with each other but sit one byte past the requested 5000 to 7999. The
    // length is right, so only comparing the range's start and end reveals the shift.
    QTest::newRow("Content-Range of another range") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.headers.clear();
        response.header("Content-Range", "bytes 5001-8000/10000");
        response.body = c.mid(5001, 3000);
        return response;
    }) << quint64(5000) << quint64(7999) << quint64(0) << true << "X" << 0 << 0;
    // The body is the right one, yet without the header nothing confirms its position, so it must
    // be refused.
    QTest::newRow("Content-Range missing") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.headers.clear();
        return response;
    }) << quint64(5000) << quint64(7999) << quint64(0) << true << "X" << 0 << 0;
    // The answer carries 1500 bytes for a segment of 1000. The first 1000 are kept and the segment
    // finishes; the other 500 must not spill over from 9000, where another segment's bytes could
    // lie.
    QTest::newRow("body longer than the range") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.body = c.mid(8000, 1500);
        return response;
    }) << quint64(8000) << quint64(8999) << quint64(0) << true << "P1000 F" << 8000 << 9000;
    // Bytes that arrived before the drop are written and counted although the end is a failure.
    QTest::newRow("connection dropped") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.dropAfter = 1000;
        return response;
    }) << quint64(0) << quint64(2999) << quint64(0) << true << "P1000 X" << 0 << 1000;
    // The error page's text must not land in the partial file.
    QTest::newRow("not found") << Script([](const Request &, const QByteArray &) {
        Response response;
        response.status = 404;
        response.body = "not here";
        return response;
    }) << quint64(0) << quint64(2999) << quint64(0) << true << "X" << 0 << 0;
    QTest::newRow("unknown size, whole body") << Script(plain) << quint64(0) << unknown << quint64(0) << false
                                              << "P10000 F" << 0 << 10000;
    // Together with the row above: with no known end, a full body finishes, while one cut at 6000
    // of 10000 bytes must fail rather than pass as a shorter file.
    QTest::newRow("unknown size, cut short") << Script([](const Request &r, const QByteArray &c) {
        Response response = plain(r, c);
        response.dropAfter = 6000;
        return response;
    }) << quint64(0) << unknown << quint64(0) << false << "P6000 X" << 0 << 6000;
}

void TstDlPeer::segment()
{
    QFETCH(Script, script);
    QFETCH(quint64, start);
    QFETCH(quint64, end);
    QFETCH(quint64, completed);
    QFETCH(bool, ranged);
    QFETCH(QString, events);
    QFETCH(int, writtenFrom);
    QFETCH(int, writtenTo);
    const QByteArray content = m_content;
    // Script and content are captured by value because the handler stays with the server after
    // this function returns.
    m_server.setHandler([script, content](const Request &r) { return script(r, content); });

    DLTaskPeerInfo info;
    info.setStartIndex(start);
    info.setEndIndex(end);
    info.setCompletedCount(completed);
    info.setFilePath(m_partial);
    // Declared before the peer and so destroyed after it: the peer never outlives the receiver of
    // its events.
    Sink sink;
    auto *dispatch = new DLTaskStateDispatch(&sink);
    // The request is already under way here, but its reply signals only from the event loop, so
    // the peer is in place before the first of them.
    DLTaskPeer peer(dispatch, info, get(info, ranged), nullptr);
    QVERIFY(!peer.hash().isEmpty());
    QTRY_VERIFY(sink.ended());
    QVERIFY(peer.isFinished());
    // Every event of the end has come once the sink reads so.
    QTRY_COMPARE(sink.events.join(QLatin1Char(' ')), events);
    // Exactly one end is reported, and it carries the peer's own hash; a second status would add
    // another entry.
    QCOMPARE(sink.hashes, QStringList{peer.hash()});
    // Counts only what this connection wrote: 2500 in the continuing row, without the 500 stored
    // earlier.
    QCOMPARE(peer.doneCount(), quint64(writtenTo - writtenFrom));
    // The count in progress events does include the stored bytes: 2500 + 500 = 3000 in the
    // continuing row. It stays -1 when no progress was reported, and the check is skipped.
    if (sink.lastDownloadedCount >= 0)
        QCOMPARE(sink.lastDownloadedCount, qint64(writtenTo - writtenFrom + info.dlCompleted()));

    QFile file(m_partial);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // The peer must neither truncate the existing file nor make it grow.
    QCOMPARE(after.size(), m_content.size());
    QCOMPARE(after.mid(writtenFrom, writtenTo - writtenFrom), m_content.mid(writtenFrom, writtenTo - writtenFrom));
    QCOMPARE(after.left(writtenFrom), QByteArray(writtenFrom, 'x'));
    QCOMPARE(after.mid(writtenTo), QByteArray(m_content.size() - writtenTo, 'x'));
}

void TstDlPeer::unwritablePartialFile()
{
    const QString blocker = TestHome::scratch(QStringLiteral("peer")) + QStringLiteral("/a-file");
    QFile(blocker).open(QIODevice::WriteOnly);
    DLTaskPeerInfo info;
    info.setEndIndex(999);
    // The path runs through a regular file, so no directory can be created there, whatever rights
    // the test runs with.
    info.setFilePath(blocker + QStringLiteral("/sub/file.bin.peer"));
    Sink sink;
    auto *dispatch = new DLTaskStateDispatch(&sink);
    // Must precede the constructor, which already tries to open the file. The test also fails if
    // the message never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("open error for ")));
    DLTaskPeer peer(dispatch, info, get(info, true), nullptr);
    QVERIFY(peer.isFinished());
    QVERIFY(peer.hash().isEmpty());
    QTRY_COMPARE(sink.events, QStringList{QStringLiteral("X")});
    // The failure is still reported once, with an empty hash, as the peer never got one.
    QCOMPARE(sink.hashes, QStringList{QString()});
}

void TstDlPeer::abortWhileConnecting()
{
    m_server.setHandler([](const Request &) {
        Response response;
        response.silent = true;
        return response;
    });
    // With nothing stored an abort is a failure; with all 1000 bytes of 0 to 999 stored the
    // segment is complete, and the same abort ends as finished.
    for (const quint64 completed : {quint64(0), quint64(1000)}) {
        DLTaskPeerInfo info;
        info.setEndIndex(999);
        info.setCompletedCount(completed);
        info.setFilePath(m_partial);
        Sink sink;
        auto *dispatch = new DLTaskStateDispatch(&sink);
        DLTaskPeer peer(dispatch, info, get(info, true), nullptr);
        // Waits until the request has reached the server, so the abort hits a connection awaiting
        // its answer. Requests add up over both passes, hence 1 and then 2.
        QTRY_COMPARE(m_server.requests().size(), completed ? 2 : 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Http header error with \\[code=0\\]")));
        peer.abort();
        // The end is handled inside abort(): no event loop needed.
        QVERIFY(peer.isFinished());
        QTRY_COMPARE(sink.events, QStringList{completed ? QStringLiteral("F") : QStringLiteral("X")});
    }
}

void TstDlPeer::hashIdentifiesTheSegment()
{
    DLTaskPeerInfo a;
    a.setStartIndex(25);
    a.setEndIndex(49);
    a.setFilePath(QStringLiteral("/x.peer"));
    DLTaskPeerInfo b = a;
    b.setCompletedCount(20);
    b.setFilePath(QStringLiteral("/y.peer"));
    const QString url = QStringLiteral("http://h/f?b=2&a=1");
    // Stored count and file path differ between the two but do not enter the hash, so a segment
    // keeps its identity as it progresses.
    QCOMPARE(DLTaskPeer::peerHash(a, url), DLTaskPeer::peerHash(b, url));
    // Pins the exact recipe: start index, end index and URL joined without separators, here 25, 49
    // and the address, then SHA-1 in hex. The query keeps its order, b before a.
    QCOMPARE(DLTaskPeer::peerHash(a, url),
             QString::fromLatin1(QCryptographicHash::hash("2549http://h/f?b=2&a=1", QCryptographicHash::Sha1).toHex()));
    b.setEndIndex(50);
    QVERIFY(DLTaskPeer::peerHash(a, url) != DLTaskPeer::peerHash(b, url));
    QVERIFY(DLTaskPeer::peerHash(a, url) != DLTaskPeer::peerHash(a, QStringLiteral("http://h/g")));
}

QTEST_GUILESS_MAIN(TstDlPeer)
#include "tst_dlpeer.moc"
