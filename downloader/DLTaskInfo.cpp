/*
 * Holds the state of a download as plain values: a DLTaskInfo carries addresses, sizes, status and
 * validators, and a list of DLTaskPeerInfo, each covering one byte range. Setters store what they
 * are given without checks; block size, capped progress and the next byte to fetch are worked out
 * from the stored indexes on each call. Both classes compare in two ways: operator== takes
 * progress into account, while hasSameIdentifier() asks only whether the same work is described.
 * The log output of a task is built from toMap().
 */
#include "downloader/DLTaskInfo.h"

#include <QDebug>
#include <QVariantHash>

#include "downloader/DLTransmissionDatabaseKeys.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

// ---- DLTaskPeerInfo ---------------------------------------------------------

DLTaskPeerInfo::DLTaskPeerInfoPriv::~DLTaskPeerInfoPriv() = default;

DLTaskPeerInfo::DLTaskPeerInfo()
    : d(new DLTaskPeerInfoPriv)
{
}

DLTaskPeerInfo::DLTaskPeerInfo(const DLTaskPeerInfo &other) = default;
DLTaskPeerInfo &DLTaskPeerInfo::operator=(const DLTaskPeerInfo &other) = default;
DLTaskPeerInfo::~DLTaskPeerInfo() = default;

quint64 DLTaskPeerInfo::startIndex() const { return d->startIndex; }
quint64 DLTaskPeerInfo::endIndex() const { return d->endIndex; }
quint64 DLTaskPeerInfo::completedCount() const { return d->completedCount; }
QString DLTaskPeerInfo::filePath() const { return d->filePath; }

void DLTaskPeerInfo::setStartIndex(const quint64 &index) { d->startIndex = index; }
void DLTaskPeerInfo::setEndIndex(const quint64 &index) { d->endIndex = index; }
void DLTaskPeerInfo::setCompletedCount(const quint64 &count) { d->completedCount = count; }
void DLTaskPeerInfo::setFilePath(const QString &path) { d->filePath = path; }

// Both indexes are inclusive, hence the + 1: start 100 and end 199 give 100 bytes, and equal
// indexes give 1. The arithmetic is unsigned, so an end more than one below the start wraps to a
// huge number.
quint64 DLTaskPeerInfo::blockSize() const
{
    return d->endIndex - d->startIndex + 1;
}

// Capped at the block, so a count of 150 in a block of 100 reads as 100; completedCount() still
// returns the raw 150.
quint64 DLTaskPeerInfo::dlCompleted() const
{
    return qMin(blockSize(), d->completedCount);
}

// The absolute offset of the next missing byte: start 100 with 40 bytes done gives 140. A full
// block 100 to 199 gives 200, one past endIndex, so there is nothing left to ask for.
quint64 DLTaskPeerInfo::rangeStart() const
{
    return d->startIndex + dlCompleted();
}

// Includes the raw completedCount, so the same block at two moments of its download compares
// unequal.
bool DLTaskPeerInfo::operator==(const DLTaskPeerInfo &other) const
{
    return d->completedCount == other.d->completedCount
        && d->endIndex == other.d->endIndex
        && d->filePath == other.d->filePath
        && d->startIndex == other.d->startIndex;
}

bool DLTaskPeerInfo::operator!=(const DLTaskPeerInfo &other) const
{
    return !operator==(other);
}

// Leaves out completedCount: a block keeps its identity while its bytes arrive.
bool DLTaskPeerInfo::hasSameIdentifier(const DLTaskPeerInfo &other) const
{
    return d->endIndex == other.d->endIndex
        && d->filePath == other.d->filePath
        && d->startIndex == other.d->startIndex;
}

QDebug operator<<(QDebug dbg, const DLTaskPeerInfo &info)
{
    QDebugStateSaver saver(dbg);
    // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder by a
    // later arg().
    dbg.noquote().nospace()
        << QStringLiteral("Peer [start=%1],[end=%2],[complete=%3], [rangeStart=%4], [blockSize=%5], [path=%6]")
               .arg(info.startIndex())
               .arg(info.endIndex())
               .arg(info.dlCompleted())
               .arg(info.rangeStart())
               .arg(info.blockSize())
               .arg(info.filePath());
    return dbg;
}

// ---- DLTaskInfo -------------------------------------------------------------

DLTaskInfo::DLTaskInfoPriv::~DLTaskInfoPriv() = default;

DLTaskInfo::DLTaskInfo()
    : d(new DLTaskInfoPriv)
{
}

DLTaskInfo::DLTaskInfo(const DLTaskInfo &other) = default;
DLTaskInfo &DLTaskInfo::operator=(const DLTaskInfo &other) = default;
DLTaskInfo::~DLTaskInfo() = default;

QString DLTaskInfo::downloadUrl() const { return d->downloadUrl; }
QString DLTaskInfo::requestUrl() const { return d->requestUrl; }
QString DLTaskInfo::filePath() const { return d->filePath; }
QString DLTaskInfo::identifier() const { return d->identifier; }
qint64 DLTaskInfo::totalSize() const { return d->totalSize; }
qint64 DLTaskInfo::readySize() const { return d->readySize; }
DLTaskInfo::TaskStatus DLTaskInfo::status() const { return d->status; }
QList<DLTaskPeerInfo> DLTaskInfo::peerList() const { return d->peerList; }

void DLTaskInfo::setDownloadUrl(const QString &url) { d->downloadUrl = url; }
void DLTaskInfo::setRequestUrl(const QString &url) { d->requestUrl = url; }
void DLTaskInfo::setFilePath(const QString &path) { d->filePath = path; }
void DLTaskInfo::setIdentifier(const QString &identifier) { d->identifier = identifier; }
void DLTaskInfo::setTotalSize(qint64 size) { d->totalSize = size; }
void DLTaskInfo::setReadySize(qint64 size) { d->readySize = size; }
void DLTaskInfo::setStatus(TaskStatus status) { d->status = status; }
QString DLTaskInfo::etag() const { return d->etag; }
QString DLTaskInfo::lastModified() const { return d->lastModified; }
void DLTaskInfo::setEtag(const QString &etag) { d->etag = etag; }
void DLTaskInfo::setLastModified(const QString &lastModified) { d->lastModified = lastModified; }
QString DLTaskInfo::group() const { return d->group; }
void DLTaskInfo::setGroup(const QString &group) { d->group = group; }

void DLTaskInfo::setPeerList(const QList<DLTaskPeerInfo> &list) { d->peerList = list; }

// One missing part is enough to count as empty, including a peer list without entries. Sizes and
// status play no role.
bool DLTaskInfo::isEmpty() const
{
    return d->downloadUrl.isEmpty() || d->requestUrl.isEmpty() || d->filePath.isEmpty()
        || d->peerList.isEmpty();
}

// The request address keeps its value; isEmpty() is still true afterwards, as the other fields it
// checks are emptied.
void DLTaskInfo::clear()
{
    d->downloadUrl.clear();
    d->filePath.clear();
    d->identifier.clear();
    d->peerList.clear();
    d->etag.clear();
    d->lastModified.clear();
    d->group.clear();
    d->readySize = 0;
    d->totalSize = 0;
    d->status = INFO_STOPPED;
}

bool DLTaskInfo::comparePeer(const DLTaskPeerInfo &peer, const QList<DLTaskPeerInfo> &list) const
{
    for (const DLTaskPeerInfo &candidate : list) {
        if (candidate.hasSameIdentifier(peer))
            return true;
    }
    return false;
}

// Each of this task's blocks must occur in the other's list, in whatever order and with whatever
// progress. The check runs one way: blocks found only in `other` are not noticed, so the result
// can depend on which side is asked.
bool DLTaskInfo::hasSameIdentifier(const DLTaskInfo &other) const
{
    for (const DLTaskPeerInfo &peer : d->peerList) {
        if (!comparePeer(peer, other.d->peerList))
            return false;
    }
    return d->downloadUrl == other.d->downloadUrl
        && d->filePath == other.d->filePath
        && d->requestUrl == other.d->requestUrl
        && d->totalSize == other.d->totalSize;
}

// Peer lists must match in order and progress here. Status, validators and group are not compared,
// so a change in those alone leaves two infos equal.
bool DLTaskInfo::operator==(const DLTaskInfo &other) const
{
    return d->downloadUrl == other.d->downloadUrl
        && d->peerList == other.d->peerList
        && d->readySize == other.d->readySize
        && d->requestUrl == other.d->requestUrl
        && d->totalSize == other.d->totalSize
        && d->identifier == other.d->identifier
        && d->filePath == other.d->filePath;
}

bool DLTaskInfo::operator!=(const DLTaskInfo &other) const
{
    return !operator==(other);
}

// Status goes in as the enum's number in text form, while the sizes stay numeric. The peer list
// and the validators are not part of the map.
QVariantMap DLTaskInfo::toMap() const
{
    QVariantMap map;
    map.insert(TASK_INFO_FILE_PATH, d->filePath);
    map.insert(TASK_INFO_DL_URL, d->downloadUrl);
    map.insert(TASK_INFO_REQ_URL, d->requestUrl);
    map.insert(TASK_INFO_READY_SIZE, d->readySize);
    map.insert(TASK_INFO_TOTAL_SIZE, d->totalSize);
    map.insert(TASK_INFO_STATUS, QString::number(static_cast<int>(d->status)));
    map.insert(TASK_INFO_IDENTIFIER, d->identifier);
    // Only files of a downloaded folder have one.
    if (!d->group.isEmpty())
        map.insert(TASK_INFO_GROUP, d->group);
    return map;
}

QDebug operator<<(QDebug dbg, const DLTaskInfo &info)
{
    // The addresses are shown without their query: a log line never carries one.
    QVariantHash hash;
    const QVariantMap map = info.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        hash.insert(it.key(), it.value());
    // Overwrites the full addresses copied by the loop, so both inserts have to come after it.
    hash.insert(TASK_INFO_DL_URL, logUrl(info.downloadUrl()));
    hash.insert(TASK_INFO_REQ_URL, logUrl(info.requestUrl()));
    dbg << hash;
    return dbg;
}

} // namespace DURovevizadu
