#pragma once

#include <QByteArray>
#include <QDateTime>

namespace DURovevizadu {

// Whether and when a segment whose connection ended without its bytes is
// asked for again. Numbers in, numbers out: the task keeps the state and the
// timers.
namespace DLRetryPolicy {

// A broken connection is opened again this many times, after
// DLTimings::retryBasePauseMs(), then twice as long each time; a connection
// that got further than any before it gets a fresh budget.
constexpr int MaxRetries = 5;
// A server that asks to wait (429, 503) is waited for at most this long at a
// time, whatever it says ...
constexpr int MaxServerWaitMs = 5 * 60 * 1000;
// ... and this many times in a row without a byte in between. These waits do
// not spend the budget for broken connections.
constexpr int MaxServerWaits = 20;

// A status that will not change by asking again. `sessionTarget`: the request
// went to a place the session is sent to, whose refusal (401, 403) may be
// momentary.
bool isPermanentStatus(int status, bool sessionTarget);

// The status asks the client to come back later.
bool asksToWait(int status);

// Retry-After as milliseconds from `now`: delay-seconds or an HTTP date;
// -1 when absent or unreadable. A date in the past is 0.
qint64 parseRetryAfter(const QByteArray &value, const QDateTime &now);

struct State {
    int retries = 0;        // broken connections since the last progress
    int serverWaits = 0;    // answers in a row that asked to wait
    quint64 best = 0;       // the most the segment held in this run
};

struct Decision {
    enum Kind { Retry, WaitForServer, Fail } kind = Fail;
    int delayMs = 0;
    State next;
};

// A broken connection (cut, reset, silent, a passing error status) of a
// segment holding `stored` bytes.
Decision afterBreak(const State &state, quint64 stored, int basePauseMs);

// An answer that asked to wait, with its Retry-After in ms (-1 when absent).
Decision afterServerBusy(const State &state, quint64 stored, qint64 retryAfterMs, int basePauseMs);

} // namespace DLRetryPolicy

} // namespace DURovevizadu
