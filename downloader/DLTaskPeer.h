#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QUrl>

#include "downloader/DLTaskInfo.h"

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

    // Why a connection ended without its data, for the task to choose between
    // a retry, another request and giving up.
    enum class Failure {
        None,
        Network,          // cut, reset, time-out, abort: errorText() tells
        HttpStatus,       // an answer that is no data: httpStatus() tells
        Redirect,         // a 3xx answer: redirectTarget() is where to ask
        RangeNotHonoured, // a ranged request answered with the whole body or another range
        SizeChanged,      // a whole-body answer whose length is not the file's
        FileChanged,      // If-Range answered with the whole (new) file: answerEtag() and
                          // answerLastModified() are its validators
        WriteError        // the partial file refused the bytes: errorText() tells
    };

    // Set by the task right after construction, before any answer is read:
    // a 200 answer to a ranged request is then taken as the segment from its
    // start (a file of unknown size whose server ignored the range).
    void setAcceptWholeBody(bool accept);
    // Moves the segment's end nearer (another connection takes the rest): no
    // byte beyond it is written, and the connection ends once it is reached.
    void setEndIndex(quint64 endIndex);
    // Bytes of the segment still missing, earlier runs included.
    quint64 remaining() const;
    // Bytes of the segment in the partial file, earlier runs included: what
    // its latest progress report says, without waiting for it.
    quint64 storedCount() const;
    // Received but not yet written: what a split must leave to this connection.
    quint64 bufferedBytes() const;
    // DLTimings::nowMs() of the last byte that arrived (or
    // of the request, before the first).
    qint64 lastActivityMs() const;

    Failure failure() const;
    int httpStatus() const;
    QUrl redirectTarget() const;
    QString errorText() const;
    QString answerEtag() const;
    QString answerLastModified() const;
    // The answer's Retry-After header as sent (429, 503).
    QByteArray answerRetryAfter() const;

public Q_SLOTS:
    void abort();

private:
    enum class Verdict { Unknown, Accepted, Rejected };

    void onReadyRead();
    void onFinished();
    Verdict judgeReply();
    void writeAvailable(bool all);
    void closeFile();
    int statusCode() const;
    // Stops the reply from inside its own signal: aborting there would end it
    // while Qt is still delivering, so the abort is queued.
    void stopReceiving();
    void reject(Failure failure, const QString &text);
    void logRejection();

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
    bool m_acceptWhole = false;
    bool m_fromStart = false;
    bool m_stopQueued = false;
    bool m_aborted = false;
    bool m_rejectionLogged = false;
    int m_httpStatus = 0;
    QString m_answerEtag;
    QString m_answerLastModified;
    QByteArray m_answerRetryAfter;
    // Stored bytes of the segment this connection's count adds to.
    quint64 m_completedBase = 0;
    qint64 m_lastActivityMs = 0;
    Failure m_failure = Failure::None;
    QUrl m_redirect;
    QString m_errorText;
    QByteArray m_buffer;
};

} // namespace DURovevizadu
