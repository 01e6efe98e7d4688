#include "downloader/DLTask.h"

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

#include "downloader/DLFileNames.h"
#include "downloader/DLSegmentPlan.h"
#include "downloader/DLTaskEvents.h"
#include "downloader/DLTaskHeaderReader.h"
#include "downloader/DLTaskPeer.h"
#include "downloader/DLTaskStateDispatch.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "downloader/DownloaderLogging.h"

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
    if (!info.filePath().isEmpty())
        m_ownPartial = info.filePath() + PEER_TAG;
}

void DLTask::init(DLTransmissionDatabase *db)
{
    registerDownloaderMetaTypes();
    m_db = db;
    m_managers.append(new QNetworkAccessManager(this));
    m_dispatch = new DLTaskStateDispatch(this);
    m_tickTimer = new QTimer(this);
    connect(m_tickTimer, &QTimer::timeout, this, &DLTask::onTick);
}

DLTask::~DLTask()
{
    // A file being named is named whole; its record, not yet removed, then
    // finds it in place on the next start.
    if (m_naming.valid())
        m_naming.wait();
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
    for (QNetworkAccessManager *manager : qAsConst(m_managers))
        manager->deleteLater();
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
bool DLTask::isWaitingForServer() const { return m_waitingForServer; }

// ---- names and segments -----------------------------------------------------

bool DLTask::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString DLTask::adjustSaveName(const DLRequest &request)
{
    const QString path = request.filePath();
    if (path.isEmpty())
        return request.saveName();
    const QString free = DLFileNames::firstFree(path, false, [](const QString &p) { return QFile::exists(p); });
    return free == path ? request.saveName() : QFileInfo(free).fileName();
}

QString DLTask::constructFileNameSuffix(const QString &filePath)
{
    if (filePath.isEmpty()) {
        qCCritical(lcDownloader) << Q_FUNC_INFO << "Basename is empty!!!!";
        return QString();
    }
    return QFileInfo(DLFileNames::firstFree(filePath, true, [](const QString &p) { return QFile::exists(p); })).fileName();
}

QList<DLTaskPeerInfo> DLTask::splitSegments(qint64 fileSize, int count, const QString &partialPath)
{
    return DLSegmentPlan::splitSegments(fileSize, count, partialPath);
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
    if (m_namingBusy)
        return;
    m_errorString.clear();
    m_status = TASK_DOWNLOADING;
    if (finishIfAlreadyInPlace())
        return;
    if (!m_probe) {
        m_probe = new DLTaskHeaderReader(&m_request, m_dispatch, this);
        connect(m_probe, &DLTaskHeaderReader::serverAskedToWait, this, [this](bool waiting, quint32 run) {
            if (m_probe && run == m_probe->currentRun()) {
                m_probeWaiting = waiting;
                updateWaiting();
            }
        });
    }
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
    if (m_namingBusy) {
        qCDebug(lcDownloader) << Q_FUNC_INFO << "Every byte is there and the file is being named; it ends finished" << m_uuid;
        return;
    }
    m_status = status;
    m_tickTimer->stop();
    ++m_generation;
    updateWaiting();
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
    if (hasPeers() || m_namingBusy) {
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
        if (!slot.waiting())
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
        m_probeWaiting = false;
        updateWaiting();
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
        if (slot->firstByteAfterMs < 0 && e->bytesReceived() > 0)
            slot->firstByteAfterMs = DLTimings::nowMs() - slot->startedAt;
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

// Waiting for the server: no connection receives, and at least one segment
// waits because the server asked it to.
void DLTask::updateWaiting()
{
    bool receiving = false;
    bool asked = m_probeWaiting;
    for (const Slot &slot : qAsConst(m_slots)) {
        receiving = receiving || slot.state == Slot::State::Receiving;
        asked = asked || slot.state == Slot::State::WaitingServer;
    }
    const bool waiting = m_status == TASK_DOWNLOADING && asked && !receiving;
    if (waiting == m_waitingForServer)
        return;
    m_waitingForServer = waiting;
    Q_EMIT waitingForServerChanged(m_uuid, waiting);
}

void DLTask::failTask(const QString &reason)
{
    if (m_status != TASK_DOWNLOADING)
        return;
    m_errorString = reason;
    qCWarning(lcDownloader).noquote() << Q_FUNC_INFO << "Download failed:" << reason << "task" << m_uuid;
    stopRun(TASK_FAILED, DLStatusEvent::DL_FAILED);
}


} // namespace DURovevizadu
