// The engine's values: requests, records, how a file is split into segments
// and how a free destination name is chosen.

#include <limits>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include "downloader/DLRequest.h"
#include "downloader/DLTask.h"
#include "downloader/DLTaskInfo.h"
#include "downloader/DLTransmissionDatabaseKeys.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

// Checks the downloader's value classes against fixed tables: query sorting, destination paths,
// record equality, segment bounds and free file names. Most checks come as a pair, where the _data
// slot fills rows and the slot of the same name runs once for each row. segment() and record()
// build the values that the record tests compare, change or print. The class has no fields, so the
// slots pass nothing to one another; initTestCase() resets the test home before the first of them.
typedef QList<QPair<quint64, quint64>> RangeList;
// Lets a column hold the list. The typedef is needed here, as the comma inside the QPair type
// would split the macro's argument in two.
Q_DECLARE_METATYPE(RangeList)

namespace {

// Both ends are inclusive, so segment(0, 9, 0) covers ten bytes. `completed` is a count from
// `start`, not an offset in the file.
DLTaskPeerInfo segment(quint64 start, quint64 end, quint64 completed, const QString &path = QStringLiteral("/d/f.peer"))
{
    DLTaskPeerInfo s;
    s.setStartIndex(start);
    s.setEndIndex(end);
    s.setCompletedCount(completed);
    s.setFilePath(path);
    return s;
}

// The total of 400 and the ready size of 10 are fixed and not worked out from the segments. The
// URLs carry a query so that debugFormsHideSecrets() can see it being left out.
DLTaskInfo record(const QString &identifier, const QList<DLTaskPeerInfo> &segments)
{
    DLTaskInfo info;
    info.setDownloadUrl(QStringLiteral("http://h/f?a=1"));
    info.setRequestUrl(QStringLiteral("http://h/f?a=1"));
    info.setFilePath(QStringLiteral("/d/f"));
    info.setIdentifier(identifier);
    info.setTotalSize(400);
    info.setReadySize(10);
    info.setPeerList(segments);
    return info;
}

} // namespace

class TstDlRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void sortUrlQuery_data();
    void sortUrlQuery();
    void filePath_data();
    void filePath();
    void requestValueSemantics();
    void debugFormsHideSecrets();

    void peerCounts_data();
    void peerCounts();
    void recordEmptinessAndClear();
    void recordIdentity();
    void recordMap();

    void splitSegments_data();
    void splitSegments();
    void saveNames_data();
    void saveNames();
    void plainFileName_data();
    void plainFileName();
};

void TstDlRecords::initTestCase()
{
    // Comes before saveNames() asks TestHome for its folders.
    TestHome::reset();
}

// Items between the ampersands are ordered as whole strings, largest first. This happens only when
// the URL holds exactly one question mark; the rows without one, or with two, come back untouched.
void TstDlRecords::sortUrlQuery_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("descending order") << "http://h/p?a=1&b=2" << "http://h/p?b=2&a=1";
    QTest::newRow("already descending") << "http://h/p?b=2&a=1" << "http://h/p?b=2&a=1";
    // Case counts because the code of "a" (97) is higher than that of "B" (66), so a=2 goes first
    // although B would follow it in neither alphabet order nor input order.
    QTest::newRow("equal items keep order, case counts") << "http://h/p?B=1&a=2&a=2"
                                                         << "http://h/p?a=2&a=2&B=1";
    // The space stays raw here: a URL that is not sorted is not encoded either.
    QTest::newRow("no query kept as given") << "http://h/a b" << "http://h/a b";
    QTest::newRow("two question marks kept as given") << "http://h/p?a=1?b= 2" << "http://h/p?a=1?b= 2";
    // "n" is above "m", so the order stands and only the encoding changes.
    QTest::newRow("space encoded") << "http://h/p?n=a b&m=1" << "http://h/p?n=a%20b&m=1";
    QTest::newRow("non-ASCII as UTF-8") << "http://h/p?n=\u00fc" << "http://h/p?n=%C3%BC";
    // The text after the question mark is split at the ampersand alone, so the last item is
    // "b=2#x" and takes the fragment to the front with it.
    QTest::newRow("fragment sorted with its item") << "http://h/p?a=1&b=2#x" << "http://h/p?b=2#x&a=1";
    QTest::newRow("empty") << "" << "";
}

void TstDlRecords::sortUrlQuery()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(DLRequest::sortUrlQuery(input), expected);
    // The constructor runs the same sorting and uses the result for both addresses.
    const DLRequest request(input, QStringLiteral("/d"), QStringLiteral("f"));
    QCOMPARE(request.requestUrl(), expected);
    QCOMPARE(request.downloadUrl(), expected);
}

// The path is folder, slash, name, with one slash taken from the end of the folder and one from
// the start of the name. If the URL, folder or name is empty, the whole path is empty.
void TstDlRecords::filePath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file URL, slashes") << "http://h/f" << "file:///home/u/Downloads/" << "/a.bin"
                                       << "/home/u/Downloads/a.bin";
    QTest::newRow("plain") << "http://h/f" << "/tmp/x" << "a" << "/tmp/x/a";
    // "/tmp/x//" loses one slash and "//a" loses one; with the joining slash that leaves three in
    // a row.
    QTest::newRow("only one slash removed") << "http://h/f" << "/tmp/x//" << "//a" << "/tmp/x///a";
    QTest::newRow("no download url") << "" << "/tmp/x" << "a" << "";
    QTest::newRow("no path") << "http://h/f" << "" << "a" << "";
    QTest::newRow("no name") << "http://h/f" << "/tmp/x" << "" << "";

    // The folder chooser's URLs, as QML and QUrl write them: only decoding
    // gives the folder's real name, never a folder literally named "50%25 off".
    const QStringList folders{QStringLiteral("/tmp/50% off"), QStringLiteral("/tmp/a#b"), QStringLiteral("/tmp/what?"),
                              QStringLiteral("/tmp/two words"), QStringLiteral("/tmp/Grüße/文件"),
                              QStringLiteral("/tmp/100%25")};
    // Three spellings of each folder must lead to the same file. The last folder is the hard one:
    // its "%25" is part of the real name, so a plain path must not be decoded, while its URL must
    // be decoded exactly once.
    for (const QString &folder : folders) {
        // fromLocalFile() takes a percent sign literally, so "100%25" is encoded as "100%2525".
        const QUrl url = QUrl::fromLocalFile(folder);
        QTest::newRow(qPrintable(QStringLiteral("pretty URL of ") + folder))
            << "http://h/f" << url.toString() << "a.bin" << folder + QStringLiteral("/a.bin");
        QTest::newRow(qPrintable(QStringLiteral("encoded URL of ") + folder))
            << "http://h/f" << QString::fromUtf8(url.toEncoded()) << "a.bin" << folder + QStringLiteral("/a.bin");
        QTest::newRow(qPrintable(QStringLiteral("plain path ") + folder))
            << "http://h/f" << folder << "a.bin" << folder + QStringLiteral("/a.bin");
    }
}

void TstDlRecords::filePath()
{
    QFETCH(QString, url);
    QFETCH(QString, savePath);
    QFETCH(QString, saveName);
    QFETCH(QString, expected);
    DLRequest request(url, savePath, saveName);
    QCOMPARE(request.filePath(), expected);
}

void TstDlRecords::requestValueSemantics()
{
    DLRequest request(QStringLiteral("http://h/a?x=1"), QStringLiteral("/d"), QStringLiteral("n"));
    // Changes the download address alone, so the copy taken next holds two different addresses.
    request.setDownloadUrl(QStringLiteral("http://other/b"));
    const DLRequest copy = request;

    // Setting the request URL also puts the download address back to the same sorted URL. The copy
    // must keep both of its old ones.
    request.setRequestUrl(QStringLiteral("http://h/c?a=1&b=2"));
    QCOMPARE(request.downloadUrl(), QStringLiteral("http://h/c?b=2&a=1"));
    QCOMPARE(copy.requestUrl(), QStringLiteral("http://h/a?x=1"));
    QCOMPARE(copy.downloadUrl(), QStringLiteral("http://other/b"));

    // A header without a name is dropped.
    request.setRawHeader(QByteArray(), "ignored");
    QVERIFY(request.rawHeaders().isEmpty());
    request.setRawHeader("Cookie", "a=1");
    request.setRawHeader("Cookie", "b=2");
    // Names are compared with their case, so this adds a second entry and leaves "Cookie" at b=2.
    // An empty value is still stored.
    request.setRawHeader("cookie", "");
    QCOMPARE(request.rawHeaders().value("Cookie"), QByteArray("b=2"));
    QCOMPARE(request.rawHeaders().size(), 2);
    QVERIFY(copy.rawHeaders().isEmpty());

    DLRequest same = request;
    QVERIFY(same == request);
    // Thread count and headers belong to equality but not to the identifier; the save name,
    // changed below, belongs to the identifier too.
    same.setPreferThreadCount(8);
    same.setRawHeader("X", "1");
    QVERIFY(same != request);
    QVERIFY(same.hasSameIdentifier(request));
    same.setSaveName(QStringLiteral("other"));
    QVERIFY(!same.hasSameIdentifier(request));
}

// Printed forms end up in logs, so queries are cut from the URLs and the cookie's value is left
// out, while a harmless header such as User-Agent is shown.
void TstDlRecords::debugFormsHideSecrets()
{
    DLRequest request(QStringLiteral("http://h/f?token=SECRET1"), QStringLiteral("/d"), QStringLiteral("n"));
    request.setRawHeader("Cookie", "NSID=SECRET2");
    request.setRawHeader("User-Agent", "UA");
    QString text;
    QDebug(&text) << request;
    QVERIFY2(text.startsWith(QLatin1String("DLRequest [requestUrl=http://h/f], [downloadUrl=http://h/f], "
                                           "[filePath=/d/n], [preferThreadCount=1] [rawHeaders >>> ")),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String("User-Agent=UA")));
    QVERIFY2(!text.contains(QLatin1String("SECRET")), qPrintable(text));

    QString infoText;
    QDebug(&infoText) << record(QStringLiteral("id"), {segment(0, 9, 0)});
    QVERIFY2(!infoText.contains(QLatin1String("a=1")) && infoText.contains(QLatin1String("http://h/f")),
             qPrintable(infoText));

    QString peerText;
    QDebug(&peerText) << segment(100, 199, 40);
    // With 40 of 100 bytes done the next byte is 100 + 40 = 140, and the block is 199 - 100 + 1 =
    // 100 bytes. The space at the end is part of the text.
    QCOMPARE(peerText, QStringLiteral("Peer [start=100],[end=199],[complete=40], [rangeStart=140], [blockSize=100], "
                                      "[path=/d/f.peer] "));
}

void TstDlRecords::peerCounts_data()
{
    QTest::addColumn<quint64>("start");
    QTest::addColumn<quint64>("end");
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<quint64>("dlCompleted");
    QTest::addColumn<quint64>("rangeStart");
    const quint64 max = std::numeric_limits<quint64>::max();
    // 250 is cut to the block's 100 bytes, which puts the range start at 200, one past the end:
    // the mark of a complete segment.
    QTest::newRow("count beyond block is limited") << quint64(100) << quint64(199) << quint64(250) << quint64(100)
                                                   << quint64(200);
    QTest::newRow("partial") << quint64(100) << quint64(199) << quint64(40) << quint64(40) << quint64(140);
    // Start and end both 0 still mean a block of one byte, with nothing of it done.
    QTest::newRow("nothing yet") << quint64(0) << quint64(0) << quint64(0) << quint64(0) << quint64(0);
    // This is the end splitSegments() gives for size -1. The inclusive length comes to the largest
    // 64-bit value and still fits, so the count of 5 is not cut.
    QTest::newRow("unknown size (-1)") << quint64(0) << max - 1 << quint64(5) << quint64(5) << quint64(5);
}

void TstDlRecords::peerCounts()
{
    QFETCH(quint64, start);
    QFETCH(quint64, end);
    QFETCH(quint64, completed);
    QFETCH(quint64, dlCompleted);
    QFETCH(quint64, rangeStart);
    const DLTaskPeerInfo s = segment(start, end, completed);
    QCOMPARE(s.dlCompleted(), dlCompleted);
    QCOMPARE(s.rangeStart(), rangeStart);
}

void TstDlRecords::recordEmptinessAndClear()
{
    DLTaskInfo info;
    QVERIFY(info.isEmpty());
    QCOMPARE(info.status(), DLTaskInfo::INFO_STOPPED);

    info = record(QStringLiteral("id"), {});
    // Identifier, paths and sizes are set, yet the record counts as empty until it has a segment.
    QVERIFY(info.isEmpty());
    info.setPeerList({segment(0, 9, 0)});
    QVERIFY(!info.isEmpty());

    info.setStatus(DLTaskInfo::INFO_RUNNING);
    const DLTaskInfo copy = info;
    // Everything goes except the request URL, and the status falls back to stopped. The copy made
    // before must not notice.
    info.clear();
    QVERIFY(info.isEmpty());
    QCOMPARE(info.requestUrl(), QStringLiteral("http://h/f?a=1"));
    QVERIFY(info.downloadUrl().isEmpty() && info.filePath().isEmpty() && info.identifier().isEmpty());
    QCOMPARE(info.totalSize(), qint64(0));
    QCOMPARE(info.readySize(), qint64(0));
    QCOMPARE(info.status(), DLTaskInfo::INFO_STOPPED);
    QCOMPARE(copy.status(), DLTaskInfo::INFO_RUNNING);
    QCOMPARE(copy.peerList().size(), 1);
}

// hasSameIdentifier() asks whether two records describe the same download, whatever their
// progress, while == also looks at the identifier and counts but not at the status.
void TstDlRecords::recordIdentity()
{
    const DLTaskInfo base = record(QStringLiteral("a"), {segment(0, 199, 5), segment(200, 399, 7)});

    // Same URLs, total and ranges; identifier, counts, ready size and status differ.
    DLTaskInfo other = record(QStringLiteral("b"), {segment(0, 199, 99), segment(200, 399, 0)});
    other.setReadySize(1234);
    other.setStatus(DLTaskInfo::INFO_RUNNING);
    QVERIFY(base.hasSameIdentifier(other));
    QVERIFY(other.hasSameIdentifier(base));
    QVERIFY(base != other);

    DLTaskInfo statusOnly = base;
    statusOnly.setStatus(DLTaskInfo::INFO_RUNNING);
    QVERIFY(statusOnly == base);

    // The check runs one way: the segments of the record it is called on must be found in the
    // argument. One of two is found in base, but base's second is missing from the subset.
    const DLTaskInfo subset = record(QStringLiteral("c"), {segment(0, 199, 0)});
    QVERIFY(subset.hasSameIdentifier(base));
    QVERIFY(!base.hasSameIdentifier(subset));

    DLTaskInfo otherSize = base;
    otherSize.setTotalSize(401);
    QVERIFY(!otherSize.hasSameIdentifier(base));
    DLTaskInfo otherPath = base;
    // The ranges match, but the first segment's partial file is another one.
    otherPath.setPeerList({segment(0, 199, 0, QStringLiteral("/x.peer")), segment(200, 399, 0)});
    QVERIFY(!otherPath.hasSameIdentifier(base));
}

void TstDlRecords::recordMap()
{
    DLTaskInfo info = record(QStringLiteral("id"), {segment(0, 9, 0)});
    info.setStatus(DLTaskInfo::INFO_RUNNING);
    // 5 GiB does not fit in 32 bits, so a narrower type in the map would show as a wrong number.
    info.setTotalSize(5LL * 1024 * 1024 * 1024);
    const QVariantMap map = info.toMap();
    // The segments and the uid are left out of the map, as checked below.
    QCOMPARE(map.size(), 7);
    QCOMPARE(map.value(TASK_INFO_STATUS), QVariant(QStringLiteral("0")));
    QCOMPARE(map.value(TASK_INFO_TOTAL_SIZE).userType(), int(QMetaType::LongLong));
    QCOMPARE(map.value(TASK_INFO_TOTAL_SIZE).toLongLong(), 5LL * 1024 * 1024 * 1024);
    QCOMPARE(map.value(TASK_INFO_READY_SIZE).userType(), int(QMetaType::LongLong));
    QCOMPARE(map.value(TASK_INFO_IDENTIFIER).toString(), QStringLiteral("id"));
    QCOMPARE(map.value(TASK_INFO_FILE_PATH).toString(), QStringLiteral("/d/f"));
    QVERIFY(!map.contains(TASK_INFO_PEER_LIST));
    QVERIFY(!map.contains(TASK_INFO_UID));

    // The key names are read as properties by name. property() gives an invalid value for an
    // unknown name, so the mixed "Key" and "key" spellings are checked as well.
    DLTransmissionDatabaseKeysName keys;
    QCOMPARE(keys.property("KeyTaskStatus").toString(), QStringLiteral("taskStatus"));
    QCOMPARE(keys.property("KeyIdentifier").toString(), QStringLiteral("identifier"));
    QCOMPARE(keys.property("keyUid").toString(), QStringLiteral("uid"));
    QCOMPARE(keys.property("keyCompletedCount").toString(), QStringLiteral("completedCount"));
    // The object comes without a parent, so whoever asked for it has to delete it; here the scoped
    // pointer does.
    QScopedPointer<QObject> singleton(DLTransmissionDatabaseKeysName::qmlSingleton(nullptr, nullptr));
    QVERIFY(singleton && !singleton->parent());
}

void TstDlRecords::splitSegments_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<RangeList>("expected");
    const quint64 max = std::numeric_limits<quint64>::max();
    // 10 / 4 is 2, so three segments take two bytes each and the last takes the remaining four, 6
    // to 9.
    QTest::newRow("10 over 4") << qint64(10) << 4 << RangeList{{0, 1}, {2, 3}, {4, 5}, {6, 9}};
    // 103 / 4 is 25; the last segment starts at 75 and holds 28 bytes.
    QTest::newRow("103 over 4") << qint64(103) << 4 << RangeList{{0, 24}, {25, 49}, {50, 74}, {75, 102}};
    QTest::newRow("one connection") << qint64(7) << 1 << RangeList{{0, 6}};
    QTest::newRow("no connections asked") << qint64(7) << 0 << RangeList{{0, 6}};
    QTest::newRow("negative count") << qint64(7) << -3 << RangeList{{0, 6}};
    // No segment may be empty, so the count is cut to one for each byte.
    QTest::newRow("more connections than bytes") << qint64(3) << 8 << RangeList{{0, 0}, {1, 1}, {2, 2}};
    // The end is the size less one in unsigned arithmetic: -1 becomes the largest value, less one.
    // Size 0 in the next row wraps round to the largest value itself.
    QTest::newRow("unknown size -1") << qint64(-1) << 4 << RangeList{{0, max - 1}};
    QTest::newRow("unknown size 0") << qint64(0) << 4 << RangeList{{0, max}};
    // The quarters are exactly 1342177280 bytes, and the last two reach past what 32 bits can
    // hold.
    QTest::newRow("5 GiB over 4") << qint64(5368709120LL) << 4
                                  << RangeList{{0, 1342177279ULL},
                                               {1342177280ULL, 2684354559ULL},
                                               {2684354560ULL, 4026531839ULL},
                                               {4026531840ULL, 5368709119ULL}};
}

void TstDlRecords::splitSegments()
{
    QFETCH(qint64, size);
    QFETCH(int, count);
    QFETCH(RangeList, expected);
    const QList<DLTaskPeerInfo> segments = DLTask::splitSegments(size, count, QStringLiteral("/d/f.peer"));
    RangeList actual;
    for (const DLTaskPeerInfo &s : segments) {
        actual.append(qMakePair(s.startIndex(), s.endIndex()));
        // New segments start with nothing done and share one partial file.
        QCOMPARE(s.completedCount(), quint64(0));
        QCOMPARE(s.filePath(), QStringLiteral("/d/f.peer"));
    }
    QCOMPARE(actual, expected);
}

// `adjusted` is the name itself if it is free, else the first free numbered one. `numbered` skips
// the first step and has a number even when the plain name is free.
void TstDlRecords::saveNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<QString>("adjusted");
    QTest::addColumn<QString>("numbered");
    QTest::newRow("free name") << QStringList{} << "movie.mkv" << "movie.mkv" << "movie-0.mkv";
    QTest::newRow("taken") << QStringList{"movie.mkv"} << "movie.mkv" << "movie-0.mkv" << "movie-0.mkv";
    QTest::newRow("taken twice") << QStringList{"movie.mkv", "movie-0.mkv"} << "movie.mkv" << "movie-1.mkv"
                                 << "movie-1.mkv";
    // The number goes before the first dot, so the double suffix stays whole.
    QTest::newRow("double suffix") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << "archive-0.tar.gz"
                                   << "archive-0.tar.gz";
    QTest::newRow("no suffix keeps the dot") << QStringList{"README"} << "README" << "README-0." << "README-0.";
    // Only the final name is looked up here; a lone partial file does not make it taken.
    QTest::newRow("partial file alone does not count") << QStringList{"movie.mkv.peer"} << "movie.mkv"
                                                       << "movie.mkv" << "movie-0.mkv";
}

void TstDlRecords::saveNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, saveName);
    QFETCH(QString, adjusted);
    QFETCH(QString, numbered);
    // A folder for each row, named after its tag, so files from one row cannot take names in
    // another.
    const QString dir = TestHome::scratch(QStringLiteral("names/") + QString::fromLatin1(QTest::currentDataTag()));
    for (const QString &name : existing) {
        QFile file(dir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const DLRequest request(QStringLiteral("http://h/f"), dir, saveName);
    QCOMPARE(DLTask::adjustSaveName(request), adjusted);
    QCOMPARE(DLTask::constructFileNameSuffix(request.filePath()), numbered);
    // Nothing was created by looking.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), existing.size());
}

// Refused are the empty name, the two names for folders, and any name with a slash or a NUL. Other
// names made of dots are ordinary files.
void TstDlRecords::plainFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("file") << "a.bin" << true;
    QTest::newRow("hidden file") << ".profile" << true;
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("sub folder") << "a/b" << false;
    QTest::newRow("escape") << "../x" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // A QString can hold a NUL in its middle, but a system call would read the name as just "a".
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
}

void TstDlRecords::plainFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(DLTask::isPlainFileName(name), plain);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstDlRecords)
#include "tst_dlrecords.moc"
