#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "features/VaskDownloadDelegate.h"
#include "features/VaskEvent.h"
#include "features/VaskFolderDownloadPlanner.h"

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap entry(const QString &path, bool isDir)
{
    return QVariantMap{{QStringLiteral("path"), path}, {QStringLiteral("isdir"), isDir ? "1" : "0"}};
}

// Every regular file under `root`, as paths relative to it.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// What the planner asks of a downloader. Records every call; with a delegate it
// hands the files on, a few at a time, so two thousand files do not all open
// their connections at once in the test (the program's queue does that job).
// Finished downloads are counted and then dropped from the finished list, as
// a user clearing it would: that list's own growth is not what is tested here.
class DownloadSink : public QObject
{
    Q_OBJECT
public:
    struct Call {
        QString from;
        QString savePath;
        QString saveName;
        QString group;
    };

    explicit DownloadSink(VaskDownloadDelegate *delegate = nullptr, int atOnce = 16)
        : m_delegate(delegate)
        , m_atOnce(atOnce)
    {
        if (!m_delegate)
            return;
        for (const QVariant &record : m_delegate->completedTasks())
            m_known.insert(identifierOf(record));
        connect(m_delegate, &VaskDownloadDelegate::completedTasksChanged, this, &DownloadSink::onCompleted);
    }

    Q_INVOKABLE void download(const QString &from, const QString &savePath, const QString &saveName)
    {
        calls.append(Call{from, savePath, saveName, QString()});
        feed();
    }
    Q_INVOKABLE void downloadInGroup(const QString &from, const QString &savePath, const QString &saveName,
                                     const QString &group)
    {
        calls.append(Call{from, savePath, saveName, group});
        feed();
    }

    int finishedCount() const { return m_finished; }
    QStringList names() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.saveName;
        out.sort();
        return out;
    }

    QList<Call> calls;

private:
    static QString identifierOf(const QVariant &record)
    {
        return record.toMap().value(QStringLiteral("identifier")).toString();
    }

    void onCompleted()
    {
        const QVariantList records = m_delegate->completedTasks();
        QStringList fresh;
        for (const QVariant &record : records) {
            const QString id = identifierOf(record);
            if (!m_known.contains(id)) {
                m_known.insert(id);
                fresh << id;
            }
        }
        m_finished += fresh.size();
        for (const QString &id : qAsConst(fresh))
            m_delegate->removeCompleted(id);
        feed();
    }

    void feed()
    {
        if (!m_delegate)
            return;
        while (m_handed < calls.size() && m_handed - m_finished < m_atOnce) {
            const Call &c = calls.at(m_handed++);
            m_delegate->downloadInGroup(c.from, c.savePath, c.saveName, c.group);
        }
    }

    VaskDownloadDelegate *m_delegate;
    int m_atOnce;
    int m_handed = 0;
    int m_finished = 0;
    QSet<QString> m_known;
};

class TstFolderDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void treeArrivesByteIdentical();
    void listsAFewFoldersAtATime();
    void listingFailurePartWayKeepsWhatWasMade();
    void cancelStopsListingAndKeepsWhatWasMade();
    void namesNeverLeaveTheChosenFolder();
    void clashesAskedOnceForTheBatch_data();
    void clashesAskedOnceForTheBatch();
    void replaceKeepsTheFileWhenTheTrashFails();
    void unusableFolderDownloadsNothing();

private:
    QString remote(const QString &path) const { return m_disk + path; }
    QString freshFolder(const QString &name) const;

    EmulatorProcess m_emu;
    QString m_disk;
    QStringList m_treeFiles;
};

void TstFolderDownload::initTestCase()
{
    ShortTimings::apply();
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    qRegisterMetaType<VaskEvent::TaskStatus>();

    m_disk = TestHome::scratch(QStringLiteral("folder-disk"));
    QDir(m_disk).removeRecursively();
    // Nested folders, an empty one, names with blanks, non-ASCII letters, "%"
    // and "#", and two thousand small files, each with content of its own.
    const QStringList named{
        QStringLiteral("tree/readme first.txt"),
        QStringLiteral("tree/a/b/c/deep.txt"),
        QStringLiteral("tree/Ünïcødé ß/日本語 ファイル.txt"),
        QStringLiteral("tree/100% #1/50% off #2.txt"),
        QStringLiteral("tree/with  two blanks/ a b .txt"),
    };
    for (const QString &name : named) {
        writeFile(remote(QLatin1Char('/') + name), name.toUtf8() + QByteArray(1000, 'x'));
        m_treeFiles << name.mid(5);
    }
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("tree/many/part%1/f%2.bin").arg(i % 10).arg(i, 4, 10, QLatin1Char('0'));
        writeFile(remote(QLatin1Char('/') + name), QByteArray::number(i) + QByteArray(i % 97, char('a' + i % 26)));
        m_treeFiles << name.mid(5);
    }
    m_treeFiles.sort();
    QVERIFY(QDir().mkpath(remote(QStringLiteral("/tree/empty"))));
    writeFile(remote(QStringLiteral("/loose.txt")), "a file beside the folder");

    for (int i = 0; i < 8; ++i)
        writeFile(remote(QStringLiteral("/wide/d%1/f.txt").arg(i)), "w");
    writeFile(remote(QStringLiteral("/part/top.txt")), "top");
    writeFile(remote(QStringLiteral("/part/broken/lost.txt")), "lost");
    writeFile(remote(QStringLiteral("/evil/ok.txt")), "ok");

    QVERIFY(m_emu.start({QStringLiteral("--disk"), m_disk}));
    m_emu.applyClientSettings();
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
    QVERIFY(SingletonPointer<VaskEvent>::instance());
}

void TstFolderDownload::init()
{
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
}

QString TstFolderDownload::freshFolder(const QString &name) const
{
    const QString folder = TestHome::scratch(QStringLiteral("saved-") + name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

void TstFolderDownload::treeArrivesByteIdentical()
{
    const QString dest = freshFolder(QStringLiteral("tree"));
    VaskDownloadDelegate delegate;
    DownloadSink sink(&delegate);
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QSignalSpy failed(&planner, &VaskFolderDownloadPlanner::failed);

    // The folder and a file beside it, as a selection holding both.
    QVERIFY(planner.start({entry(QStringLiteral("/tree"), true), entry(QStringLiteral("/loose.txt"), false)},
                          QUrl::fromLocalFile(dest).toString()));
    QVERIFY(finished.wait(60000));
    QCOMPARE(failed.size(), 0);
    const int total = m_treeFiles.size() + 1;
    QCOMPARE(finished.at(0).at(0).toInt(), total);
    QVERIFY2(finished.at(0).at(1).toString().contains(QStringLiteral("%1 files added").arg(total)),
             qPrintable(finished.at(0).at(1).toString()));
    QCOMPARE(sink.calls.size(), total);
    // The folder's files form one group, the top of the folder; the file beside it none.
    for (const DownloadSink::Call &c : qAsConst(sink.calls))
        QCOMPARE(c.group, c.from == QLatin1String("/loose.txt") ? QString() : dest + QStringLiteral("/tree"));
    // The empty folder is made too.
    QVERIFY(QFileInfo(dest + QStringLiteral("/tree/empty")).isDir());

    QTRY_COMPARE_WITH_TIMEOUT(sink.finishedCount(), total, 600000);
    QCOMPARE(filesUnder(dest + QStringLiteral("/tree")), m_treeFiles);
    for (const QString &name : qAsConst(m_treeFiles))
        QVERIFY2(readFile(dest + QStringLiteral("/tree/") + name) == readFile(remote(QStringLiteral("/tree/") + name)),
                 qPrintable(name));
    QCOMPARE(readFile(dest + QStringLiteral("/loose.txt")), readFile(remote(QStringLiteral("/loose.txt"))));
}

void TstFolderDownload::listsAFewFoldersAtATime()
{
    // Every listing takes a while: a planner that lists one folder after
    // another can never have more than one of them on its way.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=latency&ms=1500&count=0"));
    const QString dest = freshFolder(QStringLiteral("wide"));
    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QVERIFY(planner.start({entry(QStringLiteral("/wide"), true)}, dest));

    const auto childListings = [this] {
        int n = 0;
        const QJsonArray sent = FeatureTest::requests(m_emu, QStringLiteral("/api/list"));
        for (const QJsonValue &v : sent)
            n += v.toObject().value(QStringLiteral("query")).toObject().value(QStringLiteral("dir")).toString()
                     .startsWith(QStringLiteral("/wide/"));
        return n;
    };
    // Read the requests first: while none of the sub-folders has been
    // answered yet, every one that arrived was sent before any answer.
    int seen = 0;
    QTRY_VERIFY_WITH_TIMEOUT((seen = childListings()) >= 2 && planner.foldersListed() == 1, 20000);
    QVERIFY2(seen <= planner.maxListings(), qPrintable(QString::number(seen)));
    QVERIFY(finished.wait(30000));
    QCOMPARE(sink.calls.size(), 8);
    QCOMPARE(childListings(), 8);
}

void TstFolderDownload::listingFailurePartWayKeepsWhatWasMade()
{
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=status&code=500&count=0&param=dir&value=")
                  + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("/part/broken"))));
    const QString dest = freshFolder(QStringLiteral("part"));
    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QSignalSpy failed(&planner, &VaskFolderDownloadPlanner::failed);
    QVERIFY(planner.start({entry(QStringLiteral("/part"), true)}, dest));
    QVERIFY(failed.wait(20000));
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.contains(QStringLiteral("\"/part/broken\" could not be listed")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("1 file added")), qPrintable(message));
    QCOMPARE(finished.size(), 0);
    QVERIFY(!planner.running());
    // What was found before the failure went to the downloads and stays.
    QCOMPARE(sink.names(), QStringList{QStringLiteral("top.txt")});

    // The planner takes the next batch afterwards.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    QVERIFY(planner.start({entry(QStringLiteral("/part/broken"), true)}, dest));
    QVERIFY(finished.wait(20000));
    QCOMPARE(sink.names(), (QStringList{QStringLiteral("lost.txt"), QStringLiteral("top.txt")}));
}

void TstFolderDownload::cancelStopsListingAndKeepsWhatWasMade()
{
    // Slow listings, so the sub-folders are still on their way when the user stops.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=latency&ms=1500&count=0"));
    const QString dest = freshFolder(QStringLiteral("stopped"));
    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QSignalSpy failed(&planner, &VaskFolderDownloadPlanner::failed);
    QVERIFY(planner.start({entry(QStringLiteral("/wide"), true), entry(QStringLiteral("/loose.txt"), false)}, dest));
    // A batch asked for meanwhile waits its turn, and goes with the stop too.
    QVERIFY(planner.start({entry(QStringLiteral("/part"), true)}, dest));
    QTRY_VERIFY_WITH_TIMEOUT(planner.foldersListed() == 1, 20000);
    QVERIFY(planner.running());
    planner.cancel();
    QVERIFY(!planner.running());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    const QString message = finished.at(0).at(1).toString();
    QVERIFY2(message.contains(QStringLiteral("stopped")) && message.contains(QStringLiteral("1 file added")),
             qPrintable(message));
    QCOMPARE(failed.size(), 0);
    // The file made before the stop stays a task.
    QCOMPARE(sink.names(), QStringList{QStringLiteral("loose.txt")});

    // A later batch runs as usual; its listing was sent after the cut-off
    // ones and answered after them, so by its end any late answer of the
    // stopped batch would have added its files.
    QVERIFY(planner.start({entry(QStringLiteral("/part/broken"), true)}, dest));
    QVERIFY(finished.wait(20000));
    QCOMPARE(sink.names(), (QStringList{QStringLiteral("loose.txt"), QStringLiteral("lost.txt")}));
    QCOMPARE(failed.size(), 0);
}

void TstFolderDownload::namesNeverLeaveTheChosenFolder()
{
    // A listing whose names would lead out of the folder: up, into another
    // folder, or not a name at all. Only the plain one is downloaded.
    const QString body = QStringLiteral(
        R"({"errno":0,"list":[)"
        R"({"path":"/evil/../../escape.txt","isdir":0,"server_filename":"escape.txt"},)"
        R"({"path":"/evil/..","isdir":1,"server_filename":".."},)"
        R"({"path":"/elsewhere/x.txt","isdir":0,"server_filename":"x.txt"},)"
        R"({"path":"/evil/sub/x.txt","isdir":0,"server_filename":"x.txt"},)"
        R"({"path":"/evil/","isdir":0,"server_filename":""},)"
        R"({"path":"/evil/ok.txt","isdir":0,"server_filename":"ok.txt"}]})");
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/list&mode=reply&param=dir&value=%2Fevil&body=")
                  + QString::fromLatin1(QUrl::toPercentEncoding(body)));
    const QString root = freshFolder(QStringLiteral("evil"));
    const QString dest = root + QStringLiteral("/chosen");
    QDir().mkpath(dest);
    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QVERIFY(planner.start({entry(QStringLiteral("/evil"), true)}, dest));
    QVERIFY(finished.wait(20000));
    QCOMPARE(sink.calls.size(), 1);
    QCOMPARE(sink.calls.at(0).from, QStringLiteral("/evil/ok.txt"));
    QCOMPARE(sink.calls.at(0).savePath, dest + QStringLiteral("/evil"));
    QCOMPARE(sink.calls.at(0).saveName, QStringLiteral("ok.txt"));
    const QString message = finished.at(0).at(1).toString();
    QVERIFY2(message.contains(QStringLiteral("5 entries with names that cannot be saved here skipped")), qPrintable(message));
    // Nothing was made beside the chosen folder.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("chosen")});

    // A link where the folder goes would lead wherever it points: skipped.
    const QString linked = freshFolder(QStringLiteral("evil-link"));
    const QString outside = freshFolder(QStringLiteral("evil-outside"));
    QVERIFY(QFile::link(outside, linked + QStringLiteral("/evil")));
    QSignalSpy finishedAgain(&planner, &VaskFolderDownloadPlanner::finished);
    sink.calls.clear();
    QVERIFY(planner.start({entry(QStringLiteral("/evil"), true)}, linked));
    // Nothing to list: the batch ends within start().
    QTRY_COMPARE_WITH_TIMEOUT(finishedAgain.size(), 1, 20000);
    QCOMPARE(sink.calls.size(), 0);
    QVERIFY2(finishedAgain.at(0).at(1).toString().contains(QStringLiteral("\"/evil\" could not be made here")),
             qPrintable(finishedAgain.at(0).at(1).toString()));
    QVERIFY(QDir(outside).isEmpty());
}

void TstFolderDownload::clashesAskedOnceForTheBatch_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::addColumn<QByteArray>("expectedA");
    QTest::addColumn<bool>("oldInTrash");
    QTest::newRow("skip") << int(VaskFolderDownloadPlanner::CLASH_SKIP)
                          << QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("sub/b.txt")}
                          << QByteArray("old a") << false;
    QTest::newRow("keep both") << int(VaskFolderDownloadPlanner::CLASH_KEEP_BOTH)
                               << QStringList{QStringLiteral("a-0.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt"),
                                              QStringLiteral("sub/b-0.txt"), QStringLiteral("sub/b.txt")}
                               << QByteArray("old a") << false;
    QTest::newRow("replace") << int(VaskFolderDownloadPlanner::CLASH_REPLACE)
                             << QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("sub/b.txt")}
                             << QByteArray("new a") << true;
}

void TstFolderDownload::clashesAskedOnceForTheBatch()
{
    QFETCH(int, choice);
    QFETCH(QStringList, expectedFiles);
    QFETCH(QByteArray, expectedA);
    QFETCH(bool, oldInTrash);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString remoteFolder = QStringLiteral("/clash-") + tag;
    writeFile(remote(remoteFolder + QStringLiteral("/a.txt")), "new a");
    writeFile(remote(remoteFolder + QStringLiteral("/sub/b.txt")), "new b");
    writeFile(remote(remoteFolder + QStringLiteral("/c.txt")), "new c");
    const QString dest = freshFolder(QStringLiteral("clash-") + tag);
    const QString top = dest + QStringLiteral("/clash-") + tag;
    writeFile(top + QStringLiteral("/a.txt"), "old a");
    writeFile(top + QStringLiteral("/sub/b.txt"), "old b");
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash/files");
    const int trashedBefore = QDir(trash).entryList(QDir::Files).size();

    VaskDownloadDelegate delegate;
    DownloadSink sink(&delegate);
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy clashes(&planner, &VaskFolderDownloadPlanner::clashesFound);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QVERIFY(planner.start({entry(remoteFolder, true)}, dest));
    // One question for the whole batch, once every folder is listed; the file
    // that takes no name of the user's is on its way already.
    QVERIFY(clashes.wait(20000));
    QCOMPARE(clashes.at(0).at(0).toInt(), 2);
    QCOMPARE(sink.names(), QStringList{QStringLiteral("c.txt")});
    QCOMPARE(finished.size(), 0);
    planner.resolveClashes(choice);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(clashes.size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(sink.finishedCount(), sink.calls.size(), 30000);
    QCOMPARE(filesUnder(top), expectedFiles);
    QCOMPARE(readFile(top + QStringLiteral("/a.txt")), expectedA);
    QCOMPARE(readFile(top + QStringLiteral("/c.txt")), QByteArray("new c"));
    if (choice == VaskFolderDownloadPlanner::CLASH_KEEP_BOTH)
        QCOMPARE(readFile(top + QStringLiteral("/a-0.txt")), QByteArray("new a"));
    // A replaced file is in the desktop's trash, never simply gone.
    QCOMPARE(QDir(trash).entryList(QDir::Files).size() - trashedBefore, oldInTrash ? 2 : 0);
    if (oldInTrash) {
        bool found = false;
        for (const QString &name : QDir(trash).entryList(QDir::Files))
            found = found || readFile(trash + QLatin1Char('/') + name) == "old a";
        QVERIFY(found);
    }
}

void TstFolderDownload::replaceKeepsTheFileWhenTheTrashFails()
{
    writeFile(remote(QStringLiteral("/notrash/a.txt")), "new a");
    writeFile(remote(QStringLiteral("/notrash/b.txt")), "new b");
    const QString dest = freshFolder(QStringLiteral("notrash"));
    writeFile(dest + QStringLiteral("/notrash/a.txt"), "old a");
    // A data folder whose "Trash" is a plain file: nothing can be moved there.
    const QString data = freshFolder(QStringLiteral("notrash-data"));
    writeFile(data + QStringLiteral("/Trash"), "not a folder");

    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy clashes(&planner, &VaskFolderDownloadPlanner::clashesFound);
    QSignalSpy finished(&planner, &VaskFolderDownloadPlanner::finished);
    QVERIFY(planner.start({entry(QStringLiteral("/notrash"), true)}, dest));
    QVERIFY(clashes.wait(20000));
    {
        // Only while answering: the session lives in the data folder too.
        const QByteArray dataBefore = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.toUtf8());
        const auto restore = qScopeGuard([&dataBefore] { qputenv("XDG_DATA_HOME", dataBefore); });
        planner.resolveClashes(VaskFolderDownloadPlanner::CLASH_REPLACE);
    }
    QCOMPARE(finished.size(), 1);
    // The user's file stays as it was and no download is made for it.
    QCOMPARE(readFile(dest + QStringLiteral("/notrash/a.txt")), QByteArray("old a"));
    QCOMPARE(sink.names(), QStringList{QStringLiteral("b.txt")});
    const QString message = finished.at(0).at(1).toString();
    QVERIFY2(message.contains(QStringLiteral("Not replaced, as the trash could not take them: 1 file "
                                             "(first: \"a.txt\")")),
             qPrintable(message));
    // Nor was it put anywhere else.
    QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/files/a.txt")));
}

void TstFolderDownload::unusableFolderDownloadsNothing()
{
    DownloadSink sink;
    VaskFolderDownloadPlanner planner;
    planner.setDownloader(&sink);
    QSignalSpy failed(&planner, &VaskFolderDownloadPlanner::failed);
    const QString missing = TestHome::scratch(QStringLiteral("no-such-folder")) + QStringLiteral("/deeper");
    QVERIFY(!planner.start({entry(QStringLiteral("/tree"), true)}, missing));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("cannot be written to")));
    QVERIFY(!planner.running());
    QVERIFY(FeatureTest::requests(m_emu, QStringLiteral("/api/list")).isEmpty());
    QCOMPARE(sink.calls.size(), 0);
}

QTEST_GUILESS_MAIN(TstFolderDownload)
#include "tst_folderdownload.moc"
