/*
 * Checks that a VaskEvent hub turns dispatch calls into signals only when the event loop of its
 * thread runs, in the order they were posted and with their numbers unchanged. Most tests build a
 * hub of their own, attach a spy or lambda, dispatch, then pump events and compare what arrived.
 * The worker and QML tests add the two harder routes: posting from another thread and reading the
 * arguments in JavaScript. The last test looks at the process-wide instance instead of a local
 * hub.
 */
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "features/VaskEvent.h"

// Lets QVariant carry the enum, which the value<VaskEvent::TaskStatus>() call on a recorded spy
// argument depends on.
Q_DECLARE_METATYPE(VaskEvent::TaskStatus)

class TstVaskEvent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void signalsOnlyAfterEventLoop();
    void postingOrderIsKept();
    void workerThreadPostsArriveInGuiThreadInOrder();
    void progressValuesIntact_data();
    void progressValuesIntact();
    void qmlReadsExactNumbers_data();
    void qmlReadsExactNumbers();
    void otherEventTypesEmitNothing();
    void singletonIsOneHub();
};

void TstVaskEvent::initTestCase()
{
    // QSettings and QStandardPaths build their paths from these two names, so they are set before
    // anything else runs.
    QCoreApplication::setOrganizationName(QStringLiteral("Umberlith"));
    QCoreApplication::setApplicationName(QStringLiteral("Ombrel"));
    TestHome::reset();
    // QSignalSpy stores arguments through the run-time type system, so the enum must be known
    // there before a spy records taskStatusChanged.
    qRegisterMetaType<VaskEvent::TaskStatus>();
}

void TstVaskEvent::signalsOnlyAfterEventLoop()
{
    VaskEvent hub;
    // The spies are connected before dispatching, so a signal emitted directly inside the call
    // would be counted and fail the zero checks.
    QSignalSpy progress(&hub, &VaskEvent::downloadProgress);
    QSignalSpy status(&hub, &VaskEvent::taskStatusChanged);

    hub.dispatchDownloadProgress(QStringLiteral("h"), 10, 20, 30);
    hub.dispatchTaskStatus(QStringLiteral("h"), VaskEvent::STATUS_RUNNING);
    // Nothing may be delivered inside the dispatch call itself.
    QCOMPARE(progress.count(), 0);
    QCOMPARE(status.count(), 0);

    // One pass over the queue must deliver both posted events.
    QCoreApplication::processEvents();
    QCOMPARE(progress.count(), 1);
    QCOMPARE(status.count(), 1);
    // The first index picks the emission and the second the argument: 0 is the hash, 1 the status.
    QCOMPARE(status.at(0).at(1).value<VaskEvent::TaskStatus>(), VaskEvent::STATUS_RUNNING);
}

void TstVaskEvent::postingOrderIsKept()
{
    VaskEvent hub;
    // Both signals append to one list, because two separate spies would show the order within each
    // signal but not between them.
    QStringList seen;
    connect(&hub, &VaskEvent::downloadProgress, this,
            [&seen](const QString &hash, qint64, double, qint64) { seen << QStringLiteral("p:") + hash; });
    connect(&hub, &VaskEvent::taskStatusChanged, this, [&seen](const QString &hash, VaskEvent::TaskStatus s) {
        // The enum is written as its integer, so the expected strings also pin STATUS_RUNNING to 0
        // and STATUS_STOP to 1.
        seen << QStringLiteral("s%1:%2").arg(int(s)).arg(hash);
    });

    // Status and progress calls are interleaved on purpose: merging progress events or letting
    // status overtake them would change the list.
    hub.dispatchTaskStatus(QStringLiteral("a"), VaskEvent::STATUS_RUNNING);
    hub.dispatchDownloadProgress(QStringLiteral("a"), 1, 1, 1);
    hub.dispatchDownloadProgress(QStringLiteral("b"), 1, 1, 1);
    hub.dispatchTaskStatus(QStringLiteral("a"), VaskEvent::STATUS_STOP);
    hub.dispatchDownloadProgress(QStringLiteral("c"), 1, 1, 1);
    QCoreApplication::processEvents();

    QCOMPARE(seen, (QStringList{QStringLiteral("s0:a"), QStringLiteral("p:a"), QStringLiteral("p:b"),
                                QStringLiteral("s1:a"), QStringLiteral("p:c")}));
}

void TstVaskEvent::workerThreadPostsArriveInGuiThreadInOrder()
{
    VaskEvent hub;
    QList<qint64> values;
    QList<QThread *> threads;
    // With a direct connection the lambda runs in whichever thread emits. An automatic connection
    // would queue a worker-side emission over to this thread and hide the mistake the thread check
    // looks for.
    connect(&hub, &VaskEvent::downloadProgress, this,
            [&](const QString &, qint64 speed, double, qint64) {
                values << speed;
                threads << QThread::currentThread();
            },
            Qt::DirectConnection);

    const int count = 500;
    QThread *worker = QThread::create([&hub] {
        for (int i = 0; i < count; ++i)
            hub.dispatchDownloadProgress(QStringLiteral("w"), i, i, i);
    });
    worker->start();
    // wait() blocks without running this thread's event loop, so the posts pile up in the queue
    // and are delivered only afterwards.
    QVERIFY(worker->wait(10000));
    delete worker;

    // Pumps events until all 500 values are in; the loop below may then index both lists up to
    // count - 1.
    QTRY_COMPARE(values.size(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(values.at(i), qint64(i));
        QCOMPARE(threads.at(i), QThread::currentThread());
    }
}

void TstVaskEvent::progressValuesIntact_data()
{
    QTest::addColumn<qint64>("speed");
    QTest::addColumn<qint64>("downloaded");
    QTest::addColumn<qint64>("elapsed");

    QTest::newRow("zero") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("int32-max") << qint64(2147483647) << qint64(2147483647) << qint64(2147483647);
    // 2 << 30 is 2147483648, one more than a signed 32-bit integer can hold.
    QTest::newRow("2GiB") << qint64(1) << (qint64(2) << 30) << qint64(1000);
    // The elapsed value is 400 days in milliseconds, 34560000000, so that argument needs 64 bits
    // too.
    QTest::newRow("3GiB") << (qint64(3) << 30) << (qint64(3) << 30) << qint64(86400000) * 400;
    // The downloaded count travels as a double, which represents each whole number exactly up to
    // 2^53 = 9007199254740992.
    QTest::newRow("2^53") << qint64(1) << (qint64(1) << 53) << (qint64(1) << 53);
}

void TstVaskEvent::progressValuesIntact()
{
    QFETCH(qint64, speed);
    QFETCH(qint64, downloaded);
    QFETCH(qint64, elapsed);

    VaskEvent hub;
    QSignalSpy progress(&hub, &VaskEvent::downloadProgress);
    hub.dispatchDownloadProgress(QStringLiteral("big"), speed, downloaded, elapsed);
    // Runs the event loop until the signal arrives and fails if two seconds pass without it.
    QVERIFY(progress.wait(2000));
    QCOMPARE(progress.count(), 1);
    const QList<QVariant> args = progress.takeFirst();
    QCOMPARE(args.at(0).toString(), QStringLiteral("big"));
    QCOMPARE(args.at(1).value<qint64>(), speed);
    QCOMPARE(args.at(2).toDouble(), double(downloaded));
    // Comparing doubles alone would accept a rounded value, since both sides round alike; casting
    // back to qint64 shows that no digit was lost.
    QCOMPARE(qint64(args.at(2).toDouble()), downloaded);
    QCOMPARE(args.at(3).value<qint64>(), elapsed);
}

void TstVaskEvent::qmlReadsExactNumbers_data()
{
    QTest::addColumn<qint64>("value");
    QTest::newRow("small") << qint64(4096);
    QTest::newRow("3GiB") << (qint64(3) << 30);
    // 3221225473 is odd and needs 32 significant bits, so a detour through single precision would
    // round it and fail.
    QTest::newRow("3GiB+1") << (qint64(3) << 30) + 1;
    QTest::newRow("2^53") << (qint64(1) << 53);
}

// The transfers page reads the values through "DiskEvent" in JavaScript; they must
// be numbers equal to what was dispatched, also above the 32-bit range.
void TstVaskEvent::qmlReadsExactNumbers()
{
    QFETCH(qint64, value);

    VaskEvent hub;
    QQmlEngine engine;
    // The name has to exist in the root context before create() resolves the Connections target.
    // The hub is declared before the engine and so outlives it.
    engine.rootContext()->setContextProperty(QStringLiteral("DiskEvent"), &hub);
    QQmlComponent component(&engine);
    // The numeric properties start at -1, a value no row dispatches, so a handler that never ran
    // cannot pass. typeof is taken from the raw arguments, before assignment to a double property
    // can convert them.
    component.setData(R"(
import QtQml 2.15
QtObject {
    id: root
    property string hash
    property string types
    property double speed: -1
    property double done: -1
    property double elapsed: -1
    property int status: -1
    property Connections conn: Connections {
        target: DiskEvent
        function onDownloadProgress(hash, bytesPerSecond, bytesDownloaded, runElapsedMSecs) {
            root.hash = hash
            root.types = [typeof bytesPerSecond, typeof bytesDownloaded, typeof runElapsedMSecs].join(",")
            root.speed = bytesPerSecond
            root.done = bytesDownloaded
            root.elapsed = runElapsedMSecs
        }
        function onTaskStatusChanged(hash, status) { root.status = status }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/tst_vaskevent.qml")));
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    hub.dispatchDownloadProgress(QStringLiteral("q"), value, value, value);
    // Status goes last and serves as the end marker: because posting order is kept, its arrival
    // means the progress handler has already run.
    hub.dispatchTaskStatus(QStringLiteral("q"), VaskEvent::STATUS_STOP);
    QTRY_COMPARE(root->property("status").toInt(), int(VaskEvent::STATUS_STOP));

    QCOMPARE(root->property("hash").toString(), QStringLiteral("q"));
    QCOMPARE(root->property("types").toString(), QStringLiteral("number,number,number"));
    QCOMPARE(qint64(root->property("speed").toDouble()), value);
    QCOMPARE(qint64(root->property("done").toDouble()), value);
    QCOMPARE(qint64(root->property("elapsed").toDouble()), value);
}

// Carries an application-defined type, User + 7, which the hub has to ignore.
class ForeignEvent : public QEvent
{
public:
    ForeignEvent()
        : QEvent(static_cast<QEvent::Type>(QEvent::User + 7))
    {
    }
};

void TstVaskEvent::otherEventTypesEmitNothing()
{
    VaskEvent hub;
    QSignalSpy progress(&hub, &VaskEvent::downloadProgress);
    QSignalSpy status(&hub, &VaskEvent::taskStatusChanged);
    // sendEvent() delivers at once and leaves ownership with the caller, so a stack object works.
    // postEvent() takes ownership and deletes the event later, so that one must come from the
    // heap.
    ForeignEvent foreign;
    QCoreApplication::sendEvent(&hub, &foreign);
    QCoreApplication::postEvent(&hub, new ForeignEvent);
    QCoreApplication::processEvents();
    QCOMPARE(progress.count(), 0);
    QCOMPARE(status.count(), 0);
}

void TstVaskEvent::singletonIsOneHub()
{
    VaskEvent *hub = SingletonPointer<VaskEvent>::instance();
    QVERIFY(hub);
    QCOMPARE(SingletonPointer<VaskEvent>::instance(), hub);
    QCOMPARE(hub->parent(), nullptr);
    // Posted events are delivered in the thread the receiver lives in, so the shared hub has to
    // belong to this one.
    QCOMPARE(hub->thread(), QThread::currentThread());
}

QTEST_GUILESS_MAIN(TstVaskEvent)
#include "tst_vaskevent.moc"
