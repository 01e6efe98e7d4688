// Desktop notifications for finished and failed downloads, against a
// notification service of our own on a private session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "downloader/DLTransmissionDatabaseKeys.h"
#include "app/DownloadNotifier.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "features/VaskEvent.h"

namespace {
// The bus name doubles as the interface name in the Sync call, so it has to match the interface
// declared on FakeNotifications.
const QString kName = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Builds one download record in the shape the notifier reads from the delegate's lists: a map
// under the database keys.
QVariant record(const QString &identifier, const QString &filePath)
{
    QVariantMap map;
    map.insert(DURovevizadu::TASK_INFO_IDENTIFIER, identifier);
    map.insert(DURovevizadu::TASK_INFO_FILE_PATH, filePath);
    // 3 << 30 is 3221225472 bytes, more than a 32-bit int holds, so the cast has to come before
    // the shift.
    map.insert(DURovevizadu::TASK_INFO_TOTAL_SIZE, qint64(3) << 30);
    return map;
}
} // namespace

// Stands in for the download delegate: the two lists and their signals.
class FakeDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList tasks MEMBER m_tasks NOTIFY tasksChanged)
    Q_PROPERTY(QVariantList completedTasks MEMBER m_completed NOTIFY completedTasksChanged)
public:
    // The member is set before the signal goes out, so a slot that reads the property back gets
    // the new list. The signal is sent even for an unchanged list, which lets a test imitate a
    // rebuild.
    void setTasks(const QVariantList &list) { m_tasks = list; Q_EMIT tasksChanged(list); }
    void setCompleted(const QVariantList &list) { m_completed = list; Q_EMIT completedTasksChanged(list); }
Q_SIGNALS:
    void tasksChanged(const QVariantList &tasks);
    void completedTasksChanged(const QVariantList &completedTasks);
private:
    QVariantList m_tasks;
    QVariantList m_completed;
};

// The desktop's notification service, as far as the notifier uses it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
    };
    QStringList capabilities;
    QList<Call> calls;
    // Counted apart from the notifications, so a test can show that the service was not even asked
    // what it supports.
    int capabilityQueries = 0;

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        ++capabilityQueries;
        return capabilities;
    }
    // QtDBus picks the slot by the types in the message, so the parameter types and their order
    // must stay as they are, including the two values that are not recorded.
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        calls.append({appName, icon, summary, body, hints, timeout});
        // Taken after the append, so the first notification gets id 1 and no id is 0.
        return uint(calls.size());
    }
    // Not part of the service: the test's own call, answered in turn.
    void Sync() {}
};

// Runs a private bus daemon for the whole test case and a new FakeNotifications for each test. A
// test decides whether and when the service appears by calling startService(), then feeds the
// notifier through a FakeDelegate or the shared VaskEvent and reads the recorded calls. Notifier
// and service sit on two separate bus connections within one thread, so calls between them are
// answered only while the event loop runs.
class tst_DownloadNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void finishedDownloadsAreAnnounced_data();
    void finishedDownloadsAreAnnounced();
    void failedDownloadIsKeptAndAnnounced();
    void withoutServiceStaysSilent();

private:
    // Publishes the current m_service and returns false if the bus refuses the object or the name.
    bool startService(const QStringList &capabilities);
    // Calls the service over the notifier's own connection and waits for the
    // answer: the bus keeps one sender's calls in order, so whatever the
    // notifier sent before has been handled by then.
    bool syncWithService();

    QProcess m_bus;
    // QDBusConnection has no default constructor. This one is not connected and is replaced in
    // initTestCase.
    QDBusConnection m_serviceConnection{QStringLiteral("unset")};
    FakeNotifications *m_service = nullptr;
};

void tst_DownloadNotifier::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (Debian package dbus-daemon)");
    // Without forking, the daemon stays the process that m_bus can terminate. It prints its
    // address to standard output, where the lines below pick it up.
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    // Waits for a whole line, so that the address is not read half written.
    QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before anything opens the session bus: the notifier must find ours.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // A named connection of its own makes the service a different bus client from the one behind
    // sessionBus().
    m_serviceConnection = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("service"));
    QVERIFY(m_serviceConnection.isConnected());
    // Opens the session bus while the variable points at the private daemon; Qt keeps this
    // connection for later sessionBus() calls.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    SingletonPointer<VaskEvent>::instance();
}

void tst_DownloadNotifier::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    // If the daemon was not installed, the process was never started and there is nothing to stop.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

void tst_DownloadNotifier::init()
{
    m_service = new FakeNotifications;
}

void tst_DownloadNotifier::cleanup()
{
    // The object leaves the bus before it is deleted, so no late call can reach it. Giving up the
    // name lets the next test begin without a service.
    m_serviceConnection.unregisterObject(kPath);
    m_serviceConnection.unregisterService(kName);
    delete m_service;
    m_service = nullptr;
}

bool tst_DownloadNotifier::startService(const QStringList &capabilities)
{
    // The order matters: a client may call as soon as the name appears, so the capabilities and
    // the object have to be in place before it.
    m_service->capabilities = capabilities;
    return m_serviceConnection.registerObject(kPath, m_service, QDBusConnection::ExportAllSlots)
        && m_serviceConnection.registerService(kName);
}

bool tst_DownloadNotifier::syncWithService()
{
    // The call must not block: the service answers from this same thread, and qWaitFor runs the
    // event loop that lets it.
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kName, kPath, kName, QStringLiteral("Sync")));
    // An answer that is an error, such as no owner for the name, counts as failure too.
    return QTest::qWaitFor([&call]() { return call.isFinished(); }, 10000) && !call.isError();
}

void tst_DownloadNotifier::finishedDownloadsAreAnnounced_data()
{
    QTest::addColumn<QVariantList>("history");
    QTest::addColumn<QVariantList>("completed");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("bodies");

    const QVariant a = record(QStringLiteral("1765800000001"), QStringLiteral("/home/u/Downloads/a.bin"));
    const QVariant b = record(QStringLiteral("1765800000002"), QStringLiteral("/home/u/Downloads/b.iso"));
    const QVariant odd = record(QStringLiteral("1765800000003"), QStringLiteral("/tmp/<draft> & notes.txt"));
    // The two lists differ in "body-markup" alone, which decides whether the file name is escaped.
    const QStringList plain{QStringLiteral("body")};
    const QStringList markup{QStringLiteral("body"), QStringLiteral("body-markup")};

    // a is already in the history, so of a and b only b is announced, by its file name without the
    // folder.
    QTest::newRow("one new after history") << QVariantList{a} << QVariantList{a, b} << plain << QStringList{"b.iso"};
    QTest::newRow("history only") << QVariantList{a, b} << QVariantList{a, b} << plain << QStringList();
    QTest::newRow("two at once") << QVariantList() << QVariantList{a, b} << plain << QStringList{"a.bin", "b.iso"};
    QTest::newRow("markup service gets escaped text")
        << QVariantList() << QVariantList{odd} << markup << QStringList{"&lt;draft&gt; &amp; notes.txt"};
    QTest::newRow("plain service gets the name as it is")
        << QVariantList() << QVariantList{odd} << plain << QStringList{"<draft> & notes.txt"};
}

void tst_DownloadNotifier::finishedDownloadsAreAnnounced()
{
    QFETCH(QVariantList, history);
    QFETCH(QVariantList, completed);
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, bodies);
    QVERIFY(startService(capabilities));

    FakeDelegate delegate;
    // Set before watch(), so these entries count as old downloads and must not be announced.
    delegate.setCompleted(history);
    DownloadNotifier notifier;
    notifier.watch(&delegate);
    delegate.setCompleted(completed);
    // The same list again (a rebuild) announces nothing twice.
    delegate.setCompleted(completed);

    // For an empty list of bodies this passes at once, so it proves nothing about calls still on
    // their way. The sync below lets those arrive, and the second comparison then catches one too
    // many.
    QTRY_COMPARE(m_service->calls.size(), bodies.size());
    QVERIFY(syncWithService());
    QCOMPARE(m_service->calls.size(), bodies.size());
    for (int i = 0; i < bodies.size(); ++i) {
        const FakeNotifications::Call &call = m_service->calls.at(i);
        QCOMPARE(call.appName, QStringLiteral("Ombrel"));
        QCOMPARE(call.icon, QStringLiteral("ombrel"));
        QCOMPARE(call.summary, QStringLiteral("Download finished"));
        QCOMPARE(call.body, bodies.at(i));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("ombrel"));
        // -1 leaves the display time to the notification service.
        QCOMPARE(call.timeout, -1);
    }
    QVERIFY(notifier.serviceAvailable());
}

// Follows one task through failure, resume, second failure and removal from the list, checking the
// list of failed tasks and the notifications side by side. The delegate's records supply the file
// names, since the hub's events carry just the identifier.
void tst_DownloadNotifier::failedDownloadIsKeptAndAnnounced()
{
    QVERIFY(startService({QStringLiteral("body")}));
    FakeDelegate delegate;
    const QString hash = QStringLiteral("0f3c9a");
    const QString marker = QStringLiteral("marker");
    delegate.setTasks({record(hash, QStringLiteral("/home/u/Downloads/data.bin")),
                       record(QStringLiteral("other"), QStringLiteral("/home/u/Downloads/other.bin")),
                       record(marker, QStringLiteral("/home/u/Downloads/marker.bin"))});
    DownloadNotifier notifier;
    notifier.watch(&delegate);
    // Created after watch(), so the count covers what the first failure causes and not the setup.
    QSignalSpy changed(&notifier, &DownloadNotifier::failedTasksChanged);
    VaskEvent *hub = SingletonPointer<VaskEvent>::instance();

    hub->dispatchTaskStatus(hash, VaskEvent::STATUS_FAILED);
    QTRY_COMPARE(notifier.failedTasks(), QStringList{hash});
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(m_service->calls.size(), 1);
    QCOMPARE(m_service->calls.at(0).summary, QStringLiteral("Download failed"));
    QCOMPARE(m_service->calls.at(0).body, QStringLiteral("data.bin"));

    // A stop of another task and a repeated report change nothing.
    // A failure of a third task after them is announced after whatever they
    // caused: the hub keeps the order.
    hub->dispatchTaskStatus(QStringLiteral("other"), VaskEvent::STATUS_STOP);
    hub->dispatchTaskStatus(hash, VaskEvent::STATUS_FAILED);
    hub->dispatchTaskStatus(marker, VaskEvent::STATUS_FAILED);
    // Had the stop or the repeated report been announced, its call would come before the marker's,
    // and the count or the body at index 1 would be wrong.
    QTRY_COMPARE(m_service->calls.size(), 2);
    QVERIFY(syncWithService());
    QCOMPARE(m_service->calls.size(), 2);
    QCOMPARE(m_service->calls.at(1).body, QStringLiteral("marker.bin"));
    QCOMPARE(notifier.failedTasks(), (QStringList{hash, marker}));
    // Resuming the marker takes it off the list and leaves the first task on it.
    hub->dispatchTaskStatus(marker, VaskEvent::STATUS_RUNNING);
    QTRY_COMPARE(notifier.failedTasks(), QStringList{hash});

    // Resumed, it is no longer failed; failing again is announced again.
    hub->dispatchTaskStatus(hash, VaskEvent::STATUS_RUNNING);
    QTRY_VERIFY(notifier.failedTasks().isEmpty());
    hub->dispatchTaskStatus(hash, VaskEvent::STATUS_FAILED);
    // The third call in all: the first failure, the marker's failure, and now the first task
    // again.
    QTRY_COMPARE(m_service->calls.size(), 3);
    QCOMPARE(notifier.failedTasks(), QStringList{hash});

    // A task that left the list (finished after a resume) is no longer failed.
    delegate.setTasks({record(QStringLiteral("other"), QStringLiteral("/home/u/Downloads/other.bin")),
                       record(marker, QStringLiteral("/home/u/Downloads/marker.bin"))});
    // No waiting here: the delegate's signal reaches the notifier directly, so the list is up to
    // date when setTasks() returns.
    QVERIFY(notifier.failedTasks().isEmpty());
}

void tst_DownloadNotifier::withoutServiceStaysSilent()
{
    FakeDelegate delegate;
    DownloadNotifier notifier;
    notifier.watch(&delegate);
    // Gives the notifier something to announce while nobody owns the service name.
    delegate.setCompleted({record(QStringLiteral("1"), QStringLiteral("/d/one.bin"))});
    // The answer from the bus comes through the event loop, so the change has to be waited for.
    QTRY_VERIFY(!notifier.serviceAvailable());

    // A service that shows up later is not knocked at: the notifier gave up.
    QVERIFY(startService({QStringLiteral("body")}));
    delegate.setCompleted({record(QStringLiteral("1"), QStringLiteral("/d/one.bin")),
                           record(QStringLiteral("2"), QStringLiteral("/d/two.bin"))});
    // Shows that the service can be reached and that earlier calls have been handled, so the zero
    // counts below mean that the notifier sent nothing.
    QVERIFY(syncWithService());
    QCOMPARE(m_service->capabilityQueries, 0);
    QVERIFY(m_service->calls.isEmpty());
}

QTEST_GUILESS_MAIN(tst_DownloadNotifier)

#include "tst_downloadnotifier.moc"
