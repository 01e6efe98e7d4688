// The task's connections: opening one per segment, what to do when one ends,
// retries and waits, silent connections, and giving part of a slow segment to
// a free connection. The decisions themselves are in DLRetryPolicy and
// DLSegmentPlan.

#include "downloader/DLTask.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "downloader/DLRetryPolicy.h"
#include "downloader/DLSegmentPlan.h"
#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTaskPeer.h"
#include "downloader/DLTaskStateDispatch.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

namespace {

const QString NoReplyText = QStringLiteral("No reply for a segment request");

} // namespace

DLTask::Slot *DLTask::findSlot(const QString &hash)
{
    for (Slot &slot : m_slots) {
        if (slot.peer && slot.peer->hash() == hash)
            return &slot;
    }
    return nullptr;
}

DLTask::Slot *DLTask::findSlotById(int id)
{
    for (Slot &slot : m_slots) {
        if (slot.id == id)
            return &slot;
    }
    return nullptr;
}

bool DLTask::slotComplete(const Slot &slot) const
{
    return m_bytesFileSize > 0 && slot.stored >= slot.segment.blockSize();
}

int DLTask::busyCount() const
{
    int busy = 0;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slot.busy())
            ++busy;
    }
    return busy;
}

void DLTask::handlePeerStatus(const QString &hash, int status)
{
    // A stopped, failed or finished task has nothing left to act on: the
    // ends of its aborted connections are expected.
    if (m_status != TASK_DOWNLOADING)
        return;
    if (hash.isEmpty()) {
        failTask(QStringLiteral("Can't open the partial file"));
        return;
    }
    Slot *slot = findSlot(hash);
    if (!slot)
        return;
    const bool wasSilent = slot->state == Slot::State::Silent;
    slot->state = Slot::State::Ended;
    if (status == DLStatusEvent::DL_FINISHED) {
        if (allPeerCompleted()) {
            managerFinishedFile();
            QMutexLocker locker(&m_lock);
            stopPeers();
            deletePeers();
            return;
        }
        // With a known size the counts tell whether this segment is complete;
        // one that ended short is fetched on like a failed one.
        if (m_bytesFileSize < 1 || slotComplete(*slot)) {
            // What a free connection does: this one's pace over its whole run,
            // when that was long enough to say (a short one is mostly the
            // server's first burst).
            // Many bytes in a short run say as much as a long run.
            const qint64 took = qMax<qint64>(1, DLTimings::nowMs() - slot->startedAt);
            const quint64 moved = slot->stored - qMin(slot->stored, slot->storedAtStart);
            slot->speedKnown = took >= 1000 || moved >= SpeedSampleBytes;
            if (slot->speedKnown)
                slot->speed = 1000.0 * static_cast<double>(moved) / static_cast<double>(took);
            fillConnections();
            updateWaiting();
            return;
        }
    } else if (status != DLStatusEvent::DL_FAILED) {
        return;
    }
    handleSlotFailure(*slot, wasSilent);
    updateWaiting();
}

void DLTask::handleSlotFailure(Slot &slot, bool wasSilent)
{
    DLTaskPeer *peer = slot.peer;
    switch (peer->failure()) {
    case DLTaskPeer::Failure::Redirect:
        if (++slot.redirects > MaxRedirects) {
            failTask(QStringLiteral("Too many redirects (HTTP status %1) for %2")
                         .arg(peer->httpStatus())
                         .arg(logUrl(slot.url.toString())));
            return;
        }
        qCDebug(lcDownloader) << Q_FUNC_INFO << "segment redirected to" << logUrl(peer->redirectTarget().toString());
        slot.url = peer->redirectTarget();
        if (!startSlot(slot))
            failTask(NoReplyText);
        return;
    case DLTaskPeer::Failure::WriteError:
        failTask(QStringLiteral("Can't write the partial file: %1").arg(peer->errorText()));
        return;
    case DLTaskPeer::Failure::SizeChanged:
        failTask(peer->errorText());
        return;
    case DLTaskPeer::Failure::FileChanged:
        if (!m_startedOver) {
            startOver(peer->answerEtag(), peer->answerLastModified());
            return;
        }
        fallBackToSingleConnection(QStringLiteral("the file keeps changing on the server"));
        return;
    case DLTaskPeer::Failure::RangeNotHonoured:
        // Once may be a proxy's mistake; twice in a row for the same segment
        // is a server that does not serve ranges.
        if (++slot.rangeRefusals >= 2) {
            fallBackToSingleConnection(QStringLiteral("the server answers ranges with other bytes"));
            return;
        }
        scheduleRetry(slot, peer->errorText());
        return;
    case DLTaskPeer::Failure::HttpStatus:
        slot.rangeRefusals = 0;
        if (DLRetryPolicy::asksToWait(peer->httpStatus())) {
            // Without a time given it is a passing error like any other.
            const qint64 retryAfterMs =
                DLRetryPolicy::parseRetryAfter(peer->answerRetryAfter(), QDateTime::currentDateTimeUtc());
            if (retryAfterMs >= 0) {
                waitForServer(slot, peer->httpStatus(), retryAfterMs);
                return;
            }
        }
        if (DLRetryPolicy::isPermanentStatus(peer->httpStatus(), m_request.maySendSession(slot.url))) {
            failTask(QStringLiteral("HTTP status %1 for %2").arg(peer->httpStatus()).arg(logUrl(slot.url.toString())));
            return;
        }
        scheduleRetry(slot, peer->errorText());
        return;
    case DLTaskPeer::Failure::Network:
    case DLTaskPeer::Failure::None:
        slot.rangeRefusals = 0;
        scheduleRetry(slot, wasSilent ? QStringLiteral("no byte for %1 ms").arg(DLTimings::stallTimeoutMs())
                                      : peer->errorText());
        return;
    }
}

static DLRetryPolicy::State retryStateOf(const DLTaskSlot &slot)
{
    DLRetryPolicy::State state;
    state.retries = slot.retries;
    state.serverWaits = slot.serverWaits;
    state.best = slot.best;
    return state;
}

static void applyRetryState(DLTaskSlot &slot, const DLRetryPolicy::State &state)
{
    slot.retries = state.retries;
    slot.serverWaits = state.serverWaits;
    slot.best = state.best;
}

void DLTask::scheduleRetry(Slot &slot, const QString &why)
{
    const DLRetryPolicy::Decision decision = DLRetryPolicy::afterBreak(retryStateOf(slot), slot.stored,
                                                                       DLTimings::retryBasePauseMs());
    applyRetryState(slot, decision.next);
    if (decision.kind == DLRetryPolicy::Decision::Fail) {
        failTask(QStringLiteral("A segment failed %1 times, last: %2").arg(slot.retries + 1).arg(why));
        return;
    }
    slot.state = Slot::State::WaitingRetry;
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << slot.peer->hash() << "failed at"
                            << slot.segment.startIndex() + slot.stored << "(" << why << ") retry" << slot.retries << "in"
                            << decision.delayMs << "ms";
    restartLater(slot, decision.delayMs);
}

// The server is there but asks to come back later: wait as long as it says,
// without spending the retries meant for broken connections.
void DLTask::waitForServer(Slot &slot, int status, qint64 retryAfterMs)
{
    const DLRetryPolicy::Decision decision = DLRetryPolicy::afterServerBusy(
        retryStateOf(slot), slot.stored, retryAfterMs, DLTimings::retryBasePauseMs());
    applyRetryState(slot, decision.next);
    if (decision.kind == DLRetryPolicy::Decision::Fail) {
        failTask(QStringLiteral("The server kept asking to wait (HTTP status %1)").arg(status));
        return;
    }
    slot.state = Slot::State::WaitingServer;
    qCInfo(lcDownloader) << Q_FUNC_INFO << "Download peer" << slot.peer->hash() << "HTTP status" << status
                         << "asks to wait; asking again in" << decision.delayMs << "ms";
    restartLater(slot, decision.delayMs);
}

void DLTask::restartLater(Slot &slot, int delayMs)
{
    const quint64 generation = m_generation;
    const int id = slot.id;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, id, generation]() { restartSlot(id, generation); });
}

void DLTask::restartSlot(int id, quint64 generation)
{
    if (m_status != TASK_DOWNLOADING || generation != m_generation)
        return;
    Slot *slot = findSlotById(id);
    if (!slot || !slot->waiting())
        return;
    slot->state = Slot::State::Ended;
    slot->redirects = 0;
    slot->url = QUrl(m_request.downloadUrl());
    if (slotComplete(*slot)) {
        // Another connection took over what was left.
        fillConnections();
        updateWaiting();
        return;
    }
    if (!startSlot(*slot))
        failTask(NoReplyText);
    updateWaiting();
}

// Qt's network access manager opens at most six connections to one host and
// port and queues the rest: more segments than that are spread over more
// managers, so that every segment really has a connection of its own.
QNetworkAccessManager *DLTask::managerFor(Slot &slot)
{
    QVector<int> load(m_managers.size(), 0);
    for (const Slot &other : qAsConst(m_slots)) {
        if (&other != &slot && other.state == Slot::State::Receiving && other.manager >= 0
            && other.manager < load.size())
            ++load[other.manager];
    }
    for (int i = 0; i < load.size(); ++i) {
        if (load.at(i) < ConnectionsPerManager) {
            slot.manager = i;
            return m_managers.at(i);
        }
    }
    m_managers.append(new QNetworkAccessManager(this));
    slot.manager = m_managers.size() - 1;
    return m_managers.last();
}

bool DLTask::startSlot(Slot &slot)
{
    QNetworkReply *reply = sendSegmentRequest(slot);
    if (!reply) {
        qCCritical(lcDownloader) << Q_FUNC_INFO << "No QNetworkReply， download cant start";
        return false;
    }
    DLTaskPeerInfo segment = slot.segment;
    segment.setCompletedCount(slot.stored);
    DLTaskPeer *old = slot.peer;
    slot.peer = new DLTaskPeer(m_dispatch, segment, reply, nullptr);
    // Without a size, a server that ignores the range sends the file again.
    slot.peer->setAcceptWholeBody(m_bytesFileSize < 1);
    slot.state = Slot::State::Receiving;
    slot.windowBytes = 0;
    slot.speed = -1;
    slot.speedKnown = false;
    slot.startedAt = DLTimings::nowMs();
    slot.firstByteAfterMs = -1;
    slot.storedAtStart = slot.stored;
    delete old;
    return true;
}

// Never more connections than asked for: segments without one are started
// first, then the slowest running segment is split for a free connection.
void DLTask::fillConnections()
{
    if (m_status != TASK_DOWNLOADING)
        return;
    const int limit = qMax(1, m_request.preferThreadCount());
    int busy = busyCount();
    for (int i = 0; i < m_slots.size() && busy < limit; ++i) {
        Slot &slot = m_slots[i];
        // Segments that had a connection are started again by its end's
        // handling (a retry), not here.
        if (slot.peer || slotComplete(slot))
            continue;
        if (!startSlot(slot)) {
            failTask(NoReplyText);
            return;
        }
        ++busy;
    }
    while (busy < limit && m_bytesFileSize > 0 && !m_noRange && splitSlowest())
        ++busy;
}

// How long a new connection takes to bring its first byte: the latest one
// measured in this run, a round trip or two.
double DLTask::startDelaySeconds() const
{
    qint64 latest = -1;
    qint64 latestStart = -1;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slot.firstByteAfterMs >= 0 && slot.startedAt > latestStart) {
            latest = slot.firstByteAfterMs;
            latestStart = slot.startedAt;
        }
    }
    return latest < 0 ? 0.0 : static_cast<double>(latest) / 1000.0;
}

// A connection's pace: the smoothed speed once measured over a second, or
// before that its average since its first byte, once that says something (a
// small file is over before any second has passed); -1 while unknown.
double DLTask::estimatedSpeed(const Slot &slot) const
{
    if (slot.speedKnown)
        return slot.speed;
    if (!slot.peer || slot.peer->isFinished() || slot.firstByteAfterMs < 0 || slot.state != Slot::State::Receiving)
        return -1;
    // A few round trips at least (the first byte took about one): TCP's slow
    // start would make a distant connection look slow.
    const qint64 receiving = DLTimings::nowMs() - slot.startedAt - slot.firstByteAfterMs;
    if (receiving < qMax(EarlySpeedMs, 3 * slot.firstByteAfterMs))
        return -1;
    const quint64 moved = slot.stored - qMin(slot.stored, slot.storedAtStart);
    return 1000.0 * static_cast<double>(moved) / static_cast<double>(receiving);
}

// The segment expected to finish last gives up the end of what it still has
// to fetch to a new segment with a connection of its own (DLSegmentPlan says
// which and where).
bool DLTask::splitSlowest()
{
    // What a free connection is expected to do: what the best one did
    // (speeds are smoothed, and set for a finished one only after a second).
    double freeSpeed = 0;
    for (const Slot &slot : qAsConst(m_slots))
        freeSpeed = qMax(freeSpeed, estimatedSpeed(slot));

    QVector<DLSegmentPlan::Candidate> candidates;
    QVector<int> indexes;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots.at(i);
        if (!slot.peer || slotComplete(slot) || !slot.busy())
            continue;
        // An end not handled yet may already hold the whole range.
        if (slot.peer->isFinished() && !slot.waiting())
            continue;
        DLSegmentPlan::Candidate candidate;
        // A running connection may hold bytes the task has not counted yet.
        candidate.left = slot.peer->isFinished() ? slot.segment.blockSize() - qMin(slot.segment.blockSize(), slot.stored)
                                                 : slot.peer->remaining();
        candidate.stuck = slot.stuck();
        candidate.speed = estimatedSpeed(slot);
        candidate.running = !slot.peer->isFinished();
        candidate.buffered = candidate.running ? slot.peer->bufferedBytes() : 0;
        // Quiet for longer than a round trip or two, after bytes came: a
        // connection still waiting for its first byte is not idle.
        candidate.idle = candidate.running && slot.state == Slot::State::Receiving && slot.firstByteAfterMs >= 0
            && DLTimings::nowMs() - slot.peer->lastActivityMs() >= qMax(IdleMs, 2 * slot.firstByteAfterMs);
        if (candidate.idle) {
            const qint64 receiving = qMax<qint64>(1, DLTimings::nowMs() - slot.startedAt - slot.firstByteAfterMs);
            candidate.average = 1000.0 * static_cast<double>(slot.stored - qMin(slot.stored, slot.storedAtStart))
                / static_cast<double>(receiving);
        }
        candidates.append(candidate);
        indexes.append(i);
    }
    const DLSegmentPlan::Split split = DLSegmentPlan::chooseSplit(candidates, freeSpeed, startDelaySeconds());
    if (split.index < 0)
        return false;
    const int chosen = indexes.at(split.index);
    const quint64 chosenLeft = candidates.at(split.index).left;

    Slot &target = m_slots[chosen];
    const quint64 oldEnd = target.segment.endIndex();
    const quint64 newEnd = oldEnd - (chosenLeft - split.keep);
    // A waiting segment keeps at least its next byte, a running one the bytes
    // it is receiving.
    if (newEnd < target.segment.startIndex() || newEnd >= oldEnd)
        return false;
    Slot taken;
    taken.id = ++m_nextSlotId;
    taken.segment.setStartIndex(newEnd + 1);
    taken.segment.setEndIndex(oldEnd);
    taken.segment.setFilePath(target.segment.filePath());
    taken.url = QUrl(m_request.downloadUrl());
    target.segment.setEndIndex(newEnd);
    if (!target.peer->isFinished())
        target.peer->setEndIndex(newEnd);
    qCDebug(lcDownloader) << Q_FUNC_INFO << "split at" << newEnd + 1 << "keeping" << split.keep << "of" << chosenLeft
                          << "speed" << target.speed << "free" << freeSpeed << "buffered"
                          << (target.peer->isFinished() ? 0 : target.peer->bufferedBytes());
    const bool targetDone = !target.peer->isFinished() && target.peer->remaining() == 0;
    DLTaskPeer *targetPeer = target.peer;
    m_slots.insert(chosen + 1, taken);
    if (!startSlot(m_slots[chosen + 1])) {
        failTask(NoReplyText);
        return false;
    }
    if (targetDone)
        targetPeer->abort(); // it already holds its shortened segment
    return true;
}

void DLTask::fallBackToSingleConnection(const QString &why)
{
    qCWarning(lcDownloader).noquote() << Q_FUNC_INFO << QStringLiteral("Download %1: %2; fetching the whole file again over one connection").arg(m_uuid, why);
    ++m_generation;
    {
        QMutexLocker locker(&m_lock);
        stopPeers();
        deletePeers();
    }
    m_noRange = true;
    const QString partial = m_info.filePath() + PEER_TAG;
    QList<DLTaskPeerInfo> one = splitSegments(m_bytesFileSize, 1, partial);
    m_info.setPeerList(one);
    Slot slot;
    slot.id = ++m_nextSlotId;
    slot.segment = one.first();
    slot.url = QUrl(m_request.downloadUrl());
    m_slots.append(slot);
    m_bytesDownloaded = 0;
    m_info.setReadySize(0);
    saveInfo(false);
    if (!startSlot(m_slots.first()))
        failTask(NoReplyText);
}

// The server says (If-Range, or the bytes compared before a resume) that the
// stored bytes are of an older version of the file: all of it is fetched
// again, as a fresh download of the new one.
void DLTask::startOver(const QString &etag, const QString &lastModified)
{
    qCWarning(lcDownloader) << Q_FUNC_INFO << "The file changed on the server, starting over" << m_uuid;
    m_startedOver = true;
    ++m_generation;
    {
        QMutexLocker locker(&m_lock);
        stopPeers();
        deletePeers();
    }
    const QString partial = m_info.filePath() + PEER_TAG;
    QFile::resize(partial, 0);
    m_info.setPeerList(splitSegments(m_bytesFileSize, m_request.preferThreadCount(), partial));
    m_info.setEtag(etag);
    m_info.setLastModified(lastModified);
    m_bytesStartOffest = 0;
    m_bytesDownloaded = 0;
    m_info.setReadySize(0);
    setUpSlots();
    saveInfo(false);
    fillConnections();
}

// Speeds, silent connections and the periodic checkpoint.
void DLTask::onTick()
{
    if (m_status != TASK_DOWNLOADING)
        return;
    const qint64 elapsed = qMax<qint64>(1, m_sinceTick.restart());
    const qint64 now = DLTimings::nowMs();
    const int stallMs = DLTimings::stallTimeoutMs();
    QList<DLTaskPeer *> silent;
    for (Slot &slot : m_slots) {
        if (!slot.peer || slot.peer->isFinished())
            continue;
        const double current = 1000.0 * static_cast<double>(slot.windowBytes) / static_cast<double>(elapsed);
        slot.windowBytes = 0;
        // Servers that limit their rate send in bursts: a smoothed speed.
        slot.speed = slot.speed < 0 ? current : 0.7 * slot.speed + 0.3 * current;
        slot.speedKnown = now - slot.startedAt >= 1000;
        if (now - slot.peer->lastActivityMs() >= stallMs) {
            slot.state = Slot::State::Silent;
            slot.speed = 0;
            silent.append(slot.peer);
        }
    }
    for (DLTaskPeer *peer : qAsConst(silent)) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << peer->hash() << "received nothing for" << stallMs
                                << "ms, dropping it";
        // Its end is reported like a cut connection, and retried.
        peer->abort();
    }
    if (m_sinceSave.elapsed() >= DLTimings::checkpointIntervalMs())
        saveProgress();
    // A free connection may take over from one that has only now shown
    // itself slow.
    if (busyCount() < m_request.preferThreadCount())
        fillConnections();
}

QNetworkReply *DLTask::sendSegmentRequest(Slot &slot)
{
    const QUrl url = slot.url.isValid() ? slot.url : QUrl(m_request.downloadUrl());
    QNetworkRequest request(url);
    DLTaskHeaderReader::applyRawHeaders(request, url, m_request);
    const quint64 from = slot.segment.startIndex() + qMin(slot.stored, slot.segment.blockSize());
    bool ranged = false;
    if (m_noRange) {
        // The server sends whole bodies whatever is asked.
    } else if (m_bytesFileSize > 0) {
        request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(from).arg(slot.segment.endIndex()).toUtf8());
        ranged = true;
    } else if (slot.stored > 0) {
        // Unknown size: go on from what is stored if the server can.
        request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(from).toUtf8());
        ranged = true;
    }
    if (ranged) {
        // The bytes asked for must be of the file the stored ones came from;
        // otherwise the server sends the whole (new) file.
        const QString etag = m_info.etag();
        if (!etag.isEmpty() && !etag.startsWith(QLatin1String("W/")))
            request.setRawHeader("If-Range", etag.toUtf8());
        else if (!m_info.lastModified().isEmpty())
            request.setRawHeader("If-Range", m_info.lastModified().toUtf8());
    }
    request.setRawHeader("Connection", "keep-alive");
    return managerFor(slot)->get(request);
}

} // namespace DURovevizadu
