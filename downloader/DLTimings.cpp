/*
 * Keeps the engine's time-outs and pauses as process-wide atomics, so one thread can set a value
 * while another reads it without a lock. The setters raise anything below 1 to 1, and a new value
 * takes effect at the next read.
 */
#include "downloader/DLTimings.h"

#include <atomic>
#include <chrono>

namespace DURovevizadu {

namespace {

// Relaxed order is enough here: each value stands alone and publishes no other data.
std::atomic<int> s_probeAttemptTimeoutMs{DLTimings::DefaultProbeAttemptTimeoutMs};
std::atomic<int> s_retryBasePauseMs{DLTimings::DefaultRetryBasePauseMs};
std::atomic<int> s_stallTimeoutMs{DLTimings::DefaultStallTimeoutMs};
std::atomic<int> s_checkpointIntervalMs{DLTimings::DefaultCheckpointIntervalMs};

// A time-out of 0 would fire before any answer could come; below 1 ms is no
// setting anyone means.
int atLeastOne(int ms)
{
    return ms < 1 ? 1 : ms;
}

} // namespace

int DLTimings::probeAttemptTimeoutMs() { return s_probeAttemptTimeoutMs.load(std::memory_order_relaxed); }
void DLTimings::setProbeAttemptTimeoutMs(int ms) { s_probeAttemptTimeoutMs.store(atLeastOne(ms), std::memory_order_relaxed); }

int DLTimings::retryBasePauseMs() { return s_retryBasePauseMs.load(std::memory_order_relaxed); }
void DLTimings::setRetryBasePauseMs(int ms) { s_retryBasePauseMs.store(atLeastOne(ms), std::memory_order_relaxed); }

int DLTimings::stallTimeoutMs() { return s_stallTimeoutMs.load(std::memory_order_relaxed); }
void DLTimings::setStallTimeoutMs(int ms) { s_stallTimeoutMs.store(atLeastOne(ms), std::memory_order_relaxed); }

// The task database waits half of this between checkpoints: 100 gives 50 ms, while 1 gives 0 and
// writes at once.
int DLTimings::checkpointIntervalMs() { return s_checkpointIntervalMs.load(std::memory_order_relaxed); }
void DLTimings::setCheckpointIntervalMs(int ms) { s_checkpointIntervalMs.store(atLeastOne(ms), std::memory_order_relaxed); }

// The steady clock's zero point is arbitrary, so only differences between two readings mean
// anything, not a reading as a date.
qint64 DLTimings::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// These are four separate stores, so a reader in another thread may see some values reset and
// others not yet.
void DLTimings::resetToDefaults()
{
    setProbeAttemptTimeoutMs(DefaultProbeAttemptTimeoutMs);
    setRetryBasePauseMs(DefaultRetryBasePauseMs);
    setStallTimeoutMs(DefaultStallTimeoutMs);
    setCheckpointIntervalMs(DefaultCheckpointIntervalMs);
}

} // namespace DURovevizadu
