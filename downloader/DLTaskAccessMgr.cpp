/*
 * Builds download tasks on top of one task database that is created on first use and shared by the
 * whole process. Headers and cookie hosts set here are held until a task is made, and go into it
 * through its request or constructor. The list of resumable records is a cached copy, refilled and
 * announced again on each change signal from the database.
 */
#include "downloader/DLTaskAccessMgr.h"

#include <memory>

#include <QMutex>

#include "downloader/DLTask.h"
#include "downloader/DLTaskImpl.h"
#include "downloader/DLTransmissionDatabase.h"

namespace DURovevizadu {

DLTaskAccessMgr::DLTaskAccessMgr(QObject *parent)
    : QObject(parent)
{
    registerDownloaderMetaTypes();
    DLTransmissionDatabase *db = getTransDB();
    // A direct connection runs the slot inside the database's emit, so the cached list is already
    // refilled when that emit returns.
    connect(db, &DLTransmissionDatabase::listChanged, this, &DLTaskAccessMgr::onListChanged, Qt::DirectConnection);
    m_resumables = db->list();
    Q_EMIT resumablesChanged(m_resumables);
}

DLTaskAccessMgr::~DLTaskAccessMgr()
{
    disconnect(getTransDB(), nullptr, this, nullptr);
}

DLTransmissionDatabase *DLTaskAccessMgr::getTransDB()
{
    // Lives until process exit, when its destructor writes the file.
    static std::unique_ptr<DLTransmissionDatabase> s_db;
    static QMutex s_lock;
    static QAtomicPointer<DLTransmissionDatabase> s_ready;
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object, and skips the lock.
    if (DLTransmissionDatabase *db = s_ready.loadAcquire())
        return db;
    QMutexLocker locker(&s_lock);
    // Checked again under the lock, since another thread may have created the database while this
    // one waited.
    if (!s_db) {
        s_db.reset(new DLTransmissionDatabase(nullptr));
        s_ready.storeRelease(s_db.get());
    }
    return s_db.get();
}

DLTaskInfoList DLTaskAccessMgr::resumables() const
{
    return m_resumables;
}

QHash<QByteArray, QByteArray> DLTaskAccessMgr::rawHeaders() const
{
    return m_rawHeaders;
}

void DLTaskAccessMgr::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    // A nameless header is dropped; setting a name again replaces its earlier value.
    if (name.isEmpty())
        return;
    m_rawHeaders.insert(name, value);
}

QStringList DLTaskAccessMgr::cookieHosts() const
{
    return m_cookieHosts;
}

void DLTaskAccessMgr::setCookieHosts(const QStringList &hosts)
{
    m_cookieHosts = hosts;
}

DLTask *DLTaskAccessMgr::get(const DLRequest &request, bool useMgrHeaders)
{
    DLRequest copy = request;
    if (useMgrHeaders) {
        for (auto it = m_rawHeaders.constBegin(); it != m_rawHeaders.constEnd(); ++it)
            copy.setRawHeader(it.key(), it.value());
        // Hosts the request brings itself win; the manager's list only fills an empty one.
        if (copy.cookieHosts().isEmpty())
            copy.setCookieHosts(m_cookieHosts);
    }
    return new DLTaskImpl(copy, getTransDB(), nullptr);
}

DLTask *DLTaskAccessMgr::get(const QString &hash)
{
    if (hash.isEmpty())
        return nullptr;
    // The database's own copy: a running task's checkpoints update it
    // without refilling the resumables.
    const QHash<QString, DLTaskInfo> *records = getTransDB()->dataHash();
    const auto it = records->constFind(hash);
    if (it == records->constEnd() || it->isEmpty())
        return nullptr;
    DLTask *task = new DLTaskImpl(*it, getTransDB(), m_rawHeaders, nullptr);
    // This is a copy, so the changes below reach the task only through setRequest().
    DLRequest request = task->request();
    request.setCookieHosts(m_cookieHosts);
    // The session goes where today's configuration says, not to the host
    // the record was made for (the service may have moved since).
    if (!m_cookieHosts.isEmpty())
        request.setTrustsRequestOrigin(false);
    task->setRequest(request);
    return task;
}

void DLTaskAccessMgr::onListChanged()
{
    m_resumables.clear();
    const QList<DLTaskInfo> records = getTransDB()->list();
    for (const DLTaskInfo &info : records)
        m_resumables.append(info);
    Q_EMIT resumablesChanged(m_resumables);
}

} // namespace DURovevizadu
