/*
 * Sends share commands and turns their replies into signals. A command checks its argument, takes
 * a fresh executor from the slot of its kind, fills in the request, connects the reply handler and
 * only then calls request(). A failed transfer or an unusable reply ends in requestFailure. On
 * success finishRequest comes first and the link or cancel signal after it, while a page of
 * records is stored before finishRequest. Single shares and share lists meet in the same two send
 * functions, which expect the finished array text.
 */
#include "features/VaskShareDelegate.h"

#include <QJsonObject>

#include "features/FeaturesLogging.h"
#include "service/VaskActions.h"
#include "service/VaskReplyReader.h"

namespace {
const QString kPwd = QStringLiteral("pwd");

// Wraps text in array brackets without quoting it: "12" becomes [12], and "12,34" becomes [12,34].
QString bracketed(const QString &id)
{
    return QStringLiteral("[%1]").arg(id);
}
} // namespace

VaskShareDelegate::VaskShareDelegate(QObject *parent)
    : QObject(parent)
{
}

VaskShareDelegate::~VaskShareDelegate() = default;

QVariantList VaskShareDelegate::shareRecords() const
{
    return m_shareRecords;
}

void VaskShareDelegate::setShareRecords(const QVariantList &records)
{
    // An equal list emits nothing, so whoever waits for a reload to end must listen to
    // finishRequest instead.
    if (m_shareRecords == records)
        return;
    m_shareRecords = records;
    Q_EMIT shareRecordsChanged(m_shareRecords);
}

// The start signal is connected here; the caller still has to set its parameters and connect its
// reply handler before request().
template <class Executor>
Executor *VaskShareDelegate::renew(VaskExecutorSlot<Executor> &slot)
{
    // The reply handler of the one replaced is still connected while it is
    // aborted, so an interrupted command ends in requestFailure first.
    Executor *executor = slot.renew();
    connect(executor, &VaskBaseRequest::requestStarted, this, &VaskShareDelegate::startRequest);
    return executor;
}

void VaskShareDelegate::privShare(const QString &fsID)
{
    if (!fsID.isEmpty())
        sendPrivShare(bracketed(fsID));
}

void VaskShareDelegate::pubShare(const QString &fsID)
{
    if (!fsID.isEmpty())
        sendPubShare(bracketed(fsID));
}

void VaskShareDelegate::sendPrivShare(const QString &fidList)
{
    VaskActionPrivShare *executor = renew(m_privShare);
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("fid_list"), fidList);
    // The argument is read before parseReply() looks at ret, so a failed or aborted request reads
    // the field too, and the value is then unused.
    connect(executor, &VaskBaseRequest::requestResult, this,
            [this, executor](VaskBaseRequest::RequestRet ret, const QString &replyData) {
                // The password this very request carried, whatever the setting says now.
                parseReply(ret, replyData, true, executor->operationPtr()->postDataParameter(kPwd));
            });
    executor->request();
}

void VaskShareDelegate::sendPubShare(const QString &fidList)
{
    VaskActionPubShare *executor = renew(m_pubShare);
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("fid_list"), fidList);
    connect(executor, &VaskBaseRequest::requestResult, this,
            [this](VaskBaseRequest::RequestRet ret, const QString &replyData) {
                // parseReply() ignores the password when isPrivate is false.
                parseReply(ret, replyData, false, QString());
            });
    executor->request();
}

// Empty ids are skipped, but one bad character rejects the whole list instead of dropping that id:
// {"12", "", "34"} gives [12,34], while {"12", "3a"} gives an empty string.
QString VaskShareDelegate::idListValue(const QStringList &ids)
{
    QStringList kept;
    for (const QString &id : ids) {
        if (id.isEmpty())
            continue;
        // Unquoted inside the JSON array: anything but digits would change the
        // list of files the link opens.
        for (const QChar ch : id) {
            // A plain range test, because QChar::isDigit() would also accept the decimal digits of
            // other scripts.
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return QString();
        }
        kept.append(id);
    }
    return kept.isEmpty() ? QString() : bracketed(kept.join(QLatin1Char(',')));
}

QString VaskShareDelegate::checkedIdList(const QStringList &fsIDs)
{
    // No ids, or only empty ones, join to an empty string and end without a signal, as an empty id
    // does in privShare(). Past this line a missing value can only mean a bad id, so it is
    // reported.
    if (fsIDs.join(QString()).isEmpty())
        return QString();
    const QString value = idListValue(fsIDs);
    if (value.isEmpty()) {
        qCWarning(lcFeatures) << Q_FUNC_INFO << "Not a list of file ids, nothing shared";
        Q_EMIT requestFailure();
    }
    return value;
}

void VaskShareDelegate::privShareList(const QStringList &fsIDs)
{
    const QString value = checkedIdList(fsIDs);
    if (!value.isEmpty())
        sendPrivShare(value);
}

void VaskShareDelegate::pubShareList(const QStringList &fsIDs)
{
    const QString value = checkedIdList(fsIDs);
    if (!value.isEmpty())
        sendPubShare(value);
}

void VaskShareDelegate::showShareRecord(int page)
{
    // Pages count from 1. A lower number is dropped without a signal, so neither finishRequest nor
    // requestFailure follows.
    if (page < 1)
        return;
    VaskActionShareRecord *executor = renew(m_shareRecord);
    executor->operationPtr()->setParameters(QStringLiteral("page"), QString::number(page));
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskShareDelegate::parseShareRecord);
    executor->request();
}

void VaskShareDelegate::cancelShare(const QString &shareId)
{
    if (shareId.isEmpty())
        return;
    VaskActionCancelShare *executor = renew(m_cancelShare);
    // The field takes a list, so the one share id goes out as a list of one.
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("shareid_list"), bracketed(shareId));
    connect(executor, &VaskBaseRequest::requestResult, this, &VaskShareDelegate::parseShareCancel);
    executor->request();
}

// Reports the failure itself, so a caller just returns on an empty object and must not emit
// requestFailure again.
QJsonObject VaskShareDelegate::checkedReply(VaskBaseRequest::RequestRet ret, const QString &replyData,
                                            const char *where, bool withErrorText)
{
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        Q_EMIT requestFailure();
        return QJsonObject();
    }
    QJsonObject object;
    if (!VaskReplyReader::validate(replyData, &object, where, withErrorText)) {
        Q_EMIT requestFailure();
        return QJsonObject();
    }
    // Never empty: it holds "errno".
    return object;
}

void VaskShareDelegate::parseReply(VaskBaseRequest::RequestRet ret, const QString &replyData, bool isPrivate,
                                   const QString &password)
{
    const QJsonObject object = checkedReply(ret, replyData, Q_FUNC_INFO);
    if (object.isEmpty())
        return;
    Q_EMIT finishRequest();
    const QString shortUrl = object.value(QStringLiteral("shorturl")).toString();
    if (isPrivate)
        Q_EMIT privShareLink(shortUrl, password);
    else
        Q_EMIT pubShareLink(shortUrl);
}

void VaskShareDelegate::parseShareRecord(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    // Read into a local list, so a failed reply leaves the records of the last good page in place.
    // A good page replaces them and is not appended.
    QVariantList records;
    if (ret != VaskBaseRequest::RET_SUCCESS
        || !VaskReplyReader::readList(replyData, QLatin1String("list"), VaskReplyReader::Shape::Every, &records,
                                      Q_FUNC_INFO)) {
        Q_EMIT requestFailure();
        return;
    }
    // Stored before finishRequest, so a slot on that signal already reads the new page.
    setShareRecords(records);
    Q_EMIT finishRequest();
}

void VaskShareDelegate::parseShareCancel(VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    // The reply is the service's verdict on share ids only; it carries no secret.
    qCDebug(lcFeatures) << Q_FUNC_INFO << " reply data " << replyData;
    const QJsonObject object = checkedReply(ret, replyData, Q_FUNC_INFO, true);
    if (object.isEmpty())
        return;
    Q_EMIT finishRequest();
    Q_EMIT cancelShareSuccess();
}
