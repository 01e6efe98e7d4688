#pragma once

// Time-outs and pauses that tests would otherwise wait out (a silent service,
// the pauses between retries, a stalled size probe), shortened in one place.
// The program keeps its defaults; a test that checks one of these limits sets
// its own value after calling apply().
//
// The limits stay well above what a loaded machine needs to answer a request
// on 127.0.0.1, so a shortened time-out never fires on a working request.
namespace ShortTimings {

// Above the longest answer a test holds back on purpose (a latency fault of at
// most 1.5 s), with room for a loaded machine.
constexpr int RequestTimeoutMs = 3000;      // service requests, login requests
// A listing's wait for its first byte (30 s in the program): above the
// longest latency a test holds a listing back to show that slow is not
// expired (4.5 s), so it stays longer than the silence above.
constexpr int FirstByteTimeoutLimitMs = 6000;
constexpr int ProbeAttemptTimeoutMs = 2000; // one HEAD of the download size probe
// Five retries without progress then span about 3 s (15.5 s by default): short
// enough for a test that waits for the failure, long enough that a moment of a
// busy emulator does not fail a download.
constexpr int RetryBasePauseMs = 100;       // first pause before a segment's retry

void apply();

} // namespace ShortTimings
