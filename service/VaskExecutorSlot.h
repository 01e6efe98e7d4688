#pragma once

#include <QObject>
#include <QPointer>

// Where a feature object keeps the executor of one kind of command. One rule
// for all of them: the slot owns its executor (no QObject parent); a command
// takes a fresh one with renew(), and the executor goes when the slot retires
// it, renews it, or is destroyed.
//
//   VaskExecutorSlot<VaskActionSearch> m_search;
//   VaskActionSearch *e = m_search.renew();      // the one in flight ends first
//   connect(e, &VaskBaseRequest::requestResult, this, &Delegate::handleResult);
//   e->request();
//   ...
//   void Delegate::handleResult(...) { m_search.retire(); ... }   // once its reply is read
template <class Executor>
class VaskExecutorSlot
{
public:
    VaskExecutorSlot() = default;
    // Silent: whoever owns the slot is going away and expects no more reports.
    ~VaskExecutorSlot()
    {
        Executor *executor = m_executor.data();
        m_executor.clear();
        if (executor) {
            QObject::disconnect(executor, nullptr, nullptr, nullptr);
            delete executor;
        }
    }
    VaskExecutorSlot(const VaskExecutorSlot &) = delete;
    VaskExecutorSlot &operator=(const VaskExecutorSlot &) = delete;

    Executor *get() const { return m_executor.data(); }
    Executor *operator->() const { return m_executor.data(); }
    explicit operator bool() const { return !m_executor.isNull(); }

    // Retires the current executor, then holds a new one.
    Executor *renew()
    {
        retire();
        auto *executor = new Executor(nullptr);
        m_executor = executor;
        return executor;
    }

    // Lets the executor go. A request still running is aborted while the
    // handlers are connected, so its command ends (as a failed transfer, see
    // VaskBaseRequest) before anything else happens; then every connection is
    // cut and the object deleted later. Safe inside its own handlers.
    void retire()
    {
        Executor *executor = m_executor.data();
        m_executor.clear(); // a handler that retires again finds nothing left
        if (!executor)
            return;
        if (!executor->isFinished())
            executor->abort();
        QObject::disconnect(executor, nullptr, nullptr, nullptr);
        executor->deleteLater();
    }

private:
    QPointer<Executor> m_executor;
};
