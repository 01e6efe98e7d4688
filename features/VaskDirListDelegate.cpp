#include "VaskDirListDelegate.h"

#include <QMetaEnum>
#include <QScopedValueRollback>
#include <QTimer>

#include "FeaturesLogging.h"
#include "VaskActions.h"
#include "VaskReplyReader.h"

namespace {

// Entries released per event-loop turn (a few milliseconds of work).
constexpr int kReleaseSlice = 500;

QString retName(VaskBaseRequest::RequestRet ret)
{
    const char *name = QMetaEnum::fromType<VaskBaseRequest::RequestRet>().valueToKey(ret);
    return name ? QString::fromLatin1(name) : QString::number(int(ret));
}

} // namespace

VaskDirListDelegate::VaskDirListDelegate(QObject *parent)
    : QObject(parent)
    , m_dirAction(new VaskActionListDir(this))
    , m_currentPath(QStringLiteral("/"))
    , m_currentPathList({QStringLiteral("/")})
{
    connect(m_dirAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    connect(m_dirAction, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleDirList);
}

VaskDirListDelegate::~VaskDirListDelegate()
{
    // Executors end their requests silently when destroyed; this one is cut off
    // from the handlers first so that no list or failure is announced by an
    // object that is going away (the slots do the same for theirs).
    disconnect(m_dirAction, nullptr, this, nullptr);
    delete m_dirAction;
    m_dirAction = nullptr;
}

QString VaskDirListDelegate::currentPath() const
{
    return m_currentPath;
}

QStringList VaskDirListDelegate::currentPathList() const
{
    return m_currentPathList;
}

QVariantList VaskDirListDelegate::dirList() const
{
    return m_dirList;
}

void VaskDirListDelegate::showRoot()
{
    showDir(QStringLiteral("/"));
}

void VaskDirListDelegate::showDir(const QString &dir)
{
    // The listing this one replaces ends at once, and quietly: the user moved
    // on, so its end is neither a failure to report nor a list to show.
    if (!m_dirAction->isFinished()) {
        const QScopedValueRollback<bool> superseding(m_superseding, true);
        m_dirAction->abort();
    }
    m_dirAction->operationPtr()->setParameters(QStringLiteral("dir"), dir);
    m_dirAction->request();
    setCurrentPath(dir);
}

void VaskDirListDelegate::cdup()
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " cdup for " << m_currentPath;
    if (!m_currentPath.contains(QLatin1Char('/')))
        return;
    if (m_currentPath == QLatin1String("/")) {
        showDir(QStringLiteral("/"));
        return;
    }
    QString s = m_currentPath;
    if (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    if (!s.contains(QLatin1Char('/')))
        s = QStringLiteral("/");
    QStringList parts = s.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    qCDebug(lcFeatures) << Q_FUNC_INFO << "    list " << parts;
    parts.removeLast();
    QString parent = parts.join(QLatin1Char('/'));
    qCDebug(lcFeatures) << Q_FUNC_INFO << "    str " << parent;
    if (!parent.startsWith(QLatin1Char('/')))
        parent.prepend(QLatin1Char('/'));
    showDir(parent);
}

void VaskDirListDelegate::refresh()
{
    showDir(m_currentPath);
}

void VaskDirListDelegate::showVideo(int page)
{
    showCategory(1, page);
}

void VaskDirListDelegate::showMusic(int page)
{
    showCategory(2, page);
}

void VaskDirListDelegate::showImage(int page)
{
    showCategory(3, page);
}

void VaskDirListDelegate::showDoc(int page)
{
    showCategory(4, page);
}

void VaskDirListDelegate::showExe(int page)
{
    showCategory(5, page);
}

void VaskDirListDelegate::showOther(int page)
{
    showCategory(6, page);
}

void VaskDirListDelegate::showBT(int page)
{
    showCategory(7, page);
}

void VaskDirListDelegate::showCategory(int category, int page)
{
    if (page < 1)
        return;
    VaskActionCategoryList *executor = nullptr;
    {
        const QScopedValueRollback<bool> superseding(m_superseding, true);
        executor = m_categoryAction.renew();
    }
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleCategoryList);
    VaskBaseOperationRequest *op = executor->operationPtr();
    op->setParameters(QStringLiteral("category"), QString::number(category));
    op->setParameters(QStringLiteral("page"), QString::number(page));
    executor->request();
}

void VaskDirListDelegate::showRecycleList(int page)
{
    if (page < 1)
        return;
    VaskActionRecycleList *executor = nullptr;
    {
        const QScopedValueRollback<bool> superseding(m_superseding, true);
        executor = m_recycleAction.renew();
    }
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleRecycleList);
    executor->operationPtr()->setParameters(QStringLiteral("page"), QString::number(page));
    executor->request();
}

void VaskDirListDelegate::recycleRestore(const QString &fsId)
{
    if (fsId.isEmpty())
        return;
    recycleRestoreList(QStringList{fsId});
}

void VaskDirListDelegate::recycleRestoreList(const QStringList &fsIds)
{
    QStringList ids;
    for (const QString &fsId : fsIds) {
        if (fsId.isEmpty())
            continue;
        // The id goes into a JSON array unquoted: anything but digits would change
        // the list the service acts on.
        for (const QChar ch : fsId) {
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) {
                qCWarning(lcFeatures) << Q_FUNC_INFO << "Not a file id, nothing restored";
                return;
            }
        }
        ids.append(fsId);
    }
    if (ids.isEmpty())
        return;
    VaskActionRecycleRestore *executor = m_restoreAction.renew();
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskDirListDelegate::handleRecycleRestore);
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("fidlist"),
                                                       QStringLiteral("[%1]").arg(ids.join(QLatin1Char(','))));
    executor->request();
}

void VaskDirListDelegate::sync()
{
    Q_EMIT dirListChanged(m_dirList);
}

QJsonObject VaskDirListDelegate::parseToJsonObject(const QString &text)
{
    QJsonObject object;
    VaskReplyReader::validate(text, &object, Q_FUNC_INFO);
    return object;
}

bool VaskDirListDelegate::readListing(const QString &text, ListShape shape, QVariantList *entries)
{
    switch (shape) {
    case ListShape::Directory:
        return VaskReplyReader::readList(text, QLatin1String("list"), VaskReplyReader::Shape::Directory, entries, Q_FUNC_INFO);
    case ListShape::Category:
        return VaskReplyReader::readList(text, QLatin1String("info"), VaskReplyReader::Shape::Category, entries, Q_FUNC_INFO);
    case ListShape::Recycle:
        return VaskReplyReader::readList(text, QLatin1String("list"), VaskReplyReader::Shape::Every, entries, Q_FUNC_INFO);
    }
    return false;
}

void VaskDirListDelegate::handleDirList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    handleListing(ret, replyData, ListShape::Directory);
}

void VaskDirListDelegate::handleCategoryList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    m_categoryAction.retire();
    handleListing(ret, replyData, ListShape::Category);
}

void VaskDirListDelegate::handleRecycleList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    m_recycleAction.retire();
    handleListing(ret, replyData, ListShape::Recycle);
}

void VaskDirListDelegate::handleListing(VaskBaseRequest::RequestRet ret, const QString &replyData, ListShape shape)
{
    if (m_superseding)
        return;
    QVariantList replaced;
    replaced.swap(m_dirList);
    releaseInSlices(std::move(replaced));
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        // Only the time-out ends a listing this way (a superseded one was
        // passed over above). Said like every other failure: an
        // unannounced empty list left the previous folder's rows on screen
        // under the new path.
        sync();
        Q_EMIT requestFailure();
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
    QVariantList entries;
    if (!readListing(replyData, shape, &entries)) {
        sync();
        Q_EMIT requestFailure();
        return;
    }
    m_dirList = entries;
    sync();
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::releaseInSlices(QVariantList &&list)
{
    // Releasing a big list walks every node of every map (a 10,000-entry folder
    // is some 170,000 of them). Done in slices after the new list is out, that
    // walk no longer delays it, and the interface stays responsive meanwhile.
    if (list.size() < kReleaseSlice * 2) {
        list = QVariantList();
        return;
    }
    m_releasing.append(list);
    list = QVariantList();
    if (!m_releaseTimer) {
        m_releaseTimer = new QTimer(this);
        m_releaseTimer->setObjectName(QStringLiteral("dirListRelease"));
        m_releaseTimer->setInterval(0);
        connect(m_releaseTimer, &QTimer::timeout, this, &VaskDirListDelegate::releaseSlice);
    }
    m_releaseTimer->start();
}

void VaskDirListDelegate::releaseSlice()
{
    if (!m_releasing.isEmpty()) {
        QVariantList &last = m_releasing.last();
        if (last.size() <= kReleaseSlice)
            m_releasing.removeLast();
        else
            last.erase(last.end() - kReleaseSlice, last.end());
    }
    if (m_releasing.isEmpty())
        m_releaseTimer->stop();
}

void VaskDirListDelegate::handleRecycleRestore(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    m_restoreAction.retire();
    if (ret == VaskBaseRequest::RET_SUCCESS) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
        if (parseToJsonObject(replyData).isEmpty())
            Q_EMIT requestFailure();
        else
            Q_EMIT recycleRestoreSuccess();
    }
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::setCurrentPath(const QString &path)
{
    if (path == m_currentPath)
        return;
    m_currentPath = path;
    Q_EMIT currentPathChanged(m_currentPath);

    QStringList components;
    if (path == QLatin1String("/")) {
        components.append(QStringLiteral("/"));
    } else {
        components = path.mid(1).split(QLatin1Char('/'), Qt::KeepEmptyParts);
        components.prepend(QStringLiteral("/"));
    }
    if (components != m_currentPathList) {
        m_currentPathList = components;
        Q_EMIT currentPathListChanged(m_currentPathList);
    }
}
