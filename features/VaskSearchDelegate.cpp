#include "VaskSearchDelegate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "FeaturesLogging.h"
#include "VaskActions.h"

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
    if (text.isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        return QJsonObject();
    }
    const QJsonObject object = doc.object();
    const int errorNumber = object.value(QStringLiteral("errno")).toInt(-1);
    if (errorNumber != 0 || !doc.isObject()) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Error number " << errorNumber;
        return QJsonObject();
    }
    return object;
}

QVariantMap VaskSearchDelegate::entryFromJson(const QJsonValue &element)
{
    QVariantMap map;
    const QJsonObject object = element.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::Bool:
            map.insert(it.key(), value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case QJsonValue::Double:
            map.insert(it.key(), QString::number(value.toDouble(), 'f', 0));
            break;
        case QJsonValue::String:
            map.insert(it.key(), value.toString());
            break;
        case QJsonValue::Object:
            map.insert(it.key(), value.toObject().toVariantMap());
            break;
        case QJsonValue::Array:
            map.insert(it.key(), value.toArray().toVariantList());
            break;
        default:
            break;
        }
    }
    return map;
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
    const QJsonArray list = object.value(QStringLiteral("list")).toArray();
    for (const QJsonValue &element : list)
        m_resultList.append(entryFromJson(element));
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
