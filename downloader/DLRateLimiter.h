#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class QTimer;

namespace DURovevizadu {

// One download speed limit for the whole process, shared by every running
// task and every connection of each: a token bucket that fills at the rate
// and holds at most a twentieth of a second of it (never more than one
// second's worth), so the rate stays steady and no second gets much more
// than its share.
//
// A connection asks before it reads what the network delivered. When the
// bucket is empty it is told to wait and is called back, in the order the
// connections started waiting, once there is something to hand out; what it
// leaves unread stays in the network layer, which stops reading the socket,
// so the server slows down instead of the memory filling up.
//
// GUI thread only, like the connections.
class DLRateLimiter : public QObject
{
    Q_OBJECT
public:
    explicit DLRateLimiter(QObject *parent = nullptr);
    ~DLRateLimiter() override;

    // The process's limiter.
    static DLRateLimiter *instance();

    // Bytes per second; 0 is no limit. Applies at once, to running
    // connections too.
    qint64 rate() const;
    void setRate(qint64 bytesPerSecond);

    // How much of `wanted` the caller may read now. 0 means wait: `wake` is
    // called once (unless `receiver` is gone by then) when it may ask again.
    qint64 take(qint64 wanted, QObject *receiver, const std::function<void()> &wake);
    // Bytes read without asking (the rest of an answer that has ended), paid
    // from the next grants.
    void charge(qint64 bytes);
    // What a connection lets the network layer hold: small while limited, so
    // little arrives beyond what the limit lets through.
    qint64 replyBufferSize(qint64 unlimited) const;

    // The most the bucket holds at the current rate.
    qint64 burstBytes() const;

private:
    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void()> wake;
    };

    void refill();
    void wakeWaiters();
    void armTimer();
    bool isWaiting(const QObject *receiver) const;

    qint64 m_rate = 0;
    double m_tokens = 0;
    qint64 m_lastRefillNs = 0;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
    QList<Waiter> m_waiting;
    // The connection being called back: it may take before the others.
    const QObject *m_waking = nullptr;
};

} // namespace DURovevizadu
