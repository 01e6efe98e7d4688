/*
 * Runs downloads of small random files through VaskDownloadDelegate against an emulator process
 * and checks the order, states, saved queue and final bytes. initTestCase() builds the served
 * files and starts the emulator; init() then empties the list before a test runs. A download test
 * sets a fault on the emulator to hold transfers in the state it wants to look at, acts on the
 * delegate, reads the result from its transfer model, then resets the emulator so the downloads
 * can finish. The emulator, the settings and the stored queue are shared by the tests, so what one
 * leaves behind has to be cleared before the next.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "downloader/DLTaskAccessMgr.h"
#include "downloader/DLTransmissionDatabaseKeys.h"
#include "downloader/DLTransmissionDatabase.h"
#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "core/SingletonPointer.h"
#include "core/StoredSettings.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"
#include "features/VaskDownloadDelegate.h"
#include "features/VaskEvent.h"
#include "features/VaskTransferModel.h"

using DURovevizadu::DLTaskAccessMgr;
using DURovevizadu::DLTaskInfo;

// Has to stand at global scope, outside the anonymous namespace, and before qRegisterMetaType()
// uses the type in initTestCase().
Q_DECLARE_METATYPE(VaskEvent::TaskStatus)

namespace {
// Used both to aim faults and to pick requests from the emulator's log, so the two have to name
// the same path.
const QString kPcsPath = QStringLiteral("/rest/2.0/pcs/file");

// A path without a slash comes back whole: lastIndexOf() gives -1, so mid() starts at 0. A path
// that ends in a slash gives an empty name.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The file names of the model's entries, in order, and their states.
QStringList namesOf(const VaskTransferModel *model)
{
    QStringList names;
    for (const VaskTransferModel::Entry &entry : model->entries())
        names << fileNameOf(entry.filePath);
    return names;
}

// Same order as namesOf(), so index i in both lists is the same download. The states are turned
// into int so that QCOMPARE can match them against a plain QList<int>.
QList<int> statesOf(const VaskTransferModel *model)
{
    QList<int> states;
    for (const VaskTransferModel::Entry &entry : model->entries())
        states << int(entry.state);
    return states;
}

// The most downloads that ran at once, and the order in which they started,
// seen at every change of the model.
class RunWatch
{
public:
    // Attach it before the downloads that matter are added or resumed. The look() here takes in
    // whatever is already running, which no later signal need report.
    explicit RunWatch(VaskTransferModel *model)
        : m_model(model)
    {
        // The model is the context object, so the connection outlives the watch unless it is cut.
        // The lambda holds this, which is why the destructor disconnects. Declare the watch after
        // the delegate, so that it goes first.
        m_connection = QObject::connect(model, &VaskTransferModel::dataChanged, model, [this] { look(); });
        look();
    }
    ~RunWatch() { QObject::disconnect(m_connection); }

    // A name is noted at the first sight of it running, so a download that stops and starts again
    // appears once. Two that start between two signals are noted in list order, not in start
    // order. Files with the same name in different folders would count as one.
    void look()
    {
        int running = 0;
        for (const VaskTransferModel::Entry &entry : m_model->entries()) {
            if (entry.state != VaskTransferModel::STATE_RUNNING)
                continue;
            ++running;
            const QString name = fileNameOf(entry.filePath);
            if (!started.contains(name))
                started << name;
        }
        // Keeps the peak, not the current number: with 1, 2, 1 running in turn it stays at 2.
        most = qMax(most, running);
    }

    int most = 0;
    QStringList started;

private:
    VaskTransferModel *m_model;
    QMetaObject::Connection m_connection;
};
} // namespace

// QtTest runs initTestCase() once and init() before every test function and data row, so the tests
// don't depend on one another's downloads.
class TstDownloadQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void atMostNRunInTheOrderAdded();
    void pauseQueuedAndMoveToTop();
    void queueSurvivesRestartAndCrash();
    void moreAtOnceStartsTheWaitingOnes();
    void folderFilesFormOneGroup();
    void unknownSizeIsRecordedAtTheEnd();
    void serverAskingToWaitShowsOnTheRow();
    void failureWords_data();
    void failureWords();

private:
    QString saveDir(const QString &name);
    // The remote path brings its own leading slash, so plain joining gives the local file the
    // emulator serves. Valid once initTestCase() has set m_disk.
    QString source(const QString &remote) const { return m_disk + remote; }
    void throttle(qint64 rate);
    // The location is built from the organization and application names, so ask for it after
    // initTestCase() has set them.
    QString dataDir() const { return QStandardPaths::writableLocation(QStandardPaths::DataLocation); }

    // One process serves all the tests, so its faults and request log last from one test to the
    // next until init() clears them.
    EmulatorProcess m_emu;
    EmulatorSession m_session;
    QString m_disk;
};

void TstDownloadQueue::initTestCase()
{
    ShortTimings::apply();
    // Both names come before anything that uses QSettings() or the data location, as Qt builds
    // those paths from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    qRegisterMetaType<VaskEvent::TaskStatus>();

    m_disk = TestHome::scratch(QStringLiteral("queue-disk"));
    QDir(m_disk).removeRecursively();
    QDir().mkpath(m_disk + QStringLiteral("/q/photos/inner"));
    // The sizes differ by a byte, from 204801 for f1 to 204805 for f5, and the content is random,
    // so a file saved under another's name can't pass the hash check.
    for (int i = 1; i <= 5; ++i) {
        QFile out(source(QStringLiteral("/q/f%1.bin").arg(i)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(TestFiles::randomBytes(200 * 1024 + i));
    }
    // The path length is added to the size to keep these two apart as well: 102400 + 15 for a.jpg
    // and 102400 + 21 for b.jpg.
    for (const QString &name : {QStringLiteral("/q/photos/a.jpg"), QStringLiteral("/q/photos/inner/b.jpg")}) {
        QFile out(source(name));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(TestFiles::randomBytes(100 * 1024 + name.size()));
    }
    // Started once the files are written and closed. A failed QVERIFY here ends the setup, and
    // QtTest then skips the tests.
    QVERIFY(m_emu.start({QStringLiteral("--disk"), m_disk}));
    m_emu.applyClientSettings();
    m_session = m_emu.signIn(QStringLiteral("demo"));
    QVERIFY(m_session.isValid());
    QVERIFY(SingletonPointer<VaskEvent>::instance());
}

// Every test starts from an empty list, the default settings and no fault.
void TstDownloadQueue::init()
{
    // Faults go first, so that the cleanup below doesn't work against a throttled or refusing
    // server. The request log is cleared too, because a test counts requests in it.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
    // Before the delegate is built, since a new one reads its limit from the settings.
    QSettings().remove(QStringLiteral("Downloads"));
    // This delegate takes up the list the last test left on disk, which is how unfinished
    // downloads can be removed here.
    VaskDownloadDelegate delegate;
    delegate.pauseAll();
    // A running download may need a moment to stop, so wait for that before removing entries.
    QTRY_COMPARE_WITH_TIMEOUT(delegate.transfers()->runningCount(), 0, 10000);
    // A copy, because removeTask() changes the model's own list while the loop runs.
    const QVector<VaskTransferModel::Entry> entries = delegate.transfers()->entries();
    for (const VaskTransferModel::Entry &entry : entries)
        QVERIFY(delegate.removeTask(entry.id, true));
    QCOMPARE(delegate.transfers()->count(), 0);
    // Finished downloads are kept apart from the list. Tests wait for an exact number of them, so
    // one left over would end such a wait too early.
    delegate.clearFinished();
    QCOMPARE(delegate.completedTasks().size(), 0);
}

QString TstDownloadQueue::saveDir(const QString &name)
{
    // Deletes what an earlier run saved, so a file found there later comes from this test. Calling
    // it twice with one name in a test would delete the downloads.
    const QString dir = TestHome::scratch(QStringLiteral("queued/") + name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void TstDownloadQueue::throttle(qint64 rate)
{
    // The path holds no percent sign, so the second arg() can only fill the rate.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=throttle&count=0&rate=%2").arg(kPcsPath).arg(rate));
}

void TstDownloadQueue::atMostNRunInTheOrderAdded()
{
    const QString dir = saveDir(QStringLiteral("order"));
    throttle(256 * 1024);
    VaskDownloadDelegate delegate;
    // Set before the first download is added; otherwise the default limit would decide how many
    // start.
    delegate.setMaxActiveDownloads(2);
    RunWatch watch(delegate.transfers());
    QSignalSpy resets(delegate.transfers(), &QAbstractItemModel::modelReset);
    for (int i = 1; i <= 5; ++i)
        delegate.download(QStringLiteral("/q/f%1.bin").arg(i), dir, QStringLiteral("f%1.bin").arg(i));

    // Two run, three wait in the order they were added.
    const QStringList added{QStringLiteral("f1.bin"), QStringLiteral("f2.bin"), QStringLiteral("f3.bin"),
                            QStringLiteral("f4.bin"), QStringLiteral("f5.bin")};
    QCOMPARE(namesOf(delegate.transfers()), added);
    QCOMPARE(statesOf(delegate.transfers()),
             (QList<int>{VaskTransferModel::STATE_RUNNING, VaskTransferModel::STATE_RUNNING, VaskTransferModel::STATE_QUEUED,
                         VaskTransferModel::STATE_QUEUED, VaskTransferModel::STATE_QUEUED}));
    // Index 2 is f3, the first one past the limit of two.
    QCOMPARE(delegate.taskState(delegate.transfers()->at(2).id), QStringLiteral("queued"));

    // Lifts the throttle so that all five can end within the timeout.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QTRY_COMPARE_WITH_TIMEOUT(delegate.completedTasks().size(), 5, 60000);
    // Equality checks both sides: the limit was not passed, and two really did run together.
    QCOMPARE(watch.most, 2);
    QCOMPARE(watch.started, added);
    QCOMPARE(delegate.transfers()->count(), 0);
    // Rows come and go one by one; the list is never replaced whole.
    QCOMPARE(resets.count(), 0);
    // The hashes compare the saved bytes with the served ones, as a finished state alone wouldn't
    // show a damaged file.
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/f%1.bin").arg(i)),
                 TestFiles::sha256(source(QStringLiteral("/q/f%1.bin").arg(i))));
    }
}

void TstDownloadQueue::pauseQueuedAndMoveToTop()
{
    const QString dir = saveDir(QStringLiteral("top"));
    throttle(64 * 1024);
    VaskDownloadDelegate delegate;
    delegate.setMaxActiveDownloads(1);
    RunWatch watch(delegate.transfers());
    for (int i = 1; i <= 4; ++i)
        delegate.download(QStringLiteral("/q/f%1.bin").arg(i), dir, QStringLiteral("f%1.bin").arg(i));
    VaskTransferModel *model = delegate.transfers();
    // With a limit of one, f1 runs and f2, f3 and f4 wait.
    QCOMPARE(model->runningCount(), 1);
    QCOMPARE(model->queuedCount(), 3);

    // A queued download paused leaves the line; the last one goes first.
    delegate.stop(model->at(1).id);
    // Compared at once, without a timeout: a queued download has no transfer to wind down, so its
    // state changes inside stop().
    QCOMPARE(model->at(1).state, VaskTransferModel::STATE_PAUSED);
    delegate.moveToTop(model->at(3).id);
    QCOMPARE(namesOf(model), (QStringList{QStringLiteral("f4.bin"), QStringLiteral("f1.bin"), QStringLiteral("f2.bin"),
                                          QStringLiteral("f3.bin")}));

    m_emu.control(QStringLiteral("/_emulator/reset"));
    QTRY_COMPARE_WITH_TIMEOUT(model->count(), 1, 60000);
    // Moving f4 to the top doesn't push out f1, which was already running. f4 comes next, then f3,
    // since the paused f2 is passed over.
    QCOMPARE(watch.started, (QStringList{QStringLiteral("f1.bin"), QStringLiteral("f4.bin"), QStringLiteral("f3.bin")}));
    QCOMPARE(namesOf(model), QStringList{QStringLiteral("f2.bin")});
    QCOMPARE(model->at(0).state, VaskTransferModel::STATE_PAUSED);
    // f2 was paused before its turn came, so nothing may have been saved under its final name.
    QVERIFY(!QFile::exists(dir + QStringLiteral("/f2.bin")));

    // Resumed, it waits for its turn like any other and then finishes.
    delegate.resume(model->at(0).id);
    QTRY_COMPARE_WITH_TIMEOUT(model->count(), 0, 30000);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/f2.bin")), TestFiles::sha256(source(QStringLiteral("/q/f2.bin"))));
}

// The order and the states live in the queue file, written as they change:
// the files as they were while downloads ran (a crash) and as a normal end
// leaves them both give back the same list.
void TstDownloadQueue::queueSurvivesRestartAndCrash()
{
    const QString dir = saveDir(QStringLiteral("restart"));
    throttle(16 * 1024);
    const QString queueFile = dataDir() + QStringLiteral("/queue.json");
    QStringList order;
    QByteArray crashQueue;
    QByteArray crashRecords;
    {
        // The block's end destroys the delegate, and that is the normal end of the program. The
        // crash copies have to be taken before it, while f1 still runs.
        VaskDownloadDelegate delegate;
        delegate.setMaxActiveDownloads(1);
        for (int i = 1; i <= 4; ++i)
            delegate.download(QStringLiteral("/q/f%1.bin").arg(i), dir, QStringLiteral("f%1.bin").arg(i));
        VaskTransferModel *model = delegate.transfers();
        // Index 2 is f3, which gives f3, f1, f2, f4. Index 3 is still f4 afterwards, so the next
        // line pauses that one.
        delegate.moveToTop(model->at(2).id);
        delegate.stop(model->at(3).id);
        order = namesOf(model);
        QCOMPARE(order, (QStringList{QStringLiteral("f3.bin"), QStringLiteral("f1.bin"), QStringLiteral("f2.bin"),
                                     QStringLiteral("f4.bin")}));
        // f1 had started before f3 moved up: it runs, the others wait or are paused.
        QTRY_VERIFY_WITH_TIMEOUT(model->at(1).readySize > 0, 15000);
        // The queue file catches up within a moment; the running task's record is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(queueFile) && [&] {
            // The lambda is called again at every poll and opens the file anew, so it sees later
            // writes. Looking for the id of f1 makes sure the file isn't an older queue.
            QFile file(queueFile);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(model->at(1).id.toUtf8());
        }(), 10000);
        QFile q(queueFile);
        QVERIFY(q.open(QIODevice::ReadOnly));
        crashQueue = q.readAll();
        // Makes the database write its records out first, so that the copy read from disk holds
        // the current ones.
        DLTaskAccessMgr::getTransDB()->flush();
        QFile r(DLTaskAccessMgr::getTransDB()->filePath());
        QVERIFY(r.open(QIODevice::ReadOnly));
        crashRecords = r.readAll();
    }
    // In list order f3, f1, f2, f4. f1 was running but comes back queued, while f4 keeps its
    // pause.
    const QList<int> expected{VaskTransferModel::STATE_QUEUED, VaskTransferModel::STATE_QUEUED,
                              VaskTransferModel::STATE_QUEUED, VaskTransferModel::STATE_PAUSED};
    {
        // A normal restart: the one that ran waits again, in its place.
        VaskDownloadDelegate delegate;
        QCOMPARE(namesOf(delegate.transfers()), order);
        QCOMPARE(statesOf(delegate.transfers()), expected);
        // Loading the list starts nothing by itself; that takes resumeInterrupted(), as below.
        QCOMPARE(delegate.transfers()->runningCount(), 0);
    }
    {
        // The files as they were while it ran.
        QFile q(queueFile);
        // Replaces what the normal ends above wrote. Both files are closed before anything reads
        // them, so no bytes are left in a buffer.
        QVERIFY(q.open(QIODevice::WriteOnly | QIODevice::Truncate));
        q.write(crashQueue);
        q.close();
        QFile r(DLTaskAccessMgr::getTransDB()->filePath());
        QVERIFY(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
        r.write(crashRecords);
        r.close();
        // The database object outlives the delegates and still holds its records in memory. It has
        // to read the restored file before the new delegate is built on it.
        DLTaskAccessMgr::getTransDB()->loadFromLocalStorage();
        VaskDownloadDelegate delegate;
        QCOMPARE(namesOf(delegate.transfers()), order);
        QCOMPARE(statesOf(delegate.transfers()), expected);

        // Started again, one at a time, from the top, and every file whole.
        m_emu.control(QStringLiteral("/_emulator/reset"));
        RunWatch watch(delegate.transfers());
        // Counts the three queued downloads, not the paused f4. With the stored limit of one only
        // f3, at the top, starts right away.
        QCOMPARE(delegate.resumeInterrupted(), 3);
        QCOMPARE(delegate.transfers()->runningCount(), 1);
        QCOMPARE(delegate.transfers()->at(0).state, VaskTransferModel::STATE_RUNNING);
        // The one that remains is f4, still paused, so the loop below checks f1 to f3 only.
        QTRY_COMPARE_WITH_TIMEOUT(delegate.transfers()->count(), 1, 60000);
        QCOMPARE(watch.started, order.mid(0, 3));
        QCOMPARE(watch.most, 1);
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/f%1.bin").arg(i)),
                     TestFiles::sha256(source(QStringLiteral("/q/f%1.bin").arg(i))));
        }
    }
}

void TstDownloadQueue::moreAtOnceStartsTheWaitingOnes()
{
    const QString dir = saveDir(QStringLiteral("more"));
    throttle(32 * 1024);
    VaskDownloadDelegate delegate;
    delegate.setMaxActiveDownloads(1);
    for (int i = 1; i <= 3; ++i)
        delegate.download(QStringLiteral("/q/f%1.bin").arg(i), dir, QStringLiteral("f%1.bin").arg(i));
    VaskTransferModel *model = delegate.transfers();
    QCOMPARE(model->runningCount(), 1);
    delegate.setMaxActiveDownloads(3);
    // The two waiting downloads start inside the setter, so no wait is needed. Lowering the limit
    // has to stop a running one, which is why that check polls.
    QCOMPARE(model->runningCount(), 3);
    // Fewer again: the last started goes back to the line, first among the waiting.
    delegate.setMaxActiveDownloads(2);
    QTRY_COMPARE_WITH_TIMEOUT(model->runningCount(), 2, 10000);
    QCOMPARE(model->at(2).state, VaskTransferModel::STATE_QUEUED);
    // The setter stores the limit as well as applying it.
    QCOMPARE(QSettings().value(VASK_SETTING_MAX_ACTIVE_DOWNLOADS).toInt(), 2);

    // A new delegate reads the setting.
    QCOMPARE(VaskDownloadDelegate().maxActiveDownloads(), 2);
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QTRY_COMPARE_WITH_TIMEOUT(model->count(), 0, 60000);
}

void TstDownloadQueue::folderFilesFormOneGroup()
{
    const QString dir = saveDir(QStringLiteral("group"));
    // The local folder path serves as the group's key. b.jpg is saved one level deeper but passes
    // the same key, which is what puts it in the same row as a.jpg.
    const QString group = dir + QStringLiteral("/photos");
    throttle(32 * 1024);
    VaskDownloadDelegate delegate;
    VaskTransferModel *model = delegate.transfers();
    delegate.download(QStringLiteral("/q/f1.bin"), dir, QStringLiteral("single.bin"));
    delegate.downloadInGroup(QStringLiteral("/q/photos/a.jpg"), group, QStringLiteral("a.jpg"), group);
    QDir().mkpath(group + QStringLiteral("/inner"));
    delegate.downloadInGroup(QStringLiteral("/q/photos/inner/b.jpg"), group + QStringLiteral("/inner"),
                             QStringLiteral("b.jpg"), group);

    // Two rows: the single file and the folder, which sums its files.
    QCOMPARE(model->rowCount(), 2);
    // A plain QModelIndex isn't updated when rows change. This one is used up to the moment the
    // folder opens; later checks ask for index(1) again.
    const QModelIndex folderRow = model->index(1);
    QCOMPARE(folderRow.data(VaskTransferModel::IsGroupRole).toBool(), true);
    QCOMPARE(folderRow.data(VaskTransferModel::IdentifierRole).toString(), VaskTransferModel::GroupPrefix + group);
    QCOMPARE(folderRow.data(VaskTransferModel::FileCountRole).toInt(), 2);
    QCOMPARE(folderRow.data(VaskTransferModel::FileNameRole).toString(), QStringLiteral("photos"));
    // Opened, it shows its files below it; closed again, only itself.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    model->setExpanded(folderRow.data(VaskTransferModel::IdentifierRole).toString(), true);
    QCOMPARE(model->rowCount(), 4);
    // One signal for two new rows: they are inserted as a single range, not file by file.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->index(2).data(VaskTransferModel::FileNameRole).toString(), QStringLiteral("a.jpg"));
    QCOMPARE(model->index(3).data(VaskTransferModel::FileNameRole).toString(), QStringLiteral("b.jpg"));

    // Pausing the folder pauses its files, not the single one.
    const QString groupId = VaskTransferModel::GroupPrefix + group;
    // The prefix makes this the id of the folder row, so one call reaches both files.
    delegate.stop(groupId);
    QTRY_VERIFY_WITH_TIMEOUT(model->index(1).data(VaskTransferModel::StateRole).toInt()
                                 == VaskTransferModel::STATE_PAUSED, 10000);
    QCOMPARE(model->index(0).data(VaskTransferModel::StateRole).toInt(), int(VaskTransferModel::STATE_RUNNING));

    // The throttle is lifted before the folder resumes, so its files and the single one can finish
    // in time.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    delegate.resume(groupId);
    QTRY_COMPARE_WITH_TIMEOUT(model->count(), 0, 60000);
    QCOMPARE(TestFiles::sha256(group + QStringLiteral("/a.jpg")), TestFiles::sha256(source(QStringLiteral("/q/photos/a.jpg"))));
    QCOMPARE(TestFiles::sha256(group + QStringLiteral("/inner/b.jpg")), TestFiles::sha256(source(QStringLiteral("/q/photos/inner/b.jpg"))));
    // The finished records say which folder they came with; the single file none.
    int grouped = 0;
    // Records are matched by path, because the order in which the three finish isn't fixed. The
    // slash after the group keeps out a sibling folder whose name merely starts the same.
    for (const QVariant &v : delegate.completedTasks()) {
        const QVariantMap map = v.toMap();
        if (map.value(QStringLiteral("filePath")).toString().startsWith(group + QLatin1Char('/'))) {
            QCOMPARE(map.value(DURovevizadu::TASK_INFO_GROUP).toString(), group);
            ++grouped;
        } else if (map.value(QStringLiteral("filePath")).toString() == dir + QStringLiteral("/single.bin")) {
            // The key has to be absent, not just empty.
            QVERIFY(!map.contains(DURovevizadu::TASK_INFO_GROUP));
        }
    }
    // Without this count the test would pass even if no record matched the folder.
    QCOMPARE(grouped, 2);
}

void TstDownloadQueue::unknownSizeIsRecordedAtTheEnd()
{
    const QString dir = saveDir(QStringLiteral("unknown"));
    // The size probe is refused every time: the size stays unknown while it downloads.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=status&code=500&count=3").arg(kPcsPath));
    VaskDownloadDelegate delegate;
    delegate.download(QStringLiteral("/q/f5.bin"), dir, QStringLiteral("f5.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(delegate.completedTasks().size(), 1, 60000);
    const QVariantMap done = delegate.completedTasks().constLast().toMap();
    // 204805 bytes for f5. Both sizes in the finished record must equal it, though the total
    // wasn't known at the start.
    const qint64 size = QFileInfo(source(QStringLiteral("/q/f5.bin"))).size();
    QCOMPARE(done.value(QStringLiteral("totalSize")).toLongLong(), size);
    QCOMPARE(done.value(QStringLiteral("readySize")).toLongLong(), size);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/f5.bin")), TestFiles::sha256(source(QStringLiteral("/q/f5.bin"))));
    // It really went without a size: the body was asked for whole.
    int wholeGets = 0;
    // The log was cleared in init(), so it holds this test's requests only. A GET without a Range
    // header asks for the whole body; one is enough, as retries may add more.
    for (const QJsonValue &v : FeatureTest::requests(m_emu, kPcsPath)) {
        const QJsonObject request = v.toObject();
        if (request.value(QStringLiteral("method")).toString() == QLatin1String("GET")
            && FeatureTest::headerValue(request, QStringLiteral("Range")).isEmpty())
            ++wholeGets;
    }
    QVERIFY(wholeGets >= 1);
}

// A server answering 503 with Retry-After holds the download off: its row
// stays running and says it waits for the server (not stuck, not failed),
// and once the server serves again the row says nothing more and the
// download ends whole.
void TstDownloadQueue::serverAskingToWaitShowsOnTheRow()
{
    const QString dir = saveDir(QStringLiteral("busy"));
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=status&code=503&retry-after=1&count=0").arg(kPcsPath));
    VaskDownloadDelegate delegate;
    VaskTransferModel *model = delegate.transfers();
    // Notes the flag only when it changes, for example true, false. The row is gone once the
    // download ends, so this list is the only witness that the flag was cleared before that.
    QList<bool> shown;
    connect(model, &VaskTransferModel::dataChanged, model, [model, &shown](const QModelIndex &first) {
        const bool waiting = model->data(first, VaskTransferModel::WaitingForServerRole).toBool();
        if (shown.isEmpty() || shown.constLast() != waiting)
            shown.append(waiting);
    });
    delegate.download(QStringLiteral("/q/f3.bin"), dir, QStringLiteral("f3.bin"));
    QCOMPARE(model->count(), 1);
    // Reads the flag through the role, the way a view would. The entry's own field is checked
    // apart from it at the end.
    const auto waitingRole = [model] {
        return model->data(model->index(0), VaskTransferModel::WaitingForServerRole).toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(waitingRole(), 30000);
    // Checked in the entry and in the role, since waiting is an extra flag beside the running
    // state, not a state of its own.
    QCOMPARE(model->at(0).state, VaskTransferModel::STATE_RUNNING);
    QCOMPARE(model->data(model->index(0), VaskTransferModel::StateRole).toInt(), int(VaskTransferModel::STATE_RUNNING));

    // The server serves again: the row stops waiting before the download ends.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QTRY_COMPARE_WITH_TIMEOUT(delegate.completedTasks().size(), 1, 60000);
    QCOMPARE(model->count(), 0);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/f3.bin")), TestFiles::sha256(source(QStringLiteral("/q/f3.bin"))));
    QVERIFY(shown.contains(true));
    // The last change seen must be back to false, so the model told its views about it while the
    // row was still there.
    QCOMPARE(shown.constLast(), false);

    // A paused download waits for nothing, even when it was stopped waiting.
    m_emu.control(QStringLiteral("/_emulator/fault?path=%1&mode=status&code=503&retry-after=1&count=0").arg(kPcsPath));
    delegate.download(QStringLiteral("/q/f4.bin"), dir, QStringLiteral("f4.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(waitingRole(), 30000);
    delegate.stop(model->at(0).id);
    // This one is running, so the pause may take a moment, unlike that of a queued download.
    QTRY_COMPARE_WITH_TIMEOUT(model->at(0).state, VaskTransferModel::STATE_PAUSED, 10000);
    QVERIFY(!waitingRole());
    QVERIFY(!model->at(0).waitingForServer);
}

void TstDownloadQueue::failureWords_data()
{
    // The first column is the internal reason, the second what the user reads. Rows with the same
    // opening show that the cause decides: "A segment failed 6 times" gives a refusal with 404 or
    // no connection, depending on what follows, and the 6 isn't taken for a status. An unknown
    // reason is kept, after "Failed: ".
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("words");
    QTest::newRow("segment status") << "A segment failed 6 times, last: HTTP status 404" << "Server refused (404)";
    QTest::newRow("probe status") << "The size probe was answered with HTTP status 403" << "Server refused (403)";
    QTest::newRow("disk full") << "Can't write the partial file: No space left on device" << "Disk full";
    QTest::newRow("refused") << "A segment failed 6 times, last: Connection refused" << "No connection";
    QTest::newRow("host") << "The size probe failed: Host 127.0.0.2 not found" << "No connection";
    QTest::newRow("timeout") << "The size probe timed out" << "No connection";
    QTest::newRow("read-only") << "Can't open the partial file: Permission denied" << "Can't write to the folder";
    QTest::newRow("other") << "Something odd" << "Failed: Something odd";
    QTest::newRow("none") << "" << "Failed";
}

void TstDownloadQueue::failureWords()
{
    QFETCH(QString, reason);
    QFETCH(QString, words);
    // A static call, so no delegate or server takes part in the check itself.
    QCOMPARE(VaskDownloadDelegate::failureWords(reason), words);
}

// Runs with a QCoreApplication and no GUI, which still gives the timed waits an event loop. The
// moc file is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TstDownloadQueue)
#include "tst_downloadqueue.moc"
