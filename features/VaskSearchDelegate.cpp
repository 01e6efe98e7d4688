#include "VaskSearchDelegate.h"


#include "FeaturesLogging.h"
#include "VaskActions.h"
#include "VaskReplyReader.h"

VaskSearchDelegate::VaskSearchDelegate(QObject *parent)
    : QObject(parent)
{
}

VaskSearchDelegate::~VaskSearchDelegate()
{
    if (m_search) {
        // Its abort report must not reach a delegate that is going away.
        m_search->disconnect(this);
        if (!m_search->isFinished())
            m_search->deleteLater();
        m_search = nullptr;
    }
}

QVariantList VaskSearchDelegate::resultList() const
{
    return m_resultList;
}

void VaskSearchDelegate::search(const QString &key)
{
    if (key.isEmpty())
        return;
    if (m_search && !m_search->isFinished()) {
        // Reported at once as a failed transfer; handleResult drops the executor.
        m_search->abort();
    }
    if (!m_search) {
        m_search = new VaskActionSearch(this);
        connect(m_search.data(), &VaskBaseRequest::requestStarted, this, &VaskSearchDelegate::startRequest);
        connect(m_search.data(), &VaskBaseRequest::requestResult, this, &VaskSearchDelegate::handleResult);
    }
    m_search->operationPtr()->setParameters(QStringLiteral("key"), key);
    m_search->request();
}

void VaskSearchDelegate::clear()
{
    m_resultList.clear();
    emit resultListChanged(m_resultList);
}

void VaskSearchDelegate::sync()
{
    emit resultListChanged(m_resultList);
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
    if (m_search) {
        if (!m_search->isFinished())
            m_search->abort();
        m_search->disconnect(this);
        m_search->deleteLater();
        m_search = nullptr;
    }
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        emit finishRequest();
        return;
    }
    const QJsonObject object = parseToJsonObject(replyData);
    if (object.isEmpty()) {
        sync();
        emit requestFailure();
        return;
    }
    m_resultList = VaskReplyReader::entries(object, QLatin1String("list"), VaskReplyReader::Shape::Every);
    sync();
    emit finishRequest();
}

void VaskSearchDelegate::setResultList(const QVariantList &list)
{
    if (m_resultList == list)
        return;
    m_resultList = list;
    emit resultListChanged(m_resultList);
}
