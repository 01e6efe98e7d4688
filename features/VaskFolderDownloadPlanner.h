#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "service/VaskBaseRequest.h"

class VaskActionListDir;

// Turns a download of several remote entries (files and whole folders) into one
// download task per file: folders are listed recursively through the listing
// operation, a few listings at a time, and their tree is made again under the
// chosen local folder. Use it for any download the user asks for more than one
// file at once; a single file keeps going straight to the download delegate.
//
// Names from the service must never lead out of the chosen folder: an entry
// whose name is not one plain file name, that does not sit in the folder it was
// listed in, or whose local folder is a symbolic link is skipped and counted.
// Files whose name is already taken locally are held back and asked about once
// per batch (clashesFound), when the listing is done; a replaced file goes to
// the desktop's trash first and is skipped, never deleted, when that fails.
//
// Tasks are made through `downloader`: `download(from, savePath, saveName)`
// for the top-level files of a batch, `downloadInGroup(from, savePath, saveName,
// group)` for the files of a folder, `group` being the local path of that
// folder. Batches asked for while one runs wait their turn.
class VaskFolderDownloadPlanner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *downloader READ downloader WRITE setDownloader NOTIFY downloaderChanged)
    Q_PROPERTY(int maxListings READ maxListings WRITE setMaxListings NOTIFY maxListingsChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int filesAdded READ filesAdded NOTIFY progressChanged)
    Q_PROPERTY(int foldersListed READ foldersListed NOTIFY progressChanged)
public:
    enum ClashChoice {
        CLASH_SKIP = 0,
        CLASH_KEEP_BOTH = 1, // the download engine's free-name rule numbers the new file
        CLASH_REPLACE = 2,   // the existing file goes to the trash first
    };
    Q_ENUM(ClashChoice)

    explicit VaskFolderDownloadPlanner(QObject *parent = nullptr);
    ~VaskFolderDownloadPlanner() override;

    QObject *downloader() const;
    void setDownloader(QObject *downloader);
    int maxListings() const;
    void setMaxListings(int count);
    bool running() const;
    int filesAdded() const;
    int foldersListed() const;

    // `entries`: file records (maps with the entry keys "path" and "isdir", as
    // the listings give them); `savePath`: a local folder or its file URL.
    // False, with failed(), when the folder cannot be used; an empty list does
    // nothing.
    Q_INVOKABLE bool start(const QVariantList &entries, const QString &savePath);
    // The answer to clashesFound, for every held file of the batch.
    Q_INVOKABLE void resolveClashes(int choice);
    // Stops listing and drops the batches that wait; tasks made stay. The batch
    // ends with finished(), its message saying that it was stopped.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void downloaderChanged();
    void maxListingsChanged();
    void runningChanged();
    void progressChanged();
    // Once per batch, when its listing is done: `count` files of it already
    // exist in the destination, the first of them named `firstName`.
    void clashesFound(int count, const QString &firstName);
    // A batch is done; `message` says what was added and what was skipped.
    void finished(int filesAdded, const QString &message);
    // A batch stopped part way (a listing failed, the folder cannot be used);
    // the tasks made before stay.
    void failed(const QString &message);

private:
    struct Folder {
        QString remote;
        QString local;
        QString group;
    };
    struct File {
        QString from;
        QString saveDir;
        QString name;
        QString group;
    };
    struct Batch {
        QVariantList entries;
        QString savePath;
    };

    void beginBatch(const Batch &batch);
    void listMore();
    void onListed(VaskActionListDir *executor, const Folder &folder, VaskBaseRequest::RequestRet ret,
                  const QString &replyData);
    // A local folder made under a parent already checked; false (and counted)
    // when it cannot be, or would lead elsewhere.
    bool makeFolder(const QString &local, const QString &remote);
    void addFile(const File &file);
    bool createTask(const File &file);
    // The file goes to the desktop's trash; false (and it stays) when it cannot.
    static bool moveToTrash(const QString &path);
    void settleIfDone();
    void endBatch();
    void fail(const QString &message);
    void stopListings();
    void resetBatch();
    QString summary() const;

    QPointer<QObject> m_downloader;
    int m_maxListings = 4;
    QList<Batch> m_waiting;
    bool m_running = false;

    // The batch under way.
    QString m_saveDir;
    QList<Folder> m_toList;
    QHash<VaskActionListDir *, Folder> m_listing;
    QList<File> m_clashes;
    bool m_askedAboutClashes = false;
    int m_filesAdded = 0;
    int m_foldersListed = 0;
    int m_unsafeNames = 0;
    int m_skippedClashes = 0;
    QStringList m_notTrashed;
    QStringList m_notMade;
};
