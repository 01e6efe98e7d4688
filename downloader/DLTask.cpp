#include "DLTask.h"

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
    m_request.setPreferThreadCount(info.peerList().size());
    m_request.setRequestUrl(info.requestUrl());
    m_request.setSaveName(file.fileName());
    m_request.setSavePath(file.absolutePath());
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
    m_saveTimer = new QTimer(this);
    m_saveTimer->setInterval(ProgressSaveIntervalMs);
    connect(m_saveTimer, &QTimer::timeout, this, &DLTask::saveProgress);
}

DLTask::~DLTask()
{
    m_saveTimer->stop();
    {
        QMutexLocker locker(&m_lock);
        if (!m_peers.isEmpty()) {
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
        m_status = TASK_FAILED;
        m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_FAILED, false);
        return;
    }
    m_status = TASK_DOWNLOADING;
    if (!m_probe)
        m_probe = new DLTaskHeaderReader(&m_request, m_dispatch, this);
    if (m_probe->isRunning())
        m_probe->abort();
    m_probe->initFileSize();
}

// The peers are stopped and the record saved at once; the report of the end
// follows through the dispatcher, as for every status change.
void DLTask::stopRun(TaskStatus status, DLStatusEvent::DLStatus reported)
{
    m_status = status;
    m_saveTimer->stop();
    m_lock.lock();
    if (!m_peers.isEmpty()) {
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
    if (!m_peers.isEmpty()) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't resume as download peer still exists!!";
        return;
    }
    if (m_bytesFileSize < 1) {
        start();
        return;
    }
    m_status = TASK_DOWNLOADING;
    QMutexLocker locker(&m_lock);
    initTaskInfo();
    download();
}

// Aborting a reply ends it at once (its finished signal is emitted inside
// abort()), so the connections are over when this returns and no event loop
// has to run while the lock is held: nothing can re-enter it.
void DLTask::stopPeers()
{
    for (DLTaskPeer *peer : qAsConst(m_peers)) {
        if (!peer->isFinished())
            peer->abort();
        if (!peer->isFinished())
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << peer->hash() << "did not end on abort";
    }
}

void DLTask::deletePeers()
{
    const QList<DLTaskPeer *> peers = m_peers;
    m_peers.clear();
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
        Q_EMIT initFileSize(m_bytesFileSize);
        if (m_status == TASK_DOWNLOADING) {
            QMutexLocker locker(&m_lock);
            if (m_peers.isEmpty()) {
                initTaskInfo();
                download();
            }
        }
        return true;
    }
    case DLProgressEvent::TypeId: {
        auto *e = static_cast<DLProgressEvent *>(event);
        m_bytesReceived += e->bytesReceived();
        m_progress.insert(e->hash(), static_cast<quint64>(e->downloadedCount()));
        recomputeDownloaded();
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
    DLTaskPeer *peer = findPeer(hash);
    if (!peer)
        return;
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
        if (m_bytesFileSize < 1 || m_progress.value(hash) >= peer->info().blockSize())
            return;
    } else if (status != DLStatusEvent::DL_FAILED) {
        return;
    }
    scheduleRetry(peer);
}

DLTaskPeer *DLTask::findPeer(const QString &hash) const
{
    for (DLTaskPeer *peer : m_peers) {
        if (peer->hash() == hash)
            return peer;
    }
    return nullptr;
}

void DLTask::scheduleRetry(DLTaskPeer *peer)
{
    const QString hash = peer->hash();
    int &attempts = m_retries[hash];
    if (peer->doneCount() > 0)
        attempts = 0;
    if (attempts >= MaxSegmentRetries) {
        failTask(QStringLiteral("Segment %1 failed %2 times").arg(hash).arg(attempts + 1));
        return;
    }
    const int delay = RetryBaseDelayMs << attempts;
    ++attempts;
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << hash << "failed at" << peer->info().rangeStart() + peer->doneCount()
                            << "retry" << attempts << "in" << delay << "ms";
    const quint64 generation = m_generation;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, hash, generation]() { restartSegment(hash, generation); });
}

void DLTask::restartSegment(const QString &hash, quint64 generation)
{
    if (m_status != TASK_DOWNLOADING || generation != m_generation)
        return;
    QNetworkReply *reply = nullptr;
    {
        QMutexLocker locker(&m_lock);
        const int index = m_peers.indexOf(findPeer(hash));
        if (index < 0 || !m_peers.at(index)->isFinished())
            return;
        DLTaskPeer *old = m_peers.at(index);
        DLTaskPeerInfo segment = old->info();
        if (m_bytesFileSize < 1) {
            // Without a size nothing can be asked for by range: start over.
            segment.setCompletedCount(0);
            m_progress.insert(hash, 0);
            recomputeDownloaded();
            QFile::resize(segment.filePath(), 0);
        } else {
            segment.setCompletedCount(m_progress.value(hash, segment.completedCount()));
        }
        reply = sendSegmentRequest(segment);
        if (reply) {
            m_peers[index] = new DLTaskPeer(m_dispatch, segment, reply, nullptr);
            delete old;
            return;
        }
    }
    qCCritical(lcDownloader) << Q_FUNC_INFO << "No QNetworkReply， download cant start";
    failTask(QStringLiteral("No reply for segment %1").arg(hash));
}

void DLTask::failTask(const QString &reason)
{
    if (m_status != TASK_DOWNLOADING)
        return;
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Download failed:" << reason << "task" << m_uuid;
    stopRun(TASK_FAILED, DLStatusEvent::DL_FAILED);
}

void DLTask::recomputeDownloaded()
{
    qint64 sum = 0;
    for (auto it = m_progress.constBegin(); it != m_progress.constEnd(); ++it)
        sum += static_cast<qint64>(it.value());
    m_bytesDownloaded = sum;
    m_info.setReadySize(m_bytesDownloaded);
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
        // Counts only mean something with the bytes they count; and without a
        // size no segment can be continued by range.
        if (!QFile::exists(partial) || m_bytesFileSize < 1) {
            QList<DLTaskPeerInfo> segments = m_info.peerList();
            for (DLTaskPeerInfo &segment : segments)
                segment.setCompletedCount(0);
            m_info.setPeerList(segments);
            if (QFile::exists(partial))
                QFile::resize(partial, 0);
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
    }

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

QNetworkReply *DLTask::sendSegmentRequest(const DLTaskPeerInfo &segment)
{
    const QUrl url(m_request.downloadUrl());
    QNetworkRequest request(url);
    DLTaskHeaderReader::applyRawHeaders(request, url, m_request.rawHeaders());
    if (m_bytesFileSize > 0)
        request.setRawHeader("Range", QStringLiteral("bytes=%1-%2").arg(segment.rangeStart()).arg(segment.endIndex()).toUtf8());
    request.setRawHeader("Connection", "keep-alive");
    return m_manager->get(request);
}

void DLTask::download()
{
    ++m_generation;
    m_progress.clear();
    m_retries.clear();
    const QList<DLTaskPeerInfo> segments = m_info.peerList();
    for (const DLTaskPeerInfo &segment : segments) {
        m_bytesStartOffest += static_cast<qint64>(segment.dlCompleted());
        QNetworkReply *reply = sendSegmentRequest(segment);
        if (!reply) {
            qCCritical(lcDownloader) << Q_FUNC_INFO << "No QNetworkReply， download cant start";
            return;
        }
        auto *peer = new DLTaskPeer(m_dispatch, segment, reply, nullptr);
        if (!peer->hash().isEmpty())
            m_progress.insert(peer->hash(), segment.dlCompleted());
        m_peers.append(peer);
    }
    recomputeDownloaded();
    m_info.setStatus(DLTaskInfo::INFO_RUNNING);
    if (m_db) {
        m_db->appendTaskInfo(m_info);
        m_db->flush();
    }
    m_lastSavedCount = m_bytesDownloaded;
    m_saveTimer->start();
    m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_STARTED, false);
    m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
}

// ---- progress and the end ---------------------------------------------------

void DLTask::saveInfo(bool notify)
{
    QList<DLTaskPeerInfo> segments;
    for (DLTaskPeer *peer : qAsConst(m_peers)) {
        DLTaskPeerInfo segment = peer->info();
        segment.setCompletedCount(m_progress.value(peer->hash(), segment.completedCount()));
        segments.append(segment);
    }
    m_info.setPeerList(segments);
    m_info.setReadySize(m_bytesDownloaded);
    if (m_db) {
        m_db->appendTaskInfo(m_info);
        m_db->flush();
    }
    m_lastSavedCount = m_bytesDownloaded;
    if (notify)
        m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
}

// The counts in the progress table only ever count bytes a connection has
// already written and flushed to the partial file, so storing them now never
// claims bytes a crash could lose.
void DLTask::saveProgress()
{
    if (m_status != TASK_DOWNLOADING || m_peers.isEmpty() || m_bytesDownloaded == m_lastSavedCount)
        return;
    if (!m_lock.tryLock())
        return;
    saveInfo(false);
    m_lock.unlock();
}

bool DLTask::allPeerCompleted()
{
    if (m_bytesFileSize > 0) {
        quint64 sum = 0;
        for (auto it = m_progress.constBegin(); it != m_progress.constEnd(); ++it)
            sum += it.value();
        return sum == static_cast<quint64>(m_bytesFileSize);
    }
    for (DLTaskPeer *peer : qAsConst(m_peers)) {
        const DLTaskPeerInfo info = peer->info();
        const qint64 block = static_cast<qint64>(info.endIndex() + 1 - info.startIndex());
        if (!(block < 1 || static_cast<quint64>(block) == m_progress.value(peer->hash())))
            return false;
    }
    return true;
}

void DLTask::managerFinishedFile()
{
    // Every byte is counted, and no segment counts more than its own bytes, so
    // each segment is complete: a connection still open (for instance the
    // request a restored task makes for a segment that was already complete)
    // has nothing left to deliver.
    for (DLTaskPeer *peer : qAsConst(m_peers)) {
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

    m_saveTimer->stop();
    m_progress.clear();
    m_status = TASK_FINISHED;
    m_info.setStatus(DLTaskInfo::INFO_STOPPED);
    m_dispatch->dispatchDownloadStatus(m_uuid, DLStatusEvent::DL_FINISHED, false);
    m_dispatch->dispatchDLTaskInfo(m_uuid, m_info);
    if (m_db) {
        m_db->removeTaskInfo(m_info);
        m_db->flush();
    }
}

} // namespace DURovevizadu
