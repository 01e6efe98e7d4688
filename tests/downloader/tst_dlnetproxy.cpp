// The network-conditions proxy that tests and benchmarks put between the
// engine and nginx: what it promises (a rate per connection, one slower
// connection, a delay each way, silence after some bytes) holds, measured
// from the bytes and times of the run it reports, never from a stopwatch of
// the test.

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include "tests/downloader/NetProxyProcess.h"
#include "tests/downloader/NginxProcess.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

namespace {

// What a connection may deliver at most in the time it delivered: the rate,
// the bucket's burst and one chunk on its way (the proxy's own sizes).
double allowedBytes(double rate, double seconds)
{
    const double burst = qMax(rate / 20.0, 4096.0);
    const double chunk = qMin(65536.0, qMax(2048.0, rate / 50.0));
    return rate * seconds + burst + chunk;
}

} // namespace

class TstDlNetProxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void ratesAndDelays_data();
    void ratesAndDelays();
    void silenceAfterBytes();

private:
    NginxProcess m_nginx;
    QString m_source;
    QByteArray m_sourceHash;
};

void TstDlNetProxy::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    TestHome::reset();
    QVERIFY2(QFile::exists(qEnvironmentVariable("OMBREL_DL")), "OMBREL_DL must name the ombrel-dl binary");
    QVERIFY2(QFile::exists(NetProxyProcess::script()), "OMBREL_NETPROXY must name netproxy.py");
    if (NginxProcess::executable().isEmpty())
        QSKIP("nginx is not installed");

    const QString root = TestHome::scratch(QStringLiteral("www"));
    m_source = root + QStringLiteral("/source.bin");
    QFile source(m_source);
    QVERIFY(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator generator(4242);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int mib = 0; mib < 4; ++mib) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        source.write(block);
    }
    source.close();
    m_sourceHash = TestFiles::sha256(m_source);
    QVERIFY2(m_nginx.start(root, TestHome::scratch(QStringLiteral("nginx"))), qPrintable(m_nginx.errorString()));
}

void TstDlNetProxy::cleanupTestCase()
{
    m_nginx.stop();
}

void TstDlNetProxy::ratesAndDelays_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<double>("slowRate");
    QTest::addColumn<int>("slowWhich");

    QTest::newRow("1 MB/s, 20 ms each way, one connection at 256 KB/s") << 1e6 << 20.0 << 256e3 << 3;
    QTest::newRow("2 MB/s, 50 ms each way") << 2e6 << 50.0 << 0.0 << 0;
}

// ombrel-dl -n 4 through the proxy: every connection stays within its rate,
// and no answer comes sooner than a round trip after its request.
void TstDlNetProxy::ratesAndDelays()
{
    QFETCH(double, rate);
    QFETCH(double, delayMs);
    QFETCH(double, slowRate);
    QFETCH(int, slowWhich);

    QStringList options{QStringLiteral("--rate"), QString::number(rate, 'f', 0), QStringLiteral("--delay-ms"),
                        QString::number(delayMs)};
    if (slowWhich > 0)
        options << QStringLiteral("--slow-rate") << QString::number(slowRate, 'f', 0) << QStringLiteral("--slow-which")
                << QString::number(slowWhich);
    NetProxyProcess proxy;
    QVERIFY2(proxy.start(m_nginx.port(), options, TestHome::scratch(QStringLiteral("proxy")) + QStringLiteral("/report.jsonl")),
             qPrintable(proxy.errorString()));

    const QString out = TestHome::scratch(QStringLiteral("out-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    QFile::remove(out + QStringLiteral("/source.bin"));
    QProcess dl;
    dl.setProcessChannelMode(QProcess::MergedChannels);
    dl.start(qEnvironmentVariable("OMBREL_DL"), {proxy.url(QStringLiteral("/source.bin")), out, QStringLiteral("source.bin"),
                                                QStringLiteral("-n"), QStringLiteral("4"), QStringLiteral("-q")});
    QVERIFY2(dl.waitForFinished(300000), "ombrel-dl did not end");
    QVERIFY2(dl.exitCode() == 0, dl.readAll().constData());
    QCOMPARE(TestFiles::sha256(out + QStringLiteral("/source.bin")), m_sourceHash);
    proxy.stop();

    const QList<QJsonObject> connections = proxy.report();
    QVERIFY(!connections.isEmpty());
    qint64 delivered = 0;
    bool slowSeen = false;
    for (const QJsonObject &c : connections) {
        const QByteArray what = QJsonDocument(c).toJson(QJsonDocument::Compact);
        const int number = c.value(QStringLiteral("connection")).toInt();
        const double expected = number == slowWhich ? slowRate : rate;
        QCOMPARE(c.value(QStringLiteral("rate")).toDouble(), expected);
        const double bytes = c.value(QStringLiteral("bytes_down")).toDouble();
        delivered += static_cast<qint64>(bytes);
        if (bytes <= 0)
            continue;
        slowSeen = slowSeen || number == slowWhich;
        const double firstDown = c.value(QStringLiteral("first_down")).toDouble();
        const double lastDown = c.value(QStringLiteral("last_down")).toDouble();
        const double firstUp = c.value(QStringLiteral("first_up")).toDouble();
        QVERIFY2(bytes <= allowedBytes(expected, lastDown - firstDown), what.constData());
        // Request and answer each waited the delay (a millisecond of rounding).
        QVERIFY2(firstDown - firstUp >= 2 * delayMs / 1000.0 - 0.001, what.constData());
    }
    QVERIFY(delivered >= 4 * 1024 * 1024);
    if (slowWhich > 0)
        QVERIFY2(slowSeen, "the slow connection carried nothing: the row shows nothing about it");
}

// One connection goes quiet after 64 KiB: the client gets exactly that much
// and then nothing, the connection staying open until the client gives up.
void TstDlNetProxy::silenceAfterBytes()
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        QSKIP("curl is not installed");
    NetProxyProcess proxy;
    QVERIFY2(proxy.start(m_nginx.port(), {QStringLiteral("--silence-after"), QStringLiteral("65536")},
                         TestHome::scratch(QStringLiteral("proxy")) + QStringLiteral("/silence.jsonl")),
             qPrintable(proxy.errorString()));
    const QString target = TestHome::scratch(QStringLiteral("silence")) + QStringLiteral("/part.bin");
    QProcess get;
    // curl gives up after a second without a byte.
    get.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), target, QStringLiteral("-w"), QStringLiteral("%{size_header}"),
                     QStringLiteral("-y"), QStringLiteral("1"), QStringLiteral("-Y"), QStringLiteral("1"),
                     proxy.url(QStringLiteral("/source.bin"))});
    QVERIFY2(get.waitForFinished(120000), "curl did not end");
    QCOMPARE(get.exitCode(), 28); // curl: operation too slow
    proxy.stop();

    // 64 KiB went through: the answer's header, then the first bytes of the file.
    const int headerSize = get.readAllStandardOutput().trimmed().toInt();
    QVERIFY(headerSize > 0);
    QFile part(target);
    QVERIFY(part.open(QIODevice::ReadOnly));
    QFile source(m_source);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(part.readAll(), source.read(65536 - headerSize));

    const QList<QJsonObject> connections = proxy.report();
    QCOMPARE(connections.size(), 1);
    QCOMPARE(connections.first().value(QStringLiteral("silenced")).toBool(), true);
    QCOMPARE(connections.first().value(QStringLiteral("bytes_down")).toInt(), 65536);
}

QTEST_GUILESS_MAIN(TstDlNetProxy)
#include "tst_dlnetproxy.moc"
