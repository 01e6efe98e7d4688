#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "VaskActions.h"
#include "VaskBaseRequest.h"
#include "VaskExecutorSlot.h"

class QTimer;

// Browses the remote disk for the file browser: one directory, one page of a
// file category or one page of the recycle bin, each replacing the one shared
// list of file entries (maps keyed by the VASK_FILE_KEY_... names); and restores
// files from the recycle bin. Created by QML as DirListDelegate.
class VaskDirListDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QStringList currentPathList READ currentPathList NOTIFY currentPathListChanged)
    Q_PROPERTY(QVariantList dirList READ dirList NOTIFY dirListChanged)
public:
    explicit VaskDirListDelegate(QObject *parent = nullptr);
    ~VaskDirListDelegate() override;

    QString currentPath() const;
    QStringList currentPathList() const;
    QVariantList dirList() const;

    Q_INVOKABLE void showRoot();
    Q_INVOKABLE void showDir(const QString &dir);
    Q_INVOKABLE void cdup();
    Q_INVOKABLE void refresh();

    Q_INVOKABLE void showVideo(int page = 1);
    Q_INVOKABLE void showImage(int page = 1);
    Q_INVOKABLE void showDoc(int page = 1);
    Q_INVOKABLE void showExe(int page = 1);
    Q_INVOKABLE void showBT(int page = 1);
    Q_INVOKABLE void showMusic(int page = 1);
    Q_INVOKABLE void showOther(int page = 1);

    Q_INVOKABLE void showRecycleList(int page = 1);
    Q_INVOKABLE void recycleRestore(const QString &fsId);
    // Several files in one request: the restore form takes a list. Reported
    // like a single restore; a list holding anything but file ids sends nothing.
    Q_INVOKABLE void recycleRestoreList(const QStringList &fsIds);

    void showCategory(int category, int page);
    void sync();

    // Reply validation: the top-level object of a reply whose "errno" is 0, or
    // an empty object for anything else.
    static QJsonObject parseToJsonObject(const QString &text);

Q_SIGNALS:
    void startRequest();
    void finishRequest();
    void requestFailure();
    void currentPathChanged(const QString &currentPath);
    void currentPathListChanged(const QStringList &currentPathList);
    void dirListChanged(const QVariantList &dirList);
    void recycleRestoreSuccess();

private Q_SLOTS:
    void handleDirList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleCategoryList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleRecycleList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleRecycleRestore(VaskBaseRequest::RequestRet ret, const QString &replyData);

private:
    enum class ListShape { Directory, Category, Recycle };
    // Validates a listing reply and converts its entries; false for an unusable reply.
    static bool readListing(const QString &text, ListShape shape, QVariantList *entries);
    void handleListing(VaskBaseRequest::RequestRet ret, const QString &replyData, ListShape shape);
    void releaseInSlices(QVariantList &&list);
    void releaseSlice();
    void setCurrentPath(const QString &path);

    VaskActionListDir *m_dirAction = nullptr;
    // Set while a listing in flight is being replaced by a newer one.
    bool m_superseding = false;
    // One request each: a new executor per command, let go once its reply is read.
    VaskExecutorSlot<VaskActionCategoryList> m_categoryAction;
    VaskExecutorSlot<VaskActionRecycleList> m_recycleAction;
    VaskExecutorSlot<VaskActionRecycleRestore> m_restoreAction;
    QVariantList m_dirList;
    // Replaced lists still being released, a slice per event-loop turn.
    QList<QVariantList> m_releasing;
    QTimer *m_releaseTimer = nullptr;
    QString m_currentPath;
    QStringList m_currentPathList;
};
