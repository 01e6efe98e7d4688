// The task database file: its exact format, what a damaged file does, and the
// subclass hook the completed-task list relies on.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "downloader/DLTaskInfo.h"
#include "downloader/DLTransmissionDatabase.h"
#include "tests/support/TestHome.h"

using namespace DURovevizadu;

namespace {

// The location is worked out again on each call from the organization and application names, so
// the result is the tests' own path once initTestCase() has set both names.
QString dataFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/data.json");
}

// Creates the folder first, because init() deletes it before each test. The QVERIFY returns from
// this helper alone: a failed open marks the test as failed, but the caller still goes on with its
// next line. The file is closed, and its bytes handed to the system, when the QFile goes out of
// scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A file that cannot be opened gives a null array, which compares equal to the contents of an
// empty file. Parsed as JSON it gives an empty array, so the count checks in the callers fail
// cleanly.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare file names, so a caller that wants to open one has to put the folder in front.
QStringList asideFiles()
{
    return QDir(QFileInfo(dataFile()).absolutePath())
        .entryList({QStringLiteral("data.json.corrupt-*")}, QDir::Files);
}

// The two segments are the same for every record and are not tied to totalSize: a record of 10
// bytes still carries segments that span 8 GiB. Tests that only look at identifiers can therefore
// pass any size.
DLTaskInfo makeRecord(const QString &identifier, qint64 totalSize, qint64 readySize, DLTaskInfo::TaskStatus status)
{
    DLTaskInfo info;
    info.setIdentifier(identifier);
    info.setDownloadUrl(QStringLiteral("http://h/real?b=2&a=1"));
    info.setRequestUrl(QStringLiteral("http://h/f?b=2&a=1"));
    info.setFilePath(QStringLiteral("/d/") + identifier);
    info.setTotalSize(totalSize);
    info.setReadySize(readySize);
    info.setStatus(status);
    DLTaskPeerInfo a;
    a.setStartIndex(0);
    // End positions are inclusive: 0 to 4294967295 is 4294967296 bytes. The second segment starts
    // one past the largest 32-bit value, so a position cut to 32 bits anywhere on the way to the
    // file and back would show up as 0.
    a.setEndIndex(4294967295ULL);
    a.setCompletedCount(1048576);
    a.setFilePath(info.filePath() + QStringLiteral(".peer"));
    DLTaskPeerInfo b;
    b.setStartIndex(4294967296ULL);
    b.setEndIndex(8589934591ULL);
    b.setCompletedCount(9999999999ULL); // beyond its block: stored limited to the block
    b.setFilePath(a.filePath());
    info.setPeerList({a, b});
    return info;
}

// Keeps its records in a file of its own, like the completed-task list.
class OtherFileDatabase : public DLTransmissionDatabase
{
public:
    explicit OtherFileDatabase(const QString &path)
        : m_path(path)
    {
    }
    // While the base constructor runs, a call to cfgFile() reaches the base version, and m_path
    // does not exist yet. An object of this class therefore has to be given an initiate() call
    // after construction before it works on its own file.
    QString cfgFile() override { return m_path; }

private:
    QString m_path;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init() before each
// function and each data row. A slot ending in _data fills the table for the function of the same
// name. The tests share nothing but the files in the data folder, which init() clears away.
class TstDlDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void roundTrip();
    void validatorsKeptAndOptional();
    void load_data();
    void load();
    void unreadableFileMovedAside_data();
    void unreadableFileMovedAside();
    void appendRemove();
    void previousListReadWhenNewestIsLost_data();
    void previousListReadWhenNewestIsLost();
    void checkpointNeverOvertakesFlush();
    void subclassUsesItsOwnFile();
};

// The check stands first because a failed QVERIFY2 leaves the function before reset() runs. Qt
// Test then skips the test functions too, so the removal in init() is not reached either.
void TstDlDatabase::initTestCase()
{
    // The test empties its data location: never the user's own.
    QVERIFY2(!qEnvironmentVariableIsEmpty("OMBREL_TEST_HOME"), "run through ctest: the test needs its own data location");
    // Both names are part of the path behind dataFile() and have to be set before its first use.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
}

void TstDlDatabase::init()
{
    // Removes the previous list and files moved aside along with data.json, so that one row's
    // leftovers are not counted in the next. The folder is not created again here: a test that
    // begins with a flush also needs the database to create it.
    QDir(QFileInfo(dataFile()).absolutePath()).removeRecursively();
}

// Writes with one database, checks the raw text, then loads it with a second one. The three
// records cover a total above 32 bits, an unknown total of -1, and a total of 0 with 7 bytes
// ready.
void TstDlDatabase::roundTrip()
{
    const QList<DLTaskInfo> records = {
        makeRecord(QStringLiteral("aaaa"), 8589934592LL, 1048576, DLTaskInfo::INFO_RUNNING),
        makeRecord(QStringLiteral("bbbb"), -1, 0, DLTaskInfo::INFO_STOPPED),
        makeRecord(QStringLiteral("cccc"), 0, 7, DLTaskInfo::INFO_STOPPED),
    };
    {
        // The inner scope destroys the database before the file is read, so whatever its
        // destructor writes is checked as well.
        DLTransmissionDatabase db;
        for (const DLTaskInfo &info : records)
            db.appendTaskInfo(info);
        db.flush();
    }

    const QByteArray text = readFile(dataFile());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    QCOMPARE(doc.array().size(), 3);
    // The indented layout, four spaces per level.
    QVERIFY(text.startsWith("[\n    {\n        \"downloadUrl\": "));

    // QJsonObject::keys() returns names sorted, so these lists must be sorted too. Comparing whole
    // lists makes an extra member fail as surely as a missing one. The validators are absent
    // because makeRecord() sets none.
    const QStringList recordMembers = {"downloadUrl", "filePath", "identifier", "peerList",
                                       "readySize",   "requestUrl", "taskStatus", "totalSize"};
    const QStringList segmentMembers = {"completedCount", "endIndex", "filePath", "startIndex"};
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject object = value.toObject();
        QCOMPARE(object.keys(), recordMembers);
        // Sizes and positions are strings: many JSON readers hold numbers as doubles, which are
        // exact only up to 2^53, while a string carries any 64-bit value whole.
        for (const QString &number : {QStringLiteral("readySize"), QStringLiteral("taskStatus"),
                                      QStringLiteral("totalSize")})
            QVERIFY2(object.value(number).isString(), qPrintable(number));
        for (const QJsonValue &segment : object.value(QStringLiteral("peerList")).toArray()) {
            QCOMPARE(segment.toObject().keys(), segmentMembers);
            for (const QString &number : {QStringLiteral("completedCount"), QStringLiteral("endIndex"),
                                          QStringLiteral("startIndex")})
                QVERIFY(segment.toObject().value(number).isString());
        }
        // Keyed by identifier, so the value checks below do not depend on the order of the records
        // in the array.
        byId.insert(object.value(QStringLiteral("identifier")).toString(), object);
    }
    // Members appear in name order in the text itself.
    int last = -1;
    // indexOf() finds the first occurrence. "filePath" also occurs inside the segments, but the
    // record's own comes before "peerList" and is the one found. A missing member gives -1, which
    // is not greater than last and so fails too.
    for (const QString &member : recordMembers) {
        const int at = text.indexOf("\"" + member.toUtf8() + "\"");
        QVERIFY2(at > last, qPrintable(member));
        last = at;
    }

    const QJsonObject first = byId.value(QStringLiteral("aaaa"));
    // In the file, status "0" is INFO_RUNNING and "2" is INFO_STOPPED. Changing those numbers
    // would change the meaning of lists already on disk.
    QCOMPARE(first.value(QStringLiteral("readySize")).toString(), QStringLiteral("1048576"));
    QCOMPARE(first.value(QStringLiteral("totalSize")).toString(), QStringLiteral("8589934592"));
    QCOMPARE(first.value(QStringLiteral("taskStatus")).toString(), QStringLiteral("0"));
    const QJsonArray segments = first.value(QStringLiteral("peerList")).toArray();
    QCOMPARE(segments.at(0).toObject().value(QStringLiteral("completedCount")).toString(), QStringLiteral("1048576"));
    // The record was given 9999999999 completed bytes, but the block holds 8589934591 - 4294967296
    // + 1 = 4294967296, and that is what is stored.
    QCOMPARE(segments.at(1).toObject().value(QStringLiteral("completedCount")).toString(), QStringLiteral("4294967296"));
    QCOMPARE(segments.at(1).toObject().value(QStringLiteral("endIndex")).toString(), QStringLiteral("8589934591"));
    QCOMPARE(byId.value(QStringLiteral("bbbb")).value(QStringLiteral("totalSize")).toString(), QStringLiteral("-1"));
    QCOMPARE(byId.value(QStringLiteral("bbbb")).value(QStringLiteral("taskStatus")).toString(), QStringLiteral("2"));
    QCOMPARE(byId.value(QStringLiteral("cccc")).value(QStringLiteral("totalSize")).toString(), QStringLiteral("0"));
    QVERIFY(!text.contains("\"uid\""));

    // Read back: the same records, sizes "-1" and "0" included.
    DLTransmissionDatabase reread;
    // No initiate() call is needed: the constructor has already loaded the base class's file.
    QCOMPARE(reread.list().size(), 3);
    for (const DLTaskInfo &expected : records) {
        const DLTaskInfo actual = reread.dataHash()->value(expected.identifier());
        QCOMPARE(actual.totalSize(), expected.totalSize());
        QCOMPARE(actual.readySize(), expected.readySize());
        QCOMPARE(actual.status(), expected.status());
        QCOMPARE(actual.peerList().at(0), expected.peerList().at(0));
        // The expected record still holds 9999999999 in memory, so the stored count is compared
        // with dlCompleted(), which gives the limited figure. The first segment was within its
        // block and can be compared whole.
        QCOMPARE(actual.peerList().at(1).completedCount(), expected.peerList().at(1).dlCompleted());
        QVERIFY(actual.hasSameIdentifier(expected) && expected.hasSameIdentifier(actual));
    }
    // Loading a good file must not move it aside.
    QVERIFY(asideFiles().isEmpty());
}

// The validators of the file a record's bytes came from are kept; records
// without them (written before they were kept, or by a server that gives
// none) carry no such members and read back empty.
void TstDlDatabase::validatorsKeptAndOptional()
{
    DLTaskInfo with = makeRecord(QStringLiteral("dddd"), 4096, 0, DLTaskInfo::INFO_STOPPED);
    // The quotes belong to the value. They have to be escaped in the JSON text and come back
    // unchanged.
    with.setEtag(QStringLiteral("\"5f2a-1000\""));
    with.setLastModified(QStringLiteral("Mon, 01 Jun 2026 10:00:00 GMT"));
    const DLTaskInfo without = makeRecord(QStringLiteral("eeee"), 4096, 0, DLTaskInfo::INFO_STOPPED);
    {
        DLTransmissionDatabase db;
        db.appendTaskInfo(with);
        db.appendTaskInfo(without);
        db.flush();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(dataFile()));
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject object = value.toObject();
        const bool hasValidators = object.value(QStringLiteral("identifier")).toString() == QLatin1String("dddd");
        // The members must be absent, not present with an empty string. Comparing contains() with
        // the flag checks both records with one line.
        QCOMPARE(object.contains(QStringLiteral("etag")), hasValidators);
        QCOMPARE(object.contains(QStringLiteral("lastModified")), hasValidators);
    }
    DLTransmissionDatabase reread;
    QCOMPARE(reread.dataHash()->value(QStringLiteral("dddd")).etag(), with.etag());
    QCOMPARE(reread.dataHash()->value(QStringLiteral("dddd")).lastModified(), with.lastModified());
    QVERIFY(reread.dataHash()->value(QStringLiteral("eeee")).etag().isEmpty());
    QVERIFY(reread.dataHash()->value(QStringLiteral("eeee")).lastModified().isEmpty());
}

// The elements column counts entries of the JSON array, not records that remain: the duplicate row
// has 2 elements but one identifier.
void TstDlDatabase::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QString>("firstUrl");
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<int>("elements");

    // A null array stands for no file at all, since load() writes the file only when content is
    // not null.
    QTest::newRow("no file") << QByteArray() << QStringList{} << QString() << 0 << 0;
    QTest::newRow("empty array") << QByteArray("[]") << QStringList{} << QString() << 0 << 0;
    QTest::newRow("duplicate identifiers, later wins")
        << QByteArray(R"([{"identifier":"x","downloadUrl":"first","taskStatus":"2"},
                          {"identifier":"x","downloadUrl":"second","taskStatus":"2"}])")
        << QStringList{"x"} << "second" << 2 << 2;
    // A missing taskStatus reads as 0, the same number as INFO_RUNNING.
    QTest::newRow("missing members read as empty and 0")
        << QByteArray(R"([{"identifier":"y"}])") << QStringList{"y"} << QString() << 0 << 1;
}

void TstDlDatabase::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, identifiers);
    QFETCH(QString, firstUrl);
    QFETCH(int, firstStatus);
    QFETCH(int, elements);
    if (!content.isNull())
        writeFile(dataFile(), content);

    DLTransmissionDatabase db;
    // The constructor has already loaded the file once, before the spy exists, so only the signals
    // of the initiate() below are counted. For the duplicate row that is 2 records + 1 = 3. The
    // second load replaces the first, so no record is there twice.
    QSignalSpy changed(&db, &DLTransmissionDatabase::listChanged);
    db.initiate();
    // Once per record read, once for the whole load.
    QCOMPARE(changed.count(), elements + 1);
    // The keys of a hash come in no fixed order, so they are sorted before the comparison.
    QStringList actual = db.dataHash()->keys();
    actual.sort();
    QCOMPARE(actual, identifiers);
    if (!identifiers.isEmpty()) {
        const DLTaskInfo info = db.dataHash()->value(identifiers.first());
        QCOMPARE(info.downloadUrl(), firstUrl);
        QCOMPARE(int(info.status()), firstStatus);
        // None of the rows has a totalSize, so it has to read as 0, not as the -1 of an unknown
        // size.
        QCOMPARE(info.totalSize(), qint64(0));
    }
}

// Three ways of not being a list of records: text that does not parse, valid JSON that is no
// array, and an array with one element that is no object. In the last case a single bad element
// among good ones is enough for the whole file to be moved aside.
void TstDlDatabase::unreadableFileMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("[{\"identifier\": \"x\", broken");
    QTest::newRow("object at top level") << QByteArray("{\"identifier\": \"x\"}");
    QTest::newRow("foreign element") << QByteArray("[{\"identifier\": \"x\"}, 42]");
}

void TstDlDatabase::unreadableFileMovedAside()
{
    QFETCH(QByteArray, content);
    writeFile(dataFile(), content);
    {
        DLTransmissionDatabase db;
        QVERIFY(!db.dataHash()->contains(QStringLiteral("new")));
        db.appendTaskInfo(makeRecord(QStringLiteral("new"), 10, 0, DLTaskInfo::INFO_STOPPED));
        // The second flush finds the good file the first one wrote. It must not move that aside as
        // well, which is why exactly one such file is expected below.
        db.flush();
        db.flush();
    }
    // The damaged file is kept, unchanged, under another name; the new list is complete.
    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), 1);
    // The name has to end in exactly 13 digits, and the bytes must equal the damaged content.
    QVERIFY(QRegularExpression(QStringLiteral("^data\\.json\\.corrupt-\\d{13}$")).match(aside.first()).hasMatch());
    QCOMPARE(readFile(QFileInfo(dataFile()).absolutePath() + QLatin1Char('/') + aside.first()), content);
    DLTransmissionDatabase reread;
    QVERIFY(reread.dataHash()->contains(QStringLiteral("new")));
}

void TstDlDatabase::appendRemove()
{
    DLTransmissionDatabase db;
    QSignalSpy changed(&db, &DLTransmissionDatabase::listChanged);
    DLTaskInfo info = makeRecord(QStringLiteral("id1"), 100, 0, DLTaskInfo::INFO_STOPPED);
    db.appendTaskInfo(info);
    info.setReadySize(50);
    // Appending an identifier that is already in the list replaces its record: there is still one
    // entry, now with 50 bytes ready. The signal is sent for the replacement too, hence 2.
    db.appendTaskInfo(info);
    QCOMPARE(db.list().size(), 1);
    QCOMPARE(db.list().first().readySize(), qint64(50));
    QCOMPARE(changed.count(), 2);

    // Removal goes by identifier only.
    DLTaskInfo sameId;
    // The other fields stay unset, which shows that they play no part in finding the record.
    sameId.setIdentifier(QStringLiteral("id1"));
    db.removeTaskInfo(sameId);
    QVERIFY(db.list().isEmpty());
    QCOMPARE(changed.count(), 3);

    // The expected warning has to be announced before the call that prints it. Qt Test fails the
    // function if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Remove info \\[.*\\] error!!")));
    db.removeTaskInfo(makeRecord(QStringLiteral("unknown"), 1, 0, DLTaskInfo::INFO_STOPPED));
    // The signal is sent even when nothing was removed, so a receiver cannot take it as proof of a
    // change.
    QCOMPARE(changed.count(), 4);

    // The file is written on flush and replaced as a whole.
    db.appendTaskInfo(makeRecord(QStringLiteral("id2"), 100, 0, DLTaskInfo::INFO_STOPPED));
    db.flush();
    QCOMPARE(QJsonDocument::fromJson(readFile(dataFile())).array().size(), 1);
    // One file and no other: no temporary file is left from the replacement, and there is no
    // previous list because the first write had nothing to replace.
    const QStringList leftovers = QDir(QFileInfo(dataFile()).absolutePath()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList{QStringLiteral("data.json")});
}

// Text that is not a JSON array gives an empty list, just as "[]" does, so an empty result alone
// does not show that the file is good.
QStringList identifiersIn(const QByteArray &json)
{
    QStringList identifiers;
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    for (const QJsonValue &value : array)
        identifiers.append(value.toObject().value(QStringLiteral("identifier")).toString());
    identifiers.sort();
    return identifiers;
}

// What a power cut or a full disk can leave of the newest list: the list
// before it is read instead, and is not replaced by the broken one. A list
// that is gone was removed on purpose (a write only ever replaces it).
void TstDlDatabase::previousListReadWhenNewestIsLost_data()
{
    QTest::addColumn<QByteArray>("newest");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<bool>("keptAside");
    // An empty literal gives an array that is empty but not null, while the "removed" row uses a
    // null one. The test tells the two apart with isNull(): the first writes a file of no bytes,
    // the second deletes the file. Swapping them would change the expected list.
    QTest::newRow("empty") << QByteArray("") << QStringList{"a", "b"} << false;
    QTest::newRow("blank") << QByteArray("\n  \n") << QStringList{"a", "b"} << false;
    // A file with some text in it is moved aside, as it may hold something worth keeping. The
    // empty and blank ones hold nothing and leave no such file.
    QTest::newRow("cut short") << QByteArray("[\n    {\n        \"downloadUrl\": \"http") << QStringList{"a", "b"} << true;
    QTest::newRow("removed") << QByteArray() << QStringList{} << false;
}

void TstDlDatabase::previousListReadWhenNewestIsLost()
{
    QFETCH(QByteArray, newest);
    QFETCH(QStringList, loaded);
    QFETCH(bool, keptAside);
    const QString previous = dataFile() + QStringLiteral(".previous");
    {
        DLTransmissionDatabase db;
        db.appendTaskInfo(makeRecord(QStringLiteral("a"), 10, 0, DLTaskInfo::INFO_STOPPED));
        db.flush();
        db.appendTaskInfo(makeRecord(QStringLiteral("b"), 10, 0, DLTaskInfo::INFO_STOPPED));
        db.flush();
    }
    QCOMPARE(identifiersIn(readFile(dataFile())), (QStringList{"a", "b"}));
    // By the time the scope is left the previous list must hold both records, not just the first.
    // The rows that expect "a" and "b" to be loaded depend on this.
    QCOMPARE(identifiersIn(readFile(previous)), (QStringList{"a", "b"}));

    if (newest.isNull())
        QVERIFY(QFile::remove(dataFile()));
    else
        writeFile(dataFile(), newest);
    {
        DLTransmissionDatabase db;
        QStringList actual = db.dataHash()->keys();
        actual.sort();
        QCOMPARE(actual, loaded);
        db.appendTaskInfo(makeRecord(QStringLiteral("c"), 10, 0, DLTaskInfo::INFO_STOPPED));
        db.flush();
        // "c" sorts after "a" and "b", so adding it at the end keeps the expected list sorted. In
        // the "removed" row the result is "c" alone. The checks are made while db still exists,
        // after a single flush and before its destructor runs.
        QCOMPARE(identifiersIn(readFile(dataFile())), loaded + QStringList{"c"});
        // What was not a list never became the previous list.
        QCOMPARE(identifiersIn(readFile(previous)), (QStringList{"a", "b"}));
        QCOMPARE(asideFiles().size(), keptAside ? 1 : 0);
    }

    // Both broken: an empty list, no complaint.
    writeFile(dataFile(), QByteArray());
    writeFile(previous, QByteArray());
    DLTransmissionDatabase empty;
    QVERIFY(empty.list().isEmpty());
}

// A checkpoint is written on a thread of its own; a flush after it (a task
// that finished and lost its record) must be the list that stays.
void TstDlDatabase::checkpointNeverOvertakesFlush()
{
    // Whether an old write could land late depends on timing, so the sequence is repeated. Each
    // round starts from the empty list the round before left on disk.
    for (int round = 0; round < 20; ++round) {
        {
            DLTransmissionDatabase db;
            DLTaskInfo running = makeRecord(QStringLiteral("running"), 100, 0, DLTaskInfo::INFO_RUNNING);
            // Five checkpoints with 0 to 40 bytes ready, each holding the record, are requested
            // with no wait between them. The removal and flush follow at once, when some of those
            // writes may still be under way.
            for (int step = 0; step < 5; ++step) {
                running.setReadySize(step * 10);
                db.updateTaskInfo(running);
                db.checkpoint();
            }
            db.removeTaskInfo(running);
            db.flush();
        }
        // Read after the database is destroyed, so a checkpoint that outlived the flush would be
        // seen as "running" coming back.
        QCOMPARE(identifiersIn(readFile(dataFile())), QStringList{});
    }
    // identifiersIn() would also return an empty list for a missing file. The listing proves that
    // both lists exist and that no temporary or moved-aside file remains.
    const QStringList leftovers = QDir(QFileInfo(dataFile()).absolutePath()).entryList(QDir::Files);
    QCOMPARE(leftovers, (QStringList{"data.json", "data.json.previous"}));
}

void TstDlDatabase::subclassUsesItsOwnFile()
{
    {
        DLTransmissionDatabase base;
        // There is no flush: the record has to be on disk once the object is destroyed, since db
        // below is expected to find it.
        base.appendTaskInfo(makeRecord(QStringLiteral("base"), 1, 0, DLTaskInfo::INFO_STOPPED));
    }
    const QString otherPath = TestHome::scratch(QStringLiteral("db")) + QStringLiteral("/complete_task.json");
    QFile::remove(otherPath);
    {
        OtherFileDatabase seed(otherPath);
        // Until this call the object holds the records of the base class's file. Without it,
        // "base" would be carried into the other file and the later check for "own" alone would
        // fail.
        seed.initiate();
        seed.appendTaskInfo(makeRecord(QStringLiteral("own"), 1, 0, DLTaskInfo::INFO_STOPPED));
    }
    const QByteArray baseBefore = readFile(dataFile());

    OtherFileDatabase db(otherPath);
    // During construction only the base class's file is known.
    QVERIFY(db.dataHash()->contains(QStringLiteral("base")));
    // The list is replaced, not merged: "base" is gone afterwards, and flushes go to the path
    // given by cfgFile().
    db.initiate();
    QCOMPARE(db.dataHash()->keys(), QStringList{QStringLiteral("own")});
    QCOMPARE(db.filePath(), otherPath);
    db.appendTaskInfo(makeRecord(QStringLiteral("own2"), 1, 0, DLTaskInfo::INFO_STOPPED));
    db.flush();
    QCOMPARE(QJsonDocument::fromJson(readFile(otherPath)).array().size(), 2);
    // Compared byte for byte: adding and flushing through the subclass must leave the base class's
    // file untouched.
    QCOMPARE(readFile(dataFile()), baseBefore);
}

// The Q_OBJECT class is defined in this source file, so the generated moc code has to be included
// after it.
QTEST_GUILESS_MAIN(TstDlDatabase)
#include "tst_dldatabase.moc"
