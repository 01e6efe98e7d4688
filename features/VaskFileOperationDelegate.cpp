#include "VaskFileOperationDelegate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "FeaturesLogging.h"
#include "VaskActions.h"

VaskFileOperationDelegate::VaskFileOperationDelegate(QObject *parent)
    : QObject(parent)
{
}

VaskFileOperationDelegate::~VaskFileOperationDelegate()
{
    for (VaskBaseRequest *executor :
         {static_cast<VaskBaseRequest *>(m_rename.data()), static_cast<VaskBaseRequest *>(m_delete.data())}) {
        if (executor) {
            executor->disconnect(this);
            dropExecutor(executor);
        }
    }
}

QString VaskFileOperationDelegate::renameFileList(const QString &path, const QString &newName)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("newname"), newName);
    return QString::fromUtf8(QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact));
}

QString VaskFileOperationDelegate::deleteFileList(const QString &path)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact));
}

void VaskFileOperationDelegate::dropExecutor(VaskBaseRequest *executor)
{
    if (!executor->isFinished())
        executor->abort();
    executor->disconnect();
    executor->deleteLater();
}

void VaskFileOperationDelegate::rename(const QString &path, const QString &newName)
{
    // A name is one line of text: runs of white space become one space, as the
    // form clean-up always did; the path is sent exactly, it names an existing file.
    const QString name = newName.simplified();
    if (path.isEmpty() || name.isEmpty())
        return;
    if (m_rename) {
        dropExecutor(m_rename.data());
        m_rename = nullptr;
    }
    m_rename = new VaskActionFileRename(nullptr);
    const QString fileList = renameFileList(path, name);
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ================= " << fileList;
    run(m_rename.data(), OPERATION_RENAME, fileList);
}

void VaskFileOperationDelegate::deleteFile(const QString &path)
{
    if (path.isEmpty())
        return;
    if (m_delete) {
        dropExecutor(m_delete.data());
        m_delete = nullptr;
    }
    m_delete = new VaskActionFileDelete(nullptr);
    run(m_delete.data(), OPERATION_DELETE, deleteFileList(path));
}

void VaskFileOperationDelegate::run(VaskBaseRequest *executor, OperationType t, const QString &fileList)
{
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("filelist"), fileList);
    connect(executor, &VaskBaseRequest::requestStarted, this, [this, t] { emit startRequest(t); });
    connect(executor, &VaskBaseRequest::requestResult, this,
            [this, t](VaskBaseRequest::RequestRet ret, const QString &replyData) { handleReply(t, ret, replyData); });
    executor->request();
}

void VaskFileOperationDelegate::handleReply(VaskFileOperationDelegate::OperationType t,
                                            VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    if (ret != VaskBaseRequest::RET_SUCCESS) {
        emit requestFailure(t);
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(replyData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Parse json error => " << error.errorString();
        emit requestFailure(t);
        return;
    }
    const int errorNumber = doc.object().value(QStringLiteral("errno")).toInt(-1);
    if (errorNumber != 0) {
        qCDebug(lcFeatures) << Q_FUNC_INFO << "Error number " << errorNumber;
        emit requestFailure(t);
        return;
    }
    emit finishRequest(t);
    emit requestSuccess(t);
}
