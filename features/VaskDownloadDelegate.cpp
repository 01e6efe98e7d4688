#include "VaskDownloadDelegate.h"

#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "DLRequest.h"
#include "DLTaskAccessMgr.h"
#include "FeaturesLogging.h"
#include "SingletonPointer.h"
#include "VaskCookieJar.h"
#include "VaskEndpoints.h"
#include "VaskHttp.h"
#include "VaskEvent.h"

using DURovevizadu::DLRequest;
using DURovevizadu::DLTask;
using DURovevizadu::DLTaskAccessMgr;
using DURovevizadu::DLTaskInfo;
using DURovevizadu::DLTaskInfoList;

namespace {
// The engine gets the service's headers through its requests, from here.
const QByteArray kUserAgent = VaskHttp::userAgent();
const QByteArray kAccept = VaskHttp::accept();
const int kPreferThreadCount = 4;

// Tasks that were running when the program last ended (written at the end of
// a run, read once at the next start).
const QString kResumeAtStartKey = QStringLiteral("VASK_LIB/KEY_RESUME_AT_START");

QString notExistedWarning(const QString &hash)
{
    return QStringLiteral("Current hash [%1] not existed in database!!!").arg(hash);
}
} // namespace

// ---------------------------------------------------------------------------
// VaskDownloadDelegateNode

VaskDownloadDelegateNodePriv::~VaskDownloadDelegateNodePriv() = default;

VaskDownloadDelegateNode::VaskDownloadDelegateNode()
    : d(new VaskDownloadDelegateNodePriv)
{
}

VaskDownloadDelegateNode::VaskDownloadDelegateNode(const VaskDownloadDelegateNode &other) = default;
VaskDownloadDelegateNode &VaskDownloadDelegateNode::operator=(const VaskDownloadDelegateNode &other) = default;
VaskDownloadDelegateNode::~VaskDownloadDelegateNode() = default;

DLTask *VaskDownloadDelegateNode::task() const
{
    return m_task.data();
}

void VaskDownloadDelegateNode::setTask(DLTask *task)
{
    m_task = task;
}

QString VaskDownloadDelegateNode::identifier() const
{
    return d->identifier;
}

void VaskDownloadDelegateNode::setIdentifier(const QString &identifier)
{
    d->identifier = identifier;
}

DLTaskInfo VaskDownloadDelegateNode::placeholderTaskInfo() const
{
    return d->placeholderTaskInfo;
}

void VaskDownloadDelegateNode::setPlaceholderTaskInfo(const DLTaskInfo &info)
{
    d->placeholderTaskInfo = info;
}

qint64 VaskDownloadDelegateNode::elapsedTimeOffset() const
{
    return d->elapsedTimeOffset;
}

void VaskDownloadDelegateNode::setElapsedTimeOffset(qint64 value)
{
    d->elapsedTimeOffset = value;
}

bool VaskDownloadDelegateNode::operator==(const VaskDownloadDelegateNode &other) const
{
    return m_task == other.m_task && d->elapsedTimeOffset == other.d->elapsedTimeOffset
        && d->identifier == other.d->identifier;
}

bool VaskDownloadDelegateNode::operator!=(const VaskDownloadDelegateNode &other) const
{
    return !(*this == other);
}

// ---------------------------------------------------------------------------
// VaskDownloadCompleteTaskDB

VaskDownloadCompleteTaskDB::VaskDownloadCompleteTaskDB(QObject *parent)
    : DURovevizadu::DLTransmissionDatabase(parent)
{
}

VaskDownloadCompleteTaskDB::~VaskDownloadCompleteTaskDB() = default;

QString VaskDownloadCompleteTaskDB::cfgFile()
{
    return QStringLiteral("%1/complete_task.json")
        .arg(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

void VaskDownloadCompleteTaskDB::onAppendTaskInfo(const DLTaskInfo &info)
{
    dataHash()->insert(info.identifier(), info);
}

int VaskDownloadCompleteTaskDB::onRemoveTaskInfo(const DLTaskInfo &info)
{
    return dataHash()->remove(info.identifier());
}

// ---------------------------------------------------------------------------
// VaskDownloadDelegate

VaskDownloadDelegate::VaskDownloadDelegate(QObject *parent)
    : QObject(parent)
{
    m_downloadOperation.setBaseUrl(VaskBaseOperationRequest::pcsFileUrl());
    m_downloadOperation.initiate();

    m_accessMgr = new DLTaskAccessMgr(this);
    m_progressTimer = new QTimer(this);
    m_completedDB = new VaskDownloadCompleteTaskDB(this);
    // The constructor could only load the base class's file; this loads ours.
    m_completedDB->initiate();

    m_accessMgr->setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    m_accessMgr->setRawHeader(QByteArrayLiteral("Accept"), kAccept);
    // The engine knows no service: these hosts may receive the session cookie.
    m_accessMgr->setCookieHosts(VaskEndpoints::serviceHostNames());

    m_progressTimer->setInterval(1000);
    m_progressTimer->setSingleShot(false);
    connect(m_progressTimer, &QTimer::timeout, this, &VaskDownloadDelegate::onProgressTick, Qt::DirectConnection);
    connect(m_completedDB, &DURovevizadu::DLTransmissionDatabase::listChanged, this,
            [this] { parseCompletedTasks(m_completedDB->list()); }, Qt::DirectConnection);
    connect(m_accessMgr, &DLTaskAccessMgr::resumablesChanged, this, &VaskDownloadDelegate::onResumablesChanged,
            Qt::DirectConnection);

    parseDLTaskInfoList(m_accessMgr->resumables());
    setTasks(convertTaskInfoHash());
    parseCompletedTasks(m_completedDB->list());

    m_progressTimer->start();
    m_startTime = QDateTime::currentMSecsSinceEpoch();
}

VaskDownloadDelegate::~VaskDownloadDelegate()
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << "==============";
    m_progressTimer->stop();
    m_progressTimer->deleteLater();
    // Aborting lets the event loop run while connections end; nothing of that may
    // call back into a delegate that is being torn down.
    m_accessMgr->disconnect(this);
    // The engine keeps an aborted task as stopped, like one the user paused;
    // the ones that were running are named here so the next start continues
    // them (resumeInterrupted).
    QStringList running;
    for (auto it = m_nodeTable.cbegin(); it != m_nodeTable.cend(); ++it) {
        if (DLTask *task = it->task()) {
            task->disconnect(this);
            if (it->placeholderTaskInfo().status() != DLTaskInfo::INFO_STOPPED)
                running.append(it.key());
        }
    }
    QSettings().setValue(kResumeAtStartKey, running);
    const QHash<QString, VaskDownloadDelegateNode> table = m_nodeTable;
    for (const VaskDownloadDelegateNode &node : table) {
        if (DLTask *task = node.task()) {
            task->abort();
            task->deleteLater();
        }
    }
    m_nodeTable.clear();
    m_accessMgr->deleteLater();
}

QVariantList VaskDownloadDelegate::tasks() const
{
    return m_tasks;
}

QVariantList VaskDownloadDelegate::completedTasks() const
{
    return m_completedTasks;
}

void VaskDownloadDelegate::setTasks(const QVariantList &tasks)
{
    if (m_tasks == tasks)
        return;
    m_tasks = tasks;
    emit tasksChanged(m_tasks);
}

void VaskDownloadDelegate::setCompletedTasks(const QVariantList &completedTasks)
{
    if (m_completedTasks == completedTasks)
        return;
    m_completedTasks = completedTasks;
    emit completedTasksChanged(m_completedTasks);
}

QByteArray VaskDownloadDelegate::sessionCookieHeader()
{
    // The process-wide jar may still hold the list of an earlier session (a
    // logout and a new login happen through other jar instances and the cookie
    // file); the file is what the current session wrote.
    VaskCookieJar *jar = SingletonPointer<VaskCookieJar>::instance();
    jar->reload();
    return VaskCookieJar::cookieHeader(jar->cookieList());
}

QString VaskDownloadDelegate::findSameDownload(const DLRequest &request) const
{
    const QString path = request.filePath();
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        const VaskDownloadDelegateNode &node = it.value();
        QString requestUrl;
        QString filePath;
        if (DLTask *task = node.task()) {
            requestUrl = task->request().requestUrl();
            filePath = task->taskInfo().filePath();
        } else {
            requestUrl = node.placeholderTaskInfo().requestUrl();
            filePath = node.placeholderTaskInfo().filePath();
        }
        if (requestUrl != request.requestUrl())
            continue;
        if (filePath == path || m_requestedPaths.value(it.key()) == path)
            return it.key();
    }
    return QString();
}

void VaskDownloadDelegate::download(const QString &from, const QString &savePath, const QString &saveName)
{
    m_downloadOperation.setParameters(QStringLiteral("path"), from);
    const QUrl url = m_downloadOperation.initUrl();
    qCDebug(lcFeatures) << Q_FUNC_INFO << "download url is " << url.toString(QUrl::RemoveQuery);

    DLRequest request(url.toString(QUrl::FullyEncoded), savePath, saveName);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), kAccept);
    request.setRawHeader(QByteArrayLiteral("Cookie"), sessionCookieHeader());
    request.setCookieHosts(VaskEndpoints::serviceHostNames());
    request.setPreferThreadCount(kPreferThreadCount);

    // Asking twice for the same file into the same place means "get me that
    // file", not "fetch a numbered second copy".
    const QString existing = findSameDownload(request);
    if (!existing.isEmpty()) {
        if (m_nodeTable.value(existing).task()) {
            qCDebug(lcFeatures) << Q_FUNC_INFO << "already downloading as" << existing;
        } else {
            qCDebug(lcFeatures) << Q_FUNC_INFO << "resuming the stopped download" << existing;
            resume(existing);
        }
        return;
    }

    DLTask *task = m_accessMgr->get(request, false);
    if (!task) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "No task for the download";
        return;
    }
    connectTask(&task);

    {
        QMutexLocker locker(&m_tableLock);
        VaskDownloadDelegateNode node;
        node.setIdentifier(task->uuid());
        node.setPlaceholderTaskInfo(task->taskInfo());
        node.setTask(task);
        m_nodeTable.insert(task->uuid(), node);
        m_requestedPaths.insert(task->uuid(), request.filePath());
    }
    task->start();
}

void VaskDownloadDelegate::downloadInGroup(const QString &from, const QString &savePath, const QString &saveName,
                                           const QString &group)
{
    Q_UNUSED(group)
    download(from, savePath, saveName);
}

void VaskDownloadDelegate::stop(const QString &hash)
{
    if (hash.isEmpty())
        return;
    if (!m_nodeTable.contains(hash)) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return;
    }
    if (DLTask *task = m_nodeTable.value(hash).task())
        task->suspend();
}

bool VaskDownloadDelegate::taskRunning(const QString &hash)
{
    if (hash.isEmpty())
        return false;
    if (!m_nodeTable.contains(hash)) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return false;
    }
    return m_nodeTable.value(hash).placeholderTaskInfo().status() != DLTaskInfo::INFO_STOPPED;
}

bool VaskDownloadDelegate::removeTask(const QString &hash, bool removePartialFile)
{
    if (hash.isEmpty())
        return false;
    DLTaskInfo record;
    QVariantList list;
    DLTask *winding = nullptr;
    {
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.find(hash);
        if (it == m_nodeTable.end()) {
            qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
            return false;
        }
        record = it->placeholderTaskInfo();
        if (record.status() != DLTaskInfo::INFO_STOPPED)
            return false;
        winding = it->task();
        m_nodeTable.erase(it);
        m_requestedPaths.remove(hash);
        list = convertTaskInfoHash();
    }
    // A task asked to stop may still be winding down its connections; it
    // reports nothing more (the lock is free again: its abort may report).
    if (winding) {
        disconnect(winding, nullptr, this, nullptr);
        winding->abort();
        winding->deleteLater();
    }
    // The engine's record names the identifier the database keys it by.
    if (!record.identifier().isEmpty())
        DLTaskAccessMgr::getTransDB()->removeTaskInfo(record);
    if (removePartialFile && !record.filePath().isEmpty()) {
        // Only the partial file: the destination itself may be a file of the
        // user's that this task never wrote.
        const QString partial = record.filePath() + QStringLiteral(".peer");
        if (QFile::exists(partial) && !QFile::remove(partial))
            qCWarning(lcFeatures) << Q_FUNC_INFO << "Not remove file!!" << partial;
    }
    setTasks(list);
    return true;
}

int VaskDownloadDelegate::resumeInterrupted()
{
    QSettings settings;
    const QStringList named = settings.value(kResumeAtStartKey).toStringList();
    settings.remove(kResumeAtStartKey);
    QStringList interrupted;
    {
        QMutexLocker locker(&m_tableLock);
        for (const QString &hash : named) {
            auto it = m_nodeTable.constFind(hash);
            if (it != m_nodeTable.cend() && !it->task())
                interrupted.append(hash);
        }
    }
    for (const QString &hash : qAsConst(interrupted))
        resume(hash);
    return interrupted.size();
}

bool VaskDownloadDelegate::removeCompleted(const QString &identifier)
{
    if (identifier.isEmpty())
        return false;
    const QList<DLTaskInfo> records = m_completedDB->list();
    for (const DLTaskInfo &record : records) {
        if (record.identifier() == identifier) {
            m_completedDB->removeTaskInfo(record);
            // Written now: a crash must not bring the entry back.
            m_completedDB->flush();
            parseCompletedTasks(m_completedDB->list());
            return true;
        }
    }
    return false;
}

void VaskDownloadDelegate::resume(const QString &hash)
{
    if (hash.isEmpty())
        return;
    if (!m_nodeTable.contains(hash)) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return;
    }

    DLTaskInfo placeholder;
    DLTask *live = nullptr;
    {
        QMutexLocker locker(&m_tableLock);
        const VaskDownloadDelegateNode node = m_nodeTable.value(hash);
        live = node.task();
        placeholder = node.placeholderTaskInfo();
    }
    if (live) {
        // Outside the lock: a task that knows its size sets up at once and stores
        // its record, whose change notice comes back here and takes the lock.
        live->resume();
        return;
    }

    m_accessMgr->setRawHeader(QByteArrayLiteral("Cookie"), sessionCookieHeader());
    m_accessMgr->setCookieHosts(VaskEndpoints::serviceHostNames());
    DLTask *task = m_accessMgr->get(placeholder.identifier());
    if (!task) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "No stored record to resume for hash" << hash;
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << "------ from map, task uuid " << task->uuid() << " identifier " << hash;
    connectTask(&task);

    {
        QMutexLocker locker(&m_tableLock);
        VaskDownloadDelegateNode node;
        node.setIdentifier(task->uuid());
        node.setPlaceholderTaskInfo(task->taskInfo());
        node.setTask(task);
        m_nodeTable.insert(task->uuid(), node);
    }
    task->start();
}

void VaskDownloadDelegate::connectTask(DLTask **task)
{
    if (!task || !*task)
        return;
    connect(*task, &DLTask::statusChanged, this, &VaskDownloadDelegate::onTaskStatusChanged, Qt::DirectConnection);
    connect(*task, &DLTask::taskInfoChanged, this, &VaskDownloadDelegate::onTaskInfoChanged, Qt::DirectConnection);
}

void VaskDownloadDelegate::onTaskStatusChanged(const QString &uuid, DLTask::TaskStatus status)
{
    switch (status) {
    case DLTask::TASK_DOWNLOADING: {
        qCDebug(lcFeatures) << Q_FUNC_INFO << " DL_START for hash " << uuid;
        QVariantList list;
        {
            QMutexLocker locker(&m_tableLock);
            auto it = m_nodeTable.find(uuid);
            if (it != m_nodeTable.end()) {
                VaskDownloadDelegateNode node = it.value();
                if (DLTask *task = node.task()) {
                    DLTaskInfo info = task->taskInfo();
                    info.setStatus(DLTaskInfo::INFO_RUNNING);
                    node.setPlaceholderTaskInfo(info);
                    node.setElapsedTimeOffset(m_tickCount);
                    m_nodeTable.insert(uuid, node);
                }
            } else {
                qCWarning(lcFeatures) << Q_FUNC_INFO << "============= not in list";
            }
            list = convertTaskInfoHash();
        }
        setTasks(list);
        SingletonPointer<VaskEvent>::instance()->dispatchTaskStatus(uuid, VaskEvent::STATUS_RUNNING);
        break;
    }
    case DLTask::TASK_STOPPED:
    case DLTask::TASK_FAILED:
        onTaskEnded(uuid, status);
        break;
    case DLTask::TASK_FINISHED: {
        QVariantList list;
        DLTaskInfo finished;
        bool moved = false;
        {
            QMutexLocker locker(&m_tableLock);
            auto it = m_nodeTable.find(uuid);
            if (it == m_nodeTable.end() || !it->task() || it->identifier() != uuid)
                return;
            DLTask *task = it->task();
            finished = task->taskInfo();
            task->deleteLater();
            m_nodeTable.erase(it);
            m_requestedPaths.remove(uuid);
            list = convertTaskInfoHash();
            moved = true;
        }
        if (moved) {
            finished.setIdentifier(completionIdentifier());
            // Saved at once: a crash must not lose the history of finished downloads.
            m_completedDB->appendTaskInfo(finished);
            m_completedDB->flush();
        }
        setTasks(list);
        break;
    }
    default:
        break;
    }
}

// A stop, and a failure (the engine has stopped the task with its counts
// stored), both leave a paused entry that `resume` continues from the record.
// The hub tells them apart, so the interface can say that a download failed.
void VaskDownloadDelegate::onTaskEnded(const QString &uuid, DLTask::TaskStatus status)
{
    QVariantList list;
    {
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.find(uuid);
        if (it == m_nodeTable.end() || !it->task() || it->identifier() != uuid)
            return;
        VaskDownloadDelegateNode node = it.value();
        DLTask *task = node.task();
        DLTaskInfo info = task->taskInfo();
        info.setStatus(DLTaskInfo::INFO_STOPPED);
        node.setPlaceholderTaskInfo(info);
        task->deleteLater();
        node.setTask(nullptr);
        m_nodeTable.insert(uuid, node);
        list = convertTaskInfoHash();
    }
    if (status == DLTask::TASK_FAILED)
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Download failed, kept as stopped for hash" << uuid;
    setTasks(list);
    SingletonPointer<VaskEvent>::instance()->dispatchTaskStatus(
        uuid, status == DLTask::TASK_FAILED ? VaskEvent::STATUS_FAILED : VaskEvent::STATUS_STOP);
}

void VaskDownloadDelegate::onTaskInfoChanged(const QString &uuid, const DLTaskInfo &info)
{
    QVariantList list;
    {
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.find(uuid);
        if (it != m_nodeTable.end() && it->task()) {
            VaskDownloadDelegateNode node = it.value();
            node.setIdentifier(uuid);
            node.setPlaceholderTaskInfo(info);
            m_nodeTable.insert(uuid, node);
        }
        list = convertTaskInfoHash();
    }
    setTasks(list);
}

void VaskDownloadDelegate::onResumablesChanged(const DLTaskInfoList &list)
{
    QVariantList tasks;
    {
        QMutexLocker locker(&m_tableLock);
        parseDLTaskInfoList(list);
        tasks = convertTaskInfoHash();
    }
    setTasks(tasks);
}

void VaskDownloadDelegate::parseDLTaskInfoList(const DLTaskInfoList &list)
{
    QHash<QString, VaskDownloadDelegateNode> table;
    for (DLTaskInfo record : list) {
        if (record.identifier().isEmpty()) {
            record.setIdentifier(record.requestUrl() + record.filePath() + QString::number(record.totalSize()));
        }
        VaskDownloadDelegateNode node;
        bool matched = false;
        for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
            if (it->placeholderTaskInfo().hasSameIdentifier(record) || it->identifier() == record.identifier()) {
                node = it.value();
                matched = true;
                break;
            }
        }
        if (!matched)
            node.setIdentifier(record.identifier());
        // Nothing in this process runs a record without a task object, whatever
        // status it was last written with (a crash leaves "running" behind):
        // shown as stopped, it can be resumed.
        if (!node.task())
            record.setStatus(DLTaskInfo::INFO_STOPPED);
        node.setPlaceholderTaskInfo(record);
        table.insert(record.identifier(), node);
    }
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        if (!table.contains(it.key()))
            table.insert(it.key(), it.value());
    }
    m_nodeTable = table;
}

QVariantList VaskDownloadDelegate::convertTaskInfoHash()
{
    QVariantList list;
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        const VaskDownloadDelegateNode &node = it.value();
        if (DLTask *task = node.task()) {
            list.append(task->taskInfo().toMap());
            continue;
        }
        const DLTaskInfo placeholder = node.placeholderTaskInfo();
        if (placeholder.isEmpty()) {
            qCWarning(lcFeatures) << Q_FUNC_INFO << " skip hash " << node.identifier()
                                  << "  as placeholderTaskInfo is empty";
            continue;
        }
        list.append(placeholder.toMap());
    }
    return list;
}

void VaskDownloadDelegate::parseCompletedTasks(const DLTaskInfoList &list)
{
    DLTaskInfoList sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DLTaskInfo &a, const DLTaskInfo &b) {
        return a.identifier() < b.identifier();
    });
    QVariantList maps;
    maps.reserve(sorted.size());
    for (const DLTaskInfo &info : qAsConst(sorted))
        maps.append(info.toMap());
    setCompletedTasks(maps);
}

QString VaskDownloadDelegate::completionIdentifier() const
{
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QHash<QString, DLTaskInfo> *records = m_completedDB->dataHash();
    while (records->contains(QString::number(ms)))
        ++ms;
    return QString::number(ms);
}

void VaskDownloadDelegate::onProgressTick()
{
    ++m_tickCount;
    QMutexLocker locker(&m_tableLock);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    VaskEvent *hub = SingletonPointer<VaskEvent>::instance();
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        const VaskDownloadDelegateNode &node = it.value();
        DLTask *task = node.task();
        if (!task || task->uuid() != node.identifier()
            || node.placeholderTaskInfo().status() == DLTaskInfo::INFO_STOPPED) {
            continue;
        }
        const qint64 offset = node.elapsedTimeOffset();
        const qint64 runElapsed = now - (m_startTime + 1000 * offset);
        // At least one tick has passed since the start report (the offset is
        // taken between ticks); the guard only protects against misuse.
        const qint64 ticks = std::max<qint64>(1, m_tickCount - offset);
        const qint64 speed = task->bytesReceived() / ticks;
        hub->dispatchDownloadProgress(it.key(), speed, task->bytesDownloaded(), runElapsed);
    }
}
