// How the browsing delegate turns replies into the file list: validation, the
// value conversion, the directory ordering and the signals of each outcome.
// Replies are handed straight to the reply handlers; no request is sent.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtTest>

#include <memory>

#include "tests/support/TestHome.h"
#include "features/VaskDirListDelegate.h"

using Ret = VaskBaseRequest::RequestRet;
// valueConversion_data() has a QVariantMap column, and addColumn and QFETCH work only with types
// known to the meta-type system.
Q_DECLARE_METATYPE(QVariantMap)

namespace {
// Records the delegate's signals as short texts, in order.
class Recorder : public QObject
{
public:
    // The recorder is the context object of each connection, so they end when it is destroyed.
    // Tests create it after any filling delivery, which keeps that delivery's signals out of the
    // events.
    explicit Recorder(VaskDirListDelegate *d)
    {
        connect(d, &VaskDirListDelegate::startRequest, this, [this] { events << "startRequest"; });
        connect(d, &VaskDirListDelegate::finishRequest, this, [this] { events << "finishRequest"; });
        connect(d, &VaskDirListDelegate::requestFailure, this, [this] { events << "requestFailure"; });
        connect(d, &VaskDirListDelegate::recycleRestoreSuccess, this, [this] { events << "recycleRestoreSuccess"; });
        connect(d, &VaskDirListDelegate::dirListChanged, this, [this](const QVariantList &list) {
            // The size is written into the text, so comparing events also shows whether the
            // announced list was emptied or filled.
            events << QStringLiteral("dirListChanged(%1)").arg(list.size());
            lastList = list;
        });
        // The path signals are recorded too. A reply handler that moved the path would add an
        // entry and break the exact comparison of events.
        connect(d, &VaskDirListDelegate::currentPathChanged, this, [this](const QString &p) { events << "currentPathChanged(" + p + ")"; });
        connect(d, &VaskDirListDelegate::currentPathListChanged, this, [this] { events << "currentPathListChanged"; });
    }
    QStringList events;
    QVariantList lastList;
};

// Hands a reply to a handler and returns once its outcome is out. Replies are
// read on a worker thread, so a listing's outcome comes from the event loop;
// the loop ends as the outcome is signalled, before any other timer runs.
void deliver(VaskDirListDelegate *d, const char *handler, Ret ret, const QString &reply)
{
    // The loop is also the context object of both connections and of the timer, so none of them
    // can outlive this call, even when a QVERIFY returns early.
    QEventLoop loop;
    bool ended = false;
    // The flag is needed besides quit(), which has no lasting effect on a loop that is not running
    // yet. A failed restore signals both requestFailure and finishRequest, so this may run twice
    // without harm.
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    // Both connections are made before the handler is called, because an outcome signalled
    // directly inside the handler would otherwise be missed.
    const QMetaObject::Connection finished = QObject::connect(d, &VaskDirListDelegate::finishRequest, &loop, end);
    const QMetaObject::Connection failed = QObject::connect(d, &VaskDirListDelegate::requestFailure, &loop, end);
    // The handler is found by its name at run time, so a renamed slot shows up here as a failed
    // check and not as a build error. Q_ARG passes the type name as written, hence the full name
    // instead of the Ret alias.
    QVERIFY(QMetaObject::invokeMethod(d, handler, Qt::DirectConnection, Q_ARG(VaskBaseRequest::RequestRet, ret),
                                      Q_ARG(QString, reply)));
    // The loop runs only if the outcome is still to come. The timer caps the wait at 10 seconds;
    // when it ends the loop, the flag is still false and the last check fails the test instead of
    // hanging it.
    if (!ended) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(finished);
    QObject::disconnect(failed);
    QVERIFY2(ended, "the reply's outcome was signalled");
}

QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The entry stands under both list and info, so one text serves the directory, category and
// recycle handlers. Tests that use only the directory or recycle handler send list alone.
const char kOneEntry[] = R"({"errno":0,"list":[{"path":"/x","isdir":0}],"info":[{"path":"/x"}]})";
} // namespace

// Feeds canned reply texts to the delegate's handlers and checks the resulting list and signals.
// Each test builds its own delegate and passes replies through deliver(), which waits for the
// outcome, so the checks after it see the final state. Where the signal order matters, a Recorder
// is attached just before the reply under test. Qt Test finds the private slots by name:
// initTestCase() runs first, and a function with a _data partner runs once for each row of it.
class TstDirListReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void valueConversion_data();
    void valueConversion();
    void directoryOrdering_data();
    void directoryOrdering();
    void categoryAndRecycleKeepReplyOrder();
    void nestedValuesAsQt();
    void restoreOutcomes_data();
    void restoreOutcomes();
    void ignoredCalls();
    void replacedListsReleased();
};

void TstDirListReply::initTestCase()
{
    // A default-constructed QSettings picks its store from these two names, so they are set before
    // the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // Nothing here should reach the network; if something did, it would fail fast.
    QSettings settings;
    settings.setValue(QStringLiteral("Endpoints/diskHost"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("Endpoints/httpsPort"), 9);
    settings.setValue(QStringLiteral("Endpoints/httpPort"), 9);
}

// The result code is stored as a plain int and cast back to Ret in outcomes(). The rows use 1 for
// a reply whose text is to be read, 0 for an abort and 2 for a failure.
void TstDirListReply::outcomes_data()
{
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("listSize");

    // The list change is expected before the closing signal in all three sequences. A failure and
    // an empty success both announce an empty list and differ only in the signal that follows.
    const QStringList failure {"dirListChanged(0)", "requestFailure"};
    const QStringList emptyOk {"dirListChanged(0)", "finishRequest"};
    const QStringList oneOk {"dirListChanged(1)", "finishRequest"};

    // The three list handlers must agree on every row, so the whole set is added once for each of
    // them.
    for (const char *h : {"handleDirList", "handleCategoryList", "handleRecycleList"}) {
        const QByteArray handler(h);
        // The handler name goes into the tag, as in "handleDirList: valid", which keeps tags
        // distinct across the loop. Returning the QTestData reference lets the caller stream the
        // columns.
        auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", h, name); };
        row("valid") << handler << 1 << QString::fromLatin1(kOneEntry) << oneOk << 1;
        row("empty text") << handler << 1 << QString() << failure << 0;
        row("not json") << handler << 1 << "<html>login</html>" << failure << 0;
        row("transfer error text") << handler << 1
                                   << "Error transferring https://h/api/list - server replied: Not Found" << failure << 0;
        // A missing errno is not taken as 0: the list is there, yet the reply fails.
        row("no errno") << handler << 1 << R"({"list":[{"path":"/x"}]})" << failure << 0;
        row("errno not 0") << handler << 1 << R"({"errno":-6,"list":[{"path":"/x"}]})" << failure << 0;
        // errno has to be a JSON number; the text "0" does not count as success.
        row("errno as text") << handler << 1 << R"({"errno":"0","list":[]})" << failure << 0;
        row("top level array") << handler << 1 << R"([{"errno":0}])" << failure << 0;
        // With errno 0, a missing list is a valid empty folder and finishes normally.
        row("list missing") << handler << 1 << R"({"errno":0})" << emptyOk << 0;
        // Members of the wrong type, here an object for list and a string for info, are treated
        // like missing ones and do not fail the reply.
        row("list not an array") << handler << 1 << R"({"errno":0,"list":{"path":"/x"},"info":"x"})" << emptyOk << 0;
        // The text must be one document and nothing more, even when the part before the extra
        // character is complete.
        row("garbage after the document") << handler << 1 << QString::fromLatin1(kOneEntry) + " x" << failure << 0;
        // The first 30 characters end in the middle of the path value, right after "/x and before
        // its closing quote.
        row("truncated") << handler << 1 << QString::fromLatin1(kOneEntry).left(30) << failure << 0;
        // A syntax error deep inside an entry fails the whole reply; no partial list is kept.
        row("leading zero") << handler << 1 << R"({"errno":0,"list":[{"size":01}],"info":[]})" << failure << 0;
        // 1E400 is valid JSON syntax but lies beyond the range of a double, which ends near
        // 1.8E308. It is refused rather than turned into infinity.
        row("number overflow") << handler << 1 << R"({"errno":0,"list":[{"size":1E400}],"info":[]})" << failure << 0;
        row("trailing comma") << handler << 1 << R"({"errno":0,"list":[{"path":"/x"},],"info":[]})" << failure << 0;
        row("top level scalar") << handler << 1 << "0" << failure << 0;
        row("only white space") << handler << 1 << " \n " << failure << 0;
        // What QJsonDocument lets through is let through here as well.
        row("lenient forms") << handler << 1
                             << R"( {"errno":0.0,"list":[{"path":"/\x","size":1.,"md5":.5}],"info":[{"path":"/\x"}]} )"
                             << oneOk << 1;
        // Taking the first errno, 3, would give a failure, and taking the first list would give no
        // rows. The later values give errno 0 and one entry, which also shows that an empty object
        // still counts as a row.
        row("later duplicate wins") << handler << 1 << R"({"errno":3,"list":[],"info":[],"errno":0,"list":[{}],"info":[{}]})"
                                    << oneOk << 1;
        // A time-out or any other non-success code ends like every failure: the
        // emptied list is announced, so no previous folder's rows stay on screen.
        row("abort") << handler << 0 << QString::fromLatin1(kOneEntry) << failure << 0;
        // The text is a valid reply on purpose: with a code other than success it must not be
        // read.
        row("failure code") << handler << 2 << QString::fromLatin1(kOneEntry) << failure << 0;
    }
}

void TstDirListReply::outcomes()
{
    QFETCH(QByteArray, handler);
    QFETCH(int, ret);
    QFETCH(QString, reply);
    QFETCH(QStringList, events);
    QFETCH(int, listSize);

    VaskDirListDelegate delegate;
    // Start from a filled list so that emptying is visible.
    deliver(&delegate, handler.constData(), VaskBaseRequest::RET_SUCCESS, QString::fromLatin1(kOneEntry));
    QCOMPARE(delegate.dirList().size(), 1);

    // Attached only after the filling delivery, so events holds just the signals of the reply
    // under test.
    Recorder recorder(&delegate);
    deliver(&delegate, handler.constData(), Ret(ret), reply);
    // The whole sequence is compared, so an extra, missing or reordered signal fails as well.
    QCOMPARE(recorder.events, events);
    QCOMPARE(delegate.dirList().size(), listSize);
}

void TstDirListReply::valueConversion_data()
{
    QTest::addColumn<QByteArray>("handler");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QVariantMap>("expected");

    // One element mixes every JSON type with known and unknown member names, so the three handlers
    // can be compared on the same input.
    const QString element = QString::fromUtf8(
        R"({"path":"/a.jpg","isdir":false,"fs_id":123456789012345,"size":1.0,"category":3,)"
        R"("server_mtime":1700000000,"md5":"abc","empty":true,"unlist":null,"dir_empty":-0.0,)"
        R"("local_mtime":2.7,"oper_id":1e20,"server_filename":"a.jpg",)"
        R"("thumbs":{"icon":"http://t/i","url1":"http://t/1","n":5},"leftTime":[1,2],"extra":"kept?"})");

    // Top-level scalars become text: false gives "0", 1.0 gives "1", -0.0 loses its sign, 2.7 is
    // rounded to "3" and 1e20 is written out in full although it exceeds 64 bits. The null member
    // unlist is left out, and extra is missing because this list keeps known keys only.
    QVariantMap known {
        {"path", "/a.jpg"}, {"isdir", "0"}, {"fs_id", "123456789012345"}, {"size", "1"}, {"category", "3"},
        {"server_mtime", "1700000000"}, {"md5", "abc"}, {"empty", "1"}, {"dir_empty", "0"},
        {"local_mtime", "3"}, {"oper_id", "100000000000000000000"}, {"server_filename", "a.jpg"}};
    // Numbers inside nested values are not turned into text: n stays the double 5.0, where a
    // top-level member would become "5".
    const QVariantMap thumbs {{"icon", "http://t/i"}, {"url1", "http://t/1"}, {"n", 5.0}};

    // Directory list: the file keys only, no nested values.
    QTest::newRow("directory list") << QByteArray("handleDirList") << element << known;

    // Category list: the file keys, objects as nested maps, arrays left out.
    QVariantMap category = known;
    // The expectations build on each other: known, then category with the thumbs object, then
    // recycle with the array and the unknown key.
    category.insert("thumbs", thumbs);
    QTest::newRow("category list") << QByteArray("handleCategoryList") << element << category;

    // Recycle bin: every member, objects as maps, arrays kept as arrays.
    QVariantMap recycle = category;
    recycle.insert("leftTime", QVariantList {1.0, 2.0});
    recycle.insert("extra", "kept?");
    QTest::newRow("recycle list") << QByteArray("handleRecycleList") << element << recycle;

    // 9007199254740993 is 2^53 + 1, which a double cannot hold; going through one would give a
    // text ending in 992.
    QTest::newRow("exact big integer") << QByteArray("handleDirList") << R"({"fs_id":9007199254740993,"size":-12})"
                                       << QVariantMap {{"fs_id", "9007199254740993"}, {"size", "-12"}};
    // Unknown names such as x are kept here, but a null member is dropped even though this list
    // keeps unknown keys.
    QTest::newRow("true is 1") << QByteArray("handleRecycleList") << R"({"isdir":true,"x":false,"n":null})"
                               << QVariantMap {{"isdir", "1"}, {"x", "0"}};
    // An element that is no object still takes up a row, as an empty map; valueConversion() checks
    // that the list has one entry.
    QTest::newRow("not an object") << QByteArray("handleCategoryList") << "42" << QVariantMap();
    QTest::newRow("recycle not an object") << QByteArray("handleRecycleList") << "\"s\"" << QVariantMap();
}

void TstDirListReply::valueConversion()
{
    QFETCH(QByteArray, handler);
    QFETCH(QString, element);
    QFETCH(QVariantMap, expected);

    VaskDirListDelegate delegate;
    // A single arg() call fills both %1 places, so list and info carry the same element.
    const QString reply = QString::fromUtf8(R"({"errno":0,"list":[%1],"info":[%1]})").arg(element);
    deliver(&delegate, handler.constData(), VaskBaseRequest::RET_SUCCESS, reply);
    QCOMPARE(delegate.dirList().size(), 1);
    const QVariantMap entry = delegate.dirList().first().toMap();
    // The keys are compared first, because the loop below visits only expected keys and would not
    // notice an extra member.
    QCOMPARE(entry.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = entry.value(it.key());
        // Converted members are text; nested ones keep their JSON-derived types.
        QCOMPARE(actual.userType(), it.value().userType());
        // Equality alone would not be enough, since QVariant can treat values of different types
        // as equal, such as the int 5 and the double 5.0. That is why the types are compared
        // before this.
        QCOMPARE(actual, it.value());
    }
}

void TstDirListReply::directoryOrdering_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("isdir");

    QTest::newRow("directories first, by path")
        << R"([{"path":"/music/b.mp3","isdir":0},{"path":"/music/z","isdir":1},{"path":"/music/a","isdir":1}])"
        << QStringList {"/music/a", "/music/z", "/music/b.mp3"} << QStringList {"1", "1", "0"};
    // By first differing code unit: B is 0x42, b is 0x62, é is 0xE9, then 0xD83D and 0xFF5A. A
    // locale-aware or code point sort would give another order.
    QTest::newRow("UTF-16 order, case-sensitive")
        << QString::fromUtf8(R"([{"path":"/é","isdir":0},{"path":"/b","isdir":0},{"path":"/B","isdir":0},{"path":"/😀","isdir":0},{"path":"/ｚ","isdir":0}])")
        // U+1F600 is a surrogate pair (0xD83D...), which sorts below U+FF5A.
        << QString::fromUtf8("/B|/b|/é|/😀|/ｚ").split('|') << QStringList {"0", "0", "0", "0", "0"};
    // Four entries shrink to two. The paths cannot tell which duplicate survived, so
    // directoryOrdering() checks md5 for this row.
    QTest::newRow("same path: the later entry wins")
        << R"([{"path":"/d","isdir":1,"md5":"first"},{"path":"/f","isdir":0,"md5":"one"},{"path":"/d","isdir":1,"md5":"second"},{"path":"/f","isdir":0,"md5":"two"}])"
        << QStringList {"/d", "/f"} << QStringList {"1", "0"};
    // Only true and "1" place an entry among the directories: /one and /t come first. A missing
    // isdir and "yes" sort with the files, and the odd text stays in the entry unchanged.
    QTest::newRow("isdir true, missing or odd")
        << R"([{"path":"/t","isdir":true},{"path":"/m"},{"path":"/s","isdir":"yes"},{"path":"/one","isdir":"1"}])"
        << QStringList {"/one", "/t", "/m", "/s"} << QStringList {"1", "1", "", "yes"};
    // The number 7 becomes an entry with no path and no isdir, so it leads the files. It shares
    // its empty path with the directory entry, yet both stay: a same path replaces only within the
    // directories or within the files.
    QTest::newRow("element without path or not an object")
        << R"([7,{"path":"/a","isdir":0},{"isdir":1}])"
        << QStringList {"", "", "/a"} << QStringList {"1", "", "0"};
}

void TstDirListReply::directoryOrdering()
{
    QFETCH(QString, list);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, isdir);

    VaskDirListDelegate delegate;
    deliver(&delegate, "handleDirList", VaskBaseRequest::RET_SUCCESS,
            QString::fromUtf8(R"({"errno":0,"list":%1})").arg(list));
    QStringList gotPaths, gotIsdir;
    for (const QVariant &v : delegate.dirList()) {
        gotPaths << v.toMap().value("path").toString();
        gotIsdir << v.toMap().value("isdir").toString();
    }
    QCOMPARE(gotPaths, paths);
    QCOMPARE(gotIsdir, isdir);
    // Depends on the exact row tag; if the row is renamed, these checks are skipped silently.
    if (QTest::currentDataTag() == QByteArray("same path: the later entry wins")) {
        QCOMPARE(delegate.dirList().at(0).toMap().value("md5").toString(), QStringLiteral("second"));
        QCOMPARE(delegate.dirList().at(1).toMap().value("md5").toString(), QStringLiteral("two"));
    }
}

void TstDirListReply::categoryAndRecycleKeepReplyOrder()
{
    // A file before a directory and a repeated path: the directory handler would sort these and
    // merge the two /z entries, so any use of its ordering here would show.
    const QString entries = R"([{"path":"/z","isdir":0},{"path":"/a","isdir":1},{"path":"/z","isdir":0}])";
    for (const char *handler : {"handleCategoryList", "handleRecycleList"}) {
        VaskDirListDelegate delegate;
        deliver(&delegate, handler, VaskBaseRequest::RET_SUCCESS,
                QString::fromUtf8(R"({"errno":0,"list":%1,"info":%1})").arg(entries));
        QStringList paths;
        for (const QVariant &v : delegate.dirList())
            paths << v.toMap().value("path").toString();
        // The extra parentheses keep the commas of the initializer list from being read as further
        // macro arguments.
        QCOMPARE(paths, (QStringList {"/z", "/a", "/z"}));
        // Category and recycle pages leave the path bar alone.
        QCOMPARE(delegate.currentPath(), QStringLiteral("/"));
        QCOMPARE(delegate.currentPathList(), QStringList {"/"});
    }
}

namespace {
// Same types and values all the way down.
bool sameVariant(const QVariant &a, const QVariant &b, QString *where)
{
    // Types are compared first, because QVariant's == may convert between them and hide a number
    // held as another type.
    if (a.userType() != b.userType()) {
        *where += QStringLiteral(" type %1 vs %2").arg(a.typeName(), b.typeName());
        return false;
    }
    if (a.userType() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys()) {
            *where += " keys";
            return false;
        }
        // Names are appended and never removed, so on a failure the text lists the members visited
        // so far, with the one that differed last.
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            *where += "/" + it.key();
            if (!sameVariant(it.value(), mb.value(it.key()), where))
                return false;
        }
        return true;
    }
    if (a.userType() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            *where += QStringLiteral("[%1]").arg(i);
            if (!sameVariant(la.at(i), lb.at(i), where))
                return false;
        }
        return true;
    }
    // Both sides are null here, since the types already matched, and there is no value left to
    // compare.
    if (a.userType() == QMetaType::Nullptr)
        return true;
    if (a != b)
        *where += " value " + a.toString() + " vs " + b.toString();
    return a == b;
}
} // namespace

void TstDirListReply::nestedValuesAsQt()
{
    // Nested objects and arrays follow Qt's own JSON-to-variant conversion.
    const QString nested = QString::fromUtf8(
        R"({"o":{"i":5,"neg":-7,"big":9007199254740993,"huge":12345678901234567890123,"f":0.25,"e":1e5,)"
        R"("b":true,"n":null,"s":"t\u00e9\n\"q\"","deep":{"a":[1,[2,{"z":null}]]}},)"
        R"("a":[1,2.5,"x",false,null,{"k":"v","k":"w"},[]]})");
    // The same text is parsed by Qt itself to get the expected values. The check after it guards
    // against a typo in the text, which would leave an empty reference.
    const QJsonObject reference = QJsonDocument::fromJson(nested.toUtf8()).object();
    QVERIFY(!reference.isEmpty());

    VaskDirListDelegate delegate;
    deliver(&delegate, "handleRecycleList", VaskBaseRequest::RET_SUCCESS,
            QStringLiteral("{\"errno\":0,\"list\":[%1]}").arg(nested));
    QCOMPARE(delegate.dirList().size(), 1);
    const QVariantMap entry = delegate.dirList().first().toMap();
    QString where;
    // The values are unwrapped from QJsonValue and converted by Qt, so both sides hold plain
    // variants. On a mismatch the message shows the way to the differing member.
    QVERIFY2(sameVariant(entry.value("o"), reference.value("o").toObject().toVariantMap(), &where), qPrintable(where));
    where.clear();
    QVERIFY2(sameVariant(entry.value("a"), reference.value("a").toArray().toVariantList(), &where), qPrintable(where));
}

void TstDirListReply::restoreOutcomes_data()
{
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("events");
    // Unlike the list handlers, a restore ends with finishRequest in every row. Success or failure
    // is told by the signal before it, and an abort sends neither.
    QTest::newRow("accepted") << 1 << R"({"errno":0,"task_id":1})" << QStringList {"recycleRestoreSuccess", "finishRequest"};
    QTest::newRow("errno") << 1 << R"({"errno":-9})" << QStringList {"requestFailure", "finishRequest"};
    QTest::newRow("not json") << 1 << "Connection refused" << QStringList {"requestFailure", "finishRequest"};
    QTest::newRow("abort") << 0 << QString() << QStringList {"finishRequest"};
}

void TstDirListReply::restoreOutcomes()
{
    QFETCH(int, ret);
    QFETCH(QString, reply);
    QFETCH(QStringList, events);
    VaskDirListDelegate delegate;
    // Fills the list with one entry first, so that a restore which cleared it would be noticed at
    // the end.
    deliver(&delegate, "handleDirList", VaskBaseRequest::RET_SUCCESS, QString::fromLatin1(kOneEntry));
    Recorder recorder(&delegate);
    deliver(&delegate, "handleRecycleRestore", Ret(ret), reply);
    QCOMPARE(recorder.events, events);
    QCOMPARE(delegate.dirList().size(), 1);   // a restore never touches the list
}

void TstDirListReply::ignoredCalls()
{
    VaskDirListDelegate delegate;
    Recorder recorder(&delegate);
    // Qt Test fails the test if an announced message does not appear, so this also requires the
    // warning to be given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not a file id"));
    delegate.showVideo(0);
    delegate.showBT(-3);
    delegate.showRecycleList(-1);
    delegate.showRecycleList(0);
    delegate.recycleRestore(QString());
    // Starts with a digit but is not one plain id, so checking only the first character would let
    // it through.
    delegate.recycleRestore(QStringLiteral("1],[2"));
    // Nothing was sent: no executor beyond the directory's was even made.
    QCOMPARE(recorder.events, QStringList());
    QVERIFY(delegate.findChildren<VaskBaseRequest *>().size() == 1);   // only the directory executor
}

void TstDirListReply::replacedListsReleased()
{
    // Big lists are released after they are replaced, away from the interface
    // thread; a copy someone still holds must stay whole, and nothing may be
    // left behind.
    auto bigReply = [](const QString &prefix) {
        QJsonArray list;
        // The index is padded to four digits so that sorting by text matches sorting by number;
        // without it /a/10 would come before /a/2 and the first and last entry checks would not
        // hold.
        for (int i = 0; i < 2500; ++i)
            list.append(QJsonObject {{"path", QStringLiteral("/%1/%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'))},
                                     {"isdir", 0}, {"size", i}});
        return json(QJsonObject {{"errno", 0}, {"list", list}});
    };
    auto delegate = std::make_unique<VaskDirListDelegate>();
    deliver(delegate.get(), "handleDirList", VaskBaseRequest::RET_SUCCESS, bigReply("a"));
    // The copy shares its data with the delegate's list and must keep the "a" entries alive while
    // that list is replaced twice.
    const QVariantList held = delegate->dirList();
    deliver(delegate.get(), "handleDirList", VaskBaseRequest::RET_SUCCESS, bigReply("b"));
    deliver(delegate.get(), "handleDirList", VaskBaseRequest::RET_SUCCESS, bigReply("c"));
    QCOMPARE(delegate->dirList().size(), 2500);
    QCOMPARE(delegate->dirList().first().toMap().value("path").toString(), QStringLiteral("/c/0000"));

    // Replaced lists are released on a worker thread.
    QThreadPool::globalInstance()->waitForDone();
    // Checked only once the pool is idle, so a release that damaged the shared data would already
    // have done so.
    QCOMPARE(held.size(), 2500);
    QCOMPARE(held.last().toMap().value("path").toString(), QStringLiteral("/a/2499"));
    QCOMPARE(held.last().toMap().value("size").toString(), QStringLiteral("2499"));
    QCOMPARE(delegate->dirList().size(), 2500);

    // Destroyed with a release still going on.
    deliver(delegate.get(), "handleDirList", VaskBaseRequest::RET_ABORT, QString());
    // The abort replaces the big "c" list with an empty one, which gives the delegate one more
    // list to release just before it is destroyed.
    QVERIFY(delegate->dirList().isEmpty());
    delegate.reset();
    QThreadPool::globalInstance()->waitForDone();
    // Whatever the delegate left posted is delivered now, to nobody.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The call before this handles deferred deletions only, which processEvents() may leave queued
    // when no event loop is running; the other events are delivered here.
    QCoreApplication::processEvents();
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstDirListReply)
#include "tst_dirlistreply.moc"
