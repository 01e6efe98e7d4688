#include "features/VaskSearchDelegate.h"


#include "features/FeaturesLogging.h"
#include "service/VaskActions.h"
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
    // A search in flight is reported at once as a failed transfer.
    VaskActionSearch *executor = m_search.renew();
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskSearchDelegate::startRequest);
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskSearchDelegate::handleResult);
    executor->operationPtr()->setParameters(QStringLiteral("key"), key);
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

void VaskSearchDelegate::handleResult(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    m_resultList.clear();
    m_search.retire();
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        Q_EMIT finishRequest();
        return;
    }
    if (!VaskReplyReader::readList(replyData, QLatin1String("list"), VaskReplyReader::Shape::Every, &m_resultList,
                                   Q_FUNC_INFO)) {
        sync();
        Q_EMIT requestFailure();
        return;
    }
    sync();
    Q_EMIT finishRequest();
}

void VaskSearchDelegate::setResultList(const QVariantList &list)
{
    if (m_resultList == list)
        return;
    m_resultList = list;
    Q_EMIT resultListChanged(m_resultList);
}
