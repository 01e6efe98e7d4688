#pragma once

#include <QAtomicInt>
#include <QScopedPointer>
#include <QThread>

#include "core/CoreLogging.h"

// Runs `function` exactly once for the given state, from whichever thread comes
// first. The state goes 0 (not run) -> 1 (running) -> 2 (done); late callers spin
// with yields until the winner has stored 2, so they never see a half-built object.
template <typename Function>
inline void qCallOnce_p(Function function, QBasicAtomicInt &flag)
{
    const int state = flag.fetchAndStoreAcquire(flag.loadAcquire());
    if (state == 2)
        return;
    if (state == 0 && flag.testAndSetRelaxed(0, 1)) {
        function();
        flag.fetchAndStoreRelease(2);
        return;
    }
    while (!flag.testAndSetAcquire(2, 2))
        QThread::yieldCurrentThread();
}

// Process-wide, lazily created object of class T (constructed as `new T(nullptr)`).
// The object has no parent and lives until process exit.
template <class T>
class SingletonPointer
{
public:
    static T *instance()
    {
        const int state = flag.fetchAndStoreAcquire(flag.loadAcquire());
        if (state == 2)
            return tptr.data();
        if (state == 0 && flag.testAndSetRelaxed(0, 1)) {
            init();
            flag.fetchAndStoreRelease(2);
            return tptr.data();
        }
        while (!flag.testAndSetAcquire(2, 2))
            QThread::yieldCurrentThread();
        return tptr.data();
    }

    static void init()
    {
        qCDebug(lcCore) << "SingletonPointer init";
        tptr.reset(new T(nullptr));
    }

    static QBasicAtomicInt flag;

private:
    static QScopedPointer<T> tptr;
};

template <class T>
QScopedPointer<T> SingletonPointer<T>::tptr;

template <class T>
QBasicAtomicInt SingletonPointer<T>::flag = Q_BASIC_ATOMIC_INITIALIZER(0);
