// ombrel-dl against nginx: a plain download, and downloads killed with
// SIGKILL at several points and continued with --resume. The stored counts
// must only ever claim bytes that are in the partial file, and a resumed run
// must fetch again at most the last few seconds of data.

#include <csignal>
#include <functional>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include "downloader/DLTask.h"
#include "tests/downloader/NginxProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

namespace {

// One run of ombrel-dl, read line by line.
class DlRun
{
public:
    explicit DlRun(const QStringList &args)
    {
        m_process.setProgram(qEnvironmentVariable("OMBREL_DL"));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    ~DlRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The first output line starting with `prefix`, waiting for it.
    QString waitForLine(const QString &prefix, int timeoutMs = 30000)
    {
        int from = 0;
        return waitFor([&prefix](const QString &line) { return line.startsWith(prefix); }, &from, timeoutMs);
    }
    // Waits for a progress line past `percent` of the file, later than any
    // seen before; gives the bytes it names, or -1 when none came.
    qint64 waitForProgress(double percent, int timeoutMs = 60000)
    {
        qint64 done = -1;
        const QString line = waitFor(
            [percent, &done](const QString &line) {
                // "PROGRESS done/total percent% speed/s"
                if (!line.startsWith(QLatin1String("PROGRESS ")))
                    return false;
                done = line.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('/'), 0, 0).toLongLong();
                const double shown = line.section(QLatin1Char(' '), 2, 2).chopped(1).toDouble();
                return done > 0 && shown >= percent;
            },
            &m_progressSeen, timeoutMs);
        return line.isEmpty() ? -1 : done;
    }
    int finish(int timeoutMs = 60000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        while (m_process.canReadLine())
            m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        m_lines.append(QString::fromUtf8(m_process.readAll()).split(QLatin1Char('\n')));
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(m_process.processId()), sig); }
    QString output() const { return m_lines.join(QLatin1Char('\n')) + QString::fromUtf8(m_stderr); }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    // The first output line from `*next` on that `accept` takes, waiting for
    // it; `*next` then points past it. Empty when none came.
    QString waitFor(const std::function<bool(const QString &)> &accept, int *next, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
            for (; *next < m_lines.size(); ++*next) {
                if (accept(m_lines.at(*next)))
                    return m_lines.at((*next)++);
            }
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return QString();
            m_process.waitForReadyRead(100);
        }
    }

    QProcess m_process;
    QStringList m_lines;
    int m_progressSeen = 0;
    QByteArray m_stderr;
};

} // namespace

class TstDlCrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void plainDownload();
    void killAndResume_data();
    void killAndResume();
    void stopBySignalAndResume();
    void stragglerAgainstNginx();
    void changedFileAgainstNginx();

private:

    NginxProcess m_nginx;
    QString m_root;
    QByteArray m_bigHash;
    qint64 m_bigSize = 48 * 1024 * 1024;
};

void TstDlCrash::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    TestHome::reset();
    if (NginxProcess::executable().isEmpty())
        QSKIP("nginx is not installed");
    QVERIFY2(QFile::exists(qEnvironmentVariable("OMBREL_DL")), "OMBREL_DL must name the ombrel-dl binary");

    m_root = TestHome::scratch(QStringLiteral("www"));
    QFile big(m_root + QStringLiteral("/big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator generator(77);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < m_bigSize; written += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        big.write(block);
    }
    big.close();
    m_bigHash = TestFiles::sha256(big.fileName());

    // 2 MiB/s per connection under /slow/: a download of 48 MiB over four
    // connections takes about six seconds, long enough to be killed mid-way.
    QVERIFY2(m_nginx.start(m_root, TestHome::scratch(QStringLiteral("nginx")), QStringLiteral("2m")),
             qPrintable(m_nginx.errorString()));
}

void TstDlCrash::cleanupTestCase()
{
    m_nginx.stop();
}

void TstDlCrash::plainDownload()
{
    const QString dir = TestFiles::freshFolderForCurrentTest();
    DlRun run({m_nginx.url(QStringLiteral("/big.bin")), dir, QStringLiteral("big.bin"), QStringLiteral("-n"),
               QStringLiteral("4")});
    QCOMPARE(run.finish(), 0);
    QVERIFY2(run.output().contains(QStringLiteral("FINISHED ") + dir + QStringLiteral("/big.bin")), qPrintable(run.output()));
    QVERIFY(run.output().contains(QLatin1String("PROGRESS ")));
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/big.bin")), m_bigHash);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});

    // Asked to resume once it is done: it says so and succeeds, fetching nothing.
    const QString identifier = run.output().section(QStringLiteral("IDENTIFIER "), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY(!identifier.isEmpty());
    DlRun again({QStringLiteral("--resume"), identifier});
    QCOMPARE(again.finish(), 0);
    QVERIFY2(again.output().contains(QStringLiteral("FINISHED ") + dir + QStringLiteral("/big.bin")), qPrintable(again.output()));
    QVERIFY(!again.output().contains(QLatin1String("STARTED")));
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/big.bin")), m_bigHash);
}

void TstDlCrash::killAndResume_data()
{
    // Where the run is killed, by what it reports (a progress line a second):
    // at once, a quarter in, or past the middle. Past the start, a second
    // progress line follows the first with bytes, so counts were stored
    // (several times a second) before the kill.
    QTest::addColumn<int>("killAtPercent");
    QTest::newRow("right after the start") << 0;
    QTest::newRow("after one save") << 25;
    QTest::newRow("near the end") << 60;
}

void TstDlCrash::killAndResume()
{
    QFETCH(int, killAtPercent);
    const QString dir = TestFiles::freshFolderForCurrentTest();
    const QString url = m_nginx.url(QStringLiteral("/slow/big.bin?run=") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QString needle = QStringLiteral("/slow/big.bin");
    const qint64 sentBefore = m_nginx.bodyBytesSent(needle);

    QString identifier;
    {
        DlRun run({url, dir, QStringLiteral("big.bin"), QStringLiteral("-n"), QStringLiteral("4")});
        identifier = run.waitForLine(QStringLiteral("IDENTIFIER ")).section(QLatin1Char(' '), 1);
        QVERIFY(!identifier.isEmpty());
        QVERIFY(!run.waitForLine(QStringLiteral("STARTED ")).isEmpty());
        if (killAtPercent > 0) {
            QVERIFY2(run.waitForProgress(0) > 0, qPrintable(run.output()));
            QVERIFY2(run.waitForProgress(killAtPercent) > 0, qPrintable(run.output()));
        }
        run.signal(SIGKILL);
        QCOMPARE(run.finish(), -2);
    }
    QVERIFY(!QFile::exists(dir + QStringLiteral("/big.bin")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/big.bin.peer")));
    QVERIFY(m_nginx.waitUntilIdle());
    const qint64 sentToKilled = m_nginx.bodyBytesSent(needle) - sentBefore;

    DlRun resumed({QStringLiteral("--resume"), identifier});
    const QString started = resumed.waitForLine(QStringLiteral("STARTED "));
    QVERIFY2(!started.isEmpty(), qPrintable(resumed.output()));
    QCOMPARE(resumed.finish(), 0);
    QVERIFY2(resumed.output().contains(QStringLiteral("FINISHED ") + dir + QStringLiteral("/big.bin")),
             qPrintable(resumed.output()));
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/big.bin")), m_bigHash);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});

    const qint64 resumedFrom = started.section(QStringLiteral("resumed-from "), 1).toLongLong();
    QVERIFY(m_nginx.waitUntilIdle());
    const qint64 sentInAll = m_nginx.bodyBytesSent(needle) - sentBefore;
    const qint64 fetchedAgain = sentInAll - m_bigSize;
    qInfo("killed at %d%%: %lld bytes sent before the kill, resumed from %lld, %lld bytes fetched again",
          killAtPercent, sentToKilled, resumedFrom, fetchedAgain);
    // What the killed run had and the resumed run did not count is fetched
    // again; a connection shortened for a free one may also drop what was
    // already on its way to it (bounded with the rest below).
    QVERIFY2(fetchedAgain >= sentToKilled - resumedFrom,
             qPrintable(QStringLiteral("%1 %2").arg(fetchedAgain).arg(sentToKilled - resumedFrom)));
    // Counts are stored several times a second: at 8 MiB/s (four connections
    // at 2 MiB/s) about half a second's transfer is lost, a second at most
    // on a loaded machine. Killed right at the start, nothing was stored yet:
    // all that reached the killed run, however much a busy machine let in
    // before the kill, comes again, and only what the resumed run fetched
    // twice itself is bounded.
    const qint64 rate = 8 * 1024 * 1024;
    const qint64 bounded = killAtPercent > 0 ? fetchedAgain : fetchedAgain - (sentToKilled - resumedFrom);
    QVERIFY2(bounded <= rate, qPrintable(QStringLiteral("%1 fetched again, %2 of them bounded").arg(fetchedAgain).arg(bounded)));
    if (killAtPercent > 0)
        QVERIFY(resumedFrom > 0);
}

void TstDlCrash::stopBySignalAndResume()
{
    const QString dir = TestFiles::freshFolderForCurrentTest();
    DlRun run({m_nginx.url(QStringLiteral("/slow/big.bin?run=term")), dir, QStringLiteral("big.bin")});
    const QString identifier = run.waitForLine(QStringLiteral("IDENTIFIER ")).section(QLatin1Char(' '), 1);
    QVERIFY(!run.waitForLine(QStringLiteral("STARTED ")).isEmpty());
    QVERIFY2(run.waitForProgress(0) > 0, qPrintable(run.output()));
    run.signal(SIGTERM);
    QCOMPARE(run.finish(), 3);
    const QString stopped = run.waitForLine(QStringLiteral("STOPPED "));
    const qint64 stoppedAt = stopped.section(QStringLiteral(" at "), 1).toLongLong();
    QVERIFY2(stoppedAt > 0, qPrintable(run.output()));

    DlRun resumed({QStringLiteral("--resume"), identifier, QStringLiteral("-q")});
    const QString started = resumed.waitForLine(QStringLiteral("STARTED "));
    QCOMPARE(started.section(QStringLiteral("resumed-from "), 1).toLongLong(), stoppedAt);
    QCOMPARE(resumed.finish(), 0);
    QVERIFY(!resumed.output().contains(QLatin1String("PROGRESS ")));
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/big.bin")), m_bigHash);

    // Nothing left to resume: it says the download is finished.
    DlRun again({QStringLiteral("--resume"), identifier});
    QCOMPARE(again.finish(), 0);
    QVERIFY2(again.output().contains(QStringLiteral("FINISHED ") + dir + QStringLiteral("/big.bin")), qPrintable(again.output()));

    // An identifier never stored is still a usage error.
    DlRun unknown({QStringLiteral("--resume"), QStringLiteral("00000000000000000000000000000000")});
    QCOMPARE(unknown.finish(), 2);
}

// One quarter served slowly (nginx limits requests from byte 0): free
// connections take over the rest of it.
void TstDlCrash::stragglerAgainstNginx()
{
    const QString dir = TestFiles::freshFolderForCurrentTest();
    DlRun run({m_nginx.url(QStringLiteral("/straggle/big.bin")), dir, QStringLiteral("big.bin"), QStringLiteral("-n"),
               QStringLiteral("4"), QStringLiteral("-q")});
    QCOMPARE(run.finish(120000), 0);
    QCOMPARE(TestFiles::sha256(dir + QStringLiteral("/big.bin")), m_bigHash);
    QVERIFY(m_nginx.waitUntilIdle()); // nginx logs a request once its connection is gone
    QFile log(m_nginx.accessLog());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QRegularExpression range(QStringLiteral("\"bytes=(\\d+)-\\d*\" /straggle/"));
    bool takenOver = false;
    while (!log.atEnd()) {
        const QRegularExpressionMatch match = range.match(QString::fromUtf8(log.readLine()));
        const qint64 first = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        takenOver = takenOver || (first > 0 && first < m_bigSize / 4);
    }
    QVERIFY(takenOver);
}

// The file changes on the server (same size, new ETag from nginx) between a
// stop and the resume: the resumed download starts over and ends with the
// new file, never a mix.
void TstDlCrash::changedFileAgainstNginx()
{
    const QString dir = TestFiles::freshFolderForCurrentTest();
    const QString name = QStringLiteral("changing.bin");
    QVERIFY(QFile::copy(m_root + QStringLiteral("/big.bin"), m_root + QLatin1Char('/') + name));
    QString identifier;
    {
        DlRun run({m_nginx.url(QStringLiteral("/slow/") + name), dir, name});
        identifier = run.waitForLine(QStringLiteral("IDENTIFIER ")).section(QLatin1Char(' '), 1);
        QVERIFY(!run.waitForLine(QStringLiteral("STARTED ")).isEmpty());
        QVERIFY(!run.waitForLine(QStringLiteral("PROGRESS ")).isEmpty());
        run.signal(SIGTERM);
        QCOMPARE(run.finish(), 3);
    }
    // Other bytes, same size, a later modification time.
    QFile changing(m_root + QLatin1Char('/') + name);
    QVERIFY(changing.open(QIODevice::ReadWrite));
    QByteArray block(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(99);
    for (qint64 at = 0; at < m_bigSize; at += block.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        changing.write(block);
    }
    changing.close();
    QVERIFY(changing.open(QIODevice::ReadWrite));
    QVERIFY(changing.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    changing.close();
    const QByteArray newHash = TestFiles::sha256(changing.fileName());

    DlRun resumed({QStringLiteral("--resume"), identifier, QStringLiteral("-q")});
    const QString started = resumed.waitForLine(QStringLiteral("STARTED "));
    QCOMPARE(started.section(QStringLiteral("resumed-from "), 1).toLongLong(), qint64(0));
    QCOMPARE(resumed.finish(120000), 0);
    QCOMPARE(TestFiles::sha256(dir + QLatin1Char('/') + name), newHash);
}

QTEST_GUILESS_MAIN(TstDlCrash)
#include "tst_dlcrash.moc"
