/*
 * Runs a persistent queue of downloads: a request becomes a row in m_model, rows start as engine
 * tasks while fewer than m_maxActive run, and what the tasks report flows back into the rows, the
 * task lists and the event hub. downloadInGroup() adds a queued row, schedule() picks the next
 * ones, startEntry() creates or revives the task, and an end reported to onTaskStatusChanged()
 * leads to schedule() again. The row's state is what the scheduler goes by, m_nodeTable ties an
 * identifier to its task and last engine record, and m_sources keeps what a fresh start needs. A
 * row is called "queued-..." until its first start, then takes its task's uuid, and the maps are
 * moved to the new name with it. Unfinished rows are saved in queue.json, finished downloads in
 * the completed database.
 */
#include "features/VaskDownloadDelegate.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "downloader/DLRateLimiter.h"
#include "downloader/DLRequest.h"
#include "downloader/DLTaskAccessMgr.h"
#include "features/FeaturesLogging.h"
#include "core/SingletonPointer.h"
#include "core/StoredSettings.h"
#include "service/VaskCookieJar.h"
#include "service/VaskEndpoints.h"
#include "service/VaskHttp.h"
#include "features/VaskEvent.h"

using DURovevizadu::DLRequest;
using DURovevizadu::DLTask;
using DURovevizadu::DLTaskAccessMgr;
using DURovevizadu::DLTaskInfo;
using DURovevizadu::DLTaskInfoList;

namespace {
// The engine gets the service's headers through its requests, from here.
const QByteArray kUserAgent = VaskHttp::userAgent();
const QByteArray kAccept = VaskHttp::accept();

// The queue file: every unfinished download in the order the page shows it,
// with its state and what a queued one needs to start. Members are added,
// never renamed: an older or newer program reads what it knows.
const QString kQueueEntries = QStringLiteral("entries");
const QString kQueueId = QStringLiteral("id");
const QString kQueueState = QStringLiteral("state");
const QString kQueueError = QStringLiteral("error");
const QString kQueueAddedAt = QStringLiteral("addedAt");
const QString kQueueGroup = QStringLiteral("group");
const QString kQueueFrom = QStringLiteral("from");
const QString kQueueSavePath = QStringLiteral("savePath");
const QString kQueueSaveName = QStringLiteral("saveName");
const QString kQueueFilePath = QStringLiteral("filePath");
const QString kQueueRequestUrl = QStringLiteral("requestUrl");

// The position of a name is the numeric value of its state, since stateName() indexes with the
// enum and stateFromName() casts the position back. A new state needs its name at the matching
// place and a higher bound in that loop. The words are stored in the queue file, so changing one
// makes saved rows with the old word load as paused.
const char *const kStateNames[] = {"queued", "running", "paused", "failed"};

QString stateName(VaskTransferModel::State state)
{
    return QString::fromLatin1(kStateNames[int(state)]);
}

// A missing or unknown name gives paused, so such a row stays visible and can be resumed but does
// not start by itself. For example "failed" is found at position 3 and becomes State(3), while a
// word this table lacks runs through the loop and ends as STATE_PAUSED.
VaskTransferModel::State stateFromName(const QString &name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(kStateNames[i]))
            return VaskTransferModel::State(i);
    }
    return VaskTransferModel::STATE_PAUSED;
}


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

// Null means that no engine task is attached and just the stored record is left. The delegate
// tests for this everywhere before it chooses between the live task's information and
// placeholderTaskInfo().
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

// Holds the last record known for the download. Its status matters too: onProgressTick(),
// taskRunning() and the destructor read INFO_STOPPED here as "not running", so whoever starts or
// ends a task has to store a record with the right status.
void VaskDownloadDelegateNode::setPlaceholderTaskInfo(const DLTaskInfo &info)
{
    d->placeholderTaskInfo = info;
}

qint64 VaskDownloadDelegateNode::elapsedTimeOffset() const
{
    return d->elapsedTimeOffset;
}

// The value is m_tickCount at the moment the task reported its start, not a time in milliseconds.
// onProgressTick() subtracts it to learn how many seconds the task has run.
void VaskDownloadDelegateNode::setElapsedTimeOffset(qint64 value)
{
    d->elapsedTimeOffset = value;
}

// The placeholder record is not compared: two nodes with the same task, offset and identifier are
// equal even when their sizes or status differ. Don't use this to find out whether a record
// changed.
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

// An insert under an identifier that is already there replaces the older record. That is why
// completionIdentifier() looks for an unused one before a finished download is added.
void VaskDownloadCompleteTaskDB::onAppendTaskInfo(const DLTaskInfo &info)
{
    dataHash()->insert(info.identifier(), info);
}

// Returns how many records were removed, which is 0 when the identifier is unknown.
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

    m_model = new VaskTransferModel(this);
    loadSettings();
    m_accessMgr = new DLTaskAccessMgr(this);
    m_progressTimer = new QTimer(this);
    // Queue changes come in bursts (a folder adds hundreds of files): the
    // file is written once per burst.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(100);
    connect(m_saveTimer, &QTimer::timeout, this, &VaskDownloadDelegate::saveQueue);
    m_completedDB = new VaskDownloadCompleteTaskDB(this);
    // The constructor could only load the base class's file; this loads ours.
    m_completedDB->initiate();

    m_accessMgr->setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    m_accessMgr->setRawHeader(QByteArrayLiteral("Accept"), kAccept);
    // The engine knows no service: these origins (scheme, host and port) may
    // receive the session cookie.
    m_accessMgr->setCookieHosts(VaskEndpoints::serviceOrigins());

    m_progressTimer->setInterval(1000);
    m_progressTimer->setSingleShot(false);
    connect(m_progressTimer, &QTimer::timeout, this, &VaskDownloadDelegate::onProgressTick, Qt::DirectConnection);
    connect(m_completedDB, &DURovevizadu::DLTransmissionDatabase::listChanged, this,
            [this] { parseCompletedTasks(m_completedDB->list()); }, Qt::DirectConnection);
    connect(m_accessMgr, &DLTaskAccessMgr::resumablesChanged, this, &VaskDownloadDelegate::onResumablesChanged,
            Qt::DirectConnection);

    // The order matters. The engine's records fill m_nodeTable first, because loadQueue() looks
    // there to decide whether a saved row still has something behind it. The saved rows then enter
    // the model in their saved order, and syncModelWithTable() appends the records that the queue
    // file did not mention. The lists for the page are built last, from the complete state.
    parseDLTaskInfoList(m_accessMgr->resumables());
    loadQueue();
    syncModelWithTable();
    setTasks(convertTaskInfoHash());
    parseCompletedTasks(m_completedDB->list());

    m_progressTimer->start();
    // Zero point of the run times: onProgressTick() takes a task's start as this moment plus one
    // second for each tick counted before the task reported its start.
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
    // The names are gathered while the tasks are still attached and their records still carry a
    // running status. Each task is disconnected in the same pass, so the aborts below can't reach
    // onTaskEnded() and turn the rows to paused.
    for (auto it = m_nodeTable.cbegin(); it != m_nodeTable.cend(); ++it) {
        if (DLTask *task = it->task()) {
            task->disconnect(this);
            if (it->placeholderTaskInfo().status() != DLTaskInfo::INFO_STOPPED)
                running.append(it.key());
        }
    }
    QSettings settings;
    // Tasks that were running when the program ended, read once at the next start.
    StoredSettings::setValue(settings, VASK_SETTING_RESUME_AT_START, running);
    // The running ones are written as running: the next start queues them again.
    saveQueue();
    // The loop walks a copy, so its iterators stay valid whatever happens to m_nodeTable while an
    // abort lets events run. By now the queue is on the disk, with the states from before the
    // aborts.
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

// While a rebuild is pending the fresh list is returned but not stored, and m_tasksDirty stays
// set. The pending rebuild therefore still compares against the old list and emits tasksChanged.
QVariantList VaskDownloadDelegate::tasks() const
{
    // A rebuild waiting for the event loop: the caller gets what it will be.
    if (m_tasksDirty)
        return const_cast<VaskDownloadDelegate *>(this)->convertTaskInfoHash();
    return m_tasks;
}

QVariantList VaskDownloadDelegate::completedTasks() const
{
    return m_completedTasks;
}

// The flag is cleared before the comparison, so a rebuild that refreshTasksLater() has scheduled
// finds nothing to do even when this list equals the old one. The signal goes out on a real change
// of content, which keeps the repeated calls from the task reports cheap for listeners.
void VaskDownloadDelegate::setTasks(const QVariantList &tasks)
{
    m_tasksDirty = false;
    if (m_tasks == tasks)
        return;
    m_tasks = tasks;
    Q_EMIT tasksChanged(m_tasks);
}

void VaskDownloadDelegate::setCompletedTasks(const QVariantList &completedTasks)
{
    if (m_completedTasks == completedTasks)
        return;
    m_completedTasks = completedTasks;
    Q_EMIT completedTasksChanged(m_completedTasks);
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

// Returns the identifier of a download with the same request URL and the same destination, or an
// empty string. The same URL into another folder is no match and becomes a download of its own.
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
        // The destination is compared twice because the task's own path can be empty before its
        // size is known, or differ from what was asked for. m_requestedPaths remembers the path as
        // requested, so a repeated request still finds the running task.
        if (filePath == path || m_requestedPaths.value(it.key()) == path)
            return it.key();
    }
    // Rows that have never started have no node in the table. They are known through m_sources and
    // the model alone, so a second pass looks there, skipping the identifiers the first pass has
    // already judged.
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it) {
        if (m_nodeTable.contains(it.key()) || it->requestUrl != request.requestUrl())
            continue;
        const int index = m_model->indexOf(it.key());
        if (index >= 0 && m_model->at(index).filePath == path)
            return it.key();
    }
    return QString();
}

// Used both to compare a new request with the known ones and to start a download, so both see the
// same URL for the same path. m_downloadOperation is shared, so the path has to be set before each
// initUrl(). The session cookie is left out: startEntry() adds it, and a row that waited for hours
// goes out with the session of the moment it starts. The connection count is likewise the one in
// force when the request is built.
DLRequest VaskDownloadDelegate::makeRequest(const QString &from, const QString &savePath, const QString &saveName,
                                           const QString &group)
{
    m_downloadOperation.setParameters(QStringLiteral("path"), from);
    const QUrl url = m_downloadOperation.initUrl();
    DLRequest request(url.toString(QUrl::FullyEncoded), savePath, saveName);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    request.setRawHeader(QByteArrayLiteral("Accept"), kAccept);
    request.setCookieHosts(VaskEndpoints::serviceOrigins());
    request.setPreferThreadCount(m_connections);
    request.setGroup(group);
    return request;
}

void VaskDownloadDelegate::download(const QString &from, const QString &savePath, const QString &saveName)
{
    downloadInGroup(from, savePath, saveName, QString());
}

// The request built here serves to learn the URL and the resolved file path; the task is made from
// a new one in startEntry(). The call returns without telling whether the download started, was
// queued or was found to exist already. Any request releases a held queue, also one that turns out
// to be a repeat.
void VaskDownloadDelegate::downloadInGroup(const QString &from, const QString &savePath, const QString &saveName,
                                           const QString &group)
{
    const DLRequest request = makeRequest(from, savePath, saveName, group);
    qCDebug(lcFeatures) << Q_FUNC_INFO << "download url is " << QUrl(request.requestUrl()).toString(QUrl::RemoveQuery);
    m_held = false;

    // Asking twice for the same file into the same place means "get me that
    // file", not "fetch a numbered second copy".
    const QString existing = findSameDownload(request);
    if (!existing.isEmpty()) {
        const int index = m_model->indexOf(existing);
        const VaskTransferModel::State state = index >= 0 ? m_model->at(index).state : VaskTransferModel::STATE_PAUSED;
        if (state == VaskTransferModel::STATE_PAUSED || state == VaskTransferModel::STATE_FAILED) {
            qCDebug(lcFeatures) << Q_FUNC_INFO << "resuming the stopped download" << existing;
            resume(existing);
        } else {
            qCDebug(lcFeatures) << Q_FUNC_INFO << "already downloading as" << existing;
        }
        return;
    }

    VaskTransferModel::Entry entry;
    // The counter starts over with each run, while rows named by earlier runs come back from the
    // queue file. The clock makes a clash unlikely and the loop rules it out: the identifier is
    // built again, with the next count, until no row has it.
    do {
        entry.id = QStringLiteral("queued-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_nextQueueId);
    } while (m_model->indexOf(entry.id) >= 0);
    entry.group = group;
    entry.filePath = request.filePath();
    entry.addedAt = QDateTime::currentMSecsSinceEpoch();
    entry.state = VaskTransferModel::STATE_QUEUED;
    // The source has to be stored before schedule() runs, since the row may start within that call
    // and startEntry() fails a row that has neither a record nor a source.
    m_sources.insert(entry.id, Source{from, savePath, saveName, request.requestUrl()});
    m_model->add(entry);
    saveQueueLater();
    refreshTasksLater();
    schedule();
}

void VaskDownloadDelegate::schedule()
{
    if (m_held)
        return;
    int running = 0;
    // The identifiers are collected first because startEntry() changes rows, and renames them,
    // while the queue is being worked through. They are in page order, so the topmost waiting row
    // starts first. With a limit of 3, two running and four waiting, the first one starts and the
    // loop returns. If that start fails it takes no place, and the second one is tried.
    QStringList waiting;
    for (const VaskTransferModel::Entry &entry : m_model->entries()) {
        if (entry.state == VaskTransferModel::STATE_RUNNING)
            ++running;
        else if (entry.state == VaskTransferModel::STATE_QUEUED)
            waiting.append(entry.id);
    }
    for (const QString &id : qAsConst(waiting)) {
        if (running >= m_maxActive)
            return;
        if (startEntry(id))
            ++running;
    }
}

// A queued download starts: from its engine record when it ran before (its
// bytes are kept), otherwise as a new task, whose identifier the row takes.
bool VaskDownloadDelegate::startEntry(const QString &id)
{
    // The lock covers just the look into the table. It is released before the engine is called,
    // because the task's signals are connected directly and their handlers take the same lock.
    DLTask *live = nullptr;
    bool recorded = false;
    {
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.constFind(id);
        if (it != m_nodeTable.cend()) {
            live = it->task();
            recorded = DLTaskAccessMgr::getTransDB()->dataHash()->contains(id);
        }
    }
    if (live) {
        // Still winding down after a stop: its stop report comes next and
        // looks at the queue again.
        return live->status() == DLTask::TASK_DOWNLOADING;
    }
    // The row counts as running before the engine is asked, so a schedule() that happens during
    // the start already sees this place as taken. The failing paths below change it to
    // STATE_FAILED.
    setEntryState(id, VaskTransferModel::STATE_RUNNING);
    // The engine rebuilds this task from its own record, so the cookie goes onto the manager here,
    // not onto a request. The row is not renamed on this path: the task's uuid has to equal id, or
    // its reports would not find the row. If the manager returns no task, control falls through to
    // a fresh start from the stored source.
    if (recorded) {
        m_accessMgr->setRawHeader(QByteArrayLiteral("Cookie"), sessionCookieHeader());
        m_accessMgr->setCookieHosts(VaskEndpoints::serviceOrigins());
        DLTask *task = m_accessMgr->get(id);
        if (task) {
            qCDebug(lcFeatures) << Q_FUNC_INFO << "------ from map, task uuid " << task->uuid() << " identifier " << id;
            connectTask(&task);
            {
                QMutexLocker locker(&m_tableLock);
                VaskDownloadDelegateNode node;
                node.setIdentifier(task->uuid());
                node.setPlaceholderTaskInfo(task->taskInfo());
                node.setTask(task);
                m_nodeTable.insert(task->uuid(), node);
            }
            // The count belongs to the previous task object. Kept, it would hide the speed of the
            // new one: with 5,000,000 remembered and 100,000 received, the difference is negative
            // and the page would show 0.
            m_lastReceived.remove(id);
            task->start();
            return true;
        }
    }
    const auto source = m_sources.constFind(id);
    if (source == m_sources.cend()) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "No stored record to resume for hash" << id;
        setEntryState(id, VaskTransferModel::STATE_FAILED, tr("Nothing left to resume"));
        return false;
    }
    // Read after the row was set to running, so this copy carries that state, and the update under
    // the new name below keeps it.
    const int index = m_model->indexOf(id);
    VaskTransferModel::Entry entry = m_model->at(index);
    DLRequest request = makeRequest(source->from, source->savePath, source->saveName, entry.group);
    request.setRawHeader(QByteArrayLiteral("Cookie"), sessionCookieHeader());
    DLTask *task = m_accessMgr->get(request, false);
    if (!task) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "No task for the download";
        setEntryState(id, VaskTransferModel::STATE_FAILED, tr("Could not start"));
        return false;
    }
    connectTask(&task);
    {
        QMutexLocker locker(&m_tableLock);
        // An earlier attempt that never made a record leaves nothing behind.
        m_nodeTable.remove(id);
        m_requestedPaths.remove(id);
        VaskDownloadDelegateNode node;
        node.setIdentifier(task->uuid());
        node.setPlaceholderTaskInfo(task->taskInfo());
        node.setTask(task);
        m_nodeTable.insert(task->uuid(), node);
        m_requestedPaths.insert(task->uuid(), request.filePath());
    }
    // source points into m_sources, and removing the entry would leave it dangling. The value is
    // copied out first, then stored under the task's uuid, so that a later restart of the renamed
    // row still finds it.
    const Source kept = *source;
    m_sources.remove(id);
    m_sources.insert(task->uuid(), kept);
    entry.id = task->uuid();
    m_model->update(entry, id);
    // The row has its task's name before the task can report anything.
    saveQueue();
    refreshTasksLater();
    // Starting comes last. Reports arrive through direct connections, possibly inside this call,
    // and their handlers look up the node, the row and the source by the task's uuid, so all three
    // must be in place under that name.
    task->start();
    return true;
}

// The one way the scheduler and the user's actions change a row's state. An unknown identifier is
// ignored. An error text is kept for STATE_FAILED alone, so queueing a failed row again also
// clears its message, and leaving the running state resets the speed. Nothing is started here:
// callers that free a place or queue a row call schedule() themselves.
void VaskDownloadDelegate::setEntryState(const QString &id, VaskTransferModel::State state, const QString &error)
{
    const int index = m_model->indexOf(id);
    if (index < 0)
        return;
    VaskTransferModel::Entry entry = m_model->at(index);
    if (entry.state == state && entry.error == error)
        return;
    entry.state = state;
    entry.error = state == VaskTransferModel::STATE_FAILED ? error : QString();
    if (state != VaskTransferModel::STATE_RUNNING)
        entry.speed = 0;
    m_model->update(entry);
    saveQueueLater();
}

// Turns a group identifier, recognised by its prefix, into the identifiers of its members.
// Anything else comes back as a list of one, without a check that it exists.
QStringList VaskDownloadDelegate::expandIds(const QString &hash) const
{
    if (hash.startsWith(VaskTransferModel::GroupPrefix))
        return m_model->groupMembers(hash.mid(VaskTransferModel::GroupPrefix.size()));
    return QStringList{hash};
}

void VaskDownloadDelegate::pauseAll()
{
    // The waiting ones first: a running one that stops makes room, and
    // nothing may start in it.
    const QVector<VaskTransferModel::Entry> entries = m_model->entries();
    for (const VaskTransferModel::Entry &entry : entries) {
        if (entry.state == VaskTransferModel::STATE_QUEUED)
            stop(entry.id);
    }
    for (const VaskTransferModel::Entry &entry : entries) {
        if (entry.state == VaskTransferModel::STATE_RUNNING)
            stop(entry.id);
    }
}

// All stopped rows are queued before the single schedule(), so places are filled from the top of
// the page. Scheduling inside the loop would have the same limit but would run once for each row.
void VaskDownloadDelegate::resumeAll()
{
    m_held = false;
    const QVector<VaskTransferModel::Entry> entries = m_model->entries();
    for (const VaskTransferModel::Entry &entry : entries) {
        if (entry.state == VaskTransferModel::STATE_PAUSED || entry.state == VaskTransferModel::STATE_FAILED)
            setEntryState(entry.id, VaskTransferModel::STATE_QUEUED);
    }
    schedule();
}

// Changes the order and nothing else. Running downloads go on, and no schedule() is needed because
// the number of free places is unchanged; the new order counts when the next place becomes free.
void VaskDownloadDelegate::moveToTop(const QString &hash)
{
    if (hash.isEmpty())
        return;
    m_model->moveToTop(hash);
    saveQueueLater();
    refreshTasksLater();
}

// Removes the history records, not the downloaded files. The database is written once, after the
// loop, and the list for the page is then rebuilt from what is left.
void VaskDownloadDelegate::clearFinished()
{
    const QList<DLTaskInfo> records = m_completedDB->list();
    if (records.isEmpty())
        return;
    for (const DLTaskInfo &record : records)
        m_completedDB->removeTaskInfo(record);
    m_completedDB->flush();
    parseCompletedTasks(m_completedDB->list());
}

// Gives the same words as the queue file, or an empty string when no row has this identifier.
// Finished downloads have no row and so give an empty string too.
QString VaskDownloadDelegate::taskState(const QString &hash) const
{
    const int index = m_model->indexOf(hash);
    return index < 0 ? QString() : stateName(m_model->at(index).state);
}

// Turns the engine's error text into a short message for the row. The first match wins, so the
// order of the tests is part of the result: a text with "HTTP status 404" gives "Server refused
// (404)" even if it also mentions a closed connection. The comparison is by English fragments in
// lower case, and a text that fits none of them is shown in full after "Failed:".
QString VaskDownloadDelegate::failureWords(const QString &reason)
{
    static const QRegularExpression httpStatus(QStringLiteral("HTTP status (\\d{3})"));
    const QRegularExpressionMatch status = httpStatus.match(reason);
    if (status.hasMatch())
        return tr("Server refused (%1)").arg(status.captured(1));
    const QString lower = reason.toLower();
    if (lower.contains(QLatin1String("no space left")) || lower.contains(QLatin1String("disk full"))
        || lower.contains(QLatin1String("quota exceeded")))
        return tr("Disk full");
    if (lower.contains(QLatin1String("permission denied")) || lower.contains(QLatin1String("read-only file system")))
        return tr("Can't write to the folder");
    static const char *const offline[] = {"connection refused", "host not found", "network unreachable",
                                          "network is unreachable", "timed out", "time-out", "no answer",
                                          "remote host closed", "connection closed", "unknown error",
                                          "network session", "temporary failure", "no route", "ended early",
                                          "ssl handshake", "proxy"};
    for (const char *word : offline) {
        if (lower.contains(QLatin1String(word)))
            return tr("No connection");
    }
    // Catches messages that put the host's name between the words. "Host abc not found" does not
    // contain "host not found", so the table above misses it.
    if (lower.contains(QLatin1String("host")) && lower.contains(QLatin1String("not found")))
        return tr("No connection");
    if (lower.contains(QLatin1String("plain file name")))
        return tr("Not a valid file name");
    if (lower.contains(QLatin1String("partial file")) || lower.contains(QLatin1String("can't get its name")))
        return tr("Can't write the file");
    if (reason.isEmpty())
        return tr("Failed");
    return tr("Failed: %1").arg(reason);
}

VaskTransferModel *VaskDownloadDelegate::transfers() const
{
    return m_model;
}

int VaskDownloadDelegate::maxActiveDownloads() const
{
    return m_maxActive;
}

// The count is held between 1 and MaxActiveDownloadsLimit, and an unchanged value is neither saved
// nor signalled. When it falls, page order decides who yields: with four running and a new count
// of 2, the third and fourth running rows from the top are suspended and queued. When it rises,
// schedule() at the end fills the new places.
void VaskDownloadDelegate::setMaxActiveDownloads(int count)
{
    count = qBound(1, count, MaxActiveDownloadsLimit);
    if (count == m_maxActive)
        return;
    m_maxActive = count;
    QSettings settings;
    StoredSettings::setValue(settings, VASK_SETTING_MAX_ACTIVE_DOWNLOADS, count);
    Q_EMIT maxActiveDownloadsChanged();
    // Fewer than run now: the last started go back to the queue, first in line.
    int running = 0;
    const QVector<VaskTransferModel::Entry> entries = m_model->entries();
    for (const VaskTransferModel::Entry &entry : entries) {
        if (entry.state != VaskTransferModel::STATE_RUNNING)
            continue;
        if (++running > m_maxActive) {
            // The row is set to queued after the suspend, which holds for both timings of the stop
            // report. If it arrives inside suspend(), the row turns paused and the next call
            // queues it; if it arrives later, onTaskEnded() finds the row queued and leaves it so.
            DLTask *task = m_nodeTable.value(entry.id).task();
            if (task)
                task->suspend();
            setEntryState(entry.id, VaskTransferModel::STATE_QUEUED);
        }
    }
    schedule();
}

qint64 VaskDownloadDelegate::downloadRateLimit() const
{
    return m_rateLimit;
}

// The limiter is set before the comparison, so it follows this call even when the stored value is
// unchanged. A negative rate is taken as 0, which is also the default in loadSettings().
void VaskDownloadDelegate::setDownloadRateLimit(qint64 bytesPerSecond)
{
    bytesPerSecond = qMax<qint64>(0, bytesPerSecond);
    DURovevizadu::DLRateLimiter::instance()->setRate(bytesPerSecond);
    if (bytesPerSecond == m_rateLimit)
        return;
    m_rateLimit = bytesPerSecond;
    QSettings settings;
    StoredSettings::setValue(settings, VASK_SETTING_DOWNLOAD_RATE_LIMIT, bytesPerSecond);
    Q_EMIT downloadRateLimitChanged();
}

int VaskDownloadDelegate::connectionsPerDownload() const
{
    return m_connections;
}

// Takes effect through makeRequest(), so it applies to downloads started afresh from now on. Tasks
// that already exist are not touched.
void VaskDownloadDelegate::setConnectionsPerDownload(int count)
{
    count = qBound(1, count, MaxConnectionsPerDownload);
    if (count == m_connections)
        return;
    m_connections = count;
    QSettings settings;
    StoredSettings::setValue(settings, VASK_SETTING_CONNECTIONS_PER_DOWNLOAD, count);
    Q_EMIT connectionsPerDownloadChanged();
}

// The stored values go through the same limits as the setters, because the settings can hold
// anything. A text that is no number reads as 0 and becomes 1 connection or 1 active download,
// while a negative rate becomes 0. No signals are sent, as the constructor calls this before
// anything can be connected.
void VaskDownloadDelegate::loadSettings()
{
    QSettings settings;
    m_maxActive = qBound(1, StoredSettings::value(settings, VASK_SETTING_MAX_ACTIVE_DOWNLOADS, DefaultMaxActiveDownloads).toInt(),
                         MaxActiveDownloadsLimit);
    m_connections = qBound(1, StoredSettings::value(settings, VASK_SETTING_CONNECTIONS_PER_DOWNLOAD, DefaultConnectionsPerDownload).toInt(),
                           MaxConnectionsPerDownload);
    m_rateLimit = qMax<qint64>(0, StoredSettings::value(settings, VASK_SETTING_DOWNLOAD_RATE_LIMIT, 0).toLongLong());
    DURovevizadu::DLRateLimiter::instance()->setRate(m_rateLimit);
}

// Pauses one download or, for a group identifier, each of its members. A queued row just changes
// state, without a call to the engine. A row that is already stopped and has no task is left as it
// is.
void VaskDownloadDelegate::stop(const QString &hash)
{
    if (hash.isEmpty())
        return;
    if (hash.startsWith(VaskTransferModel::GroupPrefix)) {
        const QStringList members = expandIds(hash);
        for (const QString &member : members)
            stop(member);
        return;
    }
    const int index = m_model->indexOf(hash);
    if (!m_nodeTable.contains(hash) && index < 0) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return;
    }
    if (index >= 0 && m_model->at(index).state == VaskTransferModel::STATE_QUEUED) {
        setEntryState(hash, VaskTransferModel::STATE_PAUSED);
        return;
    }
    if (DLTask *task = m_nodeTable.value(hash).task()) {
        // Its connections end now; the stop report follows. Paused from
        // here on, so the next in line may start and a "resume all" before
        // the report queues it again.
        task->suspend();
        setEntryState(hash, VaskTransferModel::STATE_PAUSED);
        schedule();
    }
}

bool VaskDownloadDelegate::taskRunning(const QString &hash)
{
    if (hash.isEmpty())
        return false;
    // Running once the engine reported its start, until it is paused (the
    // row's state turns at once) or its end is reported.
    const int index = m_model->indexOf(hash);
    if (index >= 0 && m_model->at(index).state != VaskTransferModel::STATE_RUNNING)
        return false;
    if (!m_nodeTable.contains(hash)) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return false;
    }
    return m_nodeTable.value(hash).placeholderTaskInfo().status() != DLTaskInfo::INFO_STOPPED;
}

// Returns false when nothing was removed: the identifier is empty or unknown, or the download is
// running and has to be stopped first. For a group the result is true as soon as one member was
// removed, and running members stay.
bool VaskDownloadDelegate::removeTask(const QString &hash, bool removePartialFile)
{
    if (hash.isEmpty())
        return false;
    if (hash.startsWith(VaskTransferModel::GroupPrefix)) {
        bool removed = false;
        const QStringList members = expandIds(hash);
        // The call stands before the "or" on purpose. With the operands swapped, the first success
        // would keep the remaining members from being removed at all.
        for (const QString &member : members)
            removed = removeTask(member, removePartialFile) || removed;
        return removed;
    }
    const int index = m_model->indexOf(hash);
    if (index >= 0 && m_model->at(index).state == VaskTransferModel::STATE_RUNNING)
        return false;
    if (!m_nodeTable.contains(hash)) {
        if (index < 0) {
            qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
            return false;
        }
        // Queued and never started: nothing of it is on the disk.
        m_model->remove(hash);
        m_sources.remove(hash);
        saveQueueLater();
        refreshTasksLater();
        return true;
    }
    // A task asked to stop may still be winding down its connections: it
    // ends now and reports nothing more. First, because ending stores its
    // record once more, and that must not bring the entry back.
    // Paused by the user, its stop report may still be on its way: the row's
    // state decides; without a row, the record's.
    if (index < 0 && m_nodeTable.value(hash).placeholderTaskInfo().status() != DLTaskInfo::INFO_STOPPED)
        return false;
    DLTask *winding = m_nodeTable.value(hash).task();
    if (winding) {
        // Disconnected before the abort, so that the end of the task does not reach onTaskEnded(),
        // which would write the node back and look for the next start while this entry is being
        // taken apart.
        disconnect(winding, nullptr, this, nullptr);
        winding->abort();
    }
    DLTaskInfo record;
    {
        // The record is copied out before the node is erased, since both the engine's database and
        // the name of the partial file are needed afterwards. The erase comes after the abort,
        // which runs without the lock.
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.find(hash);
        record = it->placeholderTaskInfo();
        m_nodeTable.erase(it);
        m_requestedPaths.remove(hash);
    }
    m_model->remove(hash);
    m_sources.remove(hash);
    saveQueueLater();
    if (winding)
        winding->deleteLater();
    // The engine's record names the identifier the database keys it by.
    if (!record.identifier().isEmpty())
        DLTaskAccessMgr::getTransDB()->removeTaskInfo(record);
    if (removePartialFile && !record.filePath().isEmpty()) {
        // Only the partial file: the destination itself may be a file of the
        // user's that this task never wrote.
        const QString partial = record.filePath() + DURovevizadu::PEER_TAG;
        if (QFile::exists(partial) && !QFile::remove(partial))
            qCWarning(lcFeatures) << Q_FUNC_INFO << "Not remove file!!" << partial;
    }
    setTasks(convertTaskInfoHash());
    return true;
}

// Releases the queue after a start of the program and returns how many downloads were waiting. The
// count is taken before schedule(), so it includes those that start at once: two queued rows with
// room for three give 2, although none waits afterwards. The setting is removed as it is read, so
// a later start can't act on an old list. Failed rows are not touched.
int VaskDownloadDelegate::resumeInterrupted()
{
    QSettings settings;
    const QStringList named = StoredSettings::value(settings, VASK_SETTING_RESUME_AT_START).toStringList();
    StoredSettings::remove(settings, VASK_SETTING_RESUME_AT_START);
    // Named by a run that ended normally before the queue file existed.
    for (const QString &hash : named) {
        const int index = m_model->indexOf(hash);
        if (index >= 0 && m_model->at(index).state == VaskTransferModel::STATE_PAUSED)
            setEntryState(hash, VaskTransferModel::STATE_QUEUED);
    }
    int waiting = 0;
    for (const VaskTransferModel::Entry &entry : m_model->entries()) {
        if (entry.state == VaskTransferModel::STATE_QUEUED)
            ++waiting;
    }
    m_held = false;
    schedule();
    return waiting;
}

// The identifier is the one given by completionIdentifier(), not the task's uuid. Returns false
// when it is empty or no longer in the history; the downloaded file stays.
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

// Puts the row back in line and does not force a start: with all places taken it waits as queued.
// A row that is already queued or running keeps its state, but the call still releases a held
// queue and lets schedule() fill free places.
void VaskDownloadDelegate::resume(const QString &hash)
{
    if (hash.isEmpty())
        return;
    if (hash.startsWith(VaskTransferModel::GroupPrefix)) {
        m_held = false;
        const QStringList members = expandIds(hash);
        for (const QString &member : members) {
            const int index = m_model->indexOf(member);
            const VaskTransferModel::State state = m_model->at(index).state;
            if (state == VaskTransferModel::STATE_PAUSED || state == VaskTransferModel::STATE_FAILED)
                setEntryState(member, VaskTransferModel::STATE_QUEUED);
        }
        schedule();
        return;
    }
    const int index = m_model->indexOf(hash);
    if (index < 0) {
        qCWarning(lcFeatures).noquote() << Q_FUNC_INFO << notExistedWarning(hash);
        return;
    }
    m_held = false;
    const VaskTransferModel::State state = m_model->at(index).state;
    if (state == VaskTransferModel::STATE_PAUSED || state == VaskTransferModel::STATE_FAILED)
        setEntryState(hash, VaskTransferModel::STATE_QUEUED);
    schedule();
}

// Has to be called before start(), or the first reports are lost. With direct connections the
// handlers run within the engine's call that emits, on the emitting thread, so they must expect to
// be entered from start() or suspend() and guard the table with m_tableLock.
void VaskDownloadDelegate::connectTask(DLTask **task)
{
    if (!task || !*task)
        return;
    connect(*task, &DLTask::statusChanged, this, &VaskDownloadDelegate::onTaskStatusChanged, Qt::DirectConnection);
    connect(*task, &DLTask::taskInfoChanged, this, &VaskDownloadDelegate::onTaskInfoChanged, Qt::DirectConnection);
    connect(*task, &DLTask::waitingForServerChanged, this, &VaskDownloadDelegate::onTaskWaitingChanged,
            Qt::DirectConnection);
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
                    // The run begins at the current tick: from here on the elapsed time and the
                    // average speed count for this start alone, not for earlier runs of the same
                    // download.
                    node.setElapsedTimeOffset(m_tickCount);
                    m_nodeTable.insert(uuid, node);
                }
            } else {
                qCWarning(lcFeatures) << Q_FUNC_INFO << "============= not in list";
            }
            list = convertTaskInfoHash();
        }
        setTasks(list);
        {
            const int index = m_model->indexOf(uuid);
            DLTask *task = m_nodeTable.value(uuid).task();
            if (index >= 0 && task) {
                // Built anew from the task's record, so what the record can't supply is taken over
                // from the row: the time it was added, its group and, while the record has no path
                // yet, the path asked for. entryFromRecord() gives a paused entry, so the state
                // has to be set as well.
                VaskTransferModel::Entry entry = entryFromRecord(uuid, task->taskInfo());
                entry.addedAt = m_model->at(index).addedAt;
                entry.group = m_model->at(index).group;
                entry.state = VaskTransferModel::STATE_RUNNING;
                entry.waitingForServer = task->isWaitingForServer();
                if (entry.filePath.isEmpty())
                    entry.filePath = m_model->at(index).filePath;
                m_model->update(entry);
                saveQueueLater();
            }
            m_lastReceived.remove(uuid);
        }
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
            // A repeated or late report ends here, because the first one erased the node. Without
            // the test the same file would be entered in the history twice.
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
            // A size the probe could not learn is the finished file's size.
            if (finished.totalSize() <= 0) {
                const QFileInfo file(finished.filePath());
                if (file.isFile()) {
                    finished.setTotalSize(file.size());
                    finished.setReadySize(file.size());
                }
            }
            // The task's uuid is replaced by a time stamp, which makes the history sortable by
            // completion and lets the same file appear in it more than once. The history is
            // written before the row is removed, so a finished download is never missing from both
            // lists.
            finished.setIdentifier(completionIdentifier());
            // Saved at once: a crash must not lose the history of finished downloads.
            m_completedDB->appendTaskInfo(finished);
            m_completedDB->flush();
            m_model->remove(uuid);
            m_sources.remove(uuid);
            m_lastReceived.remove(uuid);
            saveQueueLater();
        }
        setTasks(convertTaskInfoHash());
        schedule();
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
    QString reason;
    {
        QMutexLocker locker(&m_tableLock);
        auto it = m_nodeTable.find(uuid);
        // Makes a second end report harmless: the first one cleared the task pointer. It also
        // ignores tasks that removeTask() has taken out of the table.
        if (it == m_nodeTable.end() || !it->task() || it->identifier() != uuid)
            return;
        VaskDownloadDelegateNode node = it.value();
        DLTask *task = node.task();
        DLTaskInfo info = task->taskInfo();
        info.setStatus(DLTaskInfo::INFO_STOPPED);
        node.setPlaceholderTaskInfo(info);
        reason = task->errorString();
        task->deleteLater();
        // Detaching the task is what allows a restart. startEntry() leaves a row alone while its
        // node has a task, so a queued row would otherwise stay in line without starting.
        node.setTask(nullptr);
        m_nodeTable.insert(uuid, node);
        list = convertTaskInfoHash();
    }
    if (status == DLTask::TASK_FAILED)
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Download failed, kept as stopped for hash" << uuid;
    const int index = m_model->indexOf(uuid);
    if (index >= 0) {
        VaskTransferModel::Entry entry = m_model->at(index);
        const VaskTransferModel::Entry fromRecord = entryFromRecord(uuid, m_nodeTable.value(uuid).placeholderTaskInfo());
        // A task that ended before its size was known may have no record. An empty path tells
        // this, and the row then keeps the path and sizes it already shows.
        if (!fromRecord.filePath.isEmpty()) {
            entry.filePath = fromRecord.filePath;
            entry.totalSize = fromRecord.totalSize;
            entry.readySize = fromRecord.readySize;
        }
        entry.speed = 0;
        entry.waitingForServer = false;
        // A failure outranks the queued state, so a download that fails while it makes room is
        // shown as failed and is not retried by itself.
        if (status == DLTask::TASK_FAILED) {
            entry.state = VaskTransferModel::STATE_FAILED;
            entry.error = failureWords(reason);
        } else if (entry.state != VaskTransferModel::STATE_QUEUED) {
            // Stopped to make room (fewer downloads at once) it stays in line.
            entry.state = VaskTransferModel::STATE_PAUSED;
            entry.error.clear();
        }
        m_model->update(entry);
        saveQueueLater();
    }
    setTasks(list);
    schedule();
    SingletonPointer<VaskEvent>::instance()->dispatchTaskStatus(
        uuid, status == DLTask::TASK_FAILED ? VaskEvent::STATUS_FAILED : VaskEvent::STATUS_STOP);
}

// Carries new sizes and paths from the task into the node and the row. A report that arrives after
// the end is not stored in the node, because the task pointer is null by then, so it can't
// overwrite the stopped record. The queue file is not written for these frequent changes.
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
    const int index = m_model->indexOf(uuid);
    if (index >= 0 && !info.filePath().isEmpty()) {
        VaskTransferModel::Entry entry = m_model->at(index);
        entry.filePath = info.filePath();
        // The row uses -1 for an unknown size, whereas a record may hold 0 or less: a record with
        // 0 becomes -1 and one with 4096 stays 4096.
        entry.totalSize = info.totalSize() > 0 ? info.totalSize() : -1;
        entry.readySize = info.readySize();
        m_model->update(entry);
    }
    setTasks(list);
}

// The row says so while a download waits because the server asked it to
// (429 or 503 with a time to come back), so a still row is not taken for a
// stuck one.
void VaskDownloadDelegate::onTaskWaitingChanged(const QString &uuid, bool waiting)
{
    const int index = m_model->indexOf(uuid);
    if (index < 0 || m_model->at(index).waitingForServer == waiting)
        return;
    // Not followed by a save: the waiting flag belongs to the moment and is no part of the queue
    // file.
    VaskTransferModel::Entry entry = m_model->at(index);
    entry.waitingForServer = waiting;
    m_model->update(entry);
}

void VaskDownloadDelegate::onResumablesChanged(const DLTaskInfoList &list)
{
    {
        QMutexLocker locker(&m_tableLock);
        parseDLTaskInfoList(list);
    }
    syncModelWithTable();
    setTasks(convertTaskInfoHash());
}

// Merges the engine's records into m_nodeTable. Known nodes keep their task and time offset and
// just get the newer record. The function takes no lock itself: onResumablesChanged() holds it,
// and the constructor calls it before any task exists.
void VaskDownloadDelegate::parseDLTaskInfoList(const DLTaskInfoList &list)
{
    QHash<QString, VaskDownloadDelegateNode> table;
    for (DLTaskInfo record : list) {
        if (record.identifier().isEmpty()) {
            // A record without an identifier gets one put together from its URL, path and size, so
            // the same record leads to the same key the next time it is listed.
            record.setIdentifier(record.requestUrl() + record.filePath() + QString::number(record.totalSize()));
        }
        VaskDownloadDelegateNode node;
        bool matched = false;
        // A search through the nodes instead of a lookup by key, since a node also counts as the
        // same download when the two records agree by hasSameIdentifier().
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
    // Nodes the engine did not list are kept. A task whose size is still unknown has no record
    // yet, and dropping its node would cut its reports off from the table. Nodes leave the table
    // when a download finishes or is removed, not here.
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        if (!table.contains(it.key()))
            table.insert(it.key(), it.value());
    }
    m_nodeTable = table;
}

// In the order of the transfers page; a queued download that never started
// shows what it will be.
QVariantList VaskDownloadDelegate::convertTaskInfoHash()
{
    // m_tableLock is not taken here: the task handlers call this while holding it, others without
    // it.
    QVariantList list;
    list.reserve(m_model->entries().size());
    QSet<QString> listed;
    auto nodeMap = [](const VaskDownloadDelegateNode &node, QVariantList &out) {
        if (DLTask *task = node.task()) {
            // Before its size is known a task has no record yet: it is
            // shown as it was asked for (below).
            const DLTaskInfo info = task->taskInfo();
            if (!info.isEmpty())
                out.append(info.toMap());
            return;
        }
        const DLTaskInfo placeholder = node.placeholderTaskInfo();
        if (placeholder.isEmpty()) {
            qCWarning(lcFeatures) << Q_FUNC_INFO << " skip hash " << node.identifier()
                                  << "  as placeholderTaskInfo is empty";
            return;
        }
        out.append(placeholder.toMap());
    };
    for (const VaskTransferModel::Entry &entry : m_model->entries()) {
        auto node = m_nodeTable.constFind(entry.id);
        if (node != m_nodeTable.cend()) {
            listed.insert(entry.id);
            // The size before and after tells whether the node had anything to show. If not, the
            // row is listed below with the values it was queued with, so each row of the page has
            // exactly one element in the list.
            const int before = list.size();
            nodeMap(*node, list);
            if (list.size() > before)
                continue;
        }
        DLTaskInfo waiting;
        waiting.setIdentifier(entry.id);
        waiting.setFilePath(entry.filePath);
        waiting.setRequestUrl(m_sources.value(entry.id).requestUrl);
        waiting.setDownloadUrl(waiting.requestUrl());
        waiting.setTotalSize(entry.totalSize);
        waiting.setReadySize(entry.readySize);
        waiting.setGroup(entry.group);
        list.append(waiting.toMap());
    }
    // Nodes without a row come last, in the table's own order, which is not fixed. Rows handled
    // above are skipped even when their node had nothing to add.
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        if (!listed.contains(it.key()))
            nodeMap(it.value(), list);
    }
    return list;
}

void VaskDownloadDelegate::parseCompletedTasks(const DLTaskInfoList &list)
{
    // The records may come in any order. Sorting gives the same list for the same records, so that
    // setCompletedTasks() does not report a change where there is none. The identifiers are
    // millisecond times with an equal number of digits, so comparing them as text puts the oldest
    // first.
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

// Two downloads that finish in the same millisecond must not share a key, or the second would
// replace the first in the history. If 1700000000000 is taken, the second gets 1700000000001.
QString VaskDownloadDelegate::completionIdentifier() const
{
    qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const QHash<QString, DLTaskInfo> *records = m_completedDB->dataHash();
    while (records->contains(QString::number(ms)))
        ++ms;
    return QString::number(ms);
}

// Runs once a second and gives out two speeds. The hub gets the average since the task's start
// report, the page the bytes since the previous tick. For a start at tick 10, now tick 14, with
// 8,000,000 bytes received and 7,000,000 at the last tick, the hub gets 8,000,000 / 4 = 2,000,000
// and the page 1,000,000. Nodes without a task or with a stopped record are passed over.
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
        // The page shows the speed of the last second.
        const qint64 received = task->bytesReceived();
        // The first tick after a start finds no remembered count and uses 0, so all bytes received
        // so far count as that second's speed. The difference equals bytes per second because the
        // timer's interval is one second.
        const qint64 last = m_lastReceived.value(it.key(), 0);
        m_lastReceived.insert(it.key(), received);
        m_model->setProgress(it.key(), task->bytesDownloaded(), qMax<qint64>(0, received - last), runElapsed);
    }
    m_model->refreshTotals();
}

// Fills in what a record knows and leaves the added time and the error to the caller. The state is
// paused whatever status the record has, so a caller that knows better has to set it afterwards.
VaskTransferModel::Entry VaskDownloadDelegate::entryFromRecord(const QString &id, const DLTaskInfo &record) const
{
    VaskTransferModel::Entry entry;
    entry.id = id;
    entry.group = record.group();
    entry.filePath = record.filePath();
    entry.totalSize = record.totalSize() > 0 ? record.totalSize() : -1;
    entry.readySize = record.readySize();
    entry.state = VaskTransferModel::STATE_PAUSED;
    return entry;
}

// Records the engine holds that the page does not show yet (older runs,
// another manager): they come last, as paused, in the order of their paths.
void VaskDownloadDelegate::syncModelWithTable()
{
    QList<VaskTransferModel::Entry> missing;
    for (auto it = m_nodeTable.constBegin(); it != m_nodeTable.constEnd(); ++it) {
        // Records that are still empty are passed over: there is no path or size to show, and a
        // task in that condition was started from a row that exists already.
        if (m_model->indexOf(it.key()) >= 0 || it->placeholderTaskInfo().isEmpty())
            continue;
        VaskTransferModel::Entry entry = entryFromRecord(it.key(), it->placeholderTaskInfo());
        entry.addedAt = QDateTime::currentMSecsSinceEpoch();
        if (it->task())
            entry.state = VaskTransferModel::STATE_RUNNING;
        missing.append(entry);
    }
    // Leaving here avoids writing the queue file each time the engine reports its records without
    // a new one among them.
    if (missing.isEmpty())
        return;
    std::stable_sort(missing.begin(), missing.end(), [](const VaskTransferModel::Entry &a, const VaskTransferModel::Entry &b) {
        return a.filePath < b.filePath;
    });
    for (const VaskTransferModel::Entry &entry : qAsConst(missing))
        m_model->add(entry);
    saveQueueLater();
}

QString VaskDownloadDelegate::queueFile() const
{
    return QStringLiteral("%1/queue.json").arg(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

// Needs m_nodeTable to be filled from the engine's records first. A file that can't be opened, as
// on the first start, leaves the queue empty. Rows are added in file order, which is the order of
// the page, and entries with an empty or repeated identifier are skipped.
void VaskDownloadDelegate::loadQueue()
{
    QFile file(queueFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Not ours to overwrite: kept aside, the list starts from the engine's records.
        const QString aside = QStringLiteral("%1.corrupt-%2").arg(queueFile()).arg(QDateTime::currentMSecsSinceEpoch());
        file.close();
        QFile::rename(queueFile(), aside);
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Unreadable queue file kept as" << aside;
        return;
    }
    const QJsonArray entries = doc.object().value(kQueueEntries).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject object = value.toObject();
        const QString id = object.value(kQueueId).toString();
        if (id.isEmpty() || m_model->indexOf(id) >= 0)
            continue;
        VaskTransferModel::State state = stateFromName(object.value(kQueueState).toString());
        // What ran when the program ended (or crashed) waits for its turn again.
        if (state == VaskTransferModel::STATE_RUNNING)
            state = VaskTransferModel::STATE_QUEUED;
        VaskTransferModel::Entry entry;
        const auto node = m_nodeTable.constFind(id);
        const QString from = object.value(kQueueFrom).toString();
        // The engine's record wins over the file, because its sizes are the newer ones. Without a
        // record, the row is kept if the file says where to download from, and it will start from
        // the beginning. With neither, there is nothing to resume.
        if (node != m_nodeTable.cend() && !node->placeholderTaskInfo().isEmpty()) {
            entry = entryFromRecord(id, node->placeholderTaskInfo());
        } else if (!from.isEmpty()) {
            entry.id = id;
            entry.filePath = object.value(kQueueFilePath).toString();
        } else {
            // Finished or removed since: nothing is left of it.
            continue;
        }
        if (entry.group.isEmpty())
            entry.group = object.value(kQueueGroup).toString();
        // JSON numbers are doubles. Times in milliseconds, around 1.7e12, are far below 2^53, so
        // they survive the way to the file and back exactly.
        entry.addedAt = qint64(object.value(kQueueAddedAt).toDouble());
        entry.state = state;
        if (state == VaskTransferModel::STATE_FAILED)
            entry.error = object.value(kQueueError).toString();
        // Kept for rows with an engine record as well: if the engine can't make a task from its
        // record, startEntry() falls back to this source.
        if (!from.isEmpty()) {
            m_sources.insert(id, Source{from, object.value(kQueueSavePath).toString(),
                                        object.value(kQueueSaveName).toString(),
                                        object.value(kQueueRequestUrl).toString()});
        }
        m_model->add(entry);
    }
}

void VaskDownloadDelegate::saveQueueLater()
{
    // A timer that already runs is not restarted, so a steady flow of changes can't put the write
    // off for ever. Changes at 0, 40 and 90 ms lead to one write at about 100 ms.
    if (!m_saveTimer->isActive())
        m_saveTimer->start();
}

// Written whole through a temporary file: a crash leaves the old or the new list.
void VaskDownloadDelegate::saveQueue()
{
    // A direct call covers whatever save was pending, so the timer is stopped and the same content
    // is not written twice.
    m_saveTimer->stop();
    QJsonArray entries;
    for (const VaskTransferModel::Entry &entry : m_model->entries()) {
        QJsonObject object;
        object.insert(kQueueId, entry.id);
        object.insert(kQueueState, stateName(entry.state));
        object.insert(kQueueAddedAt, double(entry.addedAt));
        object.insert(kQueueFilePath, entry.filePath);
        if (!entry.group.isEmpty())
            object.insert(kQueueGroup, entry.group);
        if (!entry.error.isEmpty())
            object.insert(kQueueError, entry.error);
        const auto source = m_sources.constFind(entry.id);
        if (source != m_sources.cend()) {
            object.insert(kQueueFrom, source->from);
            object.insert(kQueueSavePath, source->savePath);
            object.insert(kQueueSaveName, source->saveName);
            object.insert(kQueueRequestUrl, source->requestUrl);
        }
        entries.append(object);
    }
    QJsonObject root;
    root.insert(kQueueEntries, entries);
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // QSaveFile does not create directories, and on the first run the data directory may not exist
    // yet.
    QDir().mkpath(QFileInfo(queueFile()).absolutePath());
    QSaveFile file(queueFile());
    // The steps are chained so that commit() is reached after a complete write alone. If one
    // fails, the file object is destroyed without a commit and the previous queue file stays in
    // place. The failure is logged and the queue goes on in memory, to be written again with the
    // next change.
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Can't write the queue" << queueFile() << file.errorString();
}

void VaskDownloadDelegate::refreshTasksLater()
{
    // Adding a folder asks for a rebuild once per file, and the flag folds these into one when
    // control returns to the event loop. If setTasks() runs before that, it clears the flag and
    // the scheduled call does nothing. With this as context object, the call is dropped when the
    // delegate is destroyed.
    if (m_tasksDirty)
        return;
    m_tasksDirty = true;
    QTimer::singleShot(0, this, [this] {
        if (m_tasksDirty)
            setTasks(convertTaskInfoHash());
    });
}
