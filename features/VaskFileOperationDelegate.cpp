/*
 * Turns rename and delete commands into one form field, "filelist", and reports the outcome
 * through signals that carry the kind of operation. Each public command checks its input, builds
 * the JSON text, takes a fresh executor from the slot of its kind and passes both to run(), which
 * wires the signals and sends; handleReply() then ends the command.
 */
#include "features/VaskFileOperationDelegate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "features/FeaturesLogging.h"
#include "service/VaskReplyReader.h"

VaskFileOperationDelegate::VaskFileOperationDelegate(QObject *parent)
    : QObject(parent)
{
}

VaskFileOperationDelegate::~VaskFileOperationDelegate() = default;

QString VaskFileOperationDelegate::renameFileList(const QString &path, const QString &newName)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), path);
    object.insert(QStringLiteral("newname"), newName);
    // Renaming "/a/b.txt" to "c.txt" gives [{"newname":"c.txt","path":"/a/b.txt"}], an array even
    // for a single entry.
    return QString::fromUtf8(QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact));
}

QString VaskFileOperationDelegate::deleteFileList(const QString &path)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{path}).toJson(QJsonDocument::Compact));
}

QString VaskFileOperationDelegate::deleteFileList(const QStringList &paths)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
}

void VaskFileOperationDelegate::rename(const QString &path, const QString &newName)
{
    // A name is one line of text: runs of white space become one space, as the
    // form clean-up always did; the path is sent exactly, it names an existing file.
    const QString name = newName.simplified();
    // A name of white space alone is empty by now; the command then ends without a request or a
    // signal.
    if (path.isEmpty() || name.isEmpty())
        return;
    const QString fileList = renameFileList(path, name);
    qCDebug(lcFeatures) << Q_FUNC_INFO << " ================= " << fileList;
    run(m_rename.renew(), OPERATION_RENAME, fileList);
}

void VaskFileOperationDelegate::deleteFile(const QString &path)
{
    if (path.isEmpty())
        return;
    run(m_delete.renew(), OPERATION_DELETE, deleteFileList(path));
}

void VaskFileOperationDelegate::deleteFiles(const QStringList &paths)
{
    // Keeps the first occurrence of each path in the caller's order: "/a", "", "/a", "/b" becomes
    // "/a", "/b".
    QStringList named;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!path.isEmpty() && !seen.contains(path)) {
            seen.insert(path);
            named.append(path);
        }
    }
    if (named.isEmpty())
        return;
    run(m_delete.renew(), OPERATION_DELETE, deleteFileList(named));
}

void VaskFileOperationDelegate::run(VaskBaseRequest *executor, OperationType t, const QString &fileList)
{
    executor->operationPtr()->appendPostDataParameters(QStringLiteral("filelist"), fileList);
    // Connected before request(), so that a signal emitted during that call is not missed.
    connect(executor, &VaskBaseRequest::requestStarted, this, [this, t] { Q_EMIT startRequest(t); });
    connect(executor, &VaskBaseRequest::requestResult, this,
            [this, t](VaskBaseRequest::RequestRet ret, const QString &replyData) { handleReply(t, ret, replyData); });
    executor->request();
}

void VaskFileOperationDelegate::handleReply(VaskFileOperationDelegate::OperationType t,
                                            VaskBaseRequest::RequestRet ret, const QString &replyData)
{
    QJsonObject reply;
    // A request that succeeded can still carry a reply that does not validate; both cases end in
    // requestFailure alone, without finishRequest.
    if (ret != VaskBaseRequest::RET_SUCCESS || !VaskReplyReader::validate(replyData, &reply, Q_FUNC_INFO)) {
        Q_EMIT requestFailure(t);
        return;
    }
    Q_EMIT finishRequest(t);
    Q_EMIT requestSuccess(t);
}
