/*
 * Checks the search delegate from outside: the signals it emits and their order, the list it
 * exposes, and the requests that reach an emulated service. One emulator process serves a scratch
 * disk with known files for the whole run, and each case starts from a reset service and a new
 * sign-in. A case creates its own delegate, attaches a SignalLog before the calls it wants to
 * observe, then waits for the closing signal and compares the joined signal names. The request log
 * on the service side shows what was sent, which the signals alone cannot prove.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "tests/features/FeatureTestSupport.h"
#include "tests/support/ShortTimings.h"
#include "tests/support/TestHome.h"
#include "service/VaskActions.h"
#include "features/VaskDirListDelegate.h"
#include "features/VaskSearchDelegate.h"

using FeatureTest::SignalLog;

namespace {
// Returns void because QVERIFY leaves through a bare return. That return ends this helper only, so
// the caller carries on in a test already marked as failed.
void writeFile(const QString &path, const QByteArray &content, const QDateTime &mtime)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // setFileTime needs an open file, so it runs before the destructor closes it.
    QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
}

// The paths of the raw search reply, in the service's order.
QStringList rawSearchPaths(const QString &key)
{
    // Sends the search through the action itself, below the delegate, so the expected order comes
    // from the service and is not written into the test.
    VaskActionSearch executor;
    executor.operationPtr()->setParameters(QStringLiteral("key"), key);
    QSignalSpy result(&executor, &VaskBaseRequest::requestResult);
    executor.request();
    // A time-out gives an empty list, which the caller's check for four entries turns into a
    // failure.
    if (!result.wait(10000))
        return {};
    QStringList paths;
    const QJsonArray list = QJsonDocument::fromJson(result.at(0).at(1).toString().toUtf8())
                                .object().value(QStringLiteral("list")).toArray();
    for (const QJsonValue &v : list)
        paths << v.toObject().value(QStringLiteral("path")).toString();
    return paths;
}
} // namespace

class TstSearchDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase once and init before every case and every data row. failures_data
    // supplies the rows of failures through its name.
    void initTestCase();
    void init();

    void emptyKeyIgnored();
    void resultsInReplyOrderConverted();
    void noMatches();
    void clearAlwaysAnnounces();
    void failures_data();
    void failures();
    void secondSearchWhileInFlight();

private:
    // One process for all cases; init resets it instead of starting another.
    EmulatorProcess m_emu;
};

void TstSearchDelegate::initTestCase()
{
    ShortTimings::apply();
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();

    const QString disk = TestHome::scratch(QStringLiteral("search-disk"));
    // Files left by an earlier run would add matches and upset the expected counts.
    QDir(disk).removeRecursively();
    // Ten days back leaves room for the offsets below: the newest file, at five days more, is
    // still five days in the past, and no two files share a time.
    const QDateTime base = QDateTime::currentDateTime().addDays(-10);
    // Three files and the folder /cats have "cat" in their names, so that key gives four entries;
    // "dog" gives one.
    writeFile(disk + QStringLiteral("/pics/cat-old.jpg"), QByteArray(3000, 'j'), base);
    writeFile(disk + QStringLiteral("/docs/cat notes.txt"), "meow", base.addDays(2));
    writeFile(disk + QStringLiteral("/pics/cat-new.png"), QByteArray(70000, 'p'), base.addDays(4));
    writeFile(disk + QStringLiteral("/other/dog.txt"), "woof", base.addDays(5));
    QDir().mkpath(disk + QStringLiteral("/cats"));

    QVERIFY(m_emu.start({QStringLiteral("--disk"), disk}));
    m_emu.applyClientSettings();
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
}

void TstSearchDelegate::init()
{
    // The reset goes first because a case may leave a fault set, as the latency case does.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    FeatureTest::clearRequests(m_emu);
    // Some cases end the session on the service side.
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
}

void TstSearchDelegate::emptyKeyIgnored()
{
    // An ignored call has no signal to wait for, so the test sends a real search behind it and
    // counts what arrived.
    VaskSearchDelegate delegate;
    SignalLog log(&delegate);
    delegate.search(QString());
    // No event loop has run yet, so this covers only signals emitted inside the call itself.
    QCOMPARE(log.joined(), QString());
    // A real search after it is answered after anything the ignored call
    // could have sent: it must be the only one.
    delegate.search(QStringLiteral("cat"));
    // Either ending stops the wait; the counts below then have to belong to the second search
    // alone.
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) + log.count(QStringLiteral("requestFailure")) == 1,
                             12000);
    QCOMPARE(log.count(QStringLiteral("startRequest")), 1);
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/api/search")).size(), 1);
}

void TstSearchDelegate::resultsInReplyOrderConverted()
{
    const QStringList expectedOrder = rawSearchPaths(QStringLiteral("cat"));
    // Checked before the comparison of orders, since two empty lists would also be equal.
    QCOMPARE(expectedOrder.size(), 4);

    VaskSearchDelegate delegate;
    SignalLog log(&delegate);
    delegate.search(QStringLiteral("cat"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) == 1, 10000);
    // The list changes before finishRequest, so a handler of that signal can already read the new
    // results.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,resultListChanged,finishRequest"));
    QCOMPARE(FeatureTest::requests(m_emu, QStringLiteral("/api/search")).last().toObject()
                 .value(QStringLiteral("query")).toObject().value(QStringLiteral("key")).toString(),
             QStringLiteral("cat"));

    const QVariantList results = delegate.resultList();
    // The signal carries the same list that the getter returns.
    QCOMPARE(log.args(QStringLiteral("resultListChanged")).at(0).toList(), results);
    QStringList order;
    for (const QVariant &v : results)
        order << v.toMap().value(QStringLiteral("path")).toString();
    QCOMPARE(order, expectedOrder);

    const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (const QVariant &v : results) {
        const QVariantMap entry = v.toMap();
        const QString path = entry.value(QStringLiteral("path")).toString();
        // Numbers and flags have to arrive as decimal text, 70000 as "70000". The type is compared
        // as well because toString() would turn a real number into the same digits.
        for (const char *key : {"size", "fs_id", "server_mtime", "category", "isdir"}) {
            const QVariant value = entry.value(QString::fromLatin1(key));
            QCOMPARE(value.userType(), int(QMetaType::QString));
            QVERIFY2(digits.match(value.toString()).hasMatch(), qPrintable(path + QLatin1Char(' ') + key));
        }
        QCOMPARE(entry.value(QStringLiteral("isdir")).toString(),
                 path == QLatin1String("/cats") ? QStringLiteral("1") : QStringLiteral("0"));
        if (path == QLatin1String("/pics/cat-new.png"))
            QCOMPARE(entry.value(QStringLiteral("size")).toString(), QStringLiteral("70000"));
        // Thumbnails stay a nested map. For other entries the key is absent, not present with an
        // empty map.
        if (path.startsWith(QLatin1String("/pics/"))) {
            const QVariant thumbs = entry.value(QStringLiteral("thumbs"));
            QCOMPARE(thumbs.userType(), int(QMetaType::QVariantMap));
            for (const char *size : {"icon", "url1", "url2", "url3"})
                QVERIFY(thumbs.toMap().value(QString::fromLatin1(size)).toString().startsWith(QLatin1String("http")));
        } else {
            QVERIFY(!entry.contains(QStringLiteral("thumbs")));
        }
    }
}

void TstSearchDelegate::noMatches()
{
    // A search without matches is a success: it still announces the list and ends in
    // finishRequest.
    VaskSearchDelegate delegate;
    SignalLog log(&delegate);
    delegate.search(QStringLiteral("no-such-name"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) == 1, 10000);
    QCOMPARE(log.joined(), QStringLiteral("startRequest,resultListChanged,finishRequest"));
    QVERIFY(delegate.resultList().isEmpty());
}

void TstSearchDelegate::clearAlwaysAnnounces()
{
    VaskSearchDelegate delegate;
    SignalLog log(&delegate);
    // The list is already empty here, yet clear() announces it, and does so before returning and
    // without starting a request.
    delegate.clear();
    QCOMPARE(log.joined(), QStringLiteral("resultListChanged"));

    delegate.search(QStringLiteral("dog"));
    QTRY_COMPARE_WITH_TIMEOUT(delegate.resultList().size(), 1, 10000);
    // Drops the search's own signals so that only those of the second clear() are compared.
    log.clear();
    delegate.clear();
    QCOMPARE(log.joined(), QStringLiteral("resultListChanged"));
    QVERIFY(delegate.resultList().isEmpty());
}

void TstSearchDelegate::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure");
    // Every failure announces the emptied list and says why, in the listing's
    // own kinds: only the session's end is worth a new sign-in, and a silent
    // service is a time-out, not an empty result.
    QTest::newRow("HTTP 500") << QStringLiteral("mode=status&code=500") << int(VaskDirListDelegate::Unusable);
    QTest::newRow("session ended (errno)") << QStringLiteral("mode=expire-session")
                                           << int(VaskDirListDelegate::SessionInvalid);
    // Four bytes of a reply cannot be read as a result, so this shares its kind with the HTTP
    // error.
    QTest::newRow("reply cut short") << QStringLiteral("mode=drop&bytes=4") << int(VaskDirListDelegate::Unusable);
    QTest::newRow("time-out") << QStringLiteral("mode=silent") << int(VaskDirListDelegate::TimedOut);
}

void TstSearchDelegate::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, failure);

    // One delegate goes through success, failure and success again, to show that neither the old
    // list nor the old failure survives.
    VaskSearchDelegate delegate;
    QSignalSpy finished(&delegate, &VaskSearchDelegate::finishRequest);
    delegate.search(QStringLiteral("cat"));
    QVERIFY(finished.wait(10000));
    // Without results from before, the empty list after the fault would prove nothing.
    QVERIFY(!delegate.resultList().isEmpty());

    // The row's text completes the query, for example path=/api/search&mode=drop&bytes=4, so the
    // fault is tied to the search path.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/search&") + fault);
    SignalLog log(&delegate);
    delegate.search(QStringLiteral("cat"));
    // Every signal the request ends with has come once the log reads so.
    QTRY_COMPARE_WITH_TIMEOUT(log.joined(), QStringLiteral("startRequest,resultListChanged,requestFailure"), 12000);
    QVERIFY(delegate.resultList().isEmpty());
    QCOMPARE(delegate.failure(), failure);

    // The next search that works says no failure any more.
    m_emu.control(QStringLiteral("/_emulator/reset"));
    // The expire-session row has ended the session, so a reset alone would not let the next search
    // succeed.
    QVERIFY(m_emu.signIn(QStringLiteral("demo")).isValid());
    delegate.search(QStringLiteral("cat"));
    // wait() looks for a further emission, so the finishRequest of the first search does not
    // satisfy it.
    QVERIFY(finished.wait(10000));
    QCOMPARE(delegate.failure(), int(VaskDirListDelegate::NoFailure));
}

void TstSearchDelegate::secondSearchWhileInFlight()
{
    // Holding replies for 1500 ms keeps the first search open when the second one is made.
    m_emu.control(QStringLiteral("/_emulator/fault?path=/api/search&mode=latency&ms=1500"));
    VaskSearchDelegate delegate;
    SignalLog log(&delegate);
    delegate.search(QStringLiteral("cat"));
    delegate.search(QStringLiteral("dog"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count(QStringLiteral("finishRequest")) == 1, 10000);
    // 1800 ms outlasts the 1500 ms hold, so a late answer to the first search would show in the
    // log or the list checked next.
    QTest::qWait(1800);
    // The first search was replaced, not failed: nothing says it failed.
    QCOMPARE(log.joined(), QStringLiteral("startRequest,startRequest,resultListChanged,finishRequest"));
    // One entry means the "dog" result stands; the "cat" result would have had four.
    QCOMPARE(delegate.resultList().size(), 1);
    QCOMPARE(delegate.resultList().at(0).toMap().value(QStringLiteral("path")).toString(),
             QStringLiteral("/other/dog.txt"));
    // The held first search may reach the service's log after the second one.
    QStringList keys;
    for (const QJsonValue &request : FeatureTest::requests(m_emu, QStringLiteral("/api/search")))
        keys << request.toObject().value(QStringLiteral("query")).toObject().value(QStringLiteral("key")).toString();
    QVERIFY2(keys.contains(QStringLiteral("dog")), qPrintable(keys.join(' ')));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_GUILESS_MAIN(TstSearchDelegate)
#include "tst_searchdelegate.moc"
