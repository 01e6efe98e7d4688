#include "DLTask.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include "DLTaskEvents.h"
#include "DLTaskHeaderReader.h"
#include "DLTaskPeer.h"
#include "DLTaskStateDispatch.h"
#include "DLTimings.h"
#include "DLTransmissionDatabase.h"
#include "DownloaderLogging.h"

namespace DURovevizadu {

const QString PEER_TAG = QStringLiteral(".peer");

void registerDownloaderMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<DLTaskInfo>("DLTaskInfo");
        qRegisterMetaType<DLTaskInfo>("DURovevizadu::DLTaskInfo");
        qRegisterMetaType<DLTaskInfoList>("DLTaskInfoList");
        qRegisterMetaType<DLTaskInfoList>("DURovevizadu::DLTaskInfoList");
        qRegisterMetaType<DLTaskPeerInfo>("DURovevizadu::DLTaskPeerInfo");
        qRegisterMetaType<DLRequest>("DURovevizadu::DLRequest");
        qRegisterMetaType<DLTask::TaskStatus>("DLTask::TaskStatus");
        qRegisterMetaType<DLTask::TaskStatus>("DURovevizadu::DLTask::TaskStatus");
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

QString numberedPath(const QFileInfo &info, int k)
{
    return QStringLiteral("%1/%2-%3.%4").arg(info.absolutePath(), info.baseName()).arg(k).arg(info.completeSuffix());
}

} // namespace

// ---- construction -----------------------------------------------------------

DLTask::DLTask(DLTransmissionDatabase *db, const DLRequest &request, QObject *parent)
    : QObject(parent)
    , m_request(request)
{
    init(db);
    const QString seed = QUuid::createUuid().toString() + m_request.requestUrl();
    m_uuid = QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5).toHex());
}

DLTask::DLTask(DLTransmissionDatabase *db, QObject *parent)
    : DLTask(db, DLRequest(), parent)
{
}

DLTask::DLTask(DLTransmissionDatabase *db, const DLTaskInfo &info, const QHash<QByteArray, QByteArray> &headers,
               QObject *parent)
    : DLTask(db, DLRequest(), parent)
{
    m_uuid = info.identifier();
    m_info = info;
    const QFileInfo file(info.filePath());
    // A split download has more segments than it had connections.
    m_request.setPreferThreadCount(qBound(1, info.peerList().size(), MaxRestoredConnections));
    m_request.setRequestUrl(info.requestUrl());
    m_request.setSaveName(file.fileName());
    m_request.setSavePath(file.absolutePath());
    m_request.setGroup(info.group());
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        m_request.setRawHeader(it.key(), it.value());
    m_restored = true;
}

void DLTask::init(DLTransmissionDatabase *db)
{
    registerDownloaderMetaTypes();
    m_db = db;
    m_manager = new QNetworkAccessManager(this);
    m_dispatch = new DLTaskStateDispatch(this);
    m_tickTimer = new QTimer(this);
    connect(m_tickTimer, &QTimer::timeout, this, &DLTask::onTick);
}

DLTask::~DLTask()
{
    m_tickTimer->stop();
    {
        QMutexLocker locker(&m_lock);
        if (hasPeers()) {
            m_status = TASK_STOPPED;
            stopPeers();
            m_info.setStatus(DLTaskInfo::INFO_STOPPED);
            saveInfo(false);
        }
        deletePeers();
    }
    if (m_probe)
        m_probe->abort();
    m_manager->deleteLater();
}

// ---- accessors --------------------------------------------------------------

DLRequest DLTask::request() const { return m_request; }
void DLTask::setRequest(const DLRequest &request) { m_request = request; }
DLTaskInfo DLTask::taskInfo() const { return m_info; }
QString DLTask::uuid() const { return m_uuid; }
DLTask::TaskStatus DLTask::status() const { return m_status; }
qint64 DLTask::bytesReceived() const { return m_bytesReceived; }
qint64 DLTask::bytesDownloaded() const { return m_bytesDownloaded; }
qint64 DLTask::bytesFileSize() const { return m_bytesFileSize; }
qint64 DLTask::bytesStartOffest() const { return m_bytesStartOffest; }
QString DLTask::errorString() const { return m_errorString; }

// ---- names and segments -----------------------------------------------------

bool DLTask::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString DLTask::adjustSaveName(const DLRequest &request)
{
    const QString path = request.filePath();
    if (path.isEmpty() || !QFile::exists(path))
        return request.saveName();
    const QFileInfo info(path);
    for (int k = 0;; ++k) {
        const QString candidate = numberedPath(info, k);
        if (!QFile::exists(candidate))
            return QFileInfo(candidate).fileName();
    }
}

QString DLTask::constructFileNameSuffix(const QString &filePath)
{
    if (filePath.isEmpty()) {
        qCCritical(lcDownloader) << Q_FUNC_INFO << "Basename is empty!!!!";
        return QString();
    }
    const QFileInfo info(filePath);
    for (int k = 0;; ++k) {
        const QString candidate = numberedPath(info, k);
        if (!QFile::exists(candidate))
            return QFileInfo(candidate).fileName();
    }
}

QList<DLTaskPeerInfo> DLTask::splitSegments(qint64 fileSize, int count, const QString &partialPath)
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

bool DLTask::destinationUsedByOtherRecord(const QString &filePath) const
{
    if (!m_db)
        return false;
    const QList<DLTaskInfo> records = m_db->list();
    for (const DLTaskInfo &record : records) {
        if (record.identifier() != m_uuid && record.filePath() == filePath)
            return true;
    }
    return false;
}

// ---- control ----------------------------------------------------------------

void DLTask::start()
{
    const QString name = m_request.saveName().startsWith(QLatin1Char('/')) ? m_request.saveName().mid(1)
                                                                           : m_request.saveName();
    if (!isPlainFileName(name) || m_request.savePath().isEmpty() || m_request.filePath().isEmpty()) {
        // The name usually comes from the remote side: it must never lead
        // out of the folder the user chose.
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Refuse to download, save name is not a plain file name:" << name;
        m_errorString = QStringLiteral("The file name is not a plain file name");
        m_status = TASK_FAILED;
        m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_FAILED, false);
        return;
    }
    m_errorString.clear();
    m_status = TASK_DOWNLOADING;
    if (finishIfAlreadyInPlace())
        return;
    if (!m_probe)
        m_probe = new DLTaskHeaderReader(&m_request, m_dispatch, this);
    if (m_probe->isRunning())
        m_probe->abort();
    m_probe->initFileSize();
}

// A crash between the rename and the removal of the record leaves the record
// of a file that is complete under its final name: nothing is left to fetch.
bool DLTask::finishIfAlreadyInPlace()
{
    if (!m_restored || m_info.isEmpty())
        return false;
    const QString finalPath = m_info.filePath();
    const QFileInfo final(finalPath);
    if (!final.isFile() || QFile::exists(finalPath + PEER_TAG))
        return false;
    if (m_info.totalSize() > 0 && final.size() != m_info.totalSize())
        return false;
    qCInfo(lcDownloader) << Q_FUNC_INFO << "The finished file is already in place, nothing to fetch" << m_uuid;
    QList<DLTaskPeerInfo> segments = m_info.peerList();
    for (DLTaskPeerInfo &segment : segments)
        segment.setCompletedCount(segment.blockSize());
    m_info.setPeerList(segments);
    m_bytesFileSize = m_info.totalSize() > 0 ? m_info.totalSize() : final.size();
    m_bytesDownloaded = m_bytesFileSize;
    reportFinished();
    return true;
}

// The file is complete under its final name: the record goes, and the
// finished report carries a record that counts every byte.
void DLTask::reportFinished()
{
    m_status = TASK_FINISHED;
    m_info.setReadySize(m_bytesDownloaded);
    m_info.setStatus(DLTaskInfo::INFO_STOPPED);
    m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_FINISHED, false);
    m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
    if (m_db) {
        m_db->removeTaskInfo(m_info);
        m_db->flush();
    }
}

// The peers are stopped and the record saved at once; the report of the end
// follows through the dispatcher, as for every status change.
void DLTask::stopRun(TaskStatus status, DLStatusEvent::DLStatus reported)
{
    m_status = status;
    m_tickTimer->stop();
    ++m_generation;
    m_lock.lock();
    if (hasPeers()) {
        stopPeers();
        m_info.setStatus(DLTaskInfo::INFO_STOPPED);
        saveInfo();
    }
    m_lock.unlock();
    m_dispatch->dispatchDownloadStatus(m_uuid, reported, false);
}

void DLTask::abort()
{
    stopRun(TASK_STOPPED, DLStatusEvent::DL_STOPPED);
}

void DLTask::suspend()
{
    abort();
}

void DLTask::resume()
{
    if (hasPeers()) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't resume as download peer still exists!!";
        return;
    }
    if (m_bytesFileSize < 1) {
        start();
        return;
    }
    m_errorString.clear();
    m_status = TASK_DOWNLOADING;
    QMutexLocker locker(&m_lock);
    initTaskInfo();
    download();
}

bool DLTask::hasPeers() const
{
    return !m_slots.isEmpty();
}

// Aborting a reply ends it at once (its finished signal is emitted inside
// abort()), so the connections are over when this returns and no event loop
// has to run while the lock is held: nothing can re-enter it.
void DLTask::stopPeers()
{
    for (Slot &slot : m_slots) {
        DLTaskPeer *peer = slot.peer;
        if (!peer)
            continue;
        if (!peer->isFinished())
            peer->abort();
        if (!peer->isFinished())
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << peer->hash() << "did not end on abort";
        // A stopped connection wrote what it had received: counted now, the
        // record stored next holds it (its report only repeats the count).
        if (!slot.retryPending)
            slot.stored = m_bytesFileSize > 0 ? qMin(peer->storedCount(), slot.segment.blockSize()) : peer->storedCount();
    }
    // A finished task's counts are final.
    if (!m_slots.isEmpty() && m_status != TASK_FINISHED)
        recomputeDownloaded();
}

void DLTask::deletePeers()
{
    QList<DLTaskPeer *> peers;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slot.peer)
            peers.append(slot.peer);
    }
    m_slots.clear();
    qDeleteAll(peers);
}

// A status report may come after a later call (resume) changed m_status again;
// then the run it ends is already over and the new run's connections stay.
void DLTask::endRunIfStill(TaskStatus ended)
{
    if (m_status != ended)
        return;
    m_info.setStatus(DLTaskInfo::INFO_STOPPED);
    QMutexLocker locker(&m_lock);
    stopPeers();
    deletePeers();
}

// ---- events -----------------------------------------------------------------

bool DLTask::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case FileSizeEvent::TypeId: {
        auto *e = static_cast<FileSizeEvent *>(event);
        if (m_probe && e->probeRun() != 0 && e->probeRun() != m_probe->currentRun()) {
            // A run that a later start() replaced: its (normally -1) result
            // must not set up a download of unknown size.
            qCDebug(lcDownloader) << Q_FUNC_INFO << "ignore result of an earlier probe run" << e->fileSize();
            return true;
        }
        m_bytesFileSize = e->fileSize();
        if (!e->downloadUrl().isEmpty())
            m_request.setDownloadUrl(e->downloadUrl());
        m_probeEtag = e->etag();
        m_probeLastModified = e->lastModified();
        Q_EMIT initFileSize(m_bytesFileSize);
        if (m_status != TASK_DOWNLOADING)
            return true;
        if (m_bytesFileSize < 0 && m_restored && !m_info.isEmpty() && m_info.totalSize() > 0) {
            // Its bytes and counts stay exactly as they are: a later resume,
            // with the service reachable again, fetches only what is missing.
            failTask(e->failureText());
            return true;
        }
        QMutexLocker locker(&m_lock);
        if (!hasPeers()) {
            initTaskInfo();
            download();
        }
        return true;
    }
    case DLProgressEvent::TypeId: {
        auto *e = static_cast<DLProgressEvent *>(event);
        if (m_status == TASK_FINISHED)
            return true;
        Slot *slot = findSlot(e->hash());
        if (!slot)
            return true;
        // A segment shortened by a split never counts beyond its new end.
        const quint64 stored = m_bytesFileSize > 0 ? qMin(static_cast<quint64>(e->downloadedCount()), slot->segment.blockSize())
                                                   : static_cast<quint64>(e->downloadedCount());
        m_bytesDownloaded += static_cast<qint64>(stored) - static_cast<qint64>(slot->stored);
        slot->stored = stored;
        slot->windowBytes += e->bytesReceived();
        m_bytesReceived += e->bytesReceived();
        m_info.setReadySize(m_bytesDownloaded);
        if (m_bytesDownloaded - m_lastSavedCount >= CheckpointBytes && m_sinceSave.elapsed() >= 50)
            saveProgress();
        Q_EMIT downloadProgress(m_uuid, m_bytesReceived, m_bytesDownloaded, m_bytesFileSize);
        return true;
    }
    case DLStatusEvent::TypeId: {
        auto *e = static_cast<DLStatusEvent *>(event);
        if (e->isTaskPeerEvent()) {
            handlePeerStatus(e->hash(), e->status());
            return true;
        }
        // Each report below was caused by a call that set m_status at once.
        // If a later call (resume) changed it again, the report is still
        // made, but the new run's connections are left alone.
        TaskStatus reported = m_status;
        switch (e->status()) {
        case DLStatusEvent::DL_STARTED:
            if (m_status == TASK_DOWNLOADING)
                m_info.setStatus(DLTaskInfo::INFO_RUNNING);
            reported = TASK_DOWNLOADING;
            break;
        case DLStatusEvent::DL_STOPPED:
            reported = TASK_STOPPED;
            endRunIfStill(TASK_STOPPED);
            break;
        case DLStatusEvent::DL_FINISHED:
            reported = TASK_FINISHED;
            endRunIfStill(TASK_FINISHED);
            break;
        case DLStatusEvent::DL_FAILED:
            reported = TASK_FAILED;
            // The connections go, so resume() can set up new ones.
            endRunIfStill(TASK_FAILED);
            break;
        case DLStatusEvent::DL_NONE:
            break;
        }
        Q_EMIT statusChanged(m_uuid, reported);
        return true;
    }
    case DLTaskInfoEvent::TypeId: {
        auto *e = static_cast<DLTaskInfoEvent *>(event);
        if (e->hash() == m_uuid)
            Q_EMIT taskInfoChanged(m_uuid, e->taskInfo());
        return true;
    }
    default:
        break;
    }
    return QObject::event(event);
}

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

// Holds one of the task's connections: receiving, or waiting for its retry.
bool DLTask::slotBusy(const Slot &slot) const
{
    return slot.peer && (!slot.ended || slot.retryPending);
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
    slot->ended = true;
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
            slot->stalled = false;
            // What a free connection does: this one's pace over its whole run,
            // when that was long enough to say (a short one is mostly the
            // server's first burst).
            const qint64 took = DLTimings::nowMs() - slot->startedAt;
            slot->speedKnown = took >= 1000;
            if (slot->speedKnown)
                slot->speed = 1000.0 * static_cast<double>(slot->stored - qMin(slot->stored, slot->storedAtStart))
                    / static_cast<double>(took);
            fillConnections();
            return;
        }
    } else if (status != DLStatusEvent::DL_FAILED) {
        return;
    }
    handleSlotFailure(*slot);
}

bool DLTask::isPermanentStatus(int status, const QUrl &url) const
{
    if (status < 400 || status >= 500)
        return false;
    // Worth asking again: a time-out, too many requests, a range the file
    // may still grow into.
    if (status == 408 || status == 429 || status == 416)
        return false;
    // The service may refuse a session for a moment; any other host's
    // refusal is its last word.
    if ((status == 401 || status == 403) && m_request.effectiveCookieHosts().contains(url.host().toLower()))
        return false;
    return true;
}

void DLTask::handleSlotFailure(Slot &slot)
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
            failTask(QStringLiteral("No reply for a segment request"));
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
        if (isPermanentStatus(peer->httpStatus(), slot.url)) {
            failTask(QStringLiteral("HTTP status %1 for %2").arg(peer->httpStatus()).arg(logUrl(slot.url.toString())));
            return;
        }
        scheduleRetry(slot, peer->errorText());
        return;
    case DLTaskPeer::Failure::Network:
    case DLTaskPeer::Failure::None:
        slot.rangeRefusals = 0;
        scheduleRetry(slot, slot.stalled ? QStringLiteral("no byte for %1 ms").arg(DLTimings::stallTimeoutMs())
                                         : peer->errorText());
        return;
    }
}

void DLTask::scheduleRetry(Slot &slot, const QString &why)
{
    // Only getting further than before earns new attempts: a connection
    // that is cut at the same place every time ends after the retries.
    if (slot.stored > slot.best) {
        slot.best = slot.stored;
        slot.retries = 0;
    }
    if (slot.retries >= MaxSegmentRetries) {
        failTask(QStringLiteral("A segment failed %1 times, last: %2").arg(slot.retries + 1).arg(why));
        return;
    }
    const int delay = DLTimings::retryBasePauseMs() << slot.retries;
    ++slot.retries;
    slot.retryPending = true;
    slot.stalled = false;
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << slot.peer->hash() << "failed at"
                            << slot.segment.startIndex() + slot.stored << "(" << why << ") retry" << slot.retries << "in"
                            << delay << "ms";
    const quint64 generation = m_generation;
    const int id = slot.id;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, id, generation]() { restartSlot(id, generation); });
}

void DLTask::restartSlot(int id, quint64 generation)
{
    if (m_status != TASK_DOWNLOADING || generation != m_generation)
        return;
    Slot *slot = findSlotById(id);
    if (!slot || !slot->retryPending)
        return;
    slot->retryPending = false;
    slot->redirects = 0;
    slot->url = QUrl(m_request.downloadUrl());
    if (slotComplete(*slot)) {
        // Another connection took over what was left.
        fillConnections();
        return;
    }
    if (!startSlot(*slot))
        failTask(QStringLiteral("No reply for a segment request"));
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
    slot.stalled = false;
    slot.ended = false;
    slot.windowBytes = 0;
    slot.ticks = 0;
    slot.speed = -1;
    slot.speedKnown = false;
    slot.startedAt = DLTimings::nowMs();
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
    int busy = 0;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slotBusy(slot))
            ++busy;
    }
    for (int i = 0; i < m_slots.size() && busy < limit; ++i) {
        Slot &slot = m_slots[i];
        // Segments that had a connection are started again by its end's
        // handling (a retry), not here.
        if (slot.peer || slotComplete(slot))
            continue;
        if (!startSlot(slot)) {
            failTask(QStringLiteral("No reply for a segment request"));
            return;
        }
        ++busy;
    }
    while (busy < limit && m_bytesFileSize > 0 && !m_noRange && splitSlowest())
        ++busy;
}

// The segment expected to finish last gives up the end of what it still has
// to fetch to a new segment with a connection of its own. Its share is the
// middle, or less when it is far slower than the others, so that both are
// expected to end together.
bool DLTask::splitSlowest()
{
    // What a free connection is expected to do: what the best one did
    // (speeds are smoothed, and set for a finished one only after a second).
    double freeSpeed = 0;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slot.speedKnown)
            freeSpeed = qMax(freeSpeed, slot.speed);
    }

    int chosen = -1;
    double longest = -1;
    quint64 chosenLeft = 0;
    quint64 chosenKeep = 0;
    for (int i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots.at(i);
        if (!slot.peer || slotComplete(slot) || !slotBusy(slot))
            continue;
        // An end not handled yet may already hold the whole range.
        if (slot.peer->isFinished() && !slot.retryPending)
            continue;
        // A running connection may hold bytes the task has not counted yet.
        const quint64 left = slot.peer->isFinished() ? slot.segment.blockSize() - qMin(slot.segment.blockSize(), slot.stored)
                                                     : slot.peer->remaining();
        const bool stuck = slot.retryPending || slot.stalled;
        // One quiet moment is no measure: a speed counts after a second.
        const double speed = stuck ? 0 : (slot.speedKnown ? slot.speed : -1);
        quint64 keep = left / 2;
        if (speed >= 0 && freeSpeed > speed)
            keep = static_cast<quint64>(static_cast<double>(left) * speed / (speed + freeSpeed));
        if (stuck)
            keep = 0;
        const bool slow = stuck || (speed >= 0 && freeSpeed > 4 * speed);
        // A running connection gives up a part only when there is enough
        // left: what is on its way to it is lost when its end moves.
        if (left < (stuck ? MinSlowSplitBytes : MinSplitBytes))
            continue;
        keep = qBound<quint64>(slow ? 0 : MinSlowSplitBytes / 2, keep, left / 2);
        if (!slot.peer->isFinished()) {
            // What is already on its way to this connection stays its own,
            // or it would arrive for nothing; with little more than that
            // left, a split gains nothing.
            const quint64 inFlight = slot.peer->bufferedBytes() + static_cast<quint64>(qMax(0.0, slot.speed));
            if (2 * inFlight > left)
                continue;
            keep = qMax(keep, inFlight);
        }
        const double pace = speed > 0 ? speed : (speed < 0 && freeSpeed > 0 ? freeSpeed : 0);
        const double expected = pace > 0 ? static_cast<double>(left) / pace : std::numeric_limits<double>::max();
        if (expected > longest) {
            longest = expected;
            chosen = i;
            chosenLeft = left;
            chosenKeep = keep;
        }
    }
    if (chosen < 0)
        return false;

    Slot &target = m_slots[chosen];
    const quint64 oldEnd = target.segment.endIndex();
    const quint64 newEnd = oldEnd - (chosenLeft - chosenKeep);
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
    qCDebug(lcDownloader) << Q_FUNC_INFO << "split at" << newEnd + 1 << "keeping" << chosenKeep << "of" << chosenLeft
                          << "speed" << target.speed << "free" << freeSpeed << "buffered"
                          << (target.peer->isFinished() ? 0 : target.peer->bufferedBytes());
    const bool targetDone = !target.peer->isFinished() && target.peer->remaining() == 0;
    DLTaskPeer *targetPeer = target.peer;
    m_slots.insert(chosen + 1, taken);
    if (!startSlot(m_slots[chosen + 1])) {
        failTask(QStringLiteral("No reply for a segment request"));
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
        failTask(QStringLiteral("No reply for a segment request"));
}

// The server says (If-Range) that the stored bytes are of an older version of
// the file: all of it is fetched again, as a fresh download of the new one.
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

void DLTask::failTask(const QString &reason)
{
    if (m_status != TASK_DOWNLOADING)
        return;
    m_errorString = reason;
    qCWarning(lcDownloader).noquote() << Q_FUNC_INFO << "Download failed:" << reason << "task" << m_uuid;
    stopRun(TASK_FAILED, DLStatusEvent::DL_FAILED);
}

void DLTask::recomputeDownloaded()
{
    qint64 sum = 0;
    for (const Slot &slot : qAsConst(m_slots))
        sum += static_cast<qint64>(slot.stored);
    m_bytesDownloaded = sum;
    m_info.setReadySize(m_bytesDownloaded);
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
        ++slot.ticks;
        slot.speedKnown = now - slot.startedAt >= 1000;
        if (now - slot.peer->lastActivityMs() >= stallMs) {
            slot.stalled = true;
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
    int busy = 0;
    for (const Slot &slot : qAsConst(m_slots)) {
        if (slotBusy(slot))
            ++busy;
    }
    if (busy < m_request.preferThreadCount())
        fillConnections();
}

// ---- set-up -----------------------------------------------------------------

void DLTask::initTaskInfo()
{
    if (m_bytesFileSize < 1)
        m_request.setPreferThreadCount(1);
    else
        m_request.setPreferThreadCount(static_cast<int>(
            qBound<qint64>(1, m_request.preferThreadCount(), qMin<qint64>(m_bytesFileSize, std::numeric_limits<int>::max()))));

    m_request.setSaveName(adjustSaveName(m_request));
    m_info.clear();
    m_noRange = false;

    // A stored record of this download: this task's own one first (a resume
    // continues it), otherwise the first that matches.
    DLTaskInfo found;
    bool matched = false;
    bool own = false;
    if (m_db) {
        const QUrl requestUrl(m_request.requestUrl());
        const QString filePath = m_request.filePath();
        const QList<DLTaskInfo> records = m_db->list();
        for (const DLTaskInfo &record : records) {
            if (QUrl(record.requestUrl()) != requestUrl || record.filePath() != filePath
                || record.totalSize() != m_bytesFileSize)
                continue;
            if (record.identifier() == m_uuid) {
                found = record;
                matched = own = true;
                break;
            }
            if (!matched) {
                found = record;
                matched = true;
            }
        }
    }
    if (matched)
        m_info = found;

    if (matched && !m_restored && !own) {
        // Someone else's download of the same file to the same place: leave
        // it alone and download afresh under a numbered name.
        m_request.setSaveName(constructFileNameSuffix(found.filePath()));
        m_info.clear();
        matched = false;
    }
    if (matched && m_info.peerList().isEmpty()) {
        m_info.clear();
        matched = false;
    }

    if (matched) {
        const QString partial = m_info.filePath() + PEER_TAG;
        const QFileInfo partialInfo(partial);
        const bool changed = (!m_info.etag().isEmpty() && !m_probeEtag.isEmpty() && m_info.etag() != m_probeEtag)
            || (!m_info.lastModified().isEmpty() && !m_probeLastModified.isEmpty()
                && m_info.lastModified() != m_probeLastModified);
        QList<DLTaskPeerInfo> segments = m_info.peerList();
        if (changed) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "The file changed on the server since its bytes were stored,"
                                    << "starting over" << m_uuid;
        }
        // Counts only mean something with the bytes they count.
        const quint64 partialSize = partialInfo.exists() ? static_cast<quint64>(partialInfo.size()) : 0;
        bool damaged = false;
        for (DLTaskPeerInfo &segment : segments) {
            if (changed || !partialInfo.exists()) {
                segment.setCompletedCount(0);
            } else if (segment.dlCompleted() > 0 && segment.startIndex() + segment.dlCompleted() > partialSize) {
                // Shorter than what was written: this segment's bytes are not all there.
                segment.setCompletedCount(0);
                damaged = true;
            }
        }
        if (damaged)
            qCWarning(lcDownloader) << Q_FUNC_INFO << "The partial file is shorter than its record, fetching the"
                                    << "missing segments again" << partial;
        if (changed && partialInfo.exists())
            QFile::resize(partial, 0);
        m_info.setPeerList(segments);
        if (changed || m_info.etag().isEmpty() || m_info.lastModified().isEmpty()) {
            m_info.setEtag(m_probeEtag);
            m_info.setLastModified(m_probeLastModified);
        }
        qint64 ready = 0;
        for (const DLTaskPeerInfo &segment : m_info.peerList())
            ready += static_cast<qint64>(segment.dlCompleted());
        m_info.setReadySize(ready);
        m_info.setDownloadUrl(m_request.downloadUrl());
    } else {
        m_request.setSaveName(adjustSaveName(m_request));
        if (destinationUsedByOtherRecord(m_request.filePath())) {
            // Another stored download (of another size) ends here: its
            // partial file is not ours to write into.
            const QFileInfo info(m_request.filePath());
            for (int k = 0;; ++k) {
                const QString candidate = numberedPath(info, k);
                if (!QFile::exists(candidate) && !destinationUsedByOtherRecord(candidate)) {
                    m_request.setSaveName(QFileInfo(candidate).fileName());
                    break;
                }
            }
        }
        const QString partial = m_request.filePath() + PEER_TAG;
        if (QFile::exists(partial)) {
            // Left over with no record that counts its bytes: start it empty.
            qCDebug(lcDownloader) << Q_FUNC_INFO << "reset stale partial file" << partial;
            QFile::resize(partial, 0);
        }
        m_info.setDownloadUrl(m_request.downloadUrl());
        m_info.setRequestUrl(m_request.requestUrl());
        m_info.setFilePath(m_request.filePath());
        m_info.setPeerList(splitSegments(m_bytesFileSize, m_request.preferThreadCount(), partial));
        m_info.setReadySize(0);
        m_info.setTotalSize(m_bytesFileSize);
        m_info.setEtag(m_probeEtag);
        m_info.setLastModified(m_probeLastModified);
    }

    m_info.setGroup(m_request.group());
    if (!m_info.isEmpty()) {
        m_info.setStatus(DLTaskInfo::INFO_STOPPED);
        m_info.setIdentifier(m_uuid);
        if (m_db) {
            m_db->appendTaskInfo(m_info);
            m_db->flush();
        }
    }
    m_bytesDownloaded = m_info.readySize();
    m_bytesReceived = 0;
    m_bytesStartOffest = 0;
    m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
}

QNetworkReply *DLTask::sendSegmentRequest(const Slot &slot)
{
    const QUrl url = slot.url.isValid() ? slot.url : QUrl(m_request.downloadUrl());
    QNetworkRequest request(url);
    DLTaskHeaderReader::applyRawHeaders(request, url, m_request.rawHeaders(), m_request.effectiveCookieHosts());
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
    return m_manager->get(request);
}

void DLTask::download()
{
    ++m_generation;
    m_startedOver = false;
    setUpSlots();
    // Complete segments get no request.
    fillConnections();
    if (m_status != TASK_DOWNLOADING)
        return;
    m_info.setStatus(DLTaskInfo::INFO_RUNNING);
    if (m_db) {
        m_db->appendTaskInfo(m_info);
        m_db->flush();
    }
    m_lastSavedCount = m_bytesDownloaded;
    m_sinceSave.start();
    m_sinceTick.start();
    m_tickTimer->start(qBound(10, qMin(DLTimings::checkpointIntervalMs(), DLTimings::stallTimeoutMs() / 4), 250));
    m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_STARTED, false);
    m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
    checkCompletionLater();
}

void DLTask::setUpSlots()
{
    m_slots.clear();
    QList<DLTaskPeerInfo> segments = m_info.peerList();
    std::stable_sort(segments.begin(), segments.end(), [](const DLTaskPeerInfo &a, const DLTaskPeerInfo &b) {
        return a.startIndex() < b.startIndex();
    });
    for (const DLTaskPeerInfo &segment : qAsConst(segments)) {
        Slot slot;
        slot.id = ++m_nextSlotId;
        slot.segment = segment;
        slot.stored = segment.dlCompleted();
        slot.best = slot.stored;
        slot.url = QUrl(m_request.downloadUrl());
        m_bytesStartOffest += static_cast<qint64>(slot.stored);
        m_slots.append(slot);
    }
    recomputeDownloaded();
}

// Every segment may have been complete already (a crash just before the
// rename): then no connection reports, and the task finishes by itself.
void DLTask::checkCompletionLater()
{
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation]() {
        if (m_status != TASK_DOWNLOADING || generation != m_generation || m_bytesFileSize < 1)
            return;
        for (const Slot &slot : qAsConst(m_slots)) {
            if (slot.peer)
                return;
        }
        if (!allPeerCompleted())
            return;
        managerFinishedFile();
        QMutexLocker locker(&m_lock);
        stopPeers();
        deletePeers();
    });
}

// ---- progress and the end ---------------------------------------------------

QList<DLTaskPeerInfo> DLTask::currentSegments(bool complete) const
{
    QList<DLTaskPeerInfo> segments;
    for (const Slot &slot : qAsConst(m_slots)) {
        DLTaskPeerInfo segment = slot.segment;
        segment.setCompletedCount(complete ? segment.blockSize() : slot.stored);
        segments.append(segment);
    }
    return segments;
}

void DLTask::saveInfo(bool notify)
{
    if (!m_slots.isEmpty())
        m_info.setPeerList(currentSegments(false));
    m_info.setReadySize(m_bytesDownloaded);
    if (m_db) {
        m_db->appendTaskInfo(m_info);
        m_db->flush();
    }
    m_lastSavedCount = m_bytesDownloaded;
    m_sinceSave.restart();
    if (notify)
        m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
}

// The counts only ever count bytes a connection has already written to the
// partial file, so storing them now never claims bytes a crash could lose.
// Not a change of the task list: nobody is told.
void DLTask::saveProgress()
{
    m_sinceSave.restart();
    if (m_status != TASK_DOWNLOADING || m_slots.isEmpty() || m_bytesDownloaded == m_lastSavedCount)
        return;
    m_info.setPeerList(currentSegments(false));
    m_info.setReadySize(m_bytesDownloaded);
    m_lastSavedCount = m_bytesDownloaded;
    if (m_db) {
        m_db->updateTaskInfo(m_info);
        m_db->checkpoint();
    }
}

bool DLTask::allPeerCompleted()
{
    if (m_bytesFileSize > 0)
        return m_bytesDownloaded == m_bytesFileSize;
    for (const Slot &slot : qAsConst(m_slots)) {
        const qint64 block = static_cast<qint64>(slot.segment.endIndex() + 1 - slot.segment.startIndex());
        if (!(block < 1 || static_cast<quint64>(block) == slot.stored))
            return false;
    }
    return true;
}

void DLTask::managerFinishedFile()
{
    // Every byte is counted, and no segment counts more than its own bytes, so
    // each segment is complete: a connection still open has nothing left to
    // deliver.
    for (const Slot &slot : qAsConst(m_slots)) {
        DLTaskPeer *peer = slot.peer;
        if (!peer)
            continue;
        if (!peer->isFinished())
            peer->abort();
        if (!peer->isFinished()) {
            qCCritical(lcDownloader) << Q_FUNC_INFO << "Manager finish error as some download peer not finish!!!";
            abort();
            return;
        }
    }

    // The file gets its name before the record goes: if it cannot, the task
    // failed and keeps its record, so the bytes are not forgotten.
    const QString finalPath = m_request.filePath();
    const QString partialPath = finalPath + PEER_TAG;
    const bool partialExists = QFile::exists(partialPath);
    const bool finalExists = QFile::exists(finalPath);
    bool named = false;
    if (!partialExists && !finalExists) {
        qCWarning(lcDownloader).noquote() << Q_FUNC_INFO
                                          << QStringLiteral("Download finished, but we can't find tmp file [%1] now").arg(partialPath);
    } else if (partialExists && !finalExists) {
        // Without a size the body's end is the file's end: nothing beyond it
        // (left by an earlier, longer attempt) belongs to the file.
        if (m_bytesFileSize < 1 && QFileInfo(partialPath).size() > m_bytesDownloaded)
            QFile::resize(partialPath, m_bytesDownloaded);
        const qint64 partialSize = QFileInfo(partialPath).size();
        if (m_bytesFileSize < 1 || partialSize == m_bytesFileSize) {
            QFile partial(partialPath);
            if (partial.rename(finalPath))
                named = true;
            else
                qCWarning(lcDownloader) << Q_FUNC_INFO << "Rename download file error " << partial.errorString();
        } else {
            qCWarning(lcDownloader).noquote()
                << Q_FUNC_INFO
                << QStringLiteral("Download finished, but downloaded file size [%1], not equal as prefer size [%2]")
                       .arg(partialSize)
                       .arg(m_bytesDownloaded);
        }
    } else {
        qCWarning(lcDownloader).noquote() << Q_FUNC_INFO
                                          << QStringLiteral("Download finished, but [%1] exists already").arg(finalPath);
    }
    if (!named) {
        failTask(QStringLiteral("The finished file can't get its name"));
        return;
    }

    m_tickTimer->stop();
    if (m_bytesFileSize > 0) {
        m_info.setPeerList(currentSegments(true));
        m_bytesDownloaded = m_bytesFileSize;
    }
    reportFinished();
}

} // namespace DURovevizadu
