#pragma once

#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariantMap>

class QDebug;

namespace DURovevizadu {

// One segment of a download: the byte range [startIndex, endIndex] of the file
// that one connection fetches, and how much of it is already stored in the
// partial file.
class DLTaskPeerInfo
{
public:
    DLTaskPeerInfo();
    DLTaskPeerInfo(const DLTaskPeerInfo &other);
    DLTaskPeerInfo &operator=(const DLTaskPeerInfo &other);
    ~DLTaskPeerInfo();

    quint64 startIndex() const;
    quint64 endIndex() const;
    quint64 completedCount() const;
    QString filePath() const;

    void setStartIndex(const quint64 &index);
    void setEndIndex(const quint64 &index);
    void setCompletedCount(const quint64 &count);
    void setFilePath(const QString &path);

    // endIndex - startIndex + 1, in unsigned 64-bit arithmetic.
    quint64 blockSize() const;
    // The stored count, never more than the block size.
    quint64 dlCompleted() const;
    // Offset of the next byte to fetch.
    quint64 rangeStart() const;

    bool operator==(const DLTaskPeerInfo &other) const;
    bool operator!=(const DLTaskPeerInfo &other) const;
    bool hasSameIdentifier(const DLTaskPeerInfo &other) const;

private:
    class DLTaskPeerInfoPriv : public QSharedData
    {
    public:
        DLTaskPeerInfoPriv() = default;
        DLTaskPeerInfoPriv(const DLTaskPeerInfoPriv &other) = default;
        virtual ~DLTaskPeerInfoPriv();

        quint64 startIndex = 0;
        quint64 endIndex = 0;
        quint64 completedCount = 0;
        QString filePath;
    };
    QSharedDataPointer<DLTaskPeerInfoPriv> d;
};

typedef QList<DLTaskPeerInfo> DLTaskPeerInfoList;

// The record of one download as it is stored, restored and shown.
class DLTaskInfo
{
public:
    enum TaskStatus {
        INFO_RUNNING = 0,
        INFO_STOPPED = 2
    };

    DLTaskInfo();
    DLTaskInfo(const DLTaskInfo &other);
    DLTaskInfo &operator=(const DLTaskInfo &other);
    ~DLTaskInfo();

    QString downloadUrl() const;
    QString requestUrl() const;
    QString filePath() const;
    QString identifier() const;
    qint64 totalSize() const;
    qint64 readySize() const;
    TaskStatus status() const;
    QList<DLTaskPeerInfo> peerList() const;
    // The probe's validators of the file whose bytes the partial file holds;
    // empty when the server gave none (or the record predates them).
    QString etag() const;
    QString lastModified() const;
    // The downloaded folder this file belongs to (DLRequest::group()).
    QString group() const;

    void setDownloadUrl(const QString &url);
    void setRequestUrl(const QString &url);
    void setFilePath(const QString &path);
    void setIdentifier(const QString &identifier);
    void setTotalSize(qint64 size);
    void setReadySize(qint64 size);
    void setStatus(TaskStatus status);
    void setPeerList(const QList<DLTaskPeerInfo> &list);
    void setEtag(const QString &etag);
    void setLastModified(const QString &lastModified);
    void setGroup(const QString &group);

    bool isEmpty() const;
    // Forgets everything but the request URL.
    void clear();
    // Same download: same addresses, destination, size and segments (this
    // record's segments all found in the other's).
    bool hasSameIdentifier(const DLTaskInfo &other) const;
    bool comparePeer(const DLTaskPeerInfo &peer, const QList<DLTaskPeerInfo> &list) const;

    bool operator==(const DLTaskInfo &other) const;
    bool operator!=(const DLTaskInfo &other) const;

    QVariantMap toMap() const;

private:
    class DLTaskInfoPriv : public QSharedData
    {
    public:
        DLTaskInfoPriv() = default;
        DLTaskInfoPriv(const DLTaskInfoPriv &other) = default;
        virtual ~DLTaskInfoPriv();

        QString downloadUrl;
        QString requestUrl;
        QString filePath;
        QString identifier;
        qint64 totalSize = 0;
        qint64 readySize = 0;
        QList<DLTaskPeerInfo> peerList;
        TaskStatus status = INFO_STOPPED;
        QString etag;
        QString lastModified;
        QString group;
    };
    QSharedDataPointer<DLTaskInfoPriv> d;
};

typedef QList<DLTaskInfo> DLTaskInfoList;

QDebug operator<<(QDebug dbg, const DLTaskPeerInfo &info);
QDebug operator<<(QDebug dbg, const DLTaskInfo &info);

} // namespace DURovevizadu

Q_DECLARE_METATYPE(DURovevizadu::DLTaskPeerInfo)
Q_DECLARE_METATYPE(DURovevizadu::DLTaskInfo)
Q_DECLARE_METATYPE(DURovevizadu::DLTaskInfoList)
