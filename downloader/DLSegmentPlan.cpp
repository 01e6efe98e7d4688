#include "downloader/DLSegmentPlan.h"

#include <limits>

namespace DURovevizadu {

namespace DLSegmentPlan {

QList<DLTaskPeerInfo> splitSegments(qint64 fileSize, int count, const QString &partialPath)
{
    int n = count;
    if (fileSize < 1) {
        n = 1;
    } else {
        // Fewer than one connection divides by zero, more than one per byte
        // makes segments of no length that never complete.
        n = static_cast<int>(qBound<qint64>(1, count, qMin<qint64>(fileSize, std::numeric_limits<int>::max())));
    }
    const qint64 block = fileSize / n;
    QList<DLTaskPeerInfo> segments;
    for (int i = 1; i <= n; ++i) {
        DLTaskPeerInfo segment;
        segment.setStartIndex(static_cast<quint64>((i - 1) * block));
        segment.setEndIndex(i == n ? static_cast<quint64>(fileSize) - 1 : static_cast<quint64>(i * block - 1));
        segment.setCompletedCount(0);
        segment.setFilePath(partialPath);
        segments.append(segment);
    }
    return segments;
}

Split chooseSplit(const QVector<Candidate> &candidates, double freeSpeed, double startDelaySeconds)
{
    Split best;
    double longest = -1;
    const double delay = qMax(0.0, startDelaySeconds);
    for (int i = 0; i < candidates.size(); ++i) {
        const Candidate &c = candidates.at(i);
        if (c.left == 0)
            continue;
        // One quiet moment is no measure: a speed counts after a second.
        // Quiet moments are normal for a rate-limited connection; an idle one
        // gives up everything only when it is also far behind over its run.
        const bool idle = c.idle && c.average >= 0 && freeSpeed > SlowFactor * c.average;
        const bool stalled = c.stuck || idle;
        const double speed = stalled ? 0 : c.speed;
        const bool slow = stalled || (speed >= 0 && freeSpeed > SlowFactor * speed);
        // A running connection gives up a part only when there is enough
        // left: what is on its way to it is lost when its end moves.
        // An idle one gives up even a little: nothing says when it goes on.
        const quint64 least = idle ? 1 : (c.stuck ? MinSlowSplitBytes : (slow ? TailFloorBytes : MinSplitBytes));
        if (c.left < least)
            continue;
        quint64 keep = c.left / 2;
        if (stalled) {
            keep = 0;
        } else if (speed >= 0 && freeSpeed > speed) {
            // keep / speed = delay + (left - keep) / freeSpeed
            const double balanced = speed * (delay * freeSpeed + static_cast<double>(c.left)) / (speed + freeSpeed);
            keep = static_cast<quint64>(qMin(balanced, static_cast<double>(c.left)));
        }
        keep = qBound<quint64>(slow ? 0 : MinSlowSplitBytes / 2, keep, c.left / 2);
        if (c.running) {
            // What is on its way to it stays its own, or it would arrive for
            // nothing; with little more than that left, a split gains nothing.
            // For a connection keeping pace that is what it received and a
            // second more (servers that limit the rate send a second's worth
            // ahead); a slow one keeps only what it received: its tail must
            // not wait for it.
            const quint64 onItsWay = c.buffered + (slow ? 0 : static_cast<quint64>(qMax(0.0, speed)));
            if (2 * onItsWay > c.left)
                continue;
            keep = qMax(keep, onItsWay);
        }
        if (c.left - keep < (idle ? 1 : (slow ? TailFloorBytes : MinSlowSplitBytes / 2)))
            continue;
        const double pace = speed > 0 ? speed : (speed < 0 && freeSpeed > 0 ? freeSpeed : 0);
        const double expected = pace > 0 ? static_cast<double>(c.left) / pace : std::numeric_limits<double>::max();
        if (expected > longest) {
            longest = expected;
            best.index = i;
            best.keep = keep;
        }
    }
    return best;
}

} // namespace DLSegmentPlan

} // namespace DURovevizadu
