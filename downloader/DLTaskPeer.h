#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include "DLTaskInfo.h"

class QFile;
class QNetworkReply;

namespace DURovevizadu {

class DLTaskStateDispatch;

// One connection of a task: the GET reply for one segment, and the segment's
// handle on the task's partial file. Received bytes are written at their own
// offsets, never outside the segment, and only when the answer really is the
// requested range. Progress and the end are posted to the task.
class DLTaskPeer : public QObject
{
    Q_OBJECT
public:
    // Bytes that must be waiting in the reply before they are written.
    static constexpr qint64 WriteThreshold = 4096;
    // What the network layer may hold for one connection before it stops
    // reading from the socket; keeps memory flat however large the file is.
    static constexpr qint64 ReplyBufferSize = 1024 * 1024;

    DLTaskPeer(DLTaskStateDispatch *dispatch, const DLTaskPeerInfo &info, QNetworkReply *reply, QObject *parent);
    ~DLTaskPeer() override;

    DLTaskPeerInfo info() const;
    QString hash() const;
    quint64 doneCount() const;
    void setDoneCount(quint64 count);
    bool isFinished() const;

    // The identity of a segment in events: SHA-1 of start, end and address.
    static QString peerHash(const DLTaskPeerInfo &info, const QString &url);

public Q_SLOTS:
    void abort();

private:
    enum class Verdict { Unknown, Accepted, Rejected };

    void onReadyRead();
    void onFinished();
    Verdict judgeReply();
    void writeAvailable(bool all);
    void closeFile();
    quint64 remaining() const;
    int statusCode() const;

    QFile *m_file = nullptr;
    QNetworkReply *m_reply = nullptr;
    DLTaskStateDispatch *m_dispatch = nullptr;
    DLTaskPeerInfo m_info;
    QReadWriteLock m_writeLock;
    mutable QMutex m_countLock;
    QString m_hash;
    quint64 m_doneCount = 0;
    quint64 m_blockSize = 0;
    bool m_finished = false;

    Verdict m_verdict = Verdict::Unknown;
    bool m_ranged = false;
    bool m_writeError = false;
    bool m_excess = false;
    QByteArray m_buffer;
};

} // namespace DURovevizadu
