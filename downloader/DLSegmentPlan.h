#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include "downloader/DLTaskInfo.h"

namespace DURovevizadu {

// How a download is cut into segments, and which running segment gives part
// of its range to a free connection. Numbers in, numbers out: no network, no
// files, no clock.
namespace DLSegmentPlan {

// A free connection takes over part of what another one still has to fetch
// when that is at least this much ...
constexpr quint64 MinSplitBytes = 2 * 1024 * 1024;
// ... or, from a connection that is silent or waiting to open again, at least
// this ...
constexpr quint64 MinSlowSplitBytes = 512 * 1024;
// ... and from one that is clearly slower than the free one, down to this: a
// slow connection never keeps a tail the fast ones could have fetched long
// before. Smaller pieces are not worth a request of their own.
constexpr quint64 TailFloorBytes = 64 * 1024;
// A connection is clearly slower when a free one is this many times faster.
constexpr double SlowFactor = 2.0;

// The segments of a file of `fileSize` bytes over `count` connections; the
// last one takes the remainder. A size below 1 (unknown) gives one segment
// that is fetched without a range. The count is bounded to 1 .. fileSize.
QList<DLTaskPeerInfo> splitSegments(qint64 fileSize, int count, const QString &partialPath);

// What the task knows of one segment when a connection is free.
struct Candidate {
    quint64 left = 0;      // bytes of the segment not yet in the file
    double speed = -1;     // its connection's bytes per second; -1 while unknown
    bool stuck = false;    // silent, or waiting to open a connection again
    bool running = false;  // a connection is receiving (bytes may be on their way)
    quint64 buffered = 0;  // received by that connection but not yet written
    bool idle = false;     // running, but nothing arrived for a while (a server that sent a burst
                           // ahead of its rate limit and now holds back)
    double average = -1;   // its bytes per second since its first byte; -1 while unknown
};

struct Split {
    int index = -1;        // the candidate to split, -1 for none
    quint64 keep = 0;      // of its `left`, the bytes it keeps; the rest goes to the free connection
};

// The segment expected to finish last gives up the end of what it still has
// to fetch. It keeps what it will have fetched by the time the free
// connection, `startDelaySeconds` late, has fetched the rest at `freeSpeed`,
// so that both are expected to end together; a slow one keeps no more than
// that, a stuck one nothing, a running one at least what it already received
// (one keeping pace also what a second brings).
Split chooseSplit(const QVector<Candidate> &candidates, double freeSpeed, double startDelaySeconds);

} // namespace DLSegmentPlan

} // namespace DURovevizadu
