#pragma once

#include <QtGlobal>

namespace DURovevizadu {

// Every time-out and pause of the engine in one place. The program runs with
// the defaults; tests shorten them so that what they wait out (a silent
// server, a retry) takes milliseconds, and ombrel-dl lets the user set the
// stall time-out. Values are read when they are used, from any thread.
class DLTimings
{
public:
    static constexpr int DefaultProbeAttemptTimeoutMs = 5000;
    static constexpr int DefaultRetryBasePauseMs = 500;
    static constexpr int DefaultStallTimeoutMs = 10000;
    static constexpr int DefaultCheckpointIntervalMs = 100;

    // How long one HEAD of the size probe may wait for its answer.
    static int probeAttemptTimeoutMs();
    static void setProbeAttemptTimeoutMs(int ms);

    // Pause before the first retry of a failed segment; it doubles with
    // every further retry.
    static int retryBasePauseMs();
    static void setRetryBasePauseMs(int ms);

    // A connection that receives no byte for this long is dropped and retried.
    static int stallTimeoutMs();
    static void setStallTimeoutMs(int ms);

    // While a task runs, the counts of bytes already in its partial file are
    // stored at least this often (and after every few MiB).
    static int checkpointIntervalMs();
    static void setCheckpointIntervalMs(int ms);

    static void resetToDefaults();

    // A monotonic clock in milliseconds, for "how long since" questions.
    static qint64 nowMs();
};

} // namespace DURovevizadu
