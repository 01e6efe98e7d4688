/*
 * Runs real downloads through a delegate against an emulator process that serves files from a
 * scratch disk, and checks the results on disk, in the task lists and in the emulator's request
 * log. A test usually sets a fault such as a throttle, asks for a file, learns the task's hash
 * from the hub's first running report, and then polls lists and recorded events until a timeout.
 * The emulator, the signed-in session, the task database and the completed-task file outlive the
 * single test, so tests use their own folders or compare with counts taken beforehand. The
 * start-up step must come first, because it sets the application names, fills the disk and signs
 * in.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "downloader/DLRequest.h"
#include "downloader/DLTaskAccessMgr.h"
#include "downloader/DLTransmissionDatabase.h"
#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"
#include "downloader/DLTimings.h"
#include "service/VaskCookieJar.h"
#include "features/VaskDownloadDelegate.h"
#include "features/VaskEvent.h"
#include "features/VaskTransferModel.h"

using DURovevizadu::DLTaskAccessMgr;
using DURovevizadu::DLTaskInfo;
using DURovevizadu::DLTaskPeerInfo;

// Together with the registration in initTestCase this lets the enum be carried as an argument of a
// queued signal, which Qt refuses for types it does not know.
Q_DECLARE_METATYPE(VaskEvent::TaskStatus)

namespace {
// Faults are set on this path and the logged requests are selected by it, so both sides have to
// use the same text.
const QString kPcsPath = QStringLiteral("/rest/2.0/pcs/file");

QStringList logged;
// Qt may call a message handler from several threads at once, so appending to the list is
// serialised.
QMutex loggedLock;
// While installed this replaces the normal output: messages are only collected, not printed. Each
// test that installs it puts the default handler back itself.
void keepMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&loggedLock);
    logged.append(message);
}

// A server on another port of the service's host: it keeps the header block
// of every request and answers 404.
class HeaderKeeper : public QTcpServer
{
public:
    HeaderKeeper()
    {
        // One signal may find several connections waiting, so the loop drains the queue. The
        // socket is the context of its own readyRead handler, which ends that connection together
        // with the socket.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A header block may arrive in several reads, so the bytes are gathered per
                    // socket until the blank line is found.
                    QByteArray &buffer = m_buffers[socket];
                    buffer += socket->readAll();
                    const int end = buffer.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // Keeps the line end of the last header and drops the blank line. For "GET /
                    // HTTP/1.1", "Host: x" and the blank line, the search finds position 23 and 25
                    // bytes are kept, so each header line is still preceded and followed by a line
                    // break.
                    heads.append(buffer.left(end + 2));
                    // Invalidates the reference taken above, so the buffer must not be touched
                    // after this.
                    m_buffers.remove(socket);
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the pending answer has been written; the disconnected
                    // signal then deletes the socket.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    QList<QByteArray> heads;

private:
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// What the hub publishes, in order.
struct HubRecord {
    QString hash;
    int status = -1; // -1 for a progress report
    qint64 speed = 0;
    // A double holds whole numbers exactly up to 2^53, so byte counts past 2 GiB lose nothing
    // here.
    double downloaded = 0;
    qint64 elapsed = 0;
};

// Records what the hub emits for as long as the object lives. Status changes and progress reports
// go into one list, so their relative order is kept and the queries below filter it by hash and by
// the sign of the status.
class HubWatch
{
public:
    HubWatch()
    {
        VaskEvent *hub = SingletonPointer<VaskEvent>::instance();
        // The hub is the context object, because this class is no QObject. The callbacks therefore
        // run in the hub's thread, but nothing ends the connections when the watch goes away.
        m_connections << QObject::connect(hub, &VaskEvent::taskStatusChanged, hub,
                                          [this](const QString &hash, VaskEvent::TaskStatus status) {
                                              HubRecord r;
                                              r.hash = hash;
                                              r.status = int(status);
                                              records.append(r);
                                          });
        m_connections << QObject::connect(hub, &VaskEvent::downloadProgress, hub,
                                          [this](const QString &hash, qint64 speed, double done, qint64 elapsed) {
                                              HubRecord r;
                                              r.hash = hash;
                                              r.speed = speed;
                                              r.downloaded = done;
                                              r.elapsed = elapsed;
                                              records.append(r);
                                          });
    }
    ~HubWatch()
    {
        // Without this the hub, which outlives the watch, would call lambdas that hold a dangling
        // pointer to it.
        for (const auto &c : qAsConst(m_connections))
            QObject::disconnect(c);
    }

    QList<int> statuses(const QString &hash) const
    {
        QList<int> out;
        for (const HubRecord &r : records) {
            if (r.hash == hash && r.status >= 0)
                out << r.status;
        }
        return out;
    }
    QList<HubRecord> progress(const QString &hash) const
    {
        QList<HubRecord> out;
        for (const HubRecord &r : records) {
            if (r.hash == hash && r.status < 0)
                out << r;
        }
        return out;
    }
    // The hash of the first task reported running after `from` records.
    QString firstRunning(int from = 0) const
    {
        // Progress records have status -1 and are passed over. The result is empty while nothing
        // has started, which is what the tests poll for, since download() hands no hash back to
        // them.
        for (int i = from; i < records.size(); ++i) {
            if (records.at(i).status == VaskEvent::STATUS_RUNNING)
                return records.at(i).hash;
        }
        return QString();
    }

    QList<HubRecord> records;

private:
    QList<QMetaObject::Connection> m_connections;
};

// The delegate reports every running task's progress once a round (its one
// timer). Waiting for `rounds` more of them shows what a stopped or ignored task
// did not report, and lets the events posted before them arrive.
bool progressRounds(VaskDownloadDelegate &delegate, int rounds)
{
    // Finds the timer by type alone, so this holds only while the delegate has a single QTimer
    // below it. A missing or stopped timer gives false at once instead of a wait for the timeout.
    QTimer *tick = delegate.findChild<QTimer *>();
    if (!tick || !tick->isActive())
        return false;
    // The spy is new on each call, so rounds that passed earlier do not count.
    QSignalSpy ticks(tick, &QTimer::timeout);
    return QTest::qWaitFor([&ticks, rounds]() { return ticks.count() >= rounds; }, 15000);
}

// Gives an empty map when no entry matches, so callers use isEmpty() to mean "not listed".
QVariantMap taskMap(const QVariantList &list, const QString &hash)
{
    for (const QVariant &v : list) {
        if (v.toMap().value(QStringLiteral("identifier")).toString() == hash)
            return v.toMap();
    }
    return QVariantMap();
}

// Needed for finished downloads: their record gets a new identifier, so the hash of the running
// task no longer finds them. The first match wins, which is why the tests save under folders and
// names of their own.
QVariantMap taskMapByPath(const QVariantList &list, const QString &filePath)
{
    for (const QVariant &v : list) {
        if (v.toMap().value(QStringLiteral("filePath")).toString() == filePath)
            return v.toMap();
    }
    return QVariantMap();
}
} // namespace

// The tests share one emulator, one home directory and one session. A test that signs in again
// must leave the newest session in m_session, because others compare the sent cookies with it.
class TstDownloadDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void downloadWithSessionCookies();
    void stopResumeAndRestart();
    void newLoginCookiesReachDownloads();
    void secondDownloadOfSameFile();
    void failedDownloadCanBeResumed();
    void progressBeyondTwoGiB();
    void storedRecordsWithoutTask_data();
    void storedRecordsWithoutTask();
    void ignoredAndUnknownHashes_data();
    void ignoredAndUnknownHashes();
    void unreadableCompletedFileIsKept();
    void checkpointsKeepTheRows();
    void sessionGoesOnlyToServiceOrigins_data();
    void sessionGoesOnlyToServiceOrigins();

private:
    QString saveDir(const QString &name);
    // The emulator serves m_disk as its root, so a remote path appended to it names the local
    // original to compare with.
    QString source(const QString &remote) const { return m_disk + remote; }
    void throttle(qint64 rate);
    QJsonArray pcsGets();
    // The location depends on the organisation and application names, so it is worked out on each
    // call and is right only after initTestCase has set them.
    QString completedFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/complete_task.json");
    }
    // Replaces the history of finished downloads with one earlier record, so a
    // test that reads the history back does not rely on another test's download.
    QVariantList seedCompleted();

    EmulatorProcess m_emu;
    EmulatorSession m_session;
    QString m_disk;
};

void TstDownloadDelegate::initTestCase()
{
    ShortTimings::apply();
    // These names become part of the data directory, so they have to be set before a delegate or
    // completedFile() asks for it.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // Queued signals look the type up at run time, so it must be registered before the hub's
    // signals are used.
    qRegisterMetaType<VaskEvent::TaskStatus>();
    // Debug lines are switched on so that the search for cookie values in the log covers them too.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.*.debug=true"));

    m_disk = TestHome::scratch(QStringLiteral("download-disk"));
    QDir(m_disk).removeRecursively();
    QDir().mkpath(m_disk + QStringLiteral("/dl"));
    // Two sizes are deliberately not divisible by four: 2097155 and 1048583 bytes both leave 3
    // over, so the four segments of such a file cannot all be equally long.
    for (const auto &file : {qMakePair(QStringLiteral("/dl/small.bin"), 300 * 1024),
                             qMakePair(QStringLiteral("/dl/medium.bin"), 2 * 1024 * 1024 + 3),
                             qMakePair(QStringLiteral("/dl/second.bin"), 1024 * 1024 + 7),
                             qMakePair(QStringLiteral("/dl/cookies.bin"), 1024 * 1024)}) {
        QFile out(source(file.first));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // With random content a segment written to the wrong place, or left out, changes the
        // checksum.
        out.write(TestFiles::randomBytes(file.second));
    }
    QVERIFY(m_emu.start({QStringLiteral("--disk"), m_disk}));
    m_emu.applyClientSettings();
    m_session = m_emu.signIn(QStringLiteral("demo"));
    QVERIFY(m_session.isValid());
    // The hub is created by the start-up sequence in the GUI thread before anything else.
    QVERIFY(SingletonPointer<VaskEvent>::instance());
}

void TstDownloadDelegate::init()
{
    // Drops a fault that the previous test left active, such as a throttle without a limit. The
    // signed-in session stays usable, as the tests go on with its cookies.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
}

void TstDownloadDelegate::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
}

// Empties the folder first, so a finished or partial file from an earlier run cannot pass for the
// result of this one.
QString TstDownloadDelegate::saveDir(const QString &name)
{
    const QString dir = TestHome::scratch(QStringLiteral("saved/") + name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QVariantList TstDownloadDelegate::seedCompleted()
{
    QFile::remove(completedFile());
    VaskDownloadCompleteTaskDB db;
    db.initiate();
    DLTaskInfo earlier;
    earlier.setRequestUrl(QStringLiteral("http://127.0.0.1/rest/2.0/pcs/file?path=%2Fearlier.bin&method=download"));
    earlier.setDownloadUrl(earlier.requestUrl());
    earlier.setFilePath(TestHome::scratch(QStringLiteral("earlier.bin")));
    // Thirteen digits, like the identifiers of real finished records, and low enough to sort
    // before the one that stopResumeAndRestart adds.
    earlier.setIdentifier(QStringLiteral("1700000000000"));
    earlier.setTotalSize(4096);
    earlier.setReadySize(4096);
    db.appendTaskInfo(earlier);
    // The record must be in the file before the next line, where a fresh delegate reads it back.
    db.flush();
    // Reading through a delegate gives the maps in the very form the tests later compare with
    // completedTasks().
    return VaskDownloadDelegate().completedTasks();
}

// The rate is in bytes per second for each connection: 64 * 1024 over four segments gives about
// 256 KiB/s in total. A count of 0 sets no limit, so the throttle lasts until the emulator is
// reset.
void TstDownloadDelegate::throttle(qint64 rate)
{
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=throttle&count=0&rate=%2").arg(kPcsPath).arg(rate));
}

// The request log is selected by path only, so requests with other methods are sorted out here
// before their ranges are added up.
QJsonArray TstDownloadDelegate::pcsGets()
{
    QJsonArray gets;
    for (const QJsonValue &v : FeatureTest::requests(m_emu, kPcsPath)) {
        if (v.toObject().value(QStringLiteral("method")).toString() == QLatin1String("GET"))
            gets.append(v);
    }
    return gets;
}

void TstDownloadDelegate::downloadWithSessionCookies()
{
    const QString dir = saveDir(QStringLiteral("first"));
    throttle(160 * 1024);
    HubWatch hub;
    logged.clear();
    // Installed before the delegate exists, so what it logs while starting is searched as well.
    qInstallMessageHandler(keepMessages);

    VaskDownloadDelegate delegate;
    QSignalSpy tasksChanged(&delegate, &VaskDownloadDelegate::tasksChanged);
    // The folder chooser hands over a file URL.
    delegate.download(QStringLiteral("/dl/medium.bin"), QUrl::fromLocalFile(dir).toString(), QStringLiteral("medium.bin"));

    // The hash becomes known only through the hub. At 160 KiB/s for each of four connections the 2
    // MiB last a little over three seconds, long enough to look at the running task and to get two
    // progress reports.
    QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 15000);
    const QString hash = hub.firstRunning();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(hash).hasMatch(), qPrintable(hash));
    // The start report has put the task into the list.
    const QVariantMap running = taskMap(delegate.tasks(), hash);
    QCOMPARE(running.value(QStringLiteral("filePath")).toString(), dir + QStringLiteral("/medium.bin"));
    QCOMPARE(running.value(QStringLiteral("totalSize")).toLongLong(), qint64(2 * 1024 * 1024 + 3));
    QVERIFY(tasksChanged.count() >= 1);
    QVERIFY(delegate.taskRunning(hash));

    // The hash itself must not turn up in the completed list, since the finished record has a
    // 13-digit identifier instead of the 32 hex digits. The search by path is the part that waits
    // for the end.
    QTRY_VERIFY_WITH_TIMEOUT(taskMap(delegate.completedTasks(), hash).isEmpty()
                                 && !taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/medium.bin")).isEmpty(),
                             30000);
    qInstallMessageHandler(nullptr);

    // Progress once a second, the speed averaged over the whole seconds since the start.
    const QList<HubRecord> progress = hub.progress(hash);
    QVERIFY2(progress.size() >= 2, qPrintable(QString::number(progress.size())));
    for (int k = 0; k < progress.size(); ++k) {
        const HubRecord &p = progress.at(k);
        // The k-th report comes after k + 1 seconds, and the division is one of whole numbers: a
        // third report (k = 2) with 1000000 bytes must give a speed of 333333.
        QCOMPARE(p.speed, qint64(p.downloaded) / (k + 1));
        QVERIFY(p.elapsed > 0);
        if (k > 0) {
            QVERIFY(p.downloaded >= progress.at(k - 1).downloaded);
            QVERIFY(p.elapsed > progress.at(k - 1).elapsed);
        }
    }
    // Finishing is not dispatched.
    QCOMPARE(hub.statuses(hash), QList<int>{VaskEvent::STATUS_RUNNING});
    QVERIFY(taskMap(delegate.tasks(), hash).isEmpty());

    const QVariantMap done = taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/medium.bin"));
    const QString completedId = done.value(QStringLiteral("identifier")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{13}$")).match(completedId).hasMatch(), qPrintable(completedId));
    QCOMPARE(done.value(QStringLiteral("readySize")).toLongLong(), qint64(2 * 1024 * 1024 + 3));
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/medium.bin")), TestFiles::sha256(source(QStringLiteral("/dl/medium.bin"))));

    // Saved as soon as it was recorded, not only when the delegate goes.
    QFile saved(completedFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains(completedId.toUtf8()));

    // Every request carried the session's cookies; none of them reached the log.
    const QJsonArray sent = FeatureTest::requests(m_emu, kPcsPath);
    QVERIFY(sent.size() >= 5); // the size probe and four segments
    // Compares the whole header, so a missing, additional or reordered cookie fails as well.
    for (const QJsonValue &v : sent)
        QCOMPARE(FeatureTest::headerValue(v.toObject(), QStringLiteral("Cookie")).toUtf8(), m_session.cookieHeader());
    // An empty log would let the search below succeed without having looked at anything.
    QVERIFY(!logged.isEmpty());
    for (const QNetworkCookie &cookie : qAsConst(m_session.cookies)) {
        for (const QString &line : qAsConst(logged))
            QVERIFY2(!line.contains(QString::fromUtf8(cookie.value())), qPrintable(line));
    }
}

void TstDownloadDelegate::stopResumeAndRestart()
{
    const QString dir = saveDir(QStringLiteral("stop"));
    const QString target = dir + QStringLiteral("/second.bin");
    // About 256 KiB/s over four connections makes the file last some four seconds, so after two
    // progress reports it is still well short of its end when it is stopped.
    throttle(64 * 1024);
    HubWatch hub;
    QString hash;
    const QVariantList completedBefore = seedCompleted();
    QCOMPARE(completedBefore.size(), 1);
    {
        // Lives only in this block. Its destruction at the closing brace, followed by a second
        // delegate, plays the part of a program restart.
        VaskDownloadDelegate delegate;
        QCOMPARE(delegate.completedTasks(), completedBefore);
        delegate.download(QStringLiteral("/dl/second.bin"), dir, QStringLiteral("second.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 15000);
        hash = hub.firstRunning();
        QTRY_VERIFY_WITH_TIMEOUT(hub.progress(hash).size() >= 2, 10000);

        delegate.stop(hash);
        // The parentheses around the list keep the preprocessor from splitting it at its comma
        // into two macro arguments.
        QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash), (QList<int>{VaskEvent::STATUS_RUNNING, VaskEvent::STATUS_STOP}),
                                  10000);
        QVERIFY(!delegate.taskRunning(hash));
        const QVariantMap stopped = taskMap(delegate.tasks(), hash);
        QCOMPARE(stopped.value(QStringLiteral("taskStatus")).toString(), QStringLiteral("2"));
        QVERIFY(stopped.value(QStringLiteral("readySize")).toLongLong() > 0);
        QVERIFY(stopped.value(QStringLiteral("readySize")).toLongLong() < 1024 * 1024 + 7);
        // No more progress for a stopped task.
        const int reports = hub.progress(hash).size();
        QVERIFY(progressRounds(delegate, 2));
        QCOMPARE(hub.progress(hash).size(), reports);
    }

    // A restart: the stopped task comes back from the engine's database, the
    // finished ones from the completed-task file.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    // Forgets the requests of the first run, so the sum of ranges below covers the resumed one
    // alone.
    FeatureTest::clearRequests(m_emu);
    VaskDownloadDelegate delegate;
    const QVariantMap restored = taskMap(delegate.tasks(), hash);
    QCOMPARE(restored.value(QStringLiteral("filePath")).toString(), target);
    QCOMPARE(restored.value(QStringLiteral("taskStatus")).toString(), QStringLiteral("2"));
    const qint64 storedCount = restored.value(QStringLiteral("readySize")).toLongLong();
    QVERIFY(storedCount > 0);
    QVERIFY(!delegate.taskRunning(hash));
    QCOMPARE(delegate.completedTasks(), completedBefore);

    // A restored entry has no task object: stop leaves it alone.
    delegate.stop(hash);
    // Gives a wrongly sent status time to arrive; the two expected ones are the start and the stop
    // from before the restart.
    QVERIFY(progressRounds(delegate, 1));
    QCOMPARE(hub.statuses(hash).size(), 2);

    delegate.resume(hash);
    // The third status is the new start, which also shows that a stored entry can be resumed
    // without a task object.
    QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash).size(), 3, 15000);
    QCOMPARE(hub.statuses(hash).last(), int(VaskEvent::STATUS_RUNNING));
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), target).isEmpty(), 30000);
    QCOMPARE(TestFiles::sha256(target), TestFiles::sha256(source(QStringLiteral("/dl/second.bin"))));

    // The segments went on from their stored counts: fewer bytes were asked for
    // than the whole file (besides the few pieces of the stored bytes compared
    // with the server's before the resume).
    qint64 asked = 0;
    for (const QJsonValue &v : pcsGets()) {
        const QString range = FeatureTest::headerValue(v.toObject(), QStringLiteral("Range"));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^bytes=(\\d+)-(\\d+)$")).match(range);
        QVERIFY2(m.hasMatch(), qPrintable(range));
        // Both ends of a range are included, so bytes=0-16383 counts as 16384. A range whose end
        // lies before its start counts as nothing instead of lowering the sum.
        asked += qMax<qint64>(0, m.captured(2).toLongLong() - m.captured(1).toLongLong() + 1);
    }
    // With 400000 bytes stored, 648583 are still missing; the sum must then lie between 648583 and
    // 697735, the upper end allowing three pieces of 16 KiB for the comparison.
    QVERIFY2(asked >= qint64(1024 * 1024 + 7) - storedCount
                 && asked <= qint64(1024 * 1024 + 7) - storedCount + 3 * 16 * 1024,
             qPrintable(QString::number(asked)));

    // The completed list stays sorted, oldest first, the new record last.
    const QVariantList completed = delegate.completedTasks();
    QCOMPARE(completed.size(), completedBefore.size() + 1);
    QCOMPARE(completed.last().toMap().value(QStringLiteral("filePath")).toString(), target);
    for (int i = 1; i < completed.size(); ++i) {
        // Comparing as text gives the numeric order because the identifiers have the same number
        // of digits.
        QVERIFY(completed.at(i - 1).toMap().value(QStringLiteral("identifier")).toString()
                < completed.at(i).toMap().value(QStringLiteral("identifier")).toString());
    }
    QVERIFY(taskMap(delegate.tasks(), hash).isEmpty());
}

void TstDownloadDelegate::newLoginCookiesReachDownloads()
{
    // The process-wide jar holds the first session's list...
    VaskCookieJar *shared = SingletonPointer<VaskCookieJar>::instance();
    // Loads the first session into memory, so that the test would notice downloads using this
    // older list after the next login.
    shared->reload();
    QCOMPARE(VaskCookieJar::cookieHeader(shared->cookieList()), m_session.cookieHeader());
    // ...then a logout and a new login write other cookies to the file.
    shared->clear();
    const EmulatorSession second = m_emu.signIn(QStringLiteral("demo"));
    QVERIFY(second.isValid());
    // If both logins gave the same cookies, the comparisons below could not tell old from new.
    QVERIFY(second.cookieHeader() != m_session.cookieHeader());

    const QString dir = saveDir(QStringLiteral("cookies"));
    throttle(64 * 1024);
    HubWatch hub;
    VaskDownloadDelegate delegate;
    delegate.download(QStringLiteral("/dl/cookies.bin"), dir, QStringLiteral("cookies.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 15000);
    const QString hash = hub.firstRunning();
    delegate.stop(hash);
    QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash).size(), 2, 10000);
    QJsonArray sent = FeatureTest::requests(m_emu, kPcsPath);
    QVERIFY(!sent.isEmpty());
    for (const QJsonValue &v : sent)
        QCOMPARE(FeatureTest::headerValue(v.toObject(), QStringLiteral("Cookie")).toUtf8(), second.cookieHeader());

    // Another login while the task is stopped: the resumed task carries it.
    const EmulatorSession third = m_emu.signIn(QStringLiteral("demo"));
    m_emu.control(QStringLiteral("/_emulator/reset"));
    // Leaves only the requests of the resumed task in the log, as those before it rightly carried
    // the second session.
    FeatureTest::clearRequests(m_emu);
    delegate.resume(hash);
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/cookies.bin")).isEmpty(),
                             30000);
    sent = FeatureTest::requests(m_emu, kPcsPath);
    QVERIFY(!sent.isEmpty());
    for (const QJsonValue &v : sent)
        QCOMPARE(FeatureTest::headerValue(v.toObject(), QStringLiteral("Cookie")).toUtf8(), third.cookieHeader());
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/cookies.bin")), TestFiles::sha256(source(QStringLiteral("/dl/cookies.bin"))));
    // Later tests compare with m_session, so it has to follow the latest login.
    m_session = third;
}

void TstDownloadDelegate::secondDownloadOfSameFile()
{
    const QString dir = saveDir(QStringLiteral("twice"));
    // Slow enough that it surely still runs while it is asked for again; the
    // reset before the resume lets the rest come at full speed.
    throttle(4 * 1024);
    HubWatch hub;
    VaskDownloadDelegate delegate;
    // Rows of other tests may still be in the database, so only the difference to this count is
    // checked.
    const int before = delegate.tasks().size();
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("twice.bin"));
    // Asked again at once, before the first call has been reported as running, so a task that is
    // only starting must be recognised too.
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("twice.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 15000);
    const QString hash = hub.firstRunning();
    QVERIFY(progressRounds(delegate, 1));
    QCOMPARE(delegate.tasks().size(), before + 1);
    // Asked while running: still one task.
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("twice.bin"));
    QVERIFY(progressRounds(delegate, 1));
    QCOMPARE(delegate.tasks().size(), before + 1);

    delegate.stop(hash);
    QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash).size(), 2, 10000);
    // Asked again while stopped: the same task goes on.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    // The folder comes as a file URL this time and as a plain path before; both forms must lead to
    // the same task.
    delegate.download(QStringLiteral("/dl/small.bin"), QUrl::fromLocalFile(dir).toString(), QStringLiteral("twice.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash).size(), 3, 15000);
    QCOMPARE(hub.statuses(hash).last(), int(VaskEvent::STATUS_RUNNING));
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/twice.bin")).isEmpty(),
                             30000);
    // Counts over all hashes: one start and one resume make 2. A second task under another hash
    // would add to it, which statuses(hash) would not show.
    int running = 0;
    for (const HubRecord &r : hub.records)
        running += r.status == VaskEvent::STATUS_RUNNING ? 1 : 0;
    QCOMPARE(running, 2);
    // Neither a partial file nor a second copy under a changed name may be left in the folder.
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("twice.bin")});
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/twice.bin")), TestFiles::sha256(source(QStringLiteral("/dl/small.bin"))));

    // Another name in the same folder is another download.
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("copy.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/copy.bin")).isEmpty(), 30000);
}

void TstDownloadDelegate::failedDownloadCanBeResumed()
{
    const QString dir = saveDir(QStringLiteral("failed"));
    // Every request of the file fails until the fault is reset.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=status&code=500&count=0").arg(kPcsPath));
    HubWatch hub;
    VaskDownloadDelegate delegate;
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("failed.bin"));
    // The start is reported although the requests fail, which is how the test gets the hash of a
    // task that never receives data.
    QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 30000);
    const QString hash = hub.firstRunning();
    // The engine gives up after its retries; the entry is then paused, not "running" for ever,
    // and the hub says it failed.
    QTRY_COMPARE_WITH_TIMEOUT(hub.statuses(hash), (QList<int>{VaskEvent::STATUS_RUNNING, VaskEvent::STATUS_FAILED}),
                              60000);
    QVERIFY(!delegate.taskRunning(hash));
    QCOMPARE(taskMap(delegate.tasks(), hash).value(QStringLiteral("taskStatus")).toString(), QStringLiteral("2"));

    m_emu.control(QStringLiteral("/_emulator/reset"));
    // The failed entry is continued under the same hash, without asking for the file anew.
    delegate.resume(hash);
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/failed.bin")).isEmpty(),
                             30000);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/failed.bin")), TestFiles::sha256(source(QStringLiteral("/dl/small.bin"))));
}

// A download that crosses 2 GiB: the counts reach the interface exactly. The
// source and the partial file are sparse, and only the last MiB is fetched.
void TstDownloadDelegate::progressBeyondTwoGiB()
{
    // 3 GiB + 1 MiB = 3222274048 bytes, beyond what a signed 32-bit number holds. The shift is
    // done on a qint64, because 3 << 30 would overflow an int.
    const qint64 total = (qint64(3) << 30) + (1 << 20);
    const qint64 block = total / 4;
    const qint64 missing = 1 << 20;
    {
        QFile big(source(QStringLiteral("/dl/big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(total));
    }
    const QString dir = saveDir(QStringLiteral("big"));
    const QString target = dir + QStringLiteral("/big.bin");
    {
        // The engine keeps unfinished data under this suffix. The file gets its full size, as the
        // stored segments refer to positions across the whole of it.
        QFile partial(target + QStringLiteral(".peer"));
        QVERIFY(partial.open(QIODevice::WriteOnly));
        QVERIFY(partial.resize(total));
    }

    // Builds the URL with the service's own operation class, so the resumed record asks the
    // emulator for the file just as a normal download does.
    VaskOpDownload op;
    op.setBaseUrl(VaskBaseOperationRequest::pcsFileUrl());
    op.initiate();
    op.setParameters(QStringLiteral("path"), QStringLiteral("/dl/big.bin"));
    const DURovevizadu::DLRequest request(op.initUrl().toString(QUrl::FullyEncoded), dir, QStringLiteral("big.bin"));

    QList<DLTaskPeerInfo> segments;
    for (int i = 0; i < 4; ++i) {
        DLTaskPeerInfo segment;
        // block is a qint64, so the product is computed in 64 bits; the last segment starts at
        // 2416705536.
        segment.setStartIndex(quint64(i * block));
        // End positions are included: the first segment covers 0 to 805568511, and the last one
        // ends at 3222274047, which is total - 1.
        segment.setEndIndex(quint64(i == 3 ? total - 1 : (i + 1) * block - 1));
        // Three segments are complete and the last has 804519936 of its 805568512 bytes, leaving
        // exactly 1 MiB to fetch.
        segment.setCompletedCount(quint64(i == 3 ? block - missing : block));
        segment.setFilePath(target + QStringLiteral(".peer"));
        segments << segment;
    }
    DLTaskInfo record;
    record.setRequestUrl(request.requestUrl());
    record.setDownloadUrl(request.downloadUrl());
    record.setFilePath(target);
    record.setIdentifier(QStringLiteral("00112233445566778899aabbccddeeff"));
    record.setTotalSize(total);
    // Must agree with the sum of the segment counts: 3 * 805568512 + 804519936 = 3221225472.
    record.setReadySize(total - missing);
    record.setPeerList(segments);
    record.setStatus(DLTaskInfo::INFO_STOPPED);

    HubWatch hub;
    VaskDownloadDelegate delegate;
    DLTaskAccessMgr::getTransDB()->appendTaskInfo(record);
    DLTaskAccessMgr::getTransDB()->flush();
    // The record was added after the delegate was created, so the list has to come from the
    // database and not from a copy made at start-up.
    const QVariantMap listed = taskMap(delegate.tasks(), record.identifier());
    QCOMPARE(listed.value(QStringLiteral("totalSize")).toLongLong(), total);
    QCOMPARE(listed.value(QStringLiteral("readySize")).toLongLong(), total - missing);

    // Only one segment is open, so the last MiB takes about four seconds and leaves time for
    // progress reports.
    throttle(256 * 1024);
    delegate.resume(record.identifier());
    QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), target).isEmpty(), 60000);

    const QList<HubRecord> progress = hub.progress(record.identifier());
    QVERIFY(!progress.isEmpty());
    for (const HubRecord &p : progress) {
        QVERIFY2(p.downloaded >= double(total - missing) && p.downloaded <= double(total),
                 qPrintable(QString::number(p.downloaded, 'f', 0)));
        // Fails for a count with a fractional part, as a conversion from some other unit could
        // produce.
        QCOMPARE(p.downloaded, double(qint64(p.downloaded)));
        // Only bytes fetched since the resume may count for the speed. If the stored 3 GiB were
        // included, the first report would be above three thousand million.
        QVERIFY(p.speed >= 0 && p.speed <= missing);
    }
    const QVariantMap done = taskMapByPath(delegate.completedTasks(), target);
    QCOMPARE(done.value(QStringLiteral("readySize")).toLongLong(), total);
    QCOMPARE(done.value(QStringLiteral("totalSize")).toLongLong(), total);
    QCOMPARE(QFileInfo(target).size(), total);
}

void TstDownloadDelegate::storedRecordsWithoutTask_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expectedHash");

    const QString url = QStringLiteral("http://127.0.0.1/rest/2.0/pcs/file?path=%2Fx&method=download");
    const QString path = QStringLiteral("/tmp/no-task.bin");
    // Without an identifier the entry is found by request URL, file path and total size joined
    // without separators, here ending in "no-task.bin1024".
    QTest::newRow("no identifier") << QString() << int(DLTaskInfo::INFO_STOPPED) << url + path + QStringLiteral("1024");
    // Written while running, then the program crashed: nothing runs it now.
    QTest::newRow("left running") << QStringLiteral("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f") << int(DLTaskInfo::INFO_RUNNING)
                                  << QStringLiteral("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f");
}

void TstDownloadDelegate::storedRecordsWithoutTask()
{
    QFETCH(QString, identifier);
    QFETCH(int, status);
    QFETCH(QString, expectedHash);

    VaskDownloadDelegate delegate;
    DLTaskInfo record;
    record.setRequestUrl(QStringLiteral("http://127.0.0.1/rest/2.0/pcs/file?path=%2Fx&method=download"));
    record.setDownloadUrl(record.requestUrl());
    record.setFilePath(QStringLiteral("/tmp/no-task.bin"));
    record.setIdentifier(identifier);
    record.setTotalSize(1024);
    record.setStatus(DLTaskInfo::TaskStatus(status));
    DLTaskPeerInfo segment;
    // The end position is included, so 1023 closes a segment of 1024 bytes.
    segment.setEndIndex(1023);
    segment.setFilePath(QStringLiteral("/tmp/no-task.bin.peer"));
    record.setPeerList({segment});

    DLTaskAccessMgr::getTransDB()->appendTaskInfo(record);
    const QVariantMap listed = taskMap(delegate.tasks(), expectedHash);
    const bool running = delegate.taskRunning(expectedHash);
    // The answers are collected first and the record is removed before the first check, because a
    // failing check returns at once and would leave the record for the following tests.
    DLTaskAccessMgr::getTransDB()->removeTaskInfo(record);

    QVERIFY(!listed.isEmpty());
    QCOMPARE(listed.value(QStringLiteral("filePath")).toString(), record.filePath());
    // Shown paused, so the interface offers to resume it.
    QCOMPARE(listed.value(QStringLiteral("taskStatus")).toString(), QStringLiteral("2"));
    QVERIFY(!running);
}

void TstDownloadDelegate::ignoredAndUnknownHashes_data()
{
    QTest::addColumn<QString>("hash");
    QTest::addColumn<bool>("warns");
    // An empty hash is ignored silently, while an unknown one is ignored with a warning.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("unknown") << QStringLiteral("ffffffffffffffffffffffffffffffff") << true;
}

void TstDownloadDelegate::ignoredAndUnknownHashes()
{
    QFETCH(QString, hash);
    QFETCH(bool, warns);
    VaskDownloadDelegate delegate;
    HubWatch hub;
    logged.clear();
    qInstallMessageHandler(keepMessages);
    delegate.stop(hash);
    delegate.resume(hash);
    const bool running = delegate.taskRunning(hash);
    qInstallMessageHandler(nullptr);
    // A status sent through the event queue would arrive only now, so the check for an empty
    // record list comes after a full round. It also shows that the timer runs without a running
    // task.
    QVERIFY(progressRounds(delegate, 1));
    QVERIFY(!running);
    QVERIFY(hub.records.isEmpty());
    const QString warning = QStringLiteral("Current hash [%1] not existed in database!!!").arg(hash);
    // Three warnings, one each from stop, resume and taskRunning.
    QCOMPARE(logged.filter(warning).size(), warns ? 3 : 0);
}

// A damaged history is moved aside, not overwritten by the next finish.
void TstDownloadDelegate::unreadableCompletedFileIsKept()
{
    // The text breaks off inside an object, so the JSON parser rejects the whole of it.
    const QByteArray damaged = QByteArrayLiteral("[{\"identifier\": \"1700000000000\", \"filePath\": ");
    // No earlier list to fall back on: the damaged one is all there is.
    QFile::remove(completedFile() + QStringLiteral(".previous"));
    {
        // The block closes the file, which writes the bytes out before the delegate reads them.
        QFile file(completedFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    const QString dir = saveDir(QStringLiteral("after-damage"));
    VaskDownloadDelegate delegate;
    QVERIFY(delegate.completedTasks().isEmpty());
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("after.bin"));
    // A single entry means that the damaged list contributed nothing and the new download was
    // recorded on its own.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.completedTasks().size(), 1, 30000);

    QFile saved(completedFile());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(saved.readAll());
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 1);
    QCOMPARE(doc.array().at(0).toObject().value(QStringLiteral("filePath")).toString(), dir + QStringLiteral("/after.bin"));

    const QFileInfo info(completedFile());
    // The name after the suffix varies, so the file is found by pattern; exactly one may exist.
    const QStringList aside = info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(info.dir().filePath(aside.first()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The damaged bytes must be kept unchanged, so that a user could still recover entries from
    // them.
    QCOMPARE(kept.readAll(), damaged);
}

// A running task stores its counts several times a second; that is no change
// of the task list, so the rows are not rebuilt for it.
void TstDownloadDelegate::checkpointsKeepTheRows()
{
    const QString dir = saveDir(QStringLiteral("checkpoints"));
    throttle(64 * 1024);
    HubWatch hub;
    VaskDownloadDelegate delegate;
    delegate.download(QStringLiteral("/dl/medium.bin"), dir, QStringLiteral("medium.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!hub.firstRunning().isEmpty(), 15000);
    const QString hash = hub.firstRunning();
    // The start itself changes the list, so a round passes before the spy is attached and begins
    // counting.
    QVERIFY(progressRounds(delegate, 1));
    QSignalSpy tasksChanged(&delegate, &VaskDownloadDelegate::tasksChanged);
    // Reads the database file from disk, so it shows what would survive a crash. The size is
    // stored as text in the JSON, hence toString() before the conversion; -1 stands for an
    // unreadable file or a task that is not in it.
    auto stored = [&hash]() {
        QFile file(DLTaskAccessMgr::getTransDB()->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
            if (value.toObject().value(QStringLiteral("identifier")).toString() == hash)
                return value.toObject().value(QStringLiteral("readySize")).toString().toLongLong();
        }
        return qint64(-1);
    };
    const qint64 before = stored();
    // Two rounds of progress: many checkpoints at 256 KiB/s over four connections.
    QVERIFY(progressRounds(delegate, 2));
    QVERIFY(delegate.taskRunning(hash));
    // Proves that checkpoints were written in the meantime; without it the missing list changes
    // would say nothing.
    QVERIFY2(stored() > before, qPrintable(QStringLiteral("%1 %2").arg(before).arg(stored())));
    QCOMPARE(tasksChanged.count(), 0);
    delegate.stop(hash);
    QTRY_VERIFY_WITH_TIMEOUT(!delegate.taskRunning(hash), 15000);
    // A stop does change the list, so the spy must now have seen something, which also shows that
    // it was attached properly.
    QVERIFY(tasksChanged.count() >= 1);
}

// The session cookie goes to the service's origins (scheme, host and port as
// configured) and nowhere else: a redirect to another port of the service's
// own host gets none, one to the service's HTTPS origin keeps it.
void TstDownloadDelegate::sessionGoesOnlyToServiceOrigins_data()
{
    QTest::addColumn<bool>("serviceOrigin");
    QTest::newRow("another port of the service host") << false;
    QTest::newRow("the service host over HTTPS") << true;
}

void TstDownloadDelegate::sessionGoesOnlyToServiceOrigins()
{
    QFETCH(bool, serviceOrigin);
    const QString dir = saveDir(QStringLiteral("origins"));
    HeaderKeeper other;
    // Listens on a port chosen by the system, so the origin has the service's host but another
    // port. origin() is meaningful only after this.
    QVERIFY(other.listen(QHostAddress::LocalHost));
    const QString target = (serviceOrigin ? m_emu.httpsOrigin() : other.origin()) + kPcsPath
        + QStringLiteral("?method=download&app_id=250528&path=%2Fdl%2Fsmall.bin");
    // Once only for the service's own origin: the emulator answers there too,
    // and would send its own redirect again.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=redirect&count=%2&to=%3")
                      .arg(kPcsPath)
                      .arg(serviceOrigin ? 1 : 0)
                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(target))));
    VaskDownloadDelegate delegate;
    delegate.download(QStringLiteral("/dl/small.bin"), dir, QStringLiteral("small.bin"));

    if (serviceOrigin) {
        QTRY_VERIFY_WITH_TIMEOUT(!taskMapByPath(delegate.completedTasks(), dir + QStringLiteral("/small.bin")).isEmpty(),
                                 30000);
        QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/small.bin")), TestFiles::sha256(source(QStringLiteral("/dl/small.bin"))));
        int overHttps = 0;
        for (const QJsonValue &v : FeatureTest::requests(m_emu, kPcsPath)) {
            const QJsonObject request = v.toObject();
            // The first request went over plain HTTP and was redirected, so only those that
            // reached the HTTPS origin are compared.
            if (request.value(QStringLiteral("scheme")).toString() != QLatin1String("https"))
                continue;
            ++overHttps;
            QCOMPARE(FeatureTest::headerValue(request, QStringLiteral("Cookie")).toUtf8(), m_session.cookieHeader());
        }
        // Without this the loop could have skipped every request and the cookie check would not
        // have run.
        QVERIFY(overHttps >= 1);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(!other.heads.isEmpty(), 30000);
    for (const QByteArray &head : qAsConst(other.heads)) {
        // Header names may be written in any case, so the block is lowered first. The leading line
        // break ties the match to the start of a header line.
        QVERIFY2(!head.toLower().contains("\r\ncookie:"), head.constData());
        // Also finds the cookies if they were sent under some other header name.
        QVERIFY2(!head.contains(m_session.cookieHeader()), head.constData());
    }
    // The emulator's requests all carried it.
    for (const QJsonValue &v : FeatureTest::requests(m_emu, kPcsPath))
        QCOMPARE(FeatureTest::headerValue(v.toObject(), QStringLiteral("Cookie")).toUtf8(), m_session.cookieHeader());
    // Other tests may have left rows; this one is found by its file.
    VaskTransferModel *model = delegate.transfers();
    // Looks the row up anew on each call, so the state polled below is current. Without a match it
    // returns a default entry, whose empty id the first check rejects.
    const auto row = [model, dir]() {
        for (const VaskTransferModel::Entry &entry : model->entries()) {
            if (entry.filePath == dir + QStringLiteral("/small.bin"))
                return entry;
        }
        return VaskTransferModel::Entry();
    };
    QVERIFY(!row().id.isEmpty());
    delegate.stop(row().id);
    // The stop takes effect later, so the removal waits until the task has left the running state.
    QTRY_VERIFY_WITH_TIMEOUT(row().state != VaskTransferModel::STATE_RUNNING, 10000);
    // The next data row downloads to the same path, and a task left here would be continued there
    // instead of a new one being started.
    QVERIFY(delegate.removeTask(row().id, true));
    QVERIFY(!QFile::exists(dir + QStringLiteral("/small.bin")));
}

// Creates only a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstDownloadDelegate)
#include "tst_downloaddelegate.moc"

