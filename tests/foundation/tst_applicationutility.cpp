/*
 * Pins down the exact texts that ApplicationUtility produces for sizes, speeds, percentages,
 * durations, dates and remote paths, and how it fills the clipboard. The tests come in pairs: a
 * slot ending in _data fills a table, and Qt Test runs the slot of the same name once for each
 * row. The rows sit mostly on the edges where a unit, a rounding rule or a special case changes.
 * All tests share one utility object.
 */
#include <QGuiApplication>
#include <QClipboard>
#include <QtTest>

#include "app/ApplicationUtility.h"

class TstApplicationUtility : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sizeToStr_data();
    void sizeToStr();
    void bytesPerSecond_data();
    void bytesPerSecond();
    void downloadPercent_data();
    void downloadPercent();
    void milliSecsToStr_data();
    void milliSecsToStr();
    void formatDate_data();
    void formatDate();
    void paths_data();
    void paths();
    void copyToClipboard();

private:
    ApplicationUtility u;
};

void TstApplicationUtility::sizeToStr_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // Below 1024, negatives included, the number is printed as plain bytes without decimals.
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    // The unit is chosen before rounding: 1048575 is still below 1 MB, and 1048575 / 1024 =
    // 1023.999 rounds to 1024.00 KB.
    QTest::newRow("1048575") << qint64(1048575) << "1024.00 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.00 MB";
    QTest::newRow("1073741823") << qint64(1073741823) << "1024.00 MB";
    QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
    // 32-bit sizes wrap here and would print negative bytes.
    QTest::newRow("3 GiB") << qint64(3) * 1024 * 1024 * 1024 << "3.00 GB";
    // GB is the largest unit, so 5 TiB stays 5 * 1024 = 5120 GB.
    QTest::newRow("5 TiB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120.00 GB";
}

void TstApplicationUtility::sizeToStr()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(u.sizeToStr(size), text);
}

void TstApplicationUtility::bytesPerSecond_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    // Zero and negative speeds share the idle text in KB/s, while a speed of 1 already switches to
    // B/s.
    QTest::newRow("zero") << qint64(0) << "0 KB/s";
    QTest::newRow("negative") << qint64(-1) << "0 KB/s";
    QTest::newRow("one") << qint64(1) << "1 B/s";
    QTest::newRow("1023") << qint64(1023) << "1023 B/s";
    QTest::newRow("1024") << qint64(1024) << "1.00 KB/s";
    QTest::newRow("1.5 MiB") << qint64(1572864) << "1.50 MB/s";
    QTest::newRow("1 GiB") << qint64(1073741824) << "1.00 GB/s";
    // 2684354560 / 1073741824 = 2.5; the value is also beyond the 32-bit range.
    QTest::newRow("2.5 GiB") << qint64(2684354560) << "2.50 GB/s";
}

void TstApplicationUtility::bytesPerSecond()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(u.bytesPerSecond(value), text);
}

void TstApplicationUtility::downloadPercent_data()
{
    QTest::addColumn<qint64>("ready");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("third") << qint64(1) << qint64(3) << "33.33%";
    // The two ends are written without decimals, and a ready count above the total is capped at
    // 100%.
    QTest::newRow("done") << qint64(3) << qint64(3) << "100%";
    QTest::newRow("over") << qint64(5) << qint64(3) << "100%";
    // A total of zero must give 0% and not reach a division.
    QTest::newRow("no total") << qint64(10) << qint64(0) << "0%";
    QTest::newRow("nothing yet") << qint64(0) << qint64(10) << "0%";
    QTest::newRow("negative") << qint64(-1) << qint64(10) << "0%";
    // 4294967296 would wrap to 0 in 32 bits, and its half does not fit a signed 32-bit integer.
    const qint64 fourGiB = qint64(4) * 1024 * 1024 * 1024;
    QTest::newRow("large half") << fourGiB / 2 << fourGiB << "50.00%";
}

void TstApplicationUtility::downloadPercent()
{
    QFETCH(qint64, ready);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    QCOMPARE(u.downloadPercent(ready, total), text);
}

void TstApplicationUtility::milliSecsToStr_data()
{
    QTest::addColumn<qlonglong>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qlonglong(0) << "0s";
    QTest::newRow("negative") << qlonglong(-10) << "0s";
    // Between 0 and 1000 ms the text has two decimals, so 1 ms shows as 0.00s and 999 ms rounds up
    // to 1.00s.
    QTest::newRow("1") << qlonglong(1) << "0.00s";
    QTest::newRow("999") << qlonglong(999) << "1.00s";
    QTest::newRow("1000") << qlonglong(1000) << "1s";
    // From one second on, the rest is cut off, not rounded: 59999 ms is 59s.
    QTest::newRow("59999") << qlonglong(59999) << "59s";
    QTest::newRow("60000") << qlonglong(60000) << "1m0s";
    QTest::newRow("3599999") << qlonglong(3599999) << "59m59s";
    // 3723000 ms is 3600 + 120 + 3 seconds. Smaller units stay in the text even when zero, as in
    // 1m0s.
    QTest::newRow("3723000") << qlonglong(3723000) << "1h2m3s";
    // Hours are the largest unit and do not roll over into days.
    QTest::newRow("100h") << qlonglong(360000000) << "100h0m0s";
}

void TstApplicationUtility::milliSecsToStr()
{
    QFETCH(qlonglong, ms);
    QFETCH(QString, text);
    QCOMPARE(u.milliSecsToStr(ms), text);
}

void TstApplicationUtility::formatDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch UTC") << QByteArray("UTC") << qint64(0) << "1970/01/01 00:00";
    // Timestamp 0 gives the same text in each zone; local time would be 08:00 here and the evening
    // before in New York.
    QTest::newRow("epoch east") << QByteArray("Asia/Shanghai") << qint64(0) << "1970/01/01 00:00";
    QTest::newRow("epoch west") << QByteArray("America/New_York") << qint64(0) << "1970/01/01 00:00";
    // 1609459200 is midnight UTC on 1 January 2021, and 3660 seconds later it is 01:01 UTC. Berlin
    // clocks show 02:01 then, so the expected text is UTC and not local time.
    QTest::newRow("2021") << QByteArray("Europe/Berlin") << qint64(1609459200 + 3600 + 60) << "2021/01/01 01:01";
}

void TstApplicationUtility::formatDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, date);
    QFETCH(QString, text);
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    // Makes the C library read the changed TZ variable again.
    tzset();
    const QString result = u.formatDate(date);
    // The zone applies to the whole process, so it is put back before QCOMPARE, which leaves the
    // function on a mismatch.
    qputenv("TZ", old);
    tzset();
    QCOMPARE(result, text);
}

void TstApplicationUtility::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "" << "" << "";
    // The folder comes back without its leading slash; only the root itself is shown as a slash.
    QTest::newRow("file in folder") << "/a/b.txt" << "a" << "b.txt";
    QTest::newRow("nested") << "/a/b/c.txt" << "a/b" << "c.txt";
    QTest::newRow("root file") << "/c.txt" << "/" << "c.txt";
    QTest::newRow("no leading slash") << "c.txt" << "/" << "c.txt";
    // A trailing slash means the whole path is the folder and the file name is empty.
    QTest::newRow("trailing slash") << "/a/b/" << "a/b" << "";
    QTest::newRow("root") << "/" << "/" << "";
}

void TstApplicationUtility::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(u.fileObjectPathToPath(path), folder);
    QCOMPARE(u.fileObjectPathToFileName(path), name);
}

void TstApplicationUtility::copyToClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    // A null string must leave the clipboard as it was, which the known text set before makes
    // visible.
    u.copyToClipboard(QString());
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    u.copyToClipboard(QStringLiteral("https://127.0.0.1/s/abc pwd: x1y2"));
    QCOMPARE(clipboard->text(), QStringLiteral("https://127.0.0.1/s/abc pwd: x1y2"));
}

// The clipboard belongs to QGuiApplication, so the GUI-less main used for non-GUI tests is not
// enough here.
QTEST_MAIN(TstApplicationUtility)
#include "tst_applicationutility.moc"
