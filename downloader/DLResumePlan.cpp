#include "downloader/DLResumePlan.h"

namespace DURovevizadu {

namespace DLResumePlan {

Plan plan(const Input &input)
{
    Plan result;
    result.changed = (!input.recordEtag.isEmpty() && !input.probeEtag.isEmpty() && input.recordEtag != input.probeEtag)
        || (!input.recordLastModified.isEmpty() && !input.probeLastModified.isEmpty()
            && input.recordLastModified != input.probeLastModified);
    result.segments = input.segments;
    // Counts only mean something with the bytes they count.
    for (DLTaskPeerInfo &segment : result.segments) {
        if (result.changed || !input.partialExists) {
            segment.setCompletedCount(0);
        } else if (segment.dlCompleted() > 0 && segment.startIndex() + segment.dlCompleted() > input.partialSize) {
            // Shorter than what was written: this segment's bytes are not all there.
            segment.setCompletedCount(0);
            result.damaged = true;
        }
    }
    if (result.changed || input.recordEtag.isEmpty() || input.recordLastModified.isEmpty()) {
        result.etag = input.probeEtag;
        result.lastModified = input.probeLastModified;
    } else {
        result.etag = input.recordEtag;
        result.lastModified = input.recordLastModified;
    }
    for (const DLTaskPeerInfo &segment : qAsConst(result.segments))
        result.ready += static_cast<qint64>(segment.dlCompleted());
    return result;
}

QList<QPair<quint64, quint64>> spotCheckRanges(const QList<DLTaskPeerInfo> &segments, int count, quint64 size)
{
    // The stored stretches, in file order.
    QList<QPair<quint64, quint64>> stored;
    quint64 total = 0;
    for (const DLTaskPeerInfo &segment : segments) {
        const quint64 held = qMin(segment.dlCompleted(), segment.blockSize());
        if (held == 0 || segment.blockSize() == 0)
            continue;
        stored.append(qMakePair(segment.startIndex(), held));
        total += held;
    }
    QList<QPair<quint64, quint64>> ranges;
    if (total == 0 || count < 1 || size == 0)
        return ranges;
    // Positions in the stored bytes counted as one run: the start, the end
    // and evenly between.
    const quint64 piece = qMin(size, total);
    const int n = static_cast<int>(qMin<quint64>(static_cast<quint64>(count), (total + piece - 1) / piece));
    for (int i = 0; i < n; ++i) {
        quint64 at = n == 1 ? 0 : (total - piece) * static_cast<quint64>(i) / static_cast<quint64>(n - 1);
        // Map the position onto its stretch; a piece never crosses a stretch's end.
        for (const auto &stretch : qAsConst(stored)) {
            if (at < stretch.second) {
                const quint64 first = stretch.first + at;
                const quint64 length = qMin(piece, stretch.second - at);
                const QPair<quint64, quint64> range(first, first + length - 1);
                if (!ranges.contains(range))
                    ranges.append(range);
                break;
            }
            at -= stretch.second;
        }
    }
    return ranges;
}

} // namespace DLResumePlan

} // namespace DURovevizadu
