/*
 * Races sixteen threads into SingletonPointer::instance() and eight into qCallOnce_p, then checks
 * that the guarded work ran once. Counters at file scope record constructions and init log lines,
 * the latter through a message handler hooked in for the length of the race. They are not reset,
 * so the expected counts of 1 need an untouched singleton when the test begins.
 */
#include <QAtomicInt>
#include <QThread>
#include <QVector>
#include <QtTest>

#include "core/SingletonPointer.h"

namespace {
QAtomicInt constructed;

// Slow to build, so racing threads really overlap inside init().
class SlowObject : public QObject
{
public:
    explicit SlowObject(QObject *parent)
        : QObject(parent)
    {
        constructed.ref();
        QThread::msleep(50);
    }
};

QAtomicInt initLines;
QtMessageHandler previousHandler = nullptr;
void countInitLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("SingletonPointer init")))
        initLines.ref();
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

class TstSingletonPointer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void racingThreadsGetOneObject();
    void callOnceRunsOnce();
};

void TstSingletonPointer::racingThreadsGetOneObject()
{
    // initLines counts log messages, so debug output of this category has to be let through to the
    // handler.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrel.core.debug=true"));
    previousHandler = qInstallMessageHandler(countInitLines);
    constexpr int threadCount = 16;
    // Sized up front, so a thread writes its own slot by index and no append moves the storage.
    QVector<SlowObject *> seen(threadCount, nullptr);
    QVector<QThread *> threads;
    QAtomicInt go;
    for (int i = 0; i < threadCount; ++i) {
        threads.append(QThread::create([&seen, &go, i] {
            while (!go.loadAcquire())
                QThread::yieldCurrentThread();
            seen[i] = SingletonPointer<SlowObject>::instance();
        }));
        threads.last()->start();
    }
    // Pairs with loadAcquire() in the threads, which spin until now so that their calls start
    // close together.
    go.storeRelease(1);
    for (QThread *t : qAsConst(threads)) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    qInstallMessageHandler(previousHandler);

    QVERIFY(seen.first() != nullptr);
    for (SlowObject *object : qAsConst(seen))
        QCOMPARE(object, seen.first());
    QCOMPARE(constructed.loadAcquire(), 1);
    QCOMPARE(initLines.loadAcquire(), 1);
    QCOMPARE(SingletonPointer<SlowObject>::instance(), seen.first());
    QVERIFY(seen.first()->parent() == nullptr);
}

void TstSingletonPointer::callOnceRunsOnce()
{
    static QBasicAtomicInt flag = Q_BASIC_ATOMIC_INITIALIZER(0);
    QAtomicInt runs;
    QVector<QThread *> threads;
    for (int i = 0; i < 8; ++i) {
        threads.append(QThread::create([&runs] {
            // The sleep keeps the first call running while other threads reach the flag.
            qCallOnce_p([&runs] { runs.ref(); QThread::msleep(20); }, flag);
        }));
        threads.last()->start();
    }
    for (QThread *t : qAsConst(threads)) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    QCOMPARE(runs.loadAcquire(), 1);
    // The flag starts at 0 and must read 2 once the call has completed.
    QCOMPARE(flag.loadAcquire(), 2);
}

QTEST_GUILESS_MAIN(TstSingletonPointer)
#include "tst_singletonpointer.moc"
