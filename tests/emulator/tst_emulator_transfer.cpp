// File content endpoint (HEAD, ranges) and every fault mode of the emulator.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

#include "tests/support/EmulatorProcess.h"
#include "tests/emulator/EmulatorTestClient.h"
#include "tests/support/TestHome.h"

namespace {
// 3145728 + 17 = 3145745 bytes, so valid offsets run from 0 to 3145744. The data rows hold fixed
// offsets that rely on this size: below 3000001 bytes, for example, the "open end" row would start
// past the end of the file and no longer expect 206.
constexpr qint64 kBigSize = 3 * 1024 * 1024 + 17; // not a multiple of any buffer size
// Used both as the path parameter of a URL and, appended to diskDir(), as the file on disk.
// refusals_data() spells the same path out percent-encoded, so the two have to change together.
const QString kBigPath = QStringLiteral("/Downloads/big-download.bin");
} // namespace

// One emulator process, one session and one copy of the big file are set up once and shared by the
// tests. A test arms a fault through a control URL, sends requests with m_client and compares the
// answers with m_content. Qt Test runs cleanup() after each function and data row, so no fault
// reaches the next one.
class TstEmulatorTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void headReportsSize();
    void ranges_data();
    void ranges();
    void refusals_data();
    void refusals();
    void parallelSegments();

    void faults_data();
    void faults();
    void faultCount();
    void statusSaysWhenToComeBack();
    void faultForOneParameterValue();
    void silentUntilReset();
    void expireSession();
    void requestLog();
    void controlRejectsBadFaults_data();
    void controlRejectsBadFaults();
    void givenPortsAndCertificate();

private:
    QString fileUrl(const QString &path, bool https = false) const;
    QByteArray slice(qint64 first, qint64 last) const;

    EmulatorProcess m_emu;
    EmulatorTestClient m_client;
    // Shared by the tests and expected to stay valid across resets. A test that ends a session has
    // to create its own, as expireSession() does.
    EmulatorSession m_session;
    // The big file as read from the emulator's disk, the reference for the body checks. The tests
    // must not change that file, since this copy is read only once.
    QByteArray m_content;
};

// The order matters: the emulator has to be running before its settings can be applied, a session
// created or its disk read. If a check fails here, Qt Test skips the test functions.
void TstEmulatorTransfer::initTestCase()
{
    // Qt derives its settings and standard locations from these two names, so they are set before
    // anything looks up a path.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    QVERIFY2(m_emu.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"), QString::number(kBigSize)}),
             qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
    m_session = m_emu.createSession(QStringLiteral("demo"));
    QVERIFY(m_session.isValid());
    // Reads the file straight from the disk directory and not over HTTP, so the expected bytes do
    // not depend on the endpoint under test.
    QFile file(m_emu.diskDir() + kBigPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_content = file.readAll();
    QCOMPARE(m_content.size(), kBigSize);
}

// A failed check returns from the test function at once and skips any reset written further down
// in it. This one still runs, so faults armed with count=0 do not outlive their test. Sessions
// survive the reset: faultCount() goes on using m_session right after one.
void TstEmulatorTransfer::cleanup()
{
    m_emu.control(QStringLiteral("/_emulator/reset"));
}

// The path is encoded in full, slashes included: /Downloads becomes %2FDownloads. It comes last in
// the query, and method=download comes first, which faultCount() relies on for its prefix match.
// The origins are known only once the emulator has started.
QString TstEmulatorTransfer::fileUrl(const QString &path, bool https) const
{
    return (https ? m_emu.httpsOrigin() : m_emu.httpOrigin()) + QStringLiteral("/rest/2.0/pcs/file?method=download&app_id=250528&path=")
        + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

// Both ends are inclusive, as in a Range header: slice(10, 20) gives 11 bytes. The casts to int
// hold because the content is only about 3 MB.
QByteArray TstEmulatorTransfer::slice(qint64 first, qint64 last) const
{
    return m_content.mid(int(first), int(last - first + 1));
}

void TstEmulatorTransfer::headReportsSize()
{
    // Runs over HTTP first and then HTTPS. HEAD has to announce the full size while sending no
    // body.
    for (bool https : {false, true}) {
        const HttpReply reply = m_client.head(fileUrl(kBigPath, https), m_session.cookieHeader());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Length").toLongLong(), kBigSize);
        QVERIFY(reply.body.isEmpty());
    }
}

// first and last are the inclusive offsets of the expected body. For status 416 there is no body,
// and first is a marker instead: -1 means the answer must name the file size, -2 means that header
// is not checked.
void TstEmulatorTransfer::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");

    const qint64 end = kBigSize - 1;
    QTest::newRow("no range") << QByteArray() << 200 << qint64(0) << end;
    QTest::newRow("first byte") << QByteArray("bytes=0-0") << 206 << qint64(0) << qint64(0);
    // Starts one byte before the 1 MiB mark (1048576) and ends on the first byte after 2 MiB
    // (offset 2097152), so the 1048578 bytes cross both boundaries.
    QTest::newRow("middle") << QByteArray("bytes=1048575-2097152") << 206 << qint64(1048575) << qint64(2097152);
    QTest::newRow("last byte") << QByteArray("bytes=" + QByteArray::number(end) + "-" + QByteArray::number(end)) << 206 << end << end;
    QTest::newRow("open end") << QByteArray("bytes=3000000-") << 206 << qint64(3000000) << end;
    // A suffix range counts from the end: the last 500 bytes are 3145245 to 3145744, hence end -
    // 499.
    QTest::newRow("suffix") << QByteArray("bytes=-500") << 206 << end - 499 << end;
    QTest::newRow("end past size is clipped") << QByteArray("bytes=100-99999999") << 206 << qint64(100) << end;
    // A request for several ranges gets a plain 200 with the whole file, not a multipart answer,
    // so the expected body is the full content.
    QTest::newRow("several ranges: whole body") << QByteArray("bytes=0-9,20-29") << 200 << qint64(0) << end;
    // The size itself is the first offset that does not exist, one past the last byte, so this is
    // the nearest start that must be refused.
    QTest::newRow("start at size") << QByteArray("bytes=" + QByteArray::number(kBigSize) + "-") << 416 << qint64(-1) << qint64(-1);
    QTest::newRow("start past size") << QByteArray("bytes=" + QByteArray::number(kBigSize + 10) + "-" + QByteArray::number(kBigSize + 20))
                                     << 416 << qint64(-1) << qint64(-1);
    // Refused by the HTTP layer before any handler: no size in the answer.
    QTest::newRow("start after end") << QByteArray("bytes=500-100") << 416 << qint64(-2) << qint64(-2);
}

void TstEmulatorTransfer::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, last);

    HeaderList headers;
    // An empty range means no Range header at all, which is a different request from one with an
    // empty value.
    if (!range.isEmpty())
        headers.append({"Range", range});
    const HttpReply reply = m_client.get(fileUrl(kBigPath), m_session.cookieHeader(), headers);
    QCOMPARE(reply.status, status);
    // Must return here: first and last are markers in the 416 rows, and the length and body checks
    // below would compute with them.
    if (status == 416) {
        if (first == -1)
            QCOMPARE(reply.header("Content-Range"), QByteArray("bytes */" + QByteArray::number(kBigSize)));
        QVERIFY(reply.body.isEmpty());
        return;
    }
    // The length is that of the part sent, not of the file: for bytes=0-0 it is 0 - 0 + 1 = 1.
    QCOMPARE(reply.header("Content-Length").toLongLong(), last - first + 1);
    QVERIFY(reply.body == slice(first, last));
    if (status == 206) {
        QCOMPARE(reply.header("Content-Range"),
                 QByteArray("bytes " + QByteArray::number(first) + "-" + QByteArray::number(last) + "/" + QByteArray::number(kBigSize)));
    } else {
        // A 200 carries the whole file, so a Content-Range here would wrongly mark it as a part.
        QVERIFY(reply.header("Content-Range").isEmpty());
    }
}

// Qt Test calls this after initTestCase(), so the emulator's origin is already known when the URLs
// are built.
void TstEmulatorTransfer::refusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<int>("status");

    const QString base = m_emu.httpOrigin() + QStringLiteral("/rest/2.0/pcs/file?app_id=250528");
    QTest::newRow("no session") << fileUrl(kBigPath) << false << 403;
    // Built from base because fileUrl() fixes method=download. The path is valid, so only the
    // method can be the cause of the 400.
    QTest::newRow("wrong method") << base + QStringLiteral("&method=list&path=%2FDownloads%2Fbig-download.bin") << true << 400;
    QTest::newRow("missing file") << fileUrl(QStringLiteral("/Downloads/nothing.bin")) << true << 404;
    QTest::newRow("directory") << fileUrl(QStringLiteral("/Downloads")) << true << 404;
    QTest::newRow("dot-dot") << fileUrl(QStringLiteral("/Downloads/../../etc/passwd")) << true << 404;
    QTest::newRow("relative") << fileUrl(QStringLiteral("Downloads/setup.exe")) << true << 404;
    // Goes through the /escape link that refusals() creates. Were the link followed, the request
    // would reach /etc/passwd.
    QTest::newRow("link out of the disk") << fileUrl(QStringLiteral("/escape/passwd")) << true << 404;
    QTest::newRow("link to a file") << fileUrl(QStringLiteral("/Documents/linked.txt")) << true << 404;
}

void TstEmulatorTransfer::refusals()
{
    QFETCH(QString, url);
    QFETCH(bool, withSession);
    QFETCH(int, status);

    // Links inside the disk that point outside it (or anywhere) are never followed.
    QFile::link(QStringLiteral("/etc"), m_emu.diskDir() + QStringLiteral("/escape"));
    // Unlike /escape, this link points to a file inside the disk, and it is refused with 404 as
    // well. Both link calls run again for each row, and their results are not checked, so a link
    // left from an earlier row does no harm.
    QFile::link(m_emu.diskDir() + QStringLiteral("/Documents/readme.txt"), m_emu.diskDir() + QStringLiteral("/Documents/linked.txt"));

    const HttpReply reply = m_client.get(url, withSession ? m_session.cookieHeader() : QByteArray());
    QCOMPARE(reply.status, status);
    // Each refusal must carry a JSON body with an errno, whatever the HTTP status. The check for
    // "root:" below makes sure no content of the system's password file came through the link or
    // the dot-dot path.
    QVERIFY(reply.json().contains(QStringLiteral("errno")));
    QVERIFY(!reply.body.contains("root:"));
}

void TstEmulatorTransfer::parallelSegments()
{
    // Two files with four connections each, as downloads run them.
    QNetworkAccessManager manager;
    // Keeps a reply together with the range it asked for, so that the answers can be checked in
    // any order of arrival. The offsets are inclusive.
    struct Segment {
        QNetworkReply *reply;
        QString path;
        qint64 first;
        qint64 last;
    };
    QList<Segment> segments;
    QFile other(m_emu.diskDir() + QStringLiteral("/Pictures/sunset.png"));
    QVERIFY(other.open(QIODevice::ReadOnly));
    const QByteArray otherContent = other.readAll();
    for (const auto &file : {qMakePair(kBigPath, qint64(m_content.size())), qMakePair(QStringLiteral("/Pictures/sunset.png"), qint64(otherContent.size()))}) {
        // Integer division, so the last segment takes the remainder. For the big file the block is
        // 3145745 / 4 = 786436 bytes; segment 3 runs from 2359308 to 3145744 and has 786437 bytes,
        // one more than the others.
        const qint64 block = file.second / 4;
        for (int i = 0; i < 4; ++i) {
            const qint64 first = i * block;
            const qint64 last = i == 3 ? file.second - 1 : first + block - 1;
            QNetworkRequest request{QUrl(fileUrl(file.first, true))};
            request.setRawHeader("Cookie", m_session.cookieHeader());
            request.setRawHeader("Range", "bytes=" + QByteArray::number(first) + "-" + QByteArray::number(last));
            segments.append({manager.get(request), file.first, first, last});
        }
    }
    // All requests are started before the first wait. The wait spins the event loop, which drives
    // every pending reply, so later segments often have finished by the time their turn comes. The
    // limit applies to each wait, not to the whole set.
    for (const Segment &s : segments)
        QTRY_VERIFY_WITH_TIMEOUT(s.reply->isFinished(), 30000);
    for (const Segment &s : segments) {
        QCOMPARE(s.reply->error(), QNetworkReply::NoError);
        QCOMPARE(s.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        const QByteArray &content = s.path == kBigPath ? m_content : otherContent;
        QVERIFY(s.reply->readAll() == content.mid(int(s.first), int(s.last - s.first + 1)));
        delete s.reply;
    }
}

// Each row arms one fault and describes the answer to a single GET of the big file. faults()
// compares the body with the start of the file, so a row with bodyBytes above 0 needs an answer
// that begins at byte 0.
void TstEmulatorTransfer::faults_data()
{
    QTest::addColumn<QString>("fault");    // the query of /_emulator/fault after path=
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");       // expected status, 0 = the transfer fails
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<qint64>("bodyBytes"); // -1 = don't check
    QTest::addColumn<qint64>("minMs");

    const QString self = fileUrl(kBigPath);
    const QByteArray elsewhere = "http://127.0.0.1:1/elsewhere";
    QTest::newRow("latency") << QStringLiteral("mode=latency&ms=700") << QByteArray() << 200 << QByteArray() << kBigSize << qint64(700);
    QTest::newRow("status") << QStringLiteral("mode=status&code=503") << QByteArray() << 503 << QByteArray() << qint64(-1) << qint64(0);
    // The target is percent-encoded because it is itself a parameter value in the control URL; the
    // Location header is expected to hold it decoded.
    QTest::newRow("redirect") << QStringLiteral("mode=redirect&to=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(elsewhere)))
                              << QByteArray() << 302 << elsewhere << qint64(-1) << qint64(0);
    // Location must equal the URL just requested, so a client that follows it comes back to the
    // same place.
    QTest::newRow("redirect loop") << QStringLiteral("mode=redirect-loop") << QByteArray() << 302 << self.toLatin1() << qint64(-1) << qint64(0);
    // Location comes with status 200 and the complete body: here the header alone must not count
    // as a redirect.
    QTest::newRow("200 with Location") << QStringLiteral("mode=location200&to=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(elsewhere)))
                                       << QByteArray() << 200 << elsewhere << kBigSize << qint64(0);
    QTest::newRow("drop") << QStringLiteral("mode=drop&bytes=100000") << QByteArray() << 0 << QByteArray() << qint64(100000) << qint64(0);
    // The range starts at byte 10, but as no body byte may arrive, the comparison with the start
    // of the file is between two empty arrays.
    QTest::newRow("drop at once") << QStringLiteral("mode=drop&bytes=0") << QByteArray("bytes=10-20") << 0 << QByteArray() << qint64(0) << qint64(0);
    QTest::newRow("ignore range") << QStringLiteral("mode=ignore-range") << QByteArray("bytes=10-20") << 200 << QByteArray() << kBigSize << qint64(0);
    // 400000 bytes at a rate of 400000 should take about one second. The floor of 900 ms leaves
    // some slack for timing while still failing if the body arrives unthrottled.
    QTest::newRow("throttle") << QStringLiteral("mode=throttle&rate=400000") << QByteArray("bytes=0-399999") << 206 << QByteArray()
                              << qint64(400000) << qint64(900);
}

void TstEmulatorTransfer::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(qint64, bodyBytes);
    QFETCH(qint64, minMs);

    // Starts at 0, so the check below fails unless control() stored the status of the control
    // request. Without it, a fault that was refused would only show up later as a puzzling normal
    // answer.
    int armed = 0;
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&") + fault, &armed);
    QCOMPARE(armed, 200);
    HeaderList headers;
    if (!range.isEmpty())
        headers.append({"Range", range});
    const HttpReply reply = m_client.get(fileUrl(kBigPath), m_session.cookieHeader(), headers);
    if (status == 0) {
        // Cut short. Qt does not always report a connection closed before
        // Content-Length as an error, so the short body is what counts.
        QVERIFY2(reply.error != QNetworkReply::NoError || reply.body.size() < reply.header("Content-Length").toLongLong(),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(reply.error).arg(reply.status).arg(reply.body.size()).arg(QString::fromLatin1(reply.header("Content-Length")))));
    } else {
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Location"), location);
    }
    // Also runs for the cut transfers: "drop" must deliver exactly the first 100000 bytes, neither
    // fewer nor altered ones.
    if (bodyBytes >= 0) {
        QCOMPARE(qint64(reply.body.size()), bodyBytes);
        QVERIFY(reply.body == m_content.left(int(bodyBytes)));
    }
    // Only a lower bound: a slow machine may take longer without failing the test. Rows without a
    // time demand use 0, which always passes.
    QVERIFY2(reply.elapsedMs >= minMs, qPrintable(QString::number(reply.elapsedMs)));

    // Armed for one request: the next one is served normally.
    const HttpReply after = m_client.get(fileUrl(kBigPath), m_session.cookieHeader(), {{"Range", "bytes=10-20"}});
    QCOMPARE(after.status, 206);
    QVERIFY(after.body == slice(10, 20));
}

// A busy server's answer tells when to come back only when asked to.
void TstEmulatorTransfer::statusSaysWhenToComeBack()
{
    // No count is given, so this fault is used up by the GET that follows. The second fault has
    // the same code but no retry-after, which shows that the 7 is not carried over from the first.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&mode=status&code=503&retry-after=7"));
    const HttpReply busy = m_client.get(fileUrl(kBigPath), m_session.cookieHeader());
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.header("Retry-After"), QByteArray("7"));
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&mode=status&code=503"));
    const HttpReply plain = m_client.get(fileUrl(kBigPath), m_session.cookieHeader());
    QCOMPARE(plain.status, 503);
    QCOMPARE(plain.header("Retry-After"), QByteArray());
}

void TstEmulatorTransfer::faultCount()
{
    // wrong-range is used up only by ranged GETs: the HEAD in between does not count.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&mode=wrong-range&count=2"));
    for (int i = 0; i < 2; ++i) {
        const HttpReply reply = m_client.get(fileUrl(kBigPath), m_session.cookieHeader(), {{"Range", "bytes=100-199"}});
        QCOMPARE(reply.status, 206);
        QVERIFY(reply.header("Content-Range") != QByteArray("bytes 100-199/" + QByteArray::number(kBigSize)));
        // The body is what the (wrong) header announces.
        const QByteArray announced = reply.header("Content-Range").mid(6).split('/').first();
        // For an answer such as "bytes 100-199/3145745", mid(6) drops "bytes ", the split at the
        // slash leaves "100-199", and the split at the dash gives the two offsets to compare.
        QVERIFY(reply.body == slice(announced.split('-').at(0).toLongLong(), announced.split('-').at(1).toLongLong()));
        QCOMPARE(m_client.head(fileUrl(kBigPath), m_session.cookieHeader()).status, 200);
    }
    // Both uses are spent, so the same ranged GET is now answered with the range it asked for.
    QCOMPARE(m_client.get(fileUrl(kBigPath), m_session.cookieHeader(), {{"Range", "bytes=100-199"}}).header("Content-Range"),
             QByteArray("bytes 100-199/" + QByteArray::number(kBigSize)));

    // count=0: until reset; a prefix with "?" matches path and query.
    m_emu.control(QStringLiteral("/_emulator/fault?path=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/rest/2.0/pcs/file?method=download")))
                  + QStringLiteral("&mode=status&code=500&count=0"));
    // Three hits in a row, where a fault without a count would be gone after one. HEAD requests
    // trigger this mode, unlike wrong-range above.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_client.head(fileUrl(kBigPath), m_session.cookieHeader()).status, 500);
    // The same parameters in another order: the query starts with app_id, so the text no longer
    // begins with the armed prefix and the request is served normally.
    QCOMPARE(m_client.head(m_emu.httpOrigin() + QStringLiteral("/rest/2.0/pcs/file?app_id=1&method=download&path=%2FDownloads%2Fsetup.exe"),
                           m_session.cookieHeader()).status,
             200);
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QCOMPARE(m_client.head(fileUrl(kBigPath), m_session.cookieHeader()).status, 200);
}

void TstEmulatorTransfer::faultForOneParameterValue()
{
    // Only the listing of one folder fails, whatever else its query holds; the
    // value is compared decoded.
    int armed = 0;
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=status&code=500&count=0&param=dir&value=")
                      + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/Music/live"))),
                  &armed);
    QCOMPARE(armed, 200);
    // Puts order before dir and the token after it, so the fault has to find the parameter by name
    // and not by its place in the query. The folder is sent percent-encoded, as %2FMusic%2Flive.
    const auto list = [this](const QString &dir) {
        return m_client.get(m_emu.httpsOrigin() + QStringLiteral("/api/list?order=name&dir=")
                                + QString::fromLatin1(QUrl::toPercentEncoding(dir)) + QStringLiteral("&qzstoken=")
                                + m_session.qzstoken,
                            m_session.cookieHeader());
    };
    QCOMPARE(list(QStringLiteral("/Music/live")).status, 500);
    QCOMPARE(list(QStringLiteral("/Music/live")).status, 500);
    const HttpReply other = list(QStringLiteral("/Music"));
    QCOMPARE(other.status, 200);
    // A missing errno would read as 0 with a plain toInt() and look like success. The default of
    // -1 makes that case fail.
    QCOMPARE(other.json().value(QStringLiteral("errno")).toInt(-1), 0);
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QCOMPARE(list(QStringLiteral("/Music/live")).status, 200);
}

void TstEmulatorTransfer::silentUntilReset()
{
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=silent"));
    const QString url = m_emu.httpsOrigin() + QStringLiteral("/api/list?dir=%2F&qzstoken=") + m_session.qzstoken;
    // Uses request() directly to pass a short timeout, since no answer is going to come. With no
    // response received, the status stays 0.
    const HttpReply silent = m_client.request("GET", url, {{"Cookie", m_session.cookieHeader()}}, QByteArray(), 1500);
    QVERIFY(silent.timedOut);
    QCOMPARE(silent.status, 0);
    m_emu.control(QStringLiteral("/_emulator/reset"));
    // The same URL as before, so the normal answer can only come from the reset and not from a
    // change in the request.
    const HttpReply after = m_client.get(url, m_session.cookieHeader());
    QCOMPARE(after.status, 200);
    QCOMPARE(after.json().value(QStringLiteral("errno")).toInt(-1), 0);
}

void TstEmulatorTransfer::expireSession()
{
    // A session of its own, because the fault ends it for good and m_session is still needed by
    // the other tests. Both belong to the same user, so the last check also shows that one session
    // ends and not all of that user's.
    const EmulatorSession session = m_emu.createSession(QStringLiteral("demo"));
    const QString url = m_emu.httpsOrigin() + QStringLiteral("/api/list?dir=%2F&qzstoken=") + session.qzstoken;
    QCOMPARE(m_client.get(url, session.cookieHeader()).json().value(QStringLiteral("errno")).toInt(-1), 0);
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/&mode=expire-session"));
    // The request that meets the fault already gets -6. The fault is then used up, so the repeated
    // -6 below comes from the ended session itself.
    QCOMPARE(m_client.get(url, session.cookieHeader()).json().value(QStringLiteral("errno")).toInt(), -6);
    // The session stays ended, for every endpoint that checks it.
    QCOMPARE(m_client.get(url, session.cookieHeader()).json().value(QStringLiteral("errno")).toInt(), -6);
    // The same ended session shows differently by endpoint: errno -6 from the API, 403 for file
    // content and a redirect (302) for the page.
    QCOMPARE(m_client.head(fileUrl(kBigPath), session.cookieHeader()).status, 403);
    QCOMPARE(m_client.head(m_emu.httpOrigin() + QStringLiteral("/disk/home"), session.cookieHeader()).status, 302);
    // Other sessions live on.
    QCOMPARE(m_client.head(fileUrl(kBigPath), m_session.cookieHeader()).status, 200);
}

void TstEmulatorTransfer::requestLog()
{
    // Requests of earlier tests would otherwise be in the log and break the exact counts below.
    m_emu.control(QStringLiteral("/_emulator/requests/clear"));
    // Holds the characters that separate or escape form fields (&, =, +, %), plus quotes, spaces
    // and non-ASCII text, so any decoding or re-encoding of the logged body would show.
    const QString value = QStringLiteral("a&b=c+d%e \"q\" Grüße 東京");
    const QByteArray form = EmulatorTestClient::form({{QStringLiteral("filelist"), QStringLiteral("[]")}, {QStringLiteral("note"), value}});
    m_client.post(m_emu.httpsOrigin() + QStringLiteral("/api/filemanager?opera=delete&qzstoken=") + m_session.qzstoken,
                  m_session.cookieHeader(), form);
    m_client.head(fileUrl(kBigPath), m_session.cookieHeader());

    // The filter leaves out the HEAD, whose path starts with /rest/, so only the POST remains.
    const QJsonArray logged = QJsonDocument::fromJson(m_emu.control(QStringLiteral("/_emulator/requests?path=/api/"))).array();
    QCOMPARE(logged.size(), 1);
    const QJsonObject r = logged.first().toObject();
    QCOMPARE(r.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(r.value(QStringLiteral("path")).toString(), QStringLiteral("/api/filemanager"));
    QCOMPARE(r.value(QStringLiteral("query")).toObject().value(QStringLiteral("opera")).toString(), QStringLiteral("delete"));
    // The log must hold the body as it was sent, still form-encoded, and not the decoded fields.
    QCOMPARE(r.value(QStringLiteral("body")).toString().toUtf8(), form);
    QCOMPARE(r.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Content-Length")).toString().toInt(), form.size());
    QCOMPARE(r.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Cookie")).toString().toUtf8(), m_session.cookieHeader());

    // Oldest first, across paths; control requests are not logged.
    const QJsonArray all = QJsonDocument::fromJson(m_emu.control(QStringLiteral("/_emulator/requests"))).array();
    // Two entries: the POST and the HEAD. The control requests sent in between, the filtered log
    // query among them, must not appear. If there are too many, the message prints the whole log
    // to show which ones slipped in.
    QVERIFY2(all.size() == 2, all.size() > 2 ? qPrintable(QJsonDocument(all).toJson()) : "");
    QCOMPARE(all.at(1).toObject().value(QStringLiteral("method")).toString(), QStringLiteral("HEAD"));
    m_emu.control(QStringLiteral("/_emulator/requests/clear"));
    QCOMPARE(QJsonDocument::fromJson(m_emu.control(QStringLiteral("/_emulator/requests"))).array().size(), 0);
}

// Each row has one thing wrong and is otherwise complete, so the 400 can be put down to that one
// parameter.
void TstEmulatorTransfer::controlRejectsBadFaults_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("unknown mode") << QStringLiteral("path=/api&mode=explode");
    QTest::newRow("relative path") << QStringLiteral("path=api&mode=silent");
    QTest::newRow("status without valid code") << QStringLiteral("path=/api&mode=status&code=99");
    QTest::newRow("redirect without target") << QStringLiteral("path=/api&mode=redirect");
    QTest::newRow("throttle without rate") << QStringLiteral("path=/api&mode=throttle");
    QTest::newRow("negative count") << QStringLiteral("path=/api&mode=silent&count=-1");
    QTest::newRow("negative retry-after") << QStringLiteral("path=/api&mode=status&code=503&retry-after=-1");
}

void TstEmulatorTransfer::controlRejectsBadFaults()
{
    QFETCH(QString, query);
    int status = 0;
    m_emu.control(QStringLiteral("/_emulator/fault?") + query, &status);
    // A bad fault must be refused when it is armed. The list request below would run into a fault
    // on /api if one had been armed in spite of the 400.
    QCOMPARE(status, 400);
    // Nothing was armed.
    QCOMPARE(m_client.get(m_emu.httpsOrigin() + QStringLiteral("/api/list?qzstoken=") + m_session.qzstoken, m_session.cookieHeader())
                 .json().value(QStringLiteral("errno")).toInt(-1),
             0);
}

void TstEmulatorTransfer::givenPortsAndCertificate()
{
    // Ports that were free a moment ago, and the first emulator's certificate.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Both probes stay open until both numbers are known,
    // so the two ports cannot be the same.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int httpPort = probe.serverPort();
    QTcpServer probe2;
    QVERIFY(probe2.listen(QHostAddress::LocalHost, 0));
    const int httpsPort = probe2.serverPort();
    // Closed just before the start, because the emulator has to listen on these ports itself.
    probe.close();
    probe2.close();

    EmulatorProcess second;
    QVERIFY2(second.start({QStringLiteral("--http-port"), QString::number(httpPort), QStringLiteral("--https-port"),
                           QString::number(httpsPort), QStringLiteral("--cert"), m_emu.caFile(), QStringLiteral("--key"),
                           m_emu.stateDir() + QStringLiteral("/key.pem"), QStringLiteral("--disk"),
                           TestHome::scratch(QStringLiteral("second-disk"))}),
             qPrintable(second.errorString()));
    QCOMPARE(second.httpPort(), httpPort);
    QCOMPARE(second.httpsPort(), httpsPort);
    QCOMPARE(second.caFile(), m_emu.caFile());
    // The canonical path is compared because the scratch directory may be reached through a
    // symbolic link, while diskDir() is expected to be resolved.
    QCOMPARE(second.diskDir(), QDir(TestHome::scratch(QStringLiteral("second-disk"))).canonicalPath());
    // The first emulator's CA is trusted already (applyClientSettings), so HTTPS
    // to the second one verifies with the same certificate.
    const EmulatorSession session = second.createSession(QStringLiteral("demo"));
    const HttpReply reply = m_client.get(second.httpsOrigin() + QStringLiteral("/api/list?dir=%2F&qzstoken=") + session.qzstoken,
                                         session.cookieHeader());
    QCOMPARE(reply.error, QNetworkReply::NoError);
    QCOMPARE(reply.json().value(QStringLiteral("errno")).toInt(-1), 0);
    // The second emulator was started without --sample on a disk of its own, so its root listing
    // is empty.
    QCOMPARE(reply.json().value(QStringLiteral("list")).toArray().size(), 0);

    // A port in use is a clear start failure.
    EmulatorProcess third;
    // The second emulator is still running and holds this port, so start() must return false.
    QVERIFY(!third.start({QStringLiteral("--http-port"), QString::number(httpPort)}, 20000));
}

// Supplies main() with a QCoreApplication, which gives the network classes their event loop
// without needing a display. The .moc include below is required because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstEmulatorTransfer)
#include "tst_emulator_transfer.moc"
