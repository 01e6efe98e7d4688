// ombrel-dl against nginx on a filesystem that models a power cut (written
// data stays in memory until synced, a random part reaches the "disk" early,
// the rest is lost at the cut): the download is cut at twenty points and
// continued after each, and must end as the very file, with its task listed
// at every cut until it is finished, nothing left beside it, and the file
// still whole after one more cut once it is complete.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include "tests/downloader/NginxProcess.h"
#include "tests/support/TestHome.h"

namespace {

const char PYTHON[] = "/usr/bin/python3";

QString runner()
{
    return qEnvironmentVariable("OMBREL_POWERCUT_RUN");
}

} // namespace

class TstDlPowerCut : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void cutsAndResumes_data();
    void cutsAndResumes();

private:
    NginxProcess m_nginx;
    QString m_source;
};

void TstDlPowerCut::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    TestHome::reset();
    QVERIFY2(QFile::exists(qEnvironmentVariable("OMBREL_DL")), "OMBREL_DL must name the ombrel-dl binary");
    QVERIFY2(QFile::exists(runner()), "OMBREL_POWERCUT_RUN must name powercut_run.py");
    if (NginxProcess::executable().isEmpty())
        QSKIP("nginx is not installed");
    if (!QFile::exists(QLatin1String(PYTHON)))
        QSKIP("no /usr/bin/python3 for the power-cut filesystem");

    // Without FUSE there is no power cut to make: say so, never pass.
    QProcess probe;
    probe.start(QLatin1String(PYTHON), {runner(), QStringLiteral("--work"), TestHome::scratch(QStringLiteral("probe")),
                                        QStringLiteral("--probe")});
    QVERIFY(probe.waitForFinished(60000));
    if (probe.exitCode() == 77)
        QSKIP(qPrintable(QStringLiteral("the power-cut filesystem can't be mounted here: %1")
                             .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());

    const QString root = TestHome::scratch(QStringLiteral("www"));
    m_source = root + QStringLiteral("/source.bin");
    QFile source(m_source);
    QVERIFY(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator generator(2024);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int mib = 0; mib < 8; ++mib) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        source.write(block);
    }
    source.close();
    // 2 MiB/s per connection: the checkpoints and the writeback interleave
    // with the transfer as they do on a real line.
    QVERIFY2(m_nginx.start(root, TestHome::scratch(QStringLiteral("nginx")), QStringLiteral("2m")),
             qPrintable(m_nginx.errorString()));
}

void TstDlPowerCut::cleanupTestCase()
{
    m_nginx.stop();
}

void TstDlPowerCut::cutsAndResumes_data()
{
    QTest::addColumn<int>("seed");
    QTest::newRow("cuts of seed 1") << 1;
    QTest::newRow("cuts of seed 2") << 2;
}

void TstDlPowerCut::cutsAndResumes()
{
    QFETCH(int, seed);
    QProcess run;
    run.setProcessChannelMode(QProcess::SeparateChannels);
    run.start(QLatin1String(PYTHON),
              {runner(), QStringLiteral("--work"), TestHome::scratch(QStringLiteral("cut-%1").arg(seed)),
               QStringLiteral("--url"), m_nginx.url(QStringLiteral("/slow/source.bin")), QStringLiteral("--source"),
               m_source, QStringLiteral("--client"), QStringLiteral("ombrel-dl"), QStringLiteral("--client-path"),
               qEnvironmentVariable("OMBREL_DL"), QStringLiteral("--cuts"), QStringLiteral("20"),
               QStringLiteral("--seed"), QString::number(seed)});
    QVERIFY(run.waitForStarted());
    // A safety net only: the run ends by itself.
    QVERIFY2(run.waitForFinished(600000), "the power-cut run did not end");
    const QByteArray output = run.readAllStandardOutput();
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    QJsonParseError error;
    const QJsonObject result = QJsonDocument::fromJson(output, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, output.constData());
    qInfo().noquote() << output;

    const QJsonArray rounds = result.value(QStringLiteral("rounds")).toArray();
    QCOMPARE(rounds.size(), 20);
    bool cutWhileStored = false;
    for (const QJsonValue &value : rounds) {
        const QJsonObject round = value.toObject();
        const QByteArray what = QJsonDocument(round).toJson(QJsonDocument::Compact);
        // Never a wrong file under the final name, never a count of bytes
        // the partial file does not hold, never a stored task gone.
        QVERIFY2(round.value(QStringLiteral("final")).toString() != QLatin1String("wrong"), what.constData());
        QVERIFY2(round.value(QStringLiteral("claims")).toString() != QLatin1String("wrong"), what.constData());
        QVERIFY2(!round.value(QStringLiteral("lost")).toBool(), what.constData());
        // A file reported complete stays there, whole.
        if (round.value(QStringLiteral("reported_finished")).toBool())
            QVERIFY2(round.value(QStringLiteral("final")).toString() == QLatin1String("identical"), what.constData());
        QVERIFY2(round.value(QStringLiteral("exit")).toVariant().toString() != QLatin1String("timeout"), what.constData());
        if (round.value(QStringLiteral("listed")).toBool() && round.value(QStringLiteral("claims")).toString() == QLatin1String("ok"))
            cutWhileStored = true;
    }
    // Otherwise the cuts all fell before the task was stored or after it ended.
    QVERIFY2(cutWhileStored, output.constData());

    QCOMPARE(result.value(QStringLiteral("claims_after_last_cut")).toString() == QLatin1String("wrong"), false);
    QCOMPARE(result.value(QStringLiteral("final")).toString(), QStringLiteral("identical"));
    QCOMPARE(result.value(QStringLiteral("listed_at_end")).toBool(), false);
    QCOMPARE(result.value(QStringLiteral("strays")).toArray(), QJsonArray());
    // A cut right after the download said it was complete keeps the file.
    QCOMPARE(result.value(QStringLiteral("final_after_cut")).toString(), QStringLiteral("identical"));
    const QString lastExit = result.value(QStringLiteral("last_exit")).toVariant().toString();
    QVERIFY2(lastExit == QLatin1String("0") || lastExit == QLatin1String("not run"), qPrintable(lastExit));
}

QTEST_GUILESS_MAIN(TstDlPowerCut)
#include "tst_dlpowercut.moc"
