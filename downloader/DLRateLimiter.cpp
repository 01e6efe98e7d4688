#include "downloader/DLRateLimiter.h"

#include <cmath>

#include <QCoreApplication>
#include <QTimer>

namespace DURovevizadu {

namespace {
// Waiting connections are called back when this share of the bucket is
// there: fewer wake-ups, each worth a read.
constexpr double WakeShare = 0.5;
constexpr qint64 MinReplyBuffer = 16 * 1024;
} // namespace

DLRateLimiter::DLRateLimiter(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &DLRateLimiter::wakeWaiters);
}

DLRateLimiter::~DLRateLimiter() = default;

DLRateLimiter *DLRateLimiter::instance()
{
    // Goes with the application object; a later call (tests that make a new
    // one) gets a new limiter.
    static QPointer<DLRateLimiter> s_instance;
    if (!s_instance)
        s_instance = new DLRateLimiter(QCoreApplication::instance());
    return s_instance;
}

qint64 DLRateLimiter::rate() const
{
    return m_rate;
}

void DLRateLimiter::setRate(qint64 bytesPerSecond)
{
    bytesPerSecond = qMax<qint64>(0, bytesPerSecond);
    if (bytesPerSecond == m_rate)
        return;
    refill();
    m_rate = bytesPerSecond;
    m_tokens = qMin(m_tokens, double(burstBytes()));
    // Without a limit, or with another one, nobody waits for the old pace.
    m_timer->stop();
    wakeWaiters();
}

qint64 DLRateLimiter::burstBytes() const
{
    if (m_rate <= 0)
        return 0;
    return qMax<qint64>(1, qMax(m_rate / 20, qMin<qint64>(m_rate, 16 * 1024)));
}

qint64 DLRateLimiter::replyBufferSize(qint64 unlimited) const
{
    if (m_rate <= 0)
        return unlimited;
    // What a connection holds when its answer ends is read at once (and paid
    // later): a sixteenth of a second each keeps even eight of them ending
    // together within the limit's second.
    return qBound(MinReplyBuffer, m_rate / 16, qMax(MinReplyBuffer, unlimited));
}

void DLRateLimiter::refill()
{
    const qint64 now = m_clock.nsecsElapsed();
    if (m_rate > 0) {
        m_tokens += double(now - m_lastRefillNs) * double(m_rate) / 1e9;
        m_tokens = qMin(m_tokens, double(burstBytes()));
    }
    m_lastRefillNs = now;
}

bool DLRateLimiter::isWaiting(const QObject *receiver) const
{
    for (const Waiter &waiter : m_waiting) {
        if (waiter.receiver == receiver)
            return true;
    }
    return false;
}

qint64 DLRateLimiter::take(qint64 wanted, QObject *receiver, const std::function<void()> &wake)
{
    if (m_rate <= 0 || wanted <= 0)
        return qMax<qint64>(0, wanted);
    refill();
    // Those already waiting come first: a connection whose data just
    // arrived does not overtake one whose data has been waiting.
    const bool turn = m_waiting.isEmpty() || receiver == m_waking;
    if (turn && m_tokens >= 1) {
        const qint64 granted = qMin<qint64>(wanted, qint64(std::floor(m_tokens)));
        m_tokens -= double(granted);
        return granted;
    }
    if (!isWaiting(receiver))
        m_waiting.append(Waiter{receiver, wake});
    armTimer();
    return 0;
}

void DLRateLimiter::charge(qint64 bytes)
{
    if (m_rate <= 0 || bytes <= 0)
        return;
    refill();
    m_tokens -= double(bytes);
}

void DLRateLimiter::armTimer()
{
    if (m_waiting.isEmpty() || m_timer->isActive())
        return;
    if (m_rate <= 0) {
        m_timer->start(0);
        return;
    }
    const double needed = WakeShare * double(burstBytes()) - m_tokens;
    const int ms = needed <= 0 ? 0 : int(std::ceil(needed * 1000.0 / double(m_rate)));
    m_timer->start(qMax(1, ms));
}

// Calls back waiting connections, oldest first, while there is something to
// hand out; each one that still has to wait joins the end of the line.
void DLRateLimiter::wakeWaiters()
{
    refill();
    while (!m_waiting.isEmpty() && (m_rate <= 0 || m_tokens >= 1)) {
        const Waiter waiter = m_waiting.takeFirst();
        if (!waiter.receiver)
            continue;
        m_waking = waiter.receiver;
        waiter.wake();
        m_waking = nullptr;
    }
    armTimer();
}

} // namespace DURovevizadu
