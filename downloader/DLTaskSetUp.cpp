// Setting a download up (the stored record it continues, or a new name and
// segments), its checkpoints, and the end: the final name and the record's
// removal. What a resume starts from is decided in DLResumePlan.

#include "downloader/DLTask.h"

#include <algorithm>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "downloader/DLFileNames.h"
#include "downloader/DLResumePlan.h"
#include "downloader/DLTaskPeer.h"
#include "downloader/DLTaskStateDispatch.h"
#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabase.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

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
    m_setUpFailed = false;
    m_spotRanges.clear();

    bool own = false;
    DLTaskInfo found;
    bool matched = findStoredRecord(&found, &own);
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
        DLResumePlan::Input input;
        input.segments = m_info.peerList();
        input.recordEtag = m_info.etag();
        input.recordLastModified = m_info.lastModified();
        input.probeEtag = m_probeEtag;
        input.probeLastModified = m_probeLastModified;
        input.partialExists = partialInfo.exists();
        input.partialSize = input.partialExists ? static_cast<quint64>(partialInfo.size()) : 0;
        const DLResumePlan::Plan plan = DLResumePlan::plan(input);
        if (plan.changed)
            qCWarning(lcDownloader) << Q_FUNC_INFO << "The file changed on the server since its bytes were stored,"
                                    << "starting over" << m_uuid;
        if (plan.damaged)
            qCWarning(lcDownloader) << Q_FUNC_INFO << "The partial file is shorter than its record, fetching the"
                                    << "missing segments again" << partial;
        if (plan.changed && input.partialExists)
            QFile::resize(partial, 0);
        m_info.setPeerList(plan.segments);
        m_info.setEtag(plan.etag);
        m_info.setLastModified(plan.lastModified);
        m_info.setReadySize(plan.ready);
        m_info.setDownloadUrl(m_request.downloadUrl());
        // Validators can miss a file replaced within the same second at the
        // same size: a few stored pieces are compared with the server's
        // before the counts are trusted.
        if (m_bytesFileSize > 0 && plan.ready > 0)
            m_spotRanges = DLResumePlan::spotCheckRanges(plan.segments);
    } else {
        if (!claimDestination())
            return;
        const QString partial = m_request.filePath() + PEER_TAG;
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

// A stored record of this download (same address, place and size): this
// task's own one first (a resume continues it), otherwise the first that
// matches. False when there is none.
bool DLTask::findStoredRecord(DLTaskInfo *found, bool *own) const
{
    *own = false;
    bool matched = false;
    if (!m_db)
        return false;
    const QUrl requestUrl(m_request.requestUrl());
    const QString filePath = m_request.filePath();
    const QList<DLTaskInfo> records = m_db->list();
    for (const DLTaskInfo &record : records) {
        if (QUrl(record.requestUrl()) != requestUrl || record.filePath() != filePath
            || record.totalSize() != m_bytesFileSize)
            continue;
        if (record.identifier() == m_uuid) {
            *found = record;
            *own = true;
            return true;
        }
        if (!matched) {
            *found = record;
            matched = true;
        }
    }
    return matched;
}

// A new download picks the first name under which nothing is: no file, no
// partial file (another task's, here or in another process) and no stored
// download; it creates its partial file at once, so nobody else can pick the
// same name. False (the task failed) when no partial file can be made.
bool DLTask::claimDestination()
{
    const QString wanted = m_request.filePath();
    // This task's own partial file (an earlier run of it, whose record no
    // longer fits) is no one else's.
    auto taken = [this](const QString &path) {
        const bool ownPartial = !m_ownPartial.isEmpty() && path + PEER_TAG == m_ownPartial;
        return QFile::exists(path) || (!ownPartial && QFile::exists(path + PEER_TAG))
            || destinationUsedByOtherRecord(path);
    };
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = DLFileNames::firstFree(wanted, false, taken);
        QString error;
        if (path + PEER_TAG == m_ownPartial && QFile::exists(m_ownPartial)) {
            // No record counts its bytes now: it starts empty.
            QFile::resize(m_ownPartial, 0);
            m_request.setSaveName(QFileInfo(path).fileName());
            return true;
        }
        if (DLFileNames::claimPartialFile(path + PEER_TAG, &error)) {
            m_ownPartial = path + PEER_TAG;
            m_request.setSaveName(QFileInfo(path).fileName());
            return true;
        }
        if (!error.isEmpty()) {
            failSetUp(QStringLiteral("Can't create the partial file %1: %2").arg(path + PEER_TAG, error));
            return false;
        }
        // Another task took this name a moment ago: the next free one.
    }
    failSetUp(QStringLiteral("No free name for %1").arg(wanted));
    return false;
}

// The set-up runs under the lock that failing takes again: the failure is
// reported once it is released, and nothing is started meanwhile.
void DLTask::failSetUp(const QString &reason)
{
    m_setUpFailed = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, reason, generation]() {
            if (generation == m_generation)
                failTask(reason);
        },
        Qt::QueuedConnection);
}

void DLTask::download()
{
    if (m_setUpFailed)
        return;
    if (!m_spotRanges.isEmpty()) {
        // The connections open once the stored bytes proved to be the
        // server's (DLTaskSpotCheck.cpp).
        startSpotCheck();
        return;
    }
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

void DLTask::recomputeDownloaded()
{
    qint64 sum = 0;
    for (const Slot &slot : qAsConst(m_slots))
        sum += static_cast<qint64>(slot.stored);
    m_bytesDownloaded = sum;
    m_info.setReadySize(m_bytesDownloaded);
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
            // Never over a file that appeared under the final name meanwhile,
            // and the final name must never stand for bytes a power cut can
            // take back: data synced, then the name, then the folder that
            // holds it. The sync waits for whatever the disk has not written
            // yet (seconds for a large file on a slow disk), so it runs on a
            // thread of its own and this one goes on serving the others.
            m_tickTimer->stop();
            m_namingBusy = true;
            m_naming = std::async(std::launch::async, [this, partialPath, finalPath]() {
                QString error;
                bool named = false;
                if (!DLTransmissionDatabase::syncFileData(partialPath)) {
                    error = QStringLiteral("the partial file could not be synced");
                } else if (DLFileNames::renameNoReplace(partialPath, finalPath, &error)) {
                    named = true;
                    // Should this fail, the list that forgets the task
                    // syncs the folder again before it is written.
                    DLTransmissionDatabase::syncFolderNames(QFileInfo(finalPath).absolutePath());
                }
                QMetaObject::invokeMethod(this, [this, named, error]() { finishNaming(named, error); },
                                          Qt::QueuedConnection);
            });
            return;
        }
        qCWarning(lcDownloader).noquote()
            << Q_FUNC_INFO
            << QStringLiteral("Download finished, but downloaded file size [%1], not equal as prefer size [%2]")
                   .arg(partialSize)
                   .arg(m_bytesDownloaded);
    } else {
        qCWarning(lcDownloader).noquote() << Q_FUNC_INFO
                                          << QStringLiteral("Download finished, but [%1] exists already").arg(finalPath);
    }
    failTask(QStringLiteral("The finished file can't get its name"));
}

void DLTask::finishNaming(bool named, const QString &error)
{
    m_namingBusy = false;
    if (m_naming.valid())
        m_naming.get();
    if (m_status != TASK_DOWNLOADING)
        return;
    if (!named) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Rename download file error " << error;
        failTask(QStringLiteral("The finished file can't get its name"));
        return;
    }
    if (m_bytesFileSize > 0) {
        m_info.setPeerList(currentSegments(true));
        m_bytesDownloaded = m_bytesFileSize;
    }
    reportFinished();
}

} // namespace DURovevizadu
