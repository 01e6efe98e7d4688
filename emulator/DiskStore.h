#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <functional>
#include <string>

// The served disk: a real directory, addressed by remote paths ("/music/a.mp3").
// A remote path never leads out of the directory: "." and ".." components are
// refused, and so is every path that passes through a symbolic link. Deleted
// entries go to a recycle area in the state directory, from where they can be
// restored; that area and its records survive restarts with the same state dir.
class DiskStore
{
public:
    // The service's error numbers ("errno") for disk operations.
    enum Error {
        Ok = 0,
        ParamError = 2,
        BatchFailed = 12,
        InvalidName = -7,
        AlreadyExists = -8,
        NotFound = -9,
    };

    struct ListOptions {
        QString order = QStringLiteral("name"); // name | time | size
        bool desc = false;
        int page = 1;   // from 1
        int num = 0;    // entries per page; 0 = all
    };

    struct Listing {
        int error = Ok;
        // The page's entries as JSON array text: written straight from the
        // entries' facts, so a folder of 50,000 is answered well within a
        // second and without a document tree of them in memory.
        std::string entries = "[]";
        bool hasMore = false;
        int total = 0;
    };

    // An entry with the facts listings need, read with one system call when
    // the folder is walked: sorting and answering 50,000 entries must not ask
    // the file system again for each comparison.
    struct Entry {
        QString remote;
        QFileInfo info;
        QString name;
        bool dir = false;
        bool plain = false; // a regular file or a folder, not a link
        qint64 size = 0;
        qint64 mtimeMs = 0;
        qint64 ctime = 0;  // seconds; the birth time where the file system has one
    };
    static Entry entryFacts(const QString &remote, const QString &localPath);

    DiskStore(const QString &root, const QString &stateDir);

    QString root() const { return m_root; }
    // Thumbnail addresses in listings are absolute; this is their "scheme://host:port".
    void setThumbnailOrigin(const QString &origin);

    // "/a//b/" -> "/a/b"; false for relative paths and "."/".." components.
    static bool normalizePath(const QString &path, QString *normalized);
    // The local path of an existing entry; false when it does not exist or the
    // path is unsafe (see class comment).
    bool resolve(const QString &remote, QString *local, QString *normalized = nullptr) const;

    static int categoryOf(const QString &fileName);
    static qint64 fsIdOf(const QString &remotePath);

    QJsonObject entry(const QString &remote, const QFileInfo &info);
    QJsonObject entry(const Entry &e);
    void appendEntryJson(std::string &out, const Entry &e);

    Listing list(const QString &dir, const ListOptions &options);
    Listing categoryList(int category, const ListOptions &options);
    Listing search(const QString &key, const QString &dir, bool recursive, const ListOptions &options);

    int rename(const QString &path, const QString &newName);
    int remove(const QString &path);
    Listing recycleList(const ListOptions &options);
    int restore(qint64 fsId);

    // Finds the entry with this fs_id on the disk (not in the recycle area).
    bool findFsId(qint64 fsId, Entry *found);

    // Thumbnails: `size` is icon, url1, url2 or url3; `sign` must be the one the
    // listing handed out. Returns false for an unknown or unsigned request.
    bool thumbnail(const QString &remote, const QString &size, const QString &sign, QByteArray *data, QString *mimeType);

    // MD5 of a file's content, computed once per (path, size, mtime) and cached.
    QString md5(const QString &localPath, const QFileInfo &info);
    QString md5(const QString &localPath, qint64 size, qint64 mtimeMs);
    void rememberMd5(const QString &localPath, const QFileInfo &info, const QString &md5);

private:
    struct RecycleRecord {
        QJsonObject entry;
        qint64 deletedAt = 0; // seconds since 1970
        QString storedName;
    };

    void walk(const QString &remoteDir, const QString &localDir, bool recursive,
              const std::function<void(const Entry &)> &visit) const;
    QJsonObject thumbsFor(const QString &remote) const;
    // The one place an entry's members are chosen: entry() writes them into
    // an object, appendEntryJson() straight into a listing's text.
    template <class Writer>
    void writeEntry(Writer &writer, const Entry &e);
    QString thumbnailSign(const QString &remote, const QString &size) const;
    Listing page(QVector<Entry> entries, const ListOptions &options, bool dirsFirst);
    void loadRecycle();
    void saveRecycle() const;
    QString recycleDir() const;

    QString m_root;
    QString m_stateDir;
    QString m_thumbOrigin;
    QByteArray m_signKey;

    QMutex m_mutex; // guards changes of the disk and the recycle records
    QList<RecycleRecord> m_recycle;

    QMutex m_cacheMutex;
    struct Md5Entry {
        qint64 size = -1;
        qint64 mtimeMs = 0;
        QString md5;
    };
    QHash<QString, Md5Entry> m_md5;
    QHash<QString, QByteArray> m_thumbs;
};
