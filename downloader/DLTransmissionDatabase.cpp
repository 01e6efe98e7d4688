#include "downloader/DLTransmissionDatabase.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QTimer>

#include "downloader/DLTimings.h"
#include "downloader/DLTransmissionDatabaseKeys.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

namespace {

QString numberText(qint64 value) { return QString::number(value); }
QString numberText(quint64 value) { return QString::number(value); }

// Sizes are written as signed text ("-1" for a failed probe); counts and
// offsets as unsigned text. Both forms are read back exactly.
qint64 readSigned(const QJsonValue &value)
{
    const QString text = value.toVariant().toString().trimmed();
    bool ok = false;
    const qint64 signedValue = text.toLongLong(&ok);
    if (ok)
        return signedValue;
    return static_cast<qint64>(text.toULongLong());
}

quint64 readUnsigned(const QJsonValue &value)
{
    return value.toVariant().toString().trimmed().toULongLong();
}

const char PREVIOUS_SUFFIX[] = ".previous";
const char TEMPORARY_SUFFIX[] = ".new";
const char PARTIAL_SUFFIX[] = ".peer";

int openForSync(const QString &path, int flags)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool syncDescriptor(int fd, bool dataOnly)
{
    int rc;
    do {
        rc = dataOnly ? ::fdatasync(fd) : ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// A folder that can't be opened (gone, or not ours to read) has nothing this
// process could have named in it; a sync that fails means the names in it may
// not survive a power cut.
bool syncFolder(const QString &folder)
{
    const int fd = openForSync(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return true;
    const bool synced = syncDescriptor(fd, false);
    ::close(fd);
    if (!synced)
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't sync folder" << folder << qt_error_string(errno);
    return synced;
}

bool renamePath(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// One write of the list: the text, and the files and folders that must be on
// stable storage before the text may claim what it claims.
struct DLTransmissionDatabase::RecordWrite
{
    QString path;
    QByteArray json;
    QSet<QString> dataFiles;
    QSet<QString> folders;
    // The file at `path` is a complete list.
    bool keepPrevious = false;

    void merge(const RecordWrite &older)
    {
        dataFiles.unite(older.dataFiles);
        folders.unite(older.folders);
    }

    // Order matters: data first, then the list beside the old one, then the
    // name. A failure before the rename leaves the old list in place.
    bool commit() const
    {
        for (const QString &file : dataFiles) {
            if (!DLTransmissionDatabase::syncFileData(file)) {
                qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't sync" << file << "; the list keeps its older counts";
                return false;
            }
        }
        for (const QString &folder : folders) {
            if (!syncFolder(folder))
                return false;
        }
        const QString temporary = path + QLatin1String(TEMPORARY_SUFFIX);
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't open to write file" << temporary << file.errorString();
            return false;
        }
        const bool written = file.write(json) == json.size() && file.flush() && syncDescriptor(file.handle(), false);
        file.close();
        if (!written) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't write file" << temporary;
            QFile::remove(temporary);
            return false;
        }
        // The list before this one stays as a second name of the same file,
        // for a newest one that a disk did not keep whole; the newest name
        // itself is only ever replaced, so it never goes missing. A file that
        // is not a list (what a cut can leave) never becomes the previous one.
        if (keepPrevious && QFile::exists(path)) {
            const QString previous = path + QLatin1String(PREVIOUS_SUFFIX);
            ::unlink(QFile::encodeName(previous).constData());
            if (::link(QFile::encodeName(path).constData(), QFile::encodeName(previous).constData()) != 0)
                qCDebug(lcDownloader) << Q_FUNC_INFO << "No previous list kept beside" << path << qt_error_string(errno);
        }
        if (!renamePath(temporary, path)) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't write file" << path << qt_error_string(errno);
            return false;
        }
        return syncFolder(QFileInfo(path).absolutePath());
    }
};

// Runs the checkpoints' writes, one at a time. A write waiting for its turn is
// replaced by a newer one, which takes over its files to sync.
class DLTransmissionDatabase::Writer
{
public:
    ~Writer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void post(RecordWrite write)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending)
                write.merge(*m_pending);
            m_pending.reset(new RecordWrite(std::move(write)));
            if (!m_thread.joinable())
                m_thread = std::thread([this]() { run(); });
        }
        m_wake.notify_all();
    }

    // Waits for the write under way and hands back the one still waiting, so
    // that a write made now is the newest and syncs what that one would have.
    std::unique_ptr<RecordWrite> takeBack()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::unique_ptr<RecordWrite> pending = std::move(m_pending);
        m_wake.wait(lock, [this]() { return !m_busy; });
        return pending;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this]() { return m_quit || m_pending; });
            if (!m_pending)
                return;
            const std::unique_ptr<RecordWrite> write = std::move(m_pending);
            m_busy = true;
            lock.unlock();
            write->commit();
            lock.lock();
            m_busy = false;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<RecordWrite> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

DLTransmissionDatabase::DLTransmissionDatabase(QObject *parent)
    : QObject(parent)
{
    initiate();
}

DLTransmissionDatabase::~DLTransmissionDatabase()
{
    saveToLocalStorage();
    m_writer.reset();
}

void DLTransmissionDatabase::initiate()
{
    m_filePath = cfgFile();
    m_keepAside = false;
    const QFileInfo info(m_filePath);
    QDir dir = info.absoluteDir();
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    loadFromLocalStorage();
    Q_EMIT listChanged();
}

QString DLTransmissionDatabase::cfgFile()
{
    return QStringLiteral("%1/data.json").arg(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

void DLTransmissionDatabase::onAppendTaskInfo(const DLTaskInfo &info)
{
    m_hash.insert(info.identifier(), info);
}

int DLTransmissionDatabase::onRemoveTaskInfo(const DLTaskInfo &info)
{
    return m_hash.remove(info.identifier());
}

void DLTransmissionDatabase::appendTaskInfo(const DLTaskInfo &info)
{
    markChanged(info);
    onAppendTaskInfo(info);
    Q_EMIT listChanged();
}

void DLTransmissionDatabase::removeTaskInfo(const DLTaskInfo &info)
{
    // A finished task's record goes once its file has its name: that name
    // must be on stable storage before the list forgets the partial file.
    if (!info.filePath().isEmpty()) {
        m_removedFiles.insert(info.filePath());
        m_namedFiles.remove(info.filePath() + QLatin1String(PARTIAL_SUFFIX));
    }
    const QList<DLTaskPeerInfo> peers = info.peerList();
    for (const DLTaskPeerInfo &peer : peers)
        m_namedFiles.remove(peer.filePath());
    if (onRemoveTaskInfo(info) < 1)
        qCWarning(lcDownloader).nospace() << Q_FUNC_INFO << " Remove info [" << info << "] error!!";
    Q_EMIT listChanged();
}

void DLTransmissionDatabase::markChanged(const DLTaskInfo &info)
{
    if (!info.filePath().isEmpty())
        m_changedFiles.insert(info.filePath() + QLatin1String(PARTIAL_SUFFIX));
    const QList<DLTaskPeerInfo> peers = info.peerList();
    for (const DLTaskPeerInfo &peer : peers) {
        if (!peer.filePath().isEmpty())
            m_changedFiles.insert(peer.filePath());
    }
}

QList<DLTaskInfo> DLTransmissionDatabase::list() const
{
    return m_hash.values();
}

QHash<QString, DLTaskInfo> *DLTransmissionDatabase::dataHash()
{
    return &m_hash;
}

QString DLTransmissionDatabase::filePath() const
{
    return m_filePath;
}

void DLTransmissionDatabase::flush()
{
    // The full write covers a checkpoint still waiting for its turn.
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    saveToLocalStorage();
}

bool DLTransmissionDatabase::syncFileData(const QString &path)
{
    // A file that can't be opened holds no bytes this process wrote.
    const int fd = openForSync(path, O_RDONLY);
    if (fd < 0)
        return true;
    const bool synced = syncDescriptor(fd, true);
    const int error = errno;
    ::close(fd);
    if (!synced)
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't sync" << path << qt_error_string(error);
    return synced;
}

bool DLTransmissionDatabase::syncFolderNames(const QString &folder)
{
    return syncFolder(folder);
}

DLTransmissionDatabase::FileState DLTransmissionDatabase::readRecordFile(const QString &path, QByteArray *content)
{
    content->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return file.exists() ? FileState::Unreadable : FileState::Missing;
    *content = file.readAll();
    file.close();
    if (content->trimmed().isEmpty())
        return FileState::Empty;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*content, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcDownloader) << Q_FUNC_INFO << "Parse json error => " << error.errorString() << path;
        return FileState::Unreadable;
    }
    return doc.isArray() ? FileState::Records : FileState::Unreadable;
}

void DLTransmissionDatabase::loadFromLocalStorage()
{
    m_hash.clear();

    QByteArray content;
    const FileState newest = readRecordFile(m_filePath, &content);
    m_newestIsList = newest == FileState::Records;
    if (newest == FileState::Missing) {
        // Never written, or removed on purpose: the list is empty. Writes
        // replace the file and never leave it missing.
        qCDebug(lcDownloader) << Q_FUNC_INFO << "Can't open exist data files";
        return;
    }
    if (newest != FileState::Records) {
        // A file that is there but cannot be read still holds someone's
        // records; an empty one is what a power cut may leave, nothing more.
        m_keepAside = newest == FileState::Unreadable;
        // The list before it is complete: a cut during a write loses at most
        // the last counts, never the list.
        const QString previousPath = m_filePath + QLatin1String(PREVIOUS_SUFFIX);
        if (readRecordFile(previousPath, &content) != FileState::Records)
            return;
        qCInfo(lcDownloader) << Q_FUNC_INFO << "The task list is read from the previous file" << previousPath;
    }

    const QJsonDocument doc = QJsonDocument::fromJson(content);

    const QJsonArray array = doc.array();
    for (const QJsonValue &element : array) {
        if (!element.isObject()) {
            // Not a record of ours: keep the whole file rather than rewrite it without it.
            m_keepAside = true;
            continue;
        }
        const QJsonObject object = element.toObject();
        DLTaskInfo info;
        info.setDownloadUrl(object.value(TASK_INFO_DL_URL).toString());
        info.setFilePath(object.value(TASK_INFO_FILE_PATH).toString());
        info.setRequestUrl(object.value(TASK_INFO_REQ_URL).toString());
        info.setIdentifier(object.value(TASK_INFO_IDENTIFIER).toString());
        info.setReadySize(readSigned(object.value(TASK_INFO_READY_SIZE)));
        info.setTotalSize(readSigned(object.value(TASK_INFO_TOTAL_SIZE)));
        info.setStatus(static_cast<DLTaskInfo::TaskStatus>(
            object.value(TASK_INFO_STATUS).toVariant().toString().toInt()));
        QList<DLTaskPeerInfo> peers;
        const QJsonArray peerArray = object.value(TASK_INFO_PEER_LIST).toArray();
        for (const QJsonValue &peerValue : peerArray) {
            const QJsonObject peerObject = peerValue.toObject();
            DLTaskPeerInfo peer;
            peer.setStartIndex(readUnsigned(peerObject.value(TASK_PEER_START_IDX)));
            peer.setEndIndex(readUnsigned(peerObject.value(TASK_PEER_END_IDX)));
            peer.setCompletedCount(readUnsigned(peerObject.value(TASK_PEER_COMPLETED_CNT)));
            peer.setFilePath(peerObject.value(TASK_INFO_FILE_PATH).toString());
            peers.append(peer);
        }
        info.setPeerList(peers);
        // Records written before validators were kept have none: they read as empty.
        info.setEtag(object.value(TASK_INFO_ETAG).toString());
        info.setLastModified(object.value(TASK_INFO_LAST_MODIFIED).toString());
        info.setGroup(object.value(TASK_INFO_GROUP).toString());
        appendTaskInfo(info);
    }
}

bool DLTransmissionDatabase::moveUnreadableFileAside()
{
    if (!m_keepAside)
        return true;
    if (!QFile::exists(m_filePath)) {
        m_keepAside = false;
        return true;
    }
    const QString aside = QStringLiteral("%1.corrupt-%2").arg(m_filePath).arg(QDateTime::currentMSecsSinceEpoch());
    // A second name, so that the file keeps its own until the new list
    // replaces it: a missing list is one that was removed, not one that a
    // cut interrupted.
    const bool linked = ::link(QFile::encodeName(m_filePath).constData(), QFile::encodeName(aside).constData()) == 0;
    if (!linked && !QFile::rename(m_filePath, aside)) {
        qCWarning(lcDownloader) << Q_FUNC_INFO << "Can't move unreadable file aside, not overwriting it" << m_filePath;
        return false;
    }
    qCWarning(lcDownloader) << Q_FUNC_INFO << "Unreadable task file kept as" << aside;
    m_keepAside = false;
    return true;
}

bool DLTransmissionDatabase::prepareWrite(RecordWrite *write)
{
    if (m_filePath.isEmpty() || !moveUnreadableFileAside())
        return false;
    // The counts are taken before their files are synced: every byte they
    // count was written before this moment, so the sync that follows covers it.
    write->path = m_filePath;
    write->json = toJson();
    write->keepPrevious = m_newestIsList;
    m_newestIsList = true;
    for (const QString &file : qAsConst(m_changedFiles)) {
        write->dataFiles.insert(file);
        // A partial file that was just made needs its name kept too; once
        // its folder is synced with it there, the name stays.
        if (!m_namedFiles.contains(file)) {
            write->folders.insert(QFileInfo(file).absolutePath());
            if (QFile::exists(file))
                m_namedFiles.insert(file);
        }
    }
    for (const QString &file : qAsConst(m_removedFiles)) {
        write->dataFiles.insert(file);
        write->folders.insert(QFileInfo(file).absolutePath());
    }
    m_changedFiles.clear();
    m_removedFiles.clear();
    return true;
}

void DLTransmissionDatabase::saveToLocalStorage()
{
    RecordWrite write;
    // A checkpoint still waiting is older than this write: its files are
    // synced by this one, and it is not written after it.
    if (m_writer) {
        if (const std::unique_ptr<RecordWrite> pending = m_writer->takeBack())
            write.merge(*pending);
    }
    if (!prepareWrite(&write))
        return;
    write.commit();
}

void DLTransmissionDatabase::updateTaskInfo(const DLTaskInfo &info)
{
    markChanged(info);
    onAppendTaskInfo(info);
}

// A running task's counts, several times a second. The write waits for the
// disk on the writer's thread, so the transfers go on meanwhile; a killed
// process loses at most the counts of the write under way.
void DLTransmissionDatabase::checkpoint()
{
    const qint64 wait = m_sinceCheckpoint.isValid() ? DLTimings::checkpointIntervalMs() / 2 - m_sinceCheckpoint.elapsed() : 0;
    if (wait <= 0) {
        writeCheckpoint();
        return;
    }
    if (!m_checkpointTimer) {
        m_checkpointTimer = new QTimer(this);
        m_checkpointTimer->setSingleShot(true);
        connect(m_checkpointTimer, &QTimer::timeout, this, &DLTransmissionDatabase::writeCheckpoint);
    }
    if (!m_checkpointTimer->isActive())
        m_checkpointTimer->start(static_cast<int>(wait));
}

void DLTransmissionDatabase::writeCheckpoint()
{
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    m_sinceCheckpoint.restart();
    RecordWrite write;
    if (!prepareWrite(&write))
        return;
    if (!m_writer)
        m_writer.reset(new Writer);
    m_writer->post(std::move(write));
}

QByteArray DLTransmissionDatabase::toJson() const
{
    QJsonArray array;
    for (auto it = m_hash.constBegin(); it != m_hash.constEnd(); ++it) {
        const DLTaskInfo &info = it.value();
        QJsonArray peers;
        for (const DLTaskPeerInfo &peer : info.peerList()) {
            QJsonObject peerObject;
            peerObject.insert(TASK_PEER_COMPLETED_CNT, numberText(peer.dlCompleted()));
            peerObject.insert(TASK_PEER_END_IDX, numberText(peer.endIndex()));
            peerObject.insert(TASK_INFO_FILE_PATH, peer.filePath());
            peerObject.insert(TASK_PEER_START_IDX, numberText(peer.startIndex()));
            peers.append(peerObject);
        }
        QJsonObject object;
        object.insert(TASK_INFO_DL_URL, info.downloadUrl());
        if (!info.etag().isEmpty())
            object.insert(TASK_INFO_ETAG, info.etag());
        if (!info.lastModified().isEmpty())
            object.insert(TASK_INFO_LAST_MODIFIED, info.lastModified());
        object.insert(TASK_INFO_FILE_PATH, info.filePath());
        if (!info.group().isEmpty())
            object.insert(TASK_INFO_GROUP, info.group());
        object.insert(TASK_INFO_IDENTIFIER, info.identifier());
        object.insert(TASK_INFO_PEER_LIST, peers);
        object.insert(TASK_INFO_READY_SIZE, numberText(info.readySize()));
        object.insert(TASK_INFO_REQ_URL, info.requestUrl());
        object.insert(TASK_INFO_STATUS, QString::number(static_cast<int>(info.status())));
        object.insert(TASK_INFO_TOTAL_SIZE, numberText(info.totalSize()));
        array.append(object);
    }
    return QJsonDocument(array).toJson();
}

} // namespace DURovevizadu
