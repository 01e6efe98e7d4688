#pragma once

#include <QObject>
#include <QStringList>
#include "service/VaskActions.h"
#include "service/VaskBaseRequest.h"
#include "service/VaskExecutorSlot.h"

// Renames and deletes one remote file or directory at a time. A rename and a
// delete may run side by side; a new command of a kind aborts the previous one
// of that kind, which then ends in requestFailure.
class VaskFileOperationDelegate : public QObject
{
    Q_OBJECT
public:
    enum OperationType {
        OPERATION_RENAME = 0,
        OPERATION_DELETE = 1
    };
    Q_ENUM(OperationType)

    explicit VaskFileOperationDelegate(QObject *parent = nullptr);
    ~VaskFileOperationDelegate() override;

    Q_INVOKABLE void rename(const QString &path, const QString &newName);
    Q_INVOKABLE void deleteFile(const QString &path);
    // Several files or directories in one request (the service's form takes a
    // list); reported once, as OPERATION_DELETE, like a single delete. Empty
    // paths are dropped; an empty list sends nothing.
    Q_INVOKABLE void deleteFiles(const QStringList &paths);

    // The form values, compact JSON so any character of a path or name is escaped.
    static QString renameFileList(const QString &path, const QString &newName);
    static QString deleteFileList(const QString &path);
    static QString deleteFileList(const QStringList &paths);

Q_SIGNALS:
    void startRequest(VaskFileOperationDelegate::OperationType t);
    void finishRequest(VaskFileOperationDelegate::OperationType t);
    void requestSuccess(VaskFileOperationDelegate::OperationType t);
    void requestFailure(VaskFileOperationDelegate::OperationType t);

private:
    void handleReply(VaskFileOperationDelegate::OperationType t, VaskBaseRequest::RequestRet ret,
                     const QString &replyData);
    void run(VaskBaseRequest *executor, OperationType t, const QString &fileList);

    // Each kept after its reply until the next command of its kind.
    VaskExecutorSlot<VaskActionFileRename> m_rename;
    VaskExecutorSlot<VaskActionFileDelete> m_delete;
};
