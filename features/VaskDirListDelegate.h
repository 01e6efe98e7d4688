#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "service/VaskActions.h"
#include "service/VaskBaseRequest.h"
#include "service/VaskExecutorSlot.h"
#include "features/VaskFileListModel.h"

class QTimer;
template <typename T>
class QFutureWatcher;

// Browses the remote disk for the file browser: one directory, one page of a
// file category or one page of the recycle bin, each replacing the one shared
// list of file entries (maps keyed by the VASK_FILE_KEY_... names); and restores
// files from the recycle bin. Created by QML as DirListDelegate.
class VaskDirListDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY currentPathChanged)
    Q_PROPERTY(QStringList currentPathList READ currentPathList NOTIFY currentPathListChanged)
    // The entries as a model for the views (see VaskFileListModel for why not
    // a list); dirList() and dirListChanged() give the same entries to C++.
    Q_PROPERTY(VaskFileListModel *dirList READ dirListModel CONSTANT)
    // Why the last listing failed (a Failure value), read after requestFailure.
    Q_PROPERTY(int failure READ failure NOTIFY requestFailure)
    // The category shown has pages not listed yet.
    Q_PROPERTY(bool hasMorePages READ hasMorePages NOTIFY hasMorePagesChanged)
    // A further page of the category is being listed.
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
public:
    enum Failure {
        NoFailure = 0,
        // The service said nothing within the time allowed.
        TimedOut = 1,
        // The answer says the session is no longer valid: signing in again helps.
        SessionInvalid = 2,
        // Anything else: the transfer failed or the answer was not usable.
        Unusable = 3,
    };
    Q_ENUM(Failure)

    explicit VaskDirListDelegate(QObject *parent = nullptr);
    ~VaskDirListDelegate() override;

    QString currentPath() const;
    QStringList currentPathList() const;
    QVariantList dirList() const;
    VaskFileListModel *dirListModel() const;
    int failure() const;
    bool hasMorePages() const;
    bool loadingMore() const;

    // The settings key of how long a listing may wait for the first byte of
    // its answer, in seconds, and the value used when it is not set.
    static QString listingTimeoutKey();
    static constexpr int kDefaultListingTimeoutSeconds = 30;
    // The wait for a listing's first byte the settings ask for now, for other
    // requests that list (a search) to wait as long.
    static int listingTimeoutMs();
    // Whether an answer's "errno" says the session is gone: the only failure
    // that signing in again can mend.
    static bool sessionGone(int errnoValue);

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

    // Lists the page after the last one shown of the category shown and adds
    // its entries to the list; nothing when there is no such page or one is
    // already on its way.
    Q_INVOKABLE void showNextPage();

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
    void hasMorePagesChanged();
    void loadingMoreChanged();

private Q_SLOTS:
    void handleDirList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleCategoryList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleRecycleList(VaskBaseRequest::RequestRet ret, const QString &replyData);
    void handleRecycleRestore(VaskBaseRequest::RequestRet ret, const QString &replyData);
    // The same, for executors that hand over the reply's bytes (see
    // VaskBaseRequest::setRawBody()): the text is made on the worker thread.
    void handleDirBody(VaskBaseRequest::RequestRet ret, const QByteArray &body);
    void handleCategoryBody(VaskBaseRequest::RequestRet ret, const QByteArray &body);
    void handleRecycleBody(VaskBaseRequest::RequestRet ret, const QByteArray &body);

private:
    enum class ListShape { Directory, Category, Recycle };
    struct Parsed {
        bool ok = false;
        int errnoValue = -1;
        QVariantList entries;
    };
    // Validates a listing reply and converts its entries; false for an unusable reply.
    static bool readListing(const QString &text, ListShape shape, QVariantList *entries, int *errnoValue = nullptr);
    // A reply as text, or as the bytes it is made of.
    struct Reply {
        QString text;
        QByteArray bytes;
        bool raw = false;
    };
    void handleListing(VaskBaseRequest::RequestRet ret, bool timedOut, const Reply &reply, ListShape shape,
                       bool appending);
    void applyParsed(const Parsed &parsed, ListShape shape, bool appending);
    void fail(Failure failure);
    void requestCategory(int category, int page, bool appending);
    void beginListing(VaskBaseRequest *executor);
    void setHasMorePages(bool more);
    void setLoadingMore(bool loading);
    void releaseElsewhere(QVariantList &&list);
    void setCurrentPath(const QString &path);

    VaskActionListDir *m_dirAction = nullptr;
    // Set while a listing in flight is being replaced by a newer one.
    bool m_superseding = false;
    // One request each: a new executor per command, let go once its reply is read.
    VaskExecutorSlot<VaskActionCategoryList> m_categoryAction;
    VaskExecutorSlot<VaskActionRecycleList> m_recycleAction;
    VaskExecutorSlot<VaskActionRecycleRestore> m_restoreAction;
    VaskFileListModel *m_model = nullptr;
    // Replies are read on a worker thread; only the newest listing's result counts.
    quint64 m_listingSerial = 0;
    Failure m_failure = NoFailure;
    int m_category = 0;
    int m_categoryPage = 0;
    bool m_hasMorePages = false;
    bool m_loadingMore = false;
    QString m_currentPath;
    QStringList m_currentPathList;
};
