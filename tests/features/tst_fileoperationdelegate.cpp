/*
 * Runs renames and deletes through VaskFileOperationDelegate against an emulator that serves a
 * real folder, and checks the signals given, the form sent and the files left on disk.
 * initTestCase starts the emulator over m_disk and signs in; init then resets it before each test
 * and data row. Each test attaches a SignalLog before its first call, so that startRequest is
 * recorded too. The tests share one folder, so each keeps to paths of its own.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "tests/support/TestHome.h"
#include "features/VaskFileOperationDelegate.h"

using FeatureTest::SignalLog;

Q_DECLARE_METATYPE(VaskFileOperationDelegate::OperationType)

namespace {
// Makes the parent folders first. A failed QVERIFY in here returns from this helper only: the test
// is marked failed, but the caller runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class TstFileOperationDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void ignoredCalls_data();
    void ignoredCalls();
    void formValues_data();
    void formValues();
    void outcomes_data();
    void outcomes();
    void secondRenameAbortsFirst();
    void deleteSeveral_data();
    void deleteSeveral();

private:
    QString local(const QString &remote) const { return m_disk + remote; }
    QString lastFileList() const;

    EmulatorProcess m_emu;
    QString m_disk;
};

void TstFileOperationDelegate::initTestCase()
{
    ShortTimings::apply();
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    qRegisterMetaType<VaskFileOperationDelegate::OperationType>();

    m_disk = TestHome::scratch(QStringLiteral("fileop-disk"));
    // Emptied before the emulator starts: a leftover such as /o/renamed-r1.txt would already hold
    // the name a rename asks for.
    QDir(m_disk).removeRecursively();
    QDir().mkpath(m_disk);
    QVERIFY(m_emu.start({QStringLiteral("--disk"), m_disk}));
    m_emu.applyClientSettings();
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
}

void TstFileOperationDelegate::init()
{
    // Runs before each data row as well. The reset lifts a fault the last row set, such as the
    // silent one, which would otherwise hit this row; clearing the requests lets the tests count
    // from zero.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
    // Some cases end the session on the service side.
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
}

// Takes the body of the latest /api/filemanager request, splits it into form fields and returns
// the filelist. With no such request it is a null string, which equals none of the expected lists.
QString TstFileOperationDelegate::lastFileList() const
{
    const QJsonArray sent = FeatureTest::requests(const_cast<EmulatorProcess &>(m_emu), QStringLiteral("/api/filemanager"));
    if (sent.isEmpty())
        return QString();
    return FeatureTest::formFields(sent.last().toObject().value(QStringLiteral("body")).toString())
        .value(QStringLiteral("filelist"));
}

void TstFileOperationDelegate::ignoredCalls_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("isDelete");
    QTest::newRow("rename, empty path") << QString() << QStringLiteral("x.txt") << false;
    QTest::newRow("rename, empty name") << QStringLiteral("/a.txt") << QString() << false;
    // Three blanks are not an empty string, so this row needs the delegate to look at the name
    // without its outer spacing.
    QTest::newRow("rename, blank name") << QStringLiteral("/a.txt") << QStringLiteral("   ") << false;
    QTest::newRow("delete, empty path") << QString() << QString() << true;
}

void TstFileOperationDelegate::ignoredCalls()
{
    QFETCH(QString, path);
    QFETCH(QString, newName);
    QFETCH(bool, isDelete);
    VaskFileOperationDelegate delegate;
    SignalLog log(&delegate);
    if (isDelete)
        delegate.deleteFile(path);
    else
        delegate.rename(path, newName);
    // Not even startRequest may come, as no end signal would follow it.
    QCOMPARE(log.joined(), QString());
    // A real call of the same kind after it is answered after anything the
    // ignored one could have sent: it must be the only one.
    if (isDelete)
        delegate.deleteFile(QStringLiteral("/no-such-file.txt"));
    else
        delegate.rename(QStringLiteral("/no-such-file.txt"), QStringLiteral("still-none.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("requestSuccess")) + log.count(QStringLiteral("requestFailure")) == 1,
                             12000);
    QCOMPARE(log.count(QStringLiteral("startRequest")), 1);
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/api/filemanager")).size(), 1);
}

// An empty newName marks a delete row, and expectedAfter is then empty too. The file list is
// compared as text, so key order counts: newname stands before path.
void TstFileOperationDelegate::formValues_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expectedFileList");
    QTest::addColumn<QString>("expectedAfter");

    QTest::newRow("rename /a/b.txt to c.txt")
        << QStringLiteral("/a/b.txt") << QStringLiteral("c.txt")
        << QStringLiteral(R"([{"newname":"c.txt","path":"/a/b.txt"}])") << QStringLiteral("/a/c.txt");
    QTest::newRow("rename, quote in path")
        << QStringLiteral("/q/say \"hi\".txt") << QStringLiteral("said.txt")
        << QStringLiteral(R"([{"newname":"said.txt","path":"/q/say \"hi\".txt"}])") << QStringLiteral("/q/said.txt");
    // The run of two blanks in a new name is sent as one, and the file on disk gets the
    // single-blank name.
    QTest::newRow("rename, two spaces in the name")
        << QStringLiteral("/s/one.txt") << QStringLiteral("two  words.txt")
        << QStringLiteral(R"([{"newname":"two words.txt","path":"/s/one.txt"}])") << QStringLiteral("/s/two words.txt");
    // Without the C++ escapes the name is a\b"c.txt. In the form JSON doubles the backslash and
    // puts one before the quote; on the disk the name is as typed.
    QTest::newRow("rename, backslash and quote in the name")
        << QStringLiteral("/e/plain.txt") << QStringLiteral("a\\b\"c.txt")
        << QStringLiteral(R"([{"newname":"a\\b\"c.txt","path":"/e/plain.txt"}])") << QStringLiteral("/e/a\\b\"c.txt");
    QTest::newRow("delete, quote in path")
        << QStringLiteral("/d/x\"y.txt") << QString() << QStringLiteral(R"(["/d/x\"y.txt"])") << QString();
    // The path names an existing file: its spacing is sent exactly.
    QTest::newRow("delete, two spaces in path")
        << QStringLiteral("/d/a  b.txt") << QString() << QStringLiteral(R"(["/d/a  b.txt"])") << QString();
}

void TstFileOperationDelegate::formValues()
{
    QFETCH(QString, path);
    QFETCH(QString, newName);
    QFETCH(QString, expectedFileList);
    QFETCH(QString, expectedAfter);
    const bool isDelete = newName.isEmpty();

    writeFile(local(path), "content");
    // A neighbour that a sloppy path would hit instead.
    const QString neighbour = QString(path).replace(QStringLiteral("  "), QStringLiteral(" "));
    // Holds only for the delete with two blanks in its path, whose neighbour is /d/a b.txt; in the
    // other rows the replace changes nothing.
    if (neighbour != path)
        writeFile(local(neighbour), "neighbour");

    VaskFileOperationDelegate delegate;
    SignalLog log(&delegate);
    if (isDelete)
        delegate.deleteFile(path);
    else
        delegate.rename(path, newName);
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("requestSuccess")) + log.count(QStringLiteral("requestFailure")) == 1,
                             10000);
    // requestSuccess comes last, so once it is counted the whole order can be compared without a
    // further wait.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,finishRequest,requestSuccess"));
    QCOMPARE(lastFileList(), expectedFileList);

    // Exactly the named file was changed.
    QVERIFY(!QFile::exists(local(path)));
    if (!isDelete)
        QVERIFY(QFile::exists(local(expectedAfter)));
    if (neighbour != path)
        QVERIFY(QFile::exists(local(neighbour)));
}

void TstFileOperationDelegate::outcomes_data()
{
    QTest::addColumn<bool>("isDelete");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");

    const QString success = QStringLiteral("startRequest,finishRequest,requestSuccess");
    // finishRequest belongs to success only; a failed request goes from startRequest straight to
    // requestFailure.
    const QString failure = QStringLiteral("startRequest,requestFailure");
    QTest::newRow("rename accepted") << false << QStringLiteral("/o/r1.txt") << QString() << success;
    QTest::newRow("delete accepted") << true << QStringLiteral("/o/d1.txt") << QString() << success;
    QTest::newRow("rename missing file (errno)") << false << QStringLiteral("/o/none.txt") << QString() << failure;
    QTest::newRow("delete missing file (errno)") << true << QStringLiteral("/o/none.txt") << QString() << failure;
    QTest::newRow("rename, HTTP 500") << false << QStringLiteral("/o/r2.txt")
                                      << QStringLiteral("path=/api/filemanager&mode=status&code=500") << failure;
    QTest::newRow("delete, session ended") << true << QStringLiteral("/o/d2.txt")
                                           << QStringLiteral("path=/api/filemanager&mode=expire-session") << failure;
    QTest::newRow("delete, reply cut short") << true << QStringLiteral("/o/d3.txt")
                                             << QStringLiteral("path=/api/filemanager&mode=drop&bytes=3") << failure;
    // No answer comes at all, so the failure has to be the delegate's own time-out, within the 12
    // s outcomes() waits.
    QTest::newRow("rename, time-out") << false << QStringLiteral("/o/r3.txt")
                                      << QStringLiteral("path=/api/filemanager&mode=silent") << failure;
}

void TstFileOperationDelegate::outcomes()
{
    QFETCH(bool, isDelete);
    QFETCH(QString, path);
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    // Paths with "none" stay missing, so the service itself answers with an error. The files of
    // the fault rows do exist, which leaves the fault as the only cause of their failure.
    if (!path.contains(QStringLiteral("none")))
        writeFile(local(path), "x");
    if (!fault.isEmpty())
        m_emu.control(QStringLiteral("/_emulator/fault?") + fault);

    VaskFileOperationDelegate delegate;
    SignalLog log(&delegate);
    if (isDelete)
        delegate.deleteFile(path);
    else
        delegate.rename(path, QStringLiteral("renamed-") + QFileInfo(path).fileName());
    // Every signal the request ends with has come once the log reads so.
    QTRY_COMPARE_WITH_TIMEOUT(log.joined(), expected, 12000);
    const auto type = isDelete ? VaskFileOperationDelegate::OPERATION_DELETE : VaskFileOperationDelegate::OPERATION_RENAME;
    // Each name occurs once in these logs, so no index is needed, unlike in
    // secondRenameAbortsFirst.
    for (int i = 0; i < log.names().size(); ++i)
        QCOMPARE(log.args(log.names().at(i)).at(0).value<VaskFileOperationDelegate::OperationType>(), type);
}

void TstFileOperationDelegate::secondRenameAbortsFirst()
{
    writeFile(local(QStringLiteral("/t/first.txt")), "1");
    writeFile(local(QStringLiteral("/t/second.txt")), "2");
    // The answer is held back 1.5 s, so the first rename is still open when the second replaces
    // it.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/filemanager&mode=latency&ms=1500"));
    VaskFileOperationDelegate delegate;
    SignalLog log(&delegate);
    delegate.rename(QStringLiteral("/t/first.txt"), QStringLiteral("first-renamed.txt"));
    // A delete runs beside a rename; only another rename replaces it.
    delegate.deleteFile(QStringLiteral("/t/none.txt"));
    delegate.rename(QStringLiteral("/t/second.txt"), QStringLiteral("second-renamed.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("requestSuccess")) == 1, 10000);
    // One failure is the aborted rename, the other the delete of a file that was never written.
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("requestFailure")), 2, 10000);

    QStringList renameSignals;
    QStringList deleteSignals;
    for (int i = 0; i < log.names().size(); ++i) {
        const QString name = log.names().at(i);
        // Counts earlier signals of the same name, as args() needs the occurrence. If the log
        // begins startRequest, startRequest, requestFailure, startRequest, then i = 3 gives nth =
        // 2, the third startRequest.
        const int nth = log.names().mid(0, i).count(name);
        const auto t = log.args(name, nth).at(0).value<VaskFileOperationDelegate::OperationType>();
        (t == VaskFileOperationDelegate::OPERATION_RENAME ? renameSignals : deleteSignals).append(name);
    }
    // Signals of the renames and the delete may interleave, so each kind's order is checked alone.
    // The first rename must fail before the second starts.
    QCOMPARE(renameSignals.join(QLatin1Char(',')),
             QStringLiteral("startRequest,requestFailure,startRequest,finishRequest,requestSuccess"));
    QCOMPARE(deleteSignals.join(QLatin1Char(',')), QStringLiteral("startRequest,requestFailure"));
    // Nothing is claimed for first.txt: an abort on the client does not tell whether the service
    // had already acted.
    QTRY_VERIFY(QFile::exists(local(QStringLiteral("/t/second-renamed.txt"))));
}

void TstFileOperationDelegate::deleteSeveral_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("expectedFileList");
    QTest::addColumn<QString>("expected");

    const QString success = QStringLiteral("startRequest,finishRequest,requestSuccess");
    // Five entries go in and three are sent: the second /m/a.txt and the empty path are dropped,
    // and the order of first appearance stays.
    QTest::newRow("three files and a folder, one request")
        << QStringList{QStringLiteral("/m/a.txt"), QStringLiteral("/m/b \"q\".txt"), QStringLiteral("/m/dir"),
                       QStringLiteral("/m/a.txt"), QString()}
        << QStringList()
        << QStringLiteral(R"(["/m/a.txt","/m/b \"q\".txt","/m/dir"])") << success;
    // The service deletes what it can and says the batch failed.
    QTest::newRow("one of them already gone")
        << QStringList{QStringLiteral("/n/a.txt"), QStringLiteral("/n/gone.txt")}
        << QStringList{QStringLiteral("/n/gone.txt")}
        << QStringLiteral(R"(["/n/a.txt","/n/gone.txt"])") << QStringLiteral("startRequest,requestFailure");
}

void TstFileOperationDelegate::deleteSeveral()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, missing);
    QFETCH(QString, expectedFileList);
    QFETCH(QString, expected);
    for (const QString &path : paths) {
        if (path.isEmpty() || missing.contains(path))
            continue;
        // /m/dir has to be a folder with something in it, so a file is written inside.
        writeFile(local(path == QLatin1String("/m/dir") ? path + QStringLiteral("/inner.txt") : path), "x");
    }
    writeFile(local(QStringLiteral("/m/kept.txt")), "kept");

    VaskFileOperationDelegate delegate;
    SignalLog log(&delegate);
    delegate.deleteFiles(paths);
    QTRY_COMPARE_WITH_TIMEOUT(log.joined(), expected, 12000);
    for (int i = 0; i < log.names().size(); ++i)
        QCOMPARE(log.args(log.names().at(i)).at(0).value<VaskFileOperationDelegate::OperationType>(),
                 VaskFileOperationDelegate::OPERATION_DELETE);
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/api/filemanager")).size(), 1);
    QCOMPARE(lastFileList(), expectedFileList);
    // Also in the failed batch each listed path must be gone: /n/a.txt was deleted although the
    // answer is a failure.
    for (const QString &path : paths) {
        if (!path.isEmpty())
            QVERIFY2(!QFile::exists(local(path)), qPrintable(path));
    }
    QVERIFY(QFile::exists(local(QStringLiteral("/m/kept.txt"))));

    // An empty list sends nothing: the next request is the only other one.
    delegate.deleteFiles({QString()});
    delegate.deleteFile(QStringLiteral("/m/kept.txt"));
    // Waits on the disk, because the log already holds the batch's signals.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(local(QStringLiteral("/m/kept.txt"))), 12000);
    // One request for the batch and one for kept.txt; a third would come from the empty list.
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/api/filemanager")).size(), 2);
}

QTEST_GUILESS_MAIN(TstFileOperationDelegate)
#include "tst_fileoperationdelegate.moc"
