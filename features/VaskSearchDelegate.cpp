#include "features/VaskSearchDelegate.h"

#include <QScopedValueRollback>

#include "features/FeaturesLogging.h"
#include "service/VaskActions.h"
#include "features/VaskDirListDelegate.h"
#include "service/VaskReplyReader.h"

VaskSearchDelegate::VaskSearchDelegate(QObject *parent)
    : QObject(parent)
{
}

VaskSearchDelegate::~VaskSearchDelegate() = default;

QVariantList VaskSearchDelegate::resultList() const
{
    return m_resultList;
}

void VaskSearchDelegate::search(const QString &key)
{
    if (key.isEmpty())
        return;
    VaskActionSearch *executor = nullptr;
    {
        // A search in flight ends at once as a failed transfer: it was
        // replaced, not failed, and is not reported.
        const QScopedValueRollback<bool> superseding(m_superseding, true);
        executor = m_search.renew();
    }
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskSearchDelegate::startRequest);
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskSearchDelegate::handleResult);
    executor->operationPtr()->setParameters(QStringLiteral("key"), key);
    // A search walks the whole disk: it may be as slow to start answering as
    // a big listing, and is given as long.
    executor->setFirstByteTimeoutMs(VaskDirListDelegate::listingTimeoutMs());
    executor->request();
}

void VaskSearchDelegate::clear()
{
    m_resultList.clear();
    Q_EMIT resultListChanged(m_resultList);
}

void VaskSearchDelegate::sync()
{
    Q_EMIT resultListChanged(m_resultList);
}

QJsonObject VaskSearchDelegate::parseToJsonObject(const QString &text)
{
    QJsonObject object;
    VaskReplyReader::validate(text, &object, Q_FUNC_INFO);
    return object;
}

int VaskSearchDelegate::failure() const
{
    return m_failure;
}

void VaskSearchDelegate::handleResult(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    if (m_superseding)
        return;
    const bool timedOut = m_search && m_search->timedOut();
    m_resultList.clear();
    m_search.retire();
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        // Said like any other failure: an empty list read as "No results".
        sync();
        fail(timedOut ? VaskDirListDelegate::TimedOut : VaskDirListDelegate::Unusable);
        return;
    }
    int errnoValue = -1;
    if (!VaskReplyReader::readList(replyData, QLatin1String("list"), VaskReplyReader::Shape::Every, &m_resultList,
                                   Q_FUNC_INFO, &errnoValue)) {
        sync();
        fail(VaskDirListDelegate::sessionGone(errnoValue) ? VaskDirListDelegate::SessionInvalid
                                                          : VaskDirListDelegate::Unusable);
        return;
    }
    m_failure = VaskDirListDelegate::NoFailure;
    sync();
    Q_EMIT finishRequest();
}

void VaskSearchDelegate::fail(int failure)
{
    m_failure = failure;
    Q_EMIT requestFailure();
}

void VaskSearchDelegate::setResultList(const QVariantList &list)
{
    if (m_resultList == list)
        return;
    m_resultList = list;
    Q_EMIT resultListChanged(m_resultList);
}
