// Downloads of the service's file-content endpoint from the local emulator,
// over HTTPS with a session, while it injects its faults; and ombrel-dl
// against it.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "downloader/DLTaskAccessMgr.h"
#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

namespace {

// A missing file gives a null array, which cannot equal m_content, so a download that left no file
// fails the comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests share one emulator, one session and one download manager. Most of them set a fault,
// run a download to its end, compare the file with m_content and then read the emulator's request
// log to see how the bytes were fetched.
class TstDlEmulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void download_data();
    void download();
    void probeGivesUp_data();
    void probeGivesUp();
    void faultsOnTheData_data();
    void faultsOnTheData();
    void commandLine();
    void sessionNeverInClear();

private:
    QString fileUrl(const QString &extraQuery = QString()) const;
    QString freshDir();
    QJsonArray requests() const;
    bool runTask(DLTask *task);

    EmulatorProcess m_emu;
    // Created once and used by every test, although init() resets the emulator before each of
    // them: the reset has to leave sessions valid.
    EmulatorSession m_session;
    QByteArray m_content;
    // Declared last and so destroyed first, while the emulator object still exists.
    std::unique_ptr<DLTaskAccessMgr> m_mgr;
};

// The order matters: the application names come before anything that looks up a data location, and
// the emulator's client settings are applied before the download manager is created and the
// session is opened.
void TstDlEmulator::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // The size is 8 MiB + 5 bytes, which does not divide evenly by 2 or 4. The segments cannot all
    // be equal, so a mistake in the last one's end would lose or repeat bytes.
    QVERIFY2(m_emu.start({QStringLiteral("--sample"), QStringLiteral("--sample-big-size"), QStringLiteral("8388613")}),
             qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
    m_session = m_emu.createSession(QStringLiteral("demo"));
    QVERIFY(m_session.isValid());
    m_content = readFile(m_emu.diskDir() + QStringLiteral("/Downloads/big-download.bin"));
    QCOMPARE(m_content.size(), 8388613);
    m_mgr.reset(new DLTaskAccessMgr);
}

void TstDlEmulator::init()
{
    // Drops a fault left over from the test before, including those set with count=0. The log is
    // cleared separately, because the tests count every request in it.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    m_emu.control(QStringLiteral("/_emulator/requests/clear"));
}

// extraQuery is added as it stands and has to begin with "&". The slashes in the path value are
// already percent-encoded, so the result must not be encoded again as a whole.
QString TstDlEmulator::fileUrl(const QString &extraQuery) const
{
    return m_emu.httpsOrigin()
        + QStringLiteral("/rest/2.0/pcs/file?method=download&app_id=250528&path=%2FDownloads%2Fbig-download.bin")
        + extraQuery;
}

QString TstDlEmulator::freshDir()
{
    return TestFiles::freshFolderForCurrentTest(QStringLiteral("emu"));
}

// The log is limited to the file endpoint and holds size probes (HEAD) as well as data requests
// (GET), so callers have to tell them apart by method.
QJsonArray TstDlEmulator::requests() const
{
    return QJsonDocument::fromJson(m_emu.control(QStringLiteral("/_emulator/requests?path=/rest/2.0/pcs/file"))).array();
}

// Listens before start(), so that an early status is not missed. qWaitFor() keeps the event loop
// running, which the download needs to get on. False means either that the task failed or that 60
// seconds passed without an end.
bool TstDlEmulator::runTask(DLTask *task)
{
    QList<DLTask::TaskStatus> statuses;
    QObject::connect(task, &DLTask::statusChanged, task,
                     [&statuses](const QString &, DLTask::TaskStatus status) { statuses.append(status); });
    task->start();
    return QTest::qWaitFor([&]() {
        return statuses.contains(DLTask::TASK_FINISHED) || statuses.contains(DLTask::TASK_FAILED);
    }, 60000) && statuses.contains(DLTask::TASK_FINISHED);
}

// minGets is a lower bound: 4 connections, plus one repeat for each answer that was spoiled. Three
// dropped connections give 4 + 3 = 7, two wrong ranges give 4 + 2 = 6. Late answers are still good
// ones and add nothing, and the last two faults are meant for the probe, not for the data.
void TstDlEmulator::download_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("minGets");
    QTest::newRow("no fault") << QString() << 4;
    QTest::newRow("dropped connections") << "mode=drop&bytes=300000&count=3" << 7;
    QTest::newRow("range ignored") << "mode=ignore-range&count=2" << 6;
    QTest::newRow("wrong Content-Range") << "mode=wrong-range&count=2" << 6;
    QTest::newRow("slow answers") << "mode=latency&ms=400&count=3" << 4;
    QTest::newRow("probe redirected") << "mode=redirect&to=SELF&count=2" << 4;
    QTest::newRow("probe answer moves the download") << "mode=location200&to=MOVED&count=1" << 4;
}

void TstDlEmulator::download()
{
    QFETCH(QString, fault);
    QFETCH(int, minGets);
    const QString moved = fileUrl(QStringLiteral("&moved=1"));
    if (!fault.isEmpty()) {
        // The addresses are put in here because the emulator's origin is known only once it runs.
        // They have "?" and "&" of their own, which without the encoding would be read as
        // parameters of the fault call.
        fault.replace(QLatin1String("SELF"), QString::fromLatin1(QUrl::toPercentEncoding(fileUrl())));
        fault.replace(QLatin1String("MOVED"), QString::fromLatin1(QUrl::toPercentEncoding(moved)));
        int status = 0;
        m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&") + fault, &status);
        // If the emulator refused the fault, the download would succeed undisturbed and the row
        // would prove nothing.
        QCOMPARE(status, 200);
    }
    const QString dir = freshDir();
    DLRequest request(fileUrl(), dir, QStringLiteral("big-download.bin"));
    request.setRawHeader("Cookie", m_session.cookieHeader());
    request.setPreferThreadCount(4);
    std::unique_ptr<DLTask> task(m_mgr->get(request, false));
    QVERIFY(runTask(task.get()));
    QCOMPARE(readFile(dir + QStringLiteral("/big-download.bin")), m_content);
    // One file and no other: the working files of the segments have to be gone after a finished
    // download, and so does the task's record in the database, checked next.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("big-download.bin")});
    QVERIFY(!DLTaskAccessMgr::getTransDB()->dataHash()->contains(task->uuid()));

    int gets = 0;
    for (const QJsonValue &value : requests()) {
        const QJsonObject r = value.toObject();
        if (r.value(QStringLiteral("method")).toString() != QLatin1String("GET"))
            continue;
        ++gets;
        const QJsonObject headers = r.value(QStringLiteral("headers")).toObject();
        // Header names ignore case but JSON member names do not, so both spellings are looked up.
        QVERIFY(headers.contains(QStringLiteral("Range")) || headers.contains(QStringLiteral("range")));
        // The address from the probe's answer has to be used by every data request, not just the
        // first.
        if (QByteArray(QTest::currentDataTag()) == "probe answer moves the download")
            QCOMPARE(r.value(QStringLiteral("query")).toObject().value(QStringLiteral("moved")).toString(), QStringLiteral("1"));
    }
    QVERIFY2(gets >= minGets, qPrintable(QString::number(gets)));
}

// In each row the fault is used up by the probe, so the data request after it gets a normal
// answer. The loop row needs MaxRedirects + 1 answers: the first request and MaxRedirects followed
// ones. It expects no further attempt, unlike the status rows, where the probe is tried three
// times.
void TstDlEmulator::probeGivesUp_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("heads");
    QTest::newRow("404 three times") << "mode=status&code=404&count=3" << 3;
    QTest::newRow("301 is not followed") << "mode=status&code=301&count=3" << 3;
    QTest::newRow("redirect loop") << QStringLiteral("mode=redirect-loop&count=%1").arg(DLTaskHeaderReader::MaxRedirects + 1)
                                   << DLTaskHeaderReader::MaxRedirects + 1;
}

// Without a size the file comes over one connection without a range, and
// gets its name whatever its size.
void TstDlEmulator::probeGivesUp()
{
    QFETCH(QString, fault);
    QFETCH(int, heads);
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&") + fault);
    const QString dir = freshDir();
    DLRequest request(fileUrl(), dir, QStringLiteral("big-download.bin"));
    request.setRawHeader("Cookie", m_session.cookieHeader());
    request.setPreferThreadCount(4);
    std::unique_ptr<DLTask> task(m_mgr->get(request, false));
    // Attached before the task starts. The size is reported exactly once even when the probe
    // fails, with -1 for unknown.
    QSignalSpy sizes(task.get(), &DLTask::initFileSize);
    QVERIFY(runTask(task.get()));
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(sizes.first().first().toLongLong(), qint64(-1));
    QCOMPARE(readFile(dir + QStringLiteral("/big-download.bin")), m_content);

    int headCount = 0;
    int getCount = 0;
    for (const QJsonValue &value : requests()) {
        const QJsonObject r = value.toObject();
        if (r.value(QStringLiteral("method")).toString() == QLatin1String("HEAD")) {
            // Whatever is not a HEAD is counted as a data request. Four connections were asked
            // for, but without a known size there is nothing to split, so one GET without a range
            // has to bring the whole file.
            ++headCount;
        } else {
            ++getCount;
            const QJsonObject headers = r.value(QStringLiteral("headers")).toObject();
            QVERIFY(!headers.contains(QStringLiteral("Range")) && !headers.contains(QStringLiteral("range")));
        }
    }
    QCOMPARE(headCount, heads);
    QCOMPARE(getCount, 1);
}

// The emulator's faults kept on for the whole download: permanent answers end
// it at once with the status in its message; a server that never serves
// ranges, or one slow connection, still gives the right file.
void TstDlEmulator::faultsOnTheData_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("finishes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("connections");
    // The message column is a part of the error text, not all of it. It stays empty for the rows
    // that finish, where it is not looked at.
    QTest::newRow("404 for the file") << "mode=status&code=404&count=0" << false << "404" << 4;
    QTest::newRow("410 for the file") << "mode=status&code=410&count=0" << false << "410" << 4;
    QTest::newRow("redirect loop") << "mode=redirect-loop&count=0" << false << "redirects" << 4;
    QTest::newRow("ranges never served") << "mode=ignore-range&count=0" << true << "" << 4;
    // Two halves of 4 MiB: the slow one has enough left to be split.
    QTest::newRow("one slow connection") << "mode=throttle&rate=65536&count=1" << true << "" << 2;
}

void TstDlEmulator::faultsOnTheData()
{
    QFETCH(QString, fault);
    QFETCH(bool, finishes);
    QFETCH(QString, message);
    QFETCH(int, connections);
    // These values are static and hold for the whole process, so later downloads would use them
    // too.
    DLTimings::setProbeAttemptTimeoutMs(2000);
    DLTimings::setRetryBasePauseMs(20);
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&") + fault);
    const QString dir = freshDir();
    DLRequest request(fileUrl(), dir, QStringLiteral("big-download.bin"));
    request.setRawHeader("Cookie", m_session.cookieHeader());
    request.setPreferThreadCount(connections);
    std::unique_ptr<DLTask> task(m_mgr->get(request, false));
    const bool finished = runTask(task.get());
    // Put back before the first check: a failed QCOMPARE returns at once and would leave the short
    // times in force for the tests that follow.
    DLTimings::resetToDefaults();
    QCOMPARE(finished, finishes);
    if (!finishes) {
        QVERIFY2(task->errorString().contains(message), qPrintable(task->errorString()));
        // A failed download must not leave anything under the final name, where it could be taken
        // for the complete file.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/big-download.bin")));
        return;
    }
    QCOMPARE(readFile(dir + QStringLiteral("/big-download.bin")), m_content);
    if (QByteArray(QTest::currentDataTag()) == "one slow connection") {
        // Some request continued inside another segment: the slow one was split.
        const QList<DLTaskPeerInfo> segments = DLTask::splitSegments(m_content.size(), connections, QString());
        bool split = false;
        for (const QJsonValue &value : requests()) {
            const QJsonObject headers = value.toObject().value(QStringLiteral("headers")).toObject();
            // At most one of the two spellings is expected, and a missing one gives an empty
            // string, so joining them yields whichever is there. A request without a range, such
            // as a probe, is skipped.
            const QString range = headers.value(QStringLiteral("Range")).toString() + headers.value(QStringLiteral("range")).toString();
            if (range.isEmpty())
                continue;
            // Skips the six characters of "bytes=" and reads up to the dash: in
            // "bytes=4194306-8388612" the dash is at 13, so 13 - 6 = 7 digits are taken, giving
            // 4194306.
            const qint64 first = range.mid(6, range.indexOf(QLatin1Char('-')) - 6).toLongLong();
            bool boundary = false;
            for (const DLTaskPeerInfo &s : segments)
                boundary = boundary || qint64(s.startIndex()) == first;
            split = split || !boundary;
        }
        QVERIFY(split);
    }
}

void TstDlEmulator::commandLine()
{
    // An unset variable gives an empty path, which does not exist, so the test stops here with a
    // clear message.
    const QString tool = qEnvironmentVariable("OMBREL_DL");
    QVERIFY2(QFile::exists(tool), "OMBREL_DL must name the ombrel-dl binary");
    // ombrel-dl reads the endpoints from its own settings: the emulator's
    // hosts are the service, so the session cookie goes there.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Umberlith/ombrel-dl.conf");
    QDir().mkpath(QFileInfo(config).absolutePath());
    // QFile::copy() does not overwrite, so a file left by an earlier run would make it fail.
    QFile::remove(config);
    QVERIFY(QFile::copy(m_emu.settingsFile(), config));

    const QString dir = freshDir();
    QProcess process;
    process.start(tool, {fileUrl(), dir, QStringLiteral("big-download.bin"), QStringLiteral("-n"), QStringLiteral("4"),
                         QStringLiteral("-H"), QStringLiteral("Cookie: ") + QString::fromUtf8(m_session.cookieHeader())});
    // False also when the program could not be started. It runs as a process of its own, so the
    // settings applied in initTestCase() do not reach it and the copied file has to supply them.
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(process.exitCode() == 0, qPrintable(output + QString::fromUtf8(process.readAllStandardError())));
    QVERIFY(output.contains(QStringLiteral("FINISHED ")));
    QCOMPARE(readFile(dir + QStringLiteral("/big-download.bin")), m_content);
    for (const QJsonValue &value : requests()) {
        const QJsonObject headers = value.toObject().value(QStringLiteral("headers")).toObject();
        const QString cookie = headers.value(QStringLiteral("Cookie")).toString()
            + headers.value(QStringLiteral("cookie")).toString();
        // Compared whole and for every request, probes included: a missing, changed or additional
        // cookie fails.
        QCOMPARE(cookie.toUtf8(), m_session.cookieHeader());
    }
}

// The service reached over HTTPS redirects the size probe to plain HTTP of
// the same host: the session never goes there in clear.
void TstDlEmulator::sessionNeverInClear()
{
    QString clear = fileUrl();
    // The same path and query on the plain HTTP origin, so that scheme and port are what tells the
    // two addresses apart.
    clear.replace(m_emu.httpsOrigin(), m_emu.httpOrigin());
    int status = 0;
    // With count=1 just the first request, the size probe, is sent to the plain address.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/rest/2.0/pcs/file&mode=redirect&count=1&to=")
                      + QString::fromLatin1(QUrl::toPercentEncoding(clear)),
                  &status);
    QCOMPARE(status, 200);
    DLTimings::setProbeAttemptTimeoutMs(2000);
    const QString dir = freshDir();
    DLRequest request(fileUrl(), dir, QStringLiteral("big-download.bin"));
    request.setRawHeader("Cookie", m_session.cookieHeader());
    request.setPreferThreadCount(4);
    std::unique_ptr<DLTask> task(m_mgr->get(request, false));
    const bool finished = runTask(task.get());
    DLTimings::resetToDefaults();
    int clearRequests = 0;
    for (const QJsonValue &value : requests()) {
        const QJsonObject r = value.toObject();
        const QJsonObject headers = r.value(QStringLiteral("headers")).toObject();
        // The presence of a Cookie header is what counts, whatever its value: over plain HTTP
        // there must be none, over HTTPS there must be one.
        const bool session = headers.contains(QStringLiteral("Cookie")) || headers.contains(QStringLiteral("cookie"));
        if (r.value(QStringLiteral("scheme")).toString() == QLatin1String("http")) {
            ++clearRequests;
            QVERIFY2(!session, qPrintable(r.value(QStringLiteral("method")).toString()));
        } else {
            QVERIFY(session);
        }
    }
    // If the redirect had not been followed, no request would have used plain HTTP and the check
    // in the loop would have passed without testing anything.
    QVERIFY(clearRequests > 0);
    // Without its session the plain address refuses; the download goes on
    // from the address it was given, over HTTPS.
    QVERIFY(finished);
    QCOMPARE(readFile(dir + QStringLiteral("/big-download.bin")), m_content);
}

// This main creates a QCoreApplication, whose event loop the downloads run on, and needs no
// display.
QTEST_GUILESS_MAIN(TstDlEmulator)
#include "tst_dlemulator.moc"
