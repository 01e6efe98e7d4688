#include "features/VaskDirListDelegate.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QScopedValueRollback>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "core/StoredSettings.h"
#include "features/FeaturesLogging.h"
#include "service/VaskActions.h"
#include "service/VaskHttp.h"
#include "service/VaskReplyReader.h"

namespace {

// Lists shorter than this are released at once: a few milliseconds of work.
constexpr int kReleaseOnWorker = 1000;
// Entries in one page of a category (the operation's fixed page size): a
// full page means there may be more.
constexpr int kCategoryPageSize = 100;

// Answers that say the session is gone ("not signed in", request token
// refused): the only failures that signing in again can mend.
constexpr int kErrnoNotSignedIn = -6;
constexpr int kErrnoBadRequestToken = -4;

int listingTimeoutMs()
{
    QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    bool ok = false;
    const int seconds = StoredSettings::value(settings, VaskDirListDelegate::listingTimeoutKey()).toInt(&ok);
    return (ok && seconds > 0 ? seconds : VaskDirListDelegate::kDefaultListingTimeoutSeconds) * 1000;
}

QString retName(VaskBaseRequest::RequestRet ret)
{
    const char *name = QMetaEnum::fromType<VaskBaseRequest::RequestRet>().valueToKey(ret);
    return name ? QString::fromLatin1(name) : QString::number(int(ret));
}

} // namespace

VaskDirListDelegate::VaskDirListDelegate(QObject *parent)
    : QObject(parent)
    , m_dirAction(new VaskActionListDir(this))
    , m_model(new VaskFileListModel(this))
    , m_currentPath(QStringLiteral("/"))
    , m_currentPathList({QStringLiteral("/")})
{
    connect(m_dirAction, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    m_dirAction->setRawBody(true);
    connect(m_dirAction, &VaskBaseRequest::requestBody, this, &VaskDirListDelegate::handleDirBody);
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
    return m_model->entries();
}

VaskFileListModel *VaskDirListDelegate::dirListModel() const
{
    return m_model;
}

int VaskDirListDelegate::failure() const
{
    return m_failure;
}

bool VaskDirListDelegate::hasMorePages() const
{
    return m_hasMorePages;
}

bool VaskDirListDelegate::loadingMore() const
{
    return m_loadingMore;
}

QString VaskDirListDelegate::listingTimeoutKey()
{
    return VASK_SETTING_LISTING_TIMEOUT_SECONDS;
}

int VaskDirListDelegate::listingTimeoutMs()
{
    return ::listingTimeoutMs();
}

bool VaskDirListDelegate::sessionGone(int errnoValue)
{
    return errnoValue == kErrnoNotSignedIn || errnoValue == kErrnoBadRequestToken;
}

void VaskDirListDelegate::beginListing(VaskBaseRequest *executor)
{
    // A reply still being read belongs to what the user left.
    ++m_listingSerial;
    executor->setFirstByteTimeoutMs(::listingTimeoutMs());
}

void VaskDirListDelegate::setHasMorePages(bool more)
{
    if (m_hasMorePages == more)
        return;
    m_hasMorePages = more;
    Q_EMIT hasMorePagesChanged();
}

void VaskDirListDelegate::setLoadingMore(bool loading)
{
    if (m_loadingMore == loading)
        return;
    m_loadingMore = loading;
    Q_EMIT loadingMoreChanged();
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
    setLoadingMore(false);
    m_dirAction->operationPtr()->setParameters(QStringLiteral("dir"), dir);
    beginListing(m_dirAction);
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

void VaskDirListDelegate::showNextPage()
{
    if (!m_hasMorePages || m_loadingMore || m_category < 1)
        return;
    requestCategory(m_category, m_categoryPage + 1, true);
}

void VaskDirListDelegate::showCategory(int category, int page)
{
    requestCategory(category, page, false);
}

void VaskDirListDelegate::requestCategory(int category, int page, bool appending)
{
    if (page < 1)
        return;
    m_category = category;
    m_categoryPage = page;
    VaskActionCategoryList *executor = nullptr;
    {
        const QScopedValueRollback<bool> superseding(m_superseding, true);
        executor = m_categoryAction.renew();
    }
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskDirListDelegate::startRequest);
    executor->setRawBody(true);
    connect(executor, &VaskBaseRequest::requestBody, this, &VaskDirListDelegate::handleCategoryBody);
    VaskBaseOperationRequest *op = executor->operationPtr();
    op->setParameters(QStringLiteral("category"), QString::number(category));
    op->setParameters(QStringLiteral("page"), QString::number(page));
    beginListing(executor);
    // Set before the request goes out: its start is announced at once.
    setLoadingMore(appending);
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
    executor->setRawBody(true);
    connect(executor, &VaskBaseRequest::requestBody, this, &VaskDirListDelegate::handleRecycleBody);
    setLoadingMore(false);
    executor->operationPtr()->setParameters(QStringLiteral("page"), QString::number(page));
    beginListing(executor);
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
    // Building the list for nobody would cost a pass over every entry.
    static const QMetaMethod changed = QMetaMethod::fromSignal(&VaskDirListDelegate::dirListChanged);
    Q_EMIT dirListChanged(isSignalConnected(changed) ? m_model->entries() : QVariantList());
}

QJsonObject VaskDirListDelegate::parseToJsonObject(const QString &text)
{
    QJsonObject object;
    VaskReplyReader::validate(text, &object, Q_FUNC_INFO);
    return object;
}

bool VaskDirListDelegate::readListing(const QString &text, ListShape shape, QVariantList *entries, int *errnoValue)
{
    switch (shape) {
    case ListShape::Directory:
        return VaskReplyReader::readList(text, QLatin1String("list"), VaskReplyReader::Shape::Directory, entries,
                                         Q_FUNC_INFO, errnoValue);
    case ListShape::Category:
        return VaskReplyReader::readList(text, QLatin1String("info"), VaskReplyReader::Shape::Category, entries,
                                         Q_FUNC_INFO, errnoValue);
    case ListShape::Recycle:
        return VaskReplyReader::readList(text, QLatin1String("list"), VaskReplyReader::Shape::Every, entries,
                                         Q_FUNC_INFO, errnoValue);
    }
    return false;
}

void VaskDirListDelegate::handleDirList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    handleListing(ret, m_dirAction->timedOut(), Reply {replyData, {}, false}, ListShape::Directory, false);
}

void VaskDirListDelegate::handleDirBody(VaskBaseRequest::RequestRet ret, const QByteArray &body)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    handleListing(ret, m_dirAction->timedOut(), Reply {{}, body, true}, ListShape::Directory, false);
}

void VaskDirListDelegate::handleCategoryBody(VaskBaseRequest::RequestRet ret, const QByteArray &body)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    const bool timedOut = m_categoryAction && m_categoryAction->timedOut();
    m_categoryAction.retire();
    handleListing(ret, timedOut, Reply {{}, body, true}, ListShape::Category, m_loadingMore);
}

void VaskDirListDelegate::handleRecycleBody(VaskBaseRequest::RequestRet ret, const QByteArray &body)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    const bool timedOut = m_recycleAction && m_recycleAction->timedOut();
    m_recycleAction.retire();
    handleListing(ret, timedOut, Reply {{}, body, true}, ListShape::Recycle, false);
}

void VaskDirListDelegate::handleCategoryList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    const bool timedOut = m_categoryAction && m_categoryAction->timedOut();
    m_categoryAction.retire();
    handleListing(ret, timedOut, Reply {replyData, {}, false}, ListShape::Category, m_loadingMore);
}

void VaskDirListDelegate::handleRecycleList(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ret " << retName(ret);
    const bool timedOut = m_recycleAction && m_recycleAction->timedOut();
    m_recycleAction.retire();
    handleListing(ret, timedOut, Reply {replyData, {}, false}, ListShape::Recycle, false);
}

void VaskDirListDelegate::handleListing(VaskBaseRequest::RequestRet ret, bool timedOut, const Reply &reply,
                                        ListShape shape, bool appending)
{
    if (m_superseding)
        return;
    if (appending) {
        // A further page adds to the rows; when it fails, the rows stay and
        // scrolling to the end again asks for it again.
        if (ret != VaskBaseRequest::RET_SUCCESS) {
            setLoadingMore(false);
            Q_EMIT finishRequest();
            return;
        }
    } else if (ret != VaskBaseRequest::RET_SUCCESS) {
        releaseElsewhere(m_model->replace(QVariantList()));
        setHasMorePages(false);
        // Only the time-out ends a listing this way (a superseded one was
        // passed over above). Said like every other failure: an unannounced
        // empty list left the previous folder's rows on screen under the new
        // path.
        sync();
        fail(timedOut ? TimedOut : Unusable);
        return;
    }
    qCDebug(lcFeatures) << Q_FUNC_INFO << ">>>>>> ok";
    // Reading a big reply takes long enough to stall the window (a 50,000-entry
    // folder is some 17 MB of JSON): it is read on a worker thread, and only
    // the newest listing's result is taken when it comes back.
    const quint64 serial = ++m_listingSerial;
    QFutureInterface<Parsed> promise;
    promise.reportStarted();
    auto *watcher = new QFutureWatcher<Parsed>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, shape, appending]() {
        watcher->deleteLater();
        if (serial != m_listingSerial || watcher->future().resultCount() < 1)
            return;
        applyParsed(watcher->future().result(), shape, appending);
    });
    watcher->setFuture(promise.future());
    QThreadPool::globalInstance()->start([promise, text = reply.text, bytes = reply.bytes, raw = reply.raw,
                                          shape]() mutable {
        Parsed parsed;
        if (raw) {
            text = QString::fromUtf8(VaskHttp::untilNul(bytes));
            bytes = QByteArray();
        }
        parsed.ok = readListing(text, shape, &parsed.entries, &parsed.errnoValue);
        promise.reportResult(parsed);
        promise.reportFinished();
    });
}

void VaskDirListDelegate::applyParsed(const Parsed &parsed, ListShape shape, bool appending)
{
    if (appending) {
        setLoadingMore(false);
        if (parsed.ok) {
            m_model->append(parsed.entries);
            setHasMorePages(parsed.entries.size() >= kCategoryPageSize);
            sync();
        }
        Q_EMIT finishRequest();
        return;
    }
    if (!parsed.ok) {
        releaseElsewhere(m_model->replace(QVariantList()));
        setHasMorePages(false);
        sync();
        fail(sessionGone(parsed.errnoValue) ? SessionInvalid : Unusable);
        return;
    }
    m_failure = NoFailure;
    releaseElsewhere(m_model->replace(parsed.entries));
    setHasMorePages(shape == ListShape::Category && parsed.entries.size() >= kCategoryPageSize);
    sync();
    Q_EMIT finishRequest();
}

void VaskDirListDelegate::fail(Failure failure)
{
    m_failure = failure;
    Q_EMIT requestFailure();
}

void VaskDirListDelegate::releaseElsewhere(QVariantList &&list)
{
    // Releasing a big list walks every node of every map (a 50,000-entry
    // folder is some 850,000 of them), and giving the freed pages back to the
    // system walks the heap again: together far more than a frame. Both happen
    // on a worker thread; the list was built there too, so its memory is in
    // that thread's arena and the interface thread's allocations do not wait.
    if (list.size() < kReleaseOnWorker) {
        list = QVariantList();
        return;
    }
    QThreadPool::globalInstance()->start([replaced = std::move(list)]() mutable {
        replaced = QVariantList();
#ifdef __GLIBC__
        // The allocator keeps freed small blocks for reuse; after a big list
        // that is tens of megabytes the system would never get back.
        malloc_trim(0);
#endif
    });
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
