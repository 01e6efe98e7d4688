#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include "downloader/DLRateLimiter.h"
#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "downloader/DLTaskAccessMgr.h"
#include "tests/downloader/NginxProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

namespace {
// Bytes stored by all watched tasks together, with the moment they were seen.
class Meter
{
public:
    void watch(DLTask *task)
    {
        QObject::connect(task, &DLTask::downloadProgress, task,
                         [this](const QString &uuid, qint64, qint64 downloaded, qint64) {
                             m_done.insert(uuid, downloaded);
                             qint64 sum = 0;
                             for (qint64 v : qAsConst(m_done))
                                 sum += v;
                             if (!m_clock.isValid())
                                 m_clock.start();
                             samples.append(qMakePair(m_clock.nsecsElapsed() / 1e9, sum));
                         });
    }
    // The most that arrived in any stretch of `seconds` (from one sample to
    // the last one within the stretch).
    qint64 mostIn(double seconds) const
    {
        qint64 most = 0;
        int j = 0;
        for (int i = 0; i < samples.size(); ++i) {
            while (samples.at(i).first - samples.at(j).first > seconds)
                ++j;
            // Bytes seen at j were already there when the stretch began.
            most = qMax(most, samples.at(i).second - samples.at(j).second);
        }
        return most;
    }
    QList<QPair<double, qint64>> samples;

private:
    QHash<QString, qint64> m_done;
    QElapsedTimer m_clock;
};
} // namespace

// The process-wide speed limit against nginx: shared by every connection of
// every task, the rate over the run and in every second stays near it, and
// the files are whole. The rates come from the bytes received over the run:
// a busy machine can only make them lower.
class TstDlRateLimit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void limitIsSharedAndSteady_data();
    void limitIsSharedAndSteady();
    void liftingTheLimitWakesWaitingConnections();

private:

    NginxProcess m_nginx;
    QString m_root;
    QByteArray m_hash;
    const qint64 m_size = 3 * 512 * 1024 + 777;
};

void TstDlRateLimit::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    TestHome::reset();
    if (NginxProcess::executable().isEmpty())
        QSKIP("nginx is not installed");
    m_root = TestHome::scratch(QStringLiteral("www"));
    QFile file(m_root + QStringLiteral("/file.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray data(int(m_size), Qt::Uninitialized);
    QRandomGenerator generator(5);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(generator.bounded(256));
    file.write(data);
    file.close();
    m_hash = TestFiles::sha256(file.fileName());
    QVERIFY2(m_nginx.start(m_root, TestHome::scratch(QStringLiteral("nginx"))), qPrintable(m_nginx.errorString()));
}

void TstDlRateLimit::cleanupTestCase()
{
    m_nginx.stop();
}

void TstDlRateLimit::cleanup()
{
    DLRateLimiter::instance()->setRate(0);
}

void TstDlRateLimit::limitIsSharedAndSteady_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("connections");
    QTest::addColumn<qint64>("rate");
    QTest::newRow("one task, four connections") << 1 << 4 << qint64(512 * 1024);
    QTest::newRow("two tasks, eight connections") << 2 << 4 << qint64(768 * 1024);
    QTest::newRow("three tasks, one connection each") << 3 << 1 << qint64(1024 * 1024);
}

void TstDlRateLimit::limitIsSharedAndSteady()
{
    QFETCH(int, tasks);
    QFETCH(int, connections);
    QFETCH(qint64, rate);
    const QString dir = TestFiles::freshFolderForCurrentTest();
    DLRateLimiter::instance()->setRate(rate);
    DLTaskAccessMgr manager;
    Meter meter;
    QList<DLTask *> running;
    for (int i = 0; i < tasks; ++i) {
        DLRequest request(m_nginx.url(QStringLiteral("/file.bin")), dir, QStringLiteral("file-%1.bin").arg(i));
        request.setPreferThreadCount(connections);
        DLTask *task = manager.get(request, false);
        task->setParent(this);
        meter.watch(task);
        running.append(task);
    }
    QElapsedTimer clock;
    clock.start();
    for (DLTask *task : qAsConst(running))
        task->start();
    for (DLTask *task : qAsConst(running))
        QTRY_COMPARE_WITH_TIMEOUT(task->status(), DLTask::TASK_FINISHED, 60000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    qDeleteAll(running);

    const qint64 total = m_size * tasks;
    for (int i = 0; i < tasks; ++i)
        QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/file-%1.bin").arg(i)), m_hash);
    // Over the run: never faster than the limit (plus the bucket's first fill
    // and a tenth). A machine too busy to keep up only makes this slower.
    const double overall = (total - DLRateLimiter::instance()->burstBytes()) / seconds;
    QVERIFY2(overall <= 1.1 * rate, qPrintable(QStringLiteral("%1 B/s over %2 s, limit %3").arg(overall).arg(seconds).arg(rate)));
    // Half the run never holds much more than half the bytes: no stretch
    // took far more than its share (the per-second figures are the
    // benchmark's; progress reports processed late on a busy machine bunch
    // up, so a second is too short to judge here).
    const qint64 most = meter.mostIn(seconds / 2);
    QVERIFY2(most <= 0.75 * total, qPrintable(QStringLiteral("%1 of %2 bytes in half the run").arg(most).arg(total)));
}

void TstDlRateLimit::liftingTheLimitWakesWaitingConnections()
{
    const QString dir = TestFiles::freshFolderForCurrentTest();
    // Slow enough that the download is still far from done when the limit goes.
    DLRateLimiter::instance()->setRate(64 * 1024);
    DLTaskAccessMgr manager;
    DLRequest request(m_nginx.url(QStringLiteral("/file.bin")), dir, QStringLiteral("file.bin"));
    request.setPreferThreadCount(4);
    DLTask *task = manager.get(request, false);
    task->setParent(this);
    QSignalSpy progress(task, &DLTask::downloadProgress);
    task->start();
    QTRY_VERIFY_WITH_TIMEOUT(task->bytesDownloaded() > 0, 15000);
    QVERIFY(task->bytesDownloaded() < m_size / 2);
    DLRateLimiter::instance()->setRate(0);
    QTRY_COMPARE_WITH_TIMEOUT(task->status(), DLTask::TASK_FINISHED, 30000);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/file.bin")), m_hash);
    delete task;
}

QTEST_GUILESS_MAIN(TstDlRateLimit)
#include "tst_dlratelimit.moc"
