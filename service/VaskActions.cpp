/*
 * Builds the request descriptions of the service operations. VaskBaseRequest::operationPtr() calls
 * operation() once per executor and keeps the result, which request() later turns into an address
 * and, for a POST, a form body. The two templates do the shared work, one from an API path and the
 * other from a complete base address, and the share and list-taking operations then add default
 * form values.
 */
#include "service/VaskActions.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSettings>

namespace {
// Sets the API path before initiate(), as every operation on the API base does.
template <class Op>
VaskBaseOperationRequest apiOperation(const QString &path)
{
    Op op;
    op.setUrlPath(path, QString());
    op.initiate();
    // Returning converts the Op to VaskBaseOperationRequest by value, so only what that type holds
    // reaches the caller.
    return op;
}

// Counterpart for the share operations, whose address comes from a static function of
// VaskBaseOperationRequest instead of an API path.
template <class Op>
VaskBaseOperationRequest endpointOperation(const QString &baseUrl)
{
    Op op;
    op.setBaseUrl(baseUrl);
    op.initiate();
    return op;
}
} // namespace

VaskBaseOperationRequest VaskActionListDir::operation()
{
    return apiOperation<VaskOpListDir>(QStringLiteral("list"));
}

VaskBaseOperationRequest VaskActionCategoryList::operation()
{
    return apiOperation<VaskOpCategoryList>(QStringLiteral("categorylist"));
}

VaskBaseOperationRequest VaskActionRecycleList::operation()
{
    return apiOperation<VaskOpRecycleList>(QStringLiteral("recycle/list"));
}

VaskBaseOperationRequest VaskActionRecycleRestore::operation()
{
    VaskBaseOperationRequest op = apiOperation<VaskOpRecycleRestore>(QStringLiteral("recycle/restore"));
    // An empty JSON list is only the default; the real ids have to be put in through
    // operationPtr() before request() sends the form.
    op.appendPostDataParameters(QStringLiteral("fidlist"), QStringLiteral("[]"));
    return op;
}

VaskBaseOperationRequest VaskActionSearch::operation()
{
    return apiOperation<VaskOpSearch>(QStringLiteral("search"));
}

VaskBaseOperationRequest VaskActionFileRename::operation()
{
    // Rename and delete use the same path and the same form field; only the Op type tells them
    // apart.
    VaskBaseOperationRequest op = apiOperation<VaskOpFileRename>(QStringLiteral("filemanager"));
    op.appendPostDataParameters(QStringLiteral("filelist"), QStringLiteral("[]"));
    return op;
}

VaskBaseOperationRequest VaskActionFileDelete::operation()
{
    VaskBaseOperationRequest op = apiOperation<VaskOpFileDelete>(QStringLiteral("filemanager"));
    op.appendPostDataParameters(QStringLiteral("filelist"), QStringLiteral("[]"));
    return op;
}

VaskBaseOperationRequest VaskActionPubShare::operation()
{
    VaskBaseOperationRequest op = endpointOperation<VaskOpPubShare>(VaskBaseOperationRequest::shareSetUrl());
    op.appendPostDataParameters(QStringLiteral("fid_list"), QStringLiteral("[]"));
    op.appendPostDataParameters(QStringLiteral("schannel"), QStringLiteral("0"));
    op.appendPostDataParameters(QStringLiteral("channel_list"), QStringLiteral("[]"));
    return op;
}

VaskBaseOperationRequest VaskActionPrivShare::operation()
{
    VaskBaseOperationRequest op = endpointOperation<VaskOpPrivShare>(VaskBaseOperationRequest::shareSetUrl());
    op.appendPostDataParameters(QStringLiteral("fid_list"), QStringLiteral("[]"));
    // Differs from the public share in this value, 4 instead of 0, and in the added pwd.
    op.appendPostDataParameters(QStringLiteral("schannel"), QStringLiteral("4"));
    op.appendPostDataParameters(QStringLiteral("channel_list"), QStringLiteral("[]"));
    // Chosen while the description is built. As operationPtr() keeps that description, repeating
    // request() on the same executor sends the same password.
    op.appendPostDataParameters(QStringLiteral("pwd"), privateSharePassword());
    return op;
}

QString VaskActionPrivShare::settingKey()
{
    return QStringLiteral("privateSharePassword");
}

int VaskActionPrivShare::passwordLength()
{
    // Applies to generated passwords; a configured one is used at whatever length it has.
    return 4;
}

QString VaskActionPrivShare::privateSharePassword()
{
    const QSettings settings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    // A missing key reads as an empty text, so it counts as not configured. The setting is read on
    // each call, so a change reaches the next description built.
    const QString configured = settings.value(settingKey()).toString();
    // No built-in password: without a configured one each share gets its own.
    return configured.isEmpty() ? generatePassword() : configured;
}

QString VaskActionPrivShare::generatePassword()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the closing NUL: 37 - 1 leaves 36 characters, and bounded(36) gives indexes 0
    // to 35, so the NUL is never picked.
    const int count = int(sizeof(alphabet)) - 1;
    // system() draws from the operating system's random source, so there is no seed to set.
    QRandomGenerator *random = QRandomGenerator::system();
    QString password;
    password.reserve(passwordLength());
    for (int i = 0; i < passwordLength(); ++i)
        password.append(QLatin1Char(alphabet[random->bounded(count)]));
    return password;
}

VaskBaseOperationRequest VaskActionShareRecord::operation()
{
    return endpointOperation<VaskOpShareRecord>(VaskBaseOperationRequest::shareRecordUrl());
}

VaskBaseOperationRequest VaskActionCancelShare::operation()
{
    VaskBaseOperationRequest op = endpointOperation<VaskOpCancelShare>(VaskBaseOperationRequest::shareCancelUrl());
    // Default as in the other list operations: empty until the caller supplies the share ids.
    op.appendPostDataParameters(QStringLiteral("shareid_list"), QStringLiteral("[]"));
    return op;
}
