#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "downloader/DLTaskInfo.h"

namespace DURovevizadu {

// What a stored download goes on from: which of its counted bytes are still
// to be trusted. Numbers in, numbers out: the task reads the files and asks
// the server.
namespace DLResumePlan {

struct Input {
    QList<DLTaskPeerInfo> segments;   // as stored, with their counts
    QString recordEtag;
    QString recordLastModified;
    QString probeEtag;                // what the server says now
    QString probeLastModified;
    bool partialExists = false;
    quint64 partialSize = 0;
};

struct Plan {
    QList<DLTaskPeerInfo> segments;   // the counts that still hold
    bool changed = false;             // the server's validators differ: everything again, file emptied
    bool damaged = false;             // the partial file is shorter than some counts say
    QString etag;                     // the validators the record keeps from now on
    QString lastModified;
    qint64 ready = 0;                 // sum of the counts that still hold
};

Plan plan(const Input &input);

// Small pieces of the stored bytes to compare with the server's before they
// are trusted: up to `count` ranges of `size` bytes (first, last byte), spread
// over the counted part of the segments (its start, its middle, its end).
// Fewer when less is stored; none when nothing is.
constexpr int SpotCheckCount = 3;
constexpr quint64 SpotCheckBytes = 16 * 1024;
QList<QPair<quint64, quint64>> spotCheckRanges(const QList<DLTaskPeerInfo> &segments, int count = SpotCheckCount,
                                              quint64 size = SpotCheckBytes);

} // namespace DLResumePlan

} // namespace DURovevizadu
