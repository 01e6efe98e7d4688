// Browsing the disk against the local service emulator: folders, the path bar,
// going up, categories, the recycle bin with restore, and every failure path.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrlQuery>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

#include "tests/support/EmulatorProcess.h"
#include "tests/support/ShortTimings.h"
#include "tests/support/TestHome.h"
#include "service/VaskActions.h"
#include "service/VaskCookieJar.h"
#include "features/VaskDirListDelegate.h"

namespace {
class Recorder : public QObject
{
public:
    explicit Recorder(VaskDirListDelegate *d)
    {
        connect(d, &VaskDirListDelegate::startRequest, this, [this] { events << "start"; });
        connect(d, &VaskDirListDelegate::finishRequest, this, [this] { events << "finish"; });
        connect(d, &VaskDirListDelegate::requestFailure, this, [this] { events << "failure"; });
        connect(d, &VaskDirListDelegate::recycleRestoreSuccess, this, [this] { events << "restored"; });
        connect(d, &VaskDirListDelegate::dirListChanged, this,
                [this](const QVariantList &l) { events << QStringLiteral("list(%1)").arg(l.size()); });
        connect(d, &VaskDirListDelegate::currentPathChanged, this, [this](const QString &p) { events << "path:" + p; });
        connect(d, &VaskDirListDelegate::currentPathListChanged, this, [this] { events << "pathList"; });
    }
    // Waits until the last recorded event is one that ends a request.
    bool waitEnd(int ends = 1, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return events.count("finish") + events.count("failure") >= ends; }, timeoutMs);
    }
    QStringList events;
};

QStringList paths(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list)
        out << v.toMap().value("path").toString();
    return out;
}

void writeFile(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}
} // namespace

class TstDirListDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void listsFolder();
    void bigFolderListsCompletely();
    void pathBar_data();
    void pathBar();
    void cdup_data();
    void cdup();
    void categories_data();
    void categories();
    void categoryPages();
    void categoryPagesFollowOnRequest();
    void slowListingIsNotExpired_data();
    void slowListingIsNotExpired();
    void recycleBinAndRestore();
    void restoreSeveralInOneRequest();
    void failures_data();
    void failures();
    void interruptedRequests();
    void destructionIsSilent();

private:
    QJsonArray requests(const QString &path) const
    {
        return QJsonDocument::fromJson(m_emu.control("/_emulator/requests?path=" + path)).array();
    }
    QJsonObject lastQuery(const QString &path) const
    {
        const QJsonArray r = requests(path);
        return r.isEmpty() ? QJsonObject() : r.last().toObject().value("query").toObject();
    }

    EmulatorProcess m_emu;
    QString m_disk;
};

void TstDirListDelegate::initTestCase()
{
    ShortTimings::apply();
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    m_disk = TestHome::scratch("disk");
    QDir(m_disk).removeRecursively();
    writeFile(m_disk + "/music/b.mp3", 1234);
    writeFile(m_disk + "/music/A.flac", 10);
    writeFile(m_disk + "/music/live/concert.mp3", 20);
    writeFile(m_disk + "/music/z/.keep", 1);
    writeFile(m_disk + "/music/a/.keep", 1);
    writeFile(m_disk + "/pics/x.jpg", 30);
    writeFile(m_disk + "/pics/y.png", 40);
    writeFile(m_disk + "/docs/d.txt", 50);
    writeFile(m_disk + "/a/b/c.txt", 60);
    writeFile(m_disk + "/setup.exe", 70);
    writeFile(m_disk + "/clip.mp4", 80);
    writeFile(m_disk + "/other.bin", 90);
    writeFile(m_disk + "/seed.torrent", 100);
    QVERIFY2(m_emu.start({"--disk", m_disk}), qPrintable(m_emu.errorString()));
    m_emu.applyClientSettings();
}

void TstDirListDelegate::init()
{
    m_emu.control("/_emulator/reset");
    m_emu.control("/_emulator/requests/clear");
    QVERIFY(m_emu.signIn("demo").isValid());
}

void TstDirListDelegate::cleanup()
{
    m_emu.control("/_emulator/reset");
}

void TstDirListDelegate::listsFolder()
{
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showDir("/music");
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", "path:/music", "pathList", "list(5)", "finish"}));
    QCOMPARE(lastQuery("/api/list").value("dir").toString(), QStringLiteral("/music"));

    // Folders first, then files, each by path in UTF-16 order ("A" before "b").
    QCOMPARE(paths(delegate.dirList()),
             (QStringList {"/music/a", "/music/live", "/music/z", "/music/A.flac", "/music/b.mp3"}));
    const QVariantMap dir = delegate.dirList().at(1).toMap();
    const QVariantMap file = delegate.dirList().at(4).toMap();
    QCOMPARE(dir.value("isdir"), QVariant("1"));
    QCOMPARE(file.value("isdir"), QVariant("0"));
    QCOMPARE(file.value("size"), QVariant("1234"));
    QCOMPARE(file.value("category"), QVariant("2"));
    QCOMPARE(file.value("server_filename"), QVariant("b.mp3"));
    QVERIFY(QRegularExpression("^[0-9]+$").match(file.value("fs_id").toString()).hasMatch());
    QVERIFY(QRegularExpression("^[0-9]+$").match(file.value("server_mtime").toString()).hasMatch());
    // Every member is text, and only file entry keys are taken.
    const QStringList known {"size", "category", "unlist", "isdir", "dir_empty", "empty", "fs_id", "server_mtime",
                             "oper_id", "server_ctime", "local_mtime", "md5", "path", "local_ctime", "server_filename",
                             "object_key", "thumbs", "icon", "url1", "url2", "url3", "leftTime"};
    for (const QVariant &v : delegate.dirList()) {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            QVERIFY2(known.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(it.value().userType(), int(QMetaType::QString));
        }
    }

    // Images carry thumbnails as an object, which a folder listing leaves out.
    delegate.showDir("/pics");
    QVERIFY(rec.waitEnd(2));
    QCOMPARE(paths(delegate.dirList()), (QStringList {"/pics/x.jpg", "/pics/y.png"}));
    QVERIFY(!delegate.dirList().first().toMap().contains("thumbs"));
    QCOMPARE(delegate.dirList().first().toMap().value("category"), QVariant("3"));
}

// A folder of 50,000 entries opens: the emulator answers it in time and the
// whole reply reaches the list.
void TstDirListDelegate::bigFolderListsCompletely()
{
    const int count = 50000;
    const QString local = m_disk + QStringLiteral("/big");
    QVERIFY(QDir().mkpath(local));
    for (int i = 0; i < count; ++i) {
        QFile f(local + QStringLiteral("/entry-%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // With the program's own time-outs: the emulator answers such a folder in
    // about half a second, but a loaded machine may need several before the
    // first byte, which a listing waits for (30 s).
    struct ProgramTimeout {
        ProgramTimeout()
        {
            VaskBaseRequest::setTimeoutMs(5000);
            VaskBaseRequest::setFirstByteTimeoutLimitMs(0);
        }
        ~ProgramTimeout() { ShortTimings::apply(); }
    } programTimeout;
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showDir("/big");
    QVERIFY(rec.waitEnd(1, 60000));
    QDir(local).removeRecursively();
    QCOMPARE(rec.events, (QStringList {"start", "path:/big", "pathList", QStringLiteral("list(%1)").arg(count), "finish"}));
    const QVariantList list = delegate.dirList();
    QCOMPARE(list.first().toMap().value("path").toString(), QStringLiteral("/big/entry-00000.txt"));
    QCOMPARE(list.last().toMap().value("path").toString(), QStringLiteral("/big/entry-49999.txt"));
}

void TstDirListDelegate::pathBar_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("components");
    QTest::newRow("root") << "/" << QStringList {"/"};
    QTest::newRow("nested") << "/music/live" << QStringList {"/", "music", "live"};
    QTest::newRow("trailing slash") << "/a/" << QStringList {"/", "a", ""};
}

void TstDirListDelegate::pathBar()
{
    QFETCH(QString, path);
    QFETCH(QStringList, components);

    VaskDirListDelegate delegate;
    {
        Recorder warmup(&delegate);
        delegate.showDir("/docs");   // start elsewhere so every row changes the path
        QVERIFY(warmup.waitEnd());
    }
    Recorder rec(&delegate);

    QSignalSpy pathSpy(&delegate, &VaskDirListDelegate::currentPathChanged);
    QSignalSpy listSpy(&delegate, &VaskDirListDelegate::currentPathListChanged);
    delegate.showDir(path);
    QCOMPARE(delegate.currentPath(), path);
    QCOMPARE(delegate.currentPathList(), components);
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(pathSpy.first().first().toString(), path);
    QCOMPARE(listSpy.count(), 1);
    QCOMPARE(listSpy.first().first().toStringList(), components);
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events.last(), QStringLiteral("finish"));

    // The same path again: a new request, no path signal.
    rec.events.clear();
    delegate.refresh();
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events.first(), QStringLiteral("start"));
    QVERIFY(!rec.events.join(',').contains("path"));
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(lastQuery("/api/list").value("dir").toString(), path);
}

void TstDirListDelegate::cdup_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");   // empty: nothing is requested
    QTest::newRow("/a/b") << "/a/b" << "/a";
    QTest::newRow("/a") << "/a" << "/";
    QTest::newRow("/a/b/") << "/a/b/" << "/a/b";
    QTest::newRow("root lists the root again") << "/" << "/";
    QTest::newRow("no slash at all") << "music" << "";
}

void TstDirListDelegate::cdup()
{
    QFETCH(QString, from);
    QFETCH(QString, to);

    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showDir(from);
    QVERIFY(rec.waitEnd());
    m_emu.control("/_emulator/requests/clear");
    rec.events.clear();

    delegate.cdup();
    if (to.isEmpty()) {
        QCOMPARE(rec.events, QStringList());
        QCOMPARE(delegate.currentPath(), from);
        // A listing asked for now is answered after anything the cdup could
        // have sent: it must be the only one.
        delegate.showDir(from);
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.events.count("start"), 1);
        QCOMPARE(requests("/api/list").size(), 1);
        QCOMPARE(lastQuery("/api/list").value("dir").toString(), from);
        return;
    }
    QVERIFY(rec.waitEnd());
    QCOMPARE(requests("/api/list").size(), 1);
    QCOMPARE(lastQuery("/api/list").value("dir").toString(), to);
    QCOMPARE(delegate.currentPath(), to);
    QCOMPARE(rec.events.last(), QStringLiteral("finish"));
}

void TstDirListDelegate::categories_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("expected");   // as a set: the service's order is kept
    QTest::newRow("video") << QByteArray("showVideo") << 1 << QStringList {"/clip.mp4"};
    QTest::newRow("music") << QByteArray("showMusic") << 2
                           << QStringList {"/music/A.flac", "/music/b.mp3", "/music/live/concert.mp3"};
    QTest::newRow("image") << QByteArray("showImage") << 3 << QStringList {"/pics/x.jpg", "/pics/y.png"};
    QTest::newRow("doc") << QByteArray("showDoc") << 4 << QStringList {"/a/b/c.txt", "/docs/d.txt"};
    QTest::newRow("exe") << QByteArray("showExe") << 5 << QStringList {"/setup.exe"};
    QTest::newRow("bt") << QByteArray("showBT") << 7 << QStringList {"/seed.torrent"};
}

void TstDirListDelegate::categories()
{
    QFETCH(QByteArray, method);
    QFETCH(int, category);
    QFETCH(QStringList, expected);

    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    QVERIFY(QMetaObject::invokeMethod(&delegate, method.constData()));   // page left out: 1
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", QStringLiteral("list(%1)").arg(expected.size()), "finish"}));
    const QJsonObject query = lastQuery("/api/categorylist");
    QCOMPARE(query.value("category").toString(), QString::number(category));
    QCOMPARE(query.value("page").toString(), QStringLiteral("1"));
    QCOMPARE(query.value("num").toString(), QStringLiteral("100"));

    QStringList got = paths(delegate.dirList());
    got.sort();
    QCOMPARE(got, expected);
    QCOMPARE(delegate.currentPath(), QStringLiteral("/"));   // the path bar stays

    if (category == 3) {
        for (const QVariant &v : delegate.dirList()) {
            const QVariant thumbs = v.toMap().value("thumbs");
            QCOMPARE(thumbs.userType(), int(QMetaType::QVariantMap));
            const QVariantMap t = thumbs.toMap();
            QCOMPARE(t.keys(), (QStringList {"icon", "url1", "url2", "url3"}));
            QVERIFY(t.value("url3").toString().startsWith("http"));
        }
    }
}

void TstDirListDelegate::categoryPages()
{
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showMusic(2);   // one page holds them all: page 2 is empty
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", "list(0)", "finish"}));
    QCOMPARE(lastQuery("/api/categorylist").value("page").toString(), QStringLiteral("2"));

    // A category page reused the executor, then released it.
    QTRY_COMPARE(delegate.findChildren<VaskActionCategoryList *>().size(), 0);
    rec.events.clear();
    delegate.showOther();
    QVERIFY(rec.waitEnd());
    QCOMPARE(lastQuery("/api/categorylist").value("category").toString(), QStringLiteral("6"));
    QVERIFY(paths(delegate.dirList()).contains("/other.bin"));
}

void TstDirListDelegate::categoryPagesFollowOnRequest()
{
    // 250 pictures here and the two of the shared disk: pages of 100, 100 and 52.
    const QString local = m_disk + QStringLiteral("/many");
    QVERIFY(QDir().mkpath(local));
    for (int i = 0; i < 250; ++i)
        writeFile(local + QStringLiteral("/img-%1.jpg").arg(i, 3, 10, QLatin1Char('0')), 1);
    struct Cleanup {
        QString dir;
        ~Cleanup() { QDir(dir).removeRecursively(); }
    } cleanup {local};

    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    QSignalSpy loadingMore(&delegate, &VaskDirListDelegate::loadingMoreChanged);
    delegate.showNextPage();   // no category shown yet: nothing to follow
    delegate.showImage(1);
    QVERIFY(rec.waitEnd());
    QCOMPARE(delegate.dirList().size(), 100);
    QVERIFY(delegate.hasMorePages());
    QVERIFY(!delegate.loadingMore());

    for (int page = 2; page <= 3; ++page) {
        rec.events.clear();
        delegate.showNextPage();
        QVERIFY(delegate.loadingMore());
        delegate.showNextPage();   // one further page at a time
        QVERIFY(rec.waitEnd());
        const int expected = page == 2 ? 200 : 252;
        QCOMPARE(rec.events, (QStringList {"start", QStringLiteral("list(%1)").arg(expected), "finish"}));
        QCOMPARE(lastQuery("/api/categorylist").value("page").toString(), QString::number(page));
        QCOMPARE(lastQuery("/api/categorylist").value("category").toString(), QStringLiteral("3"));
        QVERIFY(!delegate.loadingMore());
        // Added after the rows already shown, none lost or repeated.
        const QStringList got = paths(delegate.dirList());
        QCOMPARE(got.size(), expected);
        QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), expected);
        // The model shows them all once its slices are in.
        QTRY_COMPARE(delegate.dirListModel()->count(), expected);
    }
    QVERIFY(!delegate.hasMorePages());
    QCOMPARE(requests("/api/categorylist").size(), 3);

    // The last page was short: nothing more is asked for.
    delegate.showNextPage();
    QVERIFY(!delegate.loadingMore());
    // A new category starts again at its first page, and a folder has no pages.
    rec.events.clear();
    delegate.showDir("/music");
    QVERIFY(rec.waitEnd());
    QVERIFY(!delegate.hasMorePages());
    delegate.showNextPage();
    QCOMPARE(requests("/api/categorylist").size(), 3);
}

void TstDirListDelegate::slowListingIsNotExpired_data()
{
    QTest::addColumn<int>("seconds");   // the listing's wait for its first byte, as set
    QTest::addColumn<bool>("listed");
    // The service takes longer before its first byte than the silence allowed
    // once an answer flows (3 s in the tests), but less than the listing's
    // own wait (30 s, bounded to 6 s in the tests): listed on the first try.
    QTest::newRow("default wait") << 0 << true;
    QTest::newRow("set to 30 s") << 30 << true;
    // Set shorter than the service's delay, the same answer comes too late,
    // and that is said as a time-out, not as a failed session.
    QTest::newRow("set to 1 s") << 1 << false;
}

void TstDirListDelegate::slowListingIsNotExpired()
{
    QFETCH(int, seconds);
    QFETCH(bool, listed);
    QSettings settings;
    if (seconds > 0)
        settings.setValue(VaskDirListDelegate::listingTimeoutKey(), seconds);
    else
        settings.remove(VaskDirListDelegate::listingTimeoutKey());
    m_emu.control("/_emulator/fault?path=/api/list&mode=latency&ms=4500");
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showDir("/music");
    QVERIFY(rec.waitEnd(1, 40000));
    settings.remove(VaskDirListDelegate::listingTimeoutKey());
    QCOMPARE(requests("/api/list").size(), 1);
    if (listed) {
        QCOMPARE(rec.events.last(), QStringLiteral("finish"));
        QCOMPARE(delegate.failure(), int(VaskDirListDelegate::NoFailure));
        QVERIFY(paths(delegate.dirList()).contains("/music/b.mp3"));
    } else {
        QCOMPARE(rec.events.last(), QStringLiteral("failure"));
        QCOMPARE(delegate.failure(), int(VaskDirListDelegate::TimedOut));
    }
}

void TstDirListDelegate::recycleBinAndRestore()
{
    // Something in the bin: delete a file through the service.
    {
        VaskActionFileDelete remove;
        remove.operationPtr()->appendPostDataParameters("filelist", "[\"/docs/d.txt\"]");
        QSignalSpy done(&remove, &VaskBaseRequest::requestResult);
        remove.request();
        QVERIFY(done.wait(10000));
        QCOMPARE(QJsonDocument::fromJson(done.first().at(1).toString().toUtf8()).object().value("errno").toInt(-1), 0);
    }

    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showRecycleList();
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events.last(), QStringLiteral("finish"));
    QCOMPARE(lastQuery("/api/recycle/list").value("page").toString(), QStringLiteral("1"));
    QVariantMap entry;
    for (const QVariant &v : delegate.dirList()) {
        if (v.toMap().value("path") == QLatin1String("/docs/d.txt"))
            entry = v.toMap();
    }
    QVERIFY(!entry.isEmpty());
    // Every member is kept; numbers as text, arrays as arrays.
    QCOMPARE(entry.value("leftTime").userType(), int(QMetaType::QString));
    QVERIFY(entry.value("leftTime").toString().toInt() > 0);
    QCOMPARE(entry.value("dir_chain").userType(), int(QMetaType::QVariantList));
    QCOMPARE(entry.value("dir_chain").toList(), QVariantList {"docs"});
    QVERIFY(entry.contains("delete_time"));
    const QString fsId = entry.value("fs_id").toString();
    QVERIFY(!fsId.isEmpty());

    // Restore, then the folder holds the file again and the bin no longer does.
    rec.events.clear();
    delegate.recycleRestore(fsId);
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", "restored", "finish"}));
    QCOMPARE(requests("/api/recycle/restore").last().toObject().value("body").toString(),
             QStringLiteral("fidlist=%5B") + fsId + "%5D");

    rec.events.clear();
    delegate.showDir("/docs");
    QVERIFY(rec.waitEnd());
    QCOMPARE(paths(delegate.dirList()), QStringList {"/docs/d.txt"});
    rec.events.clear();
    delegate.showRecycleList(1);
    QVERIFY(rec.waitEnd());
    QVERIFY(!paths(delegate.dirList()).contains("/docs/d.txt"));

    // Restoring what is not in the bin: refused by the service.
    rec.events.clear();
    delegate.recycleRestore(fsId);
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", "failure", "finish"}));
}

void TstDirListDelegate::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("how");   // "", "signed-out", "unreachable"
    QTest::addColumn<QStringList>("events");
    // Only a session the service no longer accepts is worth signing in again
    // for; the views say the rest in the list and offer to try again.
    QTest::addColumn<int>("failure");

    const QStringList unusable {"start", "path:/music", "pathList", "list(0)", "failure"};
    const int broken = VaskDirListDelegate::Unusable;
    QTest::newRow("errno not 0 (signed out)") << QString() << "signed-out" << unusable
                                              << int(VaskDirListDelegate::SessionInvalid);
    QTest::newRow("HTTP 500") << "mode=status&code=500" << QString() << unusable << broken;
    QTest::newRow("not JSON") << "mode=status&code=200" << QString() << unusable << broken;
    QTest::newRow("connection dropped") << "mode=drop&bytes=10" << QString() << unusable << broken;
    QTest::newRow("unreachable host") << QString() << "unreachable" << unusable << broken;
    // A time-out is a failure like the others, and says so.
    QTest::newRow("silent") << "mode=silent" << QString() << unusable << int(VaskDirListDelegate::TimedOut);
}

void TstDirListDelegate::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, how);
    QFETCH(QStringList, events);
    QFETCH(int, failure);

    VaskDirListDelegate delegate;
    Recorder warmup(&delegate);
    delegate.showDir("/docs");
    QVERIFY(warmup.waitEnd());
    QVERIFY(!delegate.dirList().isEmpty());

    if (!fault.isEmpty())
        m_emu.control("/_emulator/fault?path=/api/list&" + fault);
    if (how == "signed-out") {
        VaskCookieJar jar;
        jar.clear();
    }
    std::unique_ptr<VaskDirListDelegate> other;
    VaskDirListDelegate *subject = &delegate;
    if (how == "unreachable") {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const int port = closed.serverPort();
        closed.close();
        QSettings settings;
        settings.setValue("Endpoints/httpsPort", port);
        other = std::make_unique<VaskDirListDelegate>();
        subject = other.get();
        Recorder first(subject);
        subject->showDir("/elsewhere");   // builds the description while the port is closed
        settings.setValue("Endpoints/httpsPort", m_emu.httpsPort());
        QVERIFY(first.waitEnd());
    }

    Recorder rec(subject);
    subject->showDir("/music");
    QVERIFY(rec.waitEnd(1, 12000));
    // Every signal the request ends with has come once the record reads so.
    QTRY_COMPARE(rec.events, events);
    QVERIFY(subject->dirList().isEmpty());
    QCOMPARE(subject->failure(), failure);
}

void TstDirListDelegate::interruptedRequests()
{
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);

    // A new listing while one is in flight ends the first at once and
    // quietly: the user moved on, which is no failure ("Need to relogin"
    // after two quick clicks) and no empty list to show.
    m_emu.control("/_emulator/fault?path=/api/list&mode=latency&ms=1000&count=1");
    delegate.showDir("/music");
    delegate.showDir("/docs");
    QCOMPARE(rec.events, (QStringList {"start", "path:/music", "pathList", "start", "path:/docs", "pathList"}));
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events.mid(6), (QStringList {"list(1)", "finish"}));
    QCOMPARE(paths(delegate.dirList()), QStringList {"/docs/d.txt"});

    // The same for category pages, each on a fresh executor.
    rec.events.clear();
    m_emu.control("/_emulator/fault?path=/api/categorylist&mode=latency&ms=1000&count=1");
    delegate.showImage();
    delegate.showVideo();
    QCOMPARE(rec.events, (QStringList {"start", "start"}));
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events.mid(2), (QStringList {"list(1)", "finish"}));
    QCOMPARE(paths(delegate.dirList()), QStringList {"/clip.mp4"});

    // Requests of different kinds run side by side; the last reply wins.
    rec.events.clear();
    m_emu.control("/_emulator/fault?path=/api/list&mode=latency&ms=1000&count=1");
    delegate.showDir("/pics");
    delegate.showBT();
    QVERIFY(rec.waitEnd(2));
    QCOMPARE(paths(delegate.dirList()), (QStringList {"/pics/x.jpg", "/pics/y.png"}));
}

void TstDirListDelegate::destructionIsSilent()
{
    m_emu.control("/_emulator/fault?path=/api/&mode=latency&ms=800&count=0");
    auto delegate = std::make_unique<VaskDirListDelegate>();
    Recorder rec(delegate.get());
    delegate->showDir("/music");
    delegate->showImage();
    delegate->showRecycleList();
    delegate->recycleRestore("123");
    QCOMPARE(rec.events.count("start"), 4);
    rec.events.clear();
    delegate.reset();
    QTest::qWait(1200);
    QCOMPARE(rec.events, QStringList());
}

void TstDirListDelegate::restoreSeveralInOneRequest()
{
    writeFile(m_disk + "/bin2/one.txt", 3);
    writeFile(m_disk + "/bin2/two.txt", 4);
    {
        VaskActionFileDelete remove;
        remove.operationPtr()->appendPostDataParameters("filelist", "[\"/bin2/one.txt\",\"/bin2/two.txt\"]");
        QSignalSpy done(&remove, &VaskBaseRequest::requestResult);
        remove.request();
        QVERIFY(done.wait(10000));
    }
    VaskDirListDelegate delegate;
    Recorder rec(&delegate);
    delegate.showRecycleList(1);
    QVERIFY(rec.waitEnd());
    QStringList ids;
    for (const QVariant &v : delegate.dirList()) {
        const QString path = v.toMap().value("path").toString();
        if (path == QLatin1String("/bin2/one.txt") || path == QLatin1String("/bin2/two.txt"))
            ids << v.toMap().value("fs_id").toString();
    }
    QCOMPARE(ids.size(), 2);

    // Anything but ids sends nothing; empty ids are dropped.
    rec.events.clear();
    delegate.recycleRestoreList({ids.at(0), "1,2"});
    delegate.recycleRestoreList({QString()});
    QCOMPARE(rec.events, QStringList());

    const int before = requests("/api/recycle/restore").size();
    delegate.recycleRestoreList({ids.at(0), QString(), ids.at(1)});
    QVERIFY(rec.waitEnd());
    QCOMPARE(rec.events, (QStringList {"start", "restored", "finish"}));
    const QJsonArray sent = requests("/api/recycle/restore");
    QCOMPARE(sent.size(), before + 1);
    QCOMPARE(QUrlQuery(sent.last().toObject().value("body").toString()).queryItemValue("fidlist", QUrl::FullyDecoded),
             "[" + ids.at(0) + "," + ids.at(1) + "]");
    QVERIFY(QFile::exists(m_disk + "/bin2/one.txt"));
    QVERIFY(QFile::exists(m_disk + "/bin2/two.txt"));
}

QTEST_GUILESS_MAIN(TstDirListDelegate)
#include "tst_dirlistdelegate.moc"
