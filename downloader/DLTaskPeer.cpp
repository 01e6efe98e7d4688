#include "downloader/DLTaskPeer.h"

#include <limits>

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QReadLocker>
#include <QWriteLocker>

#include "downloader/DLRateLimiter.h"
#include "downloader/DLTaskStateDispatch.h"
#include "downloader/DLTimings.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

namespace {

// "bytes A-B/T" (T may be "*"); false when the header is not of that form.
bool parseContentRange(const QByteArray &header, quint64 *first, quint64 *last)
{
    QByteArray text = header.trimmed();
    if (!text.toLower().startsWith("bytes "))
        return false;
    text = text.mid(6).trimmed();
    const int dash = text.indexOf('-');
    const int slash = text.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return false;
    bool okFirst = false;
    bool okLast = false;
    *first = text.left(dash).toULongLong(&okFirst);
    *last = text.mid(dash + 1, slash - dash - 1).toULongLong(&okLast);
    return okFirst && okLast && *last >= *first;
}

// The segment of a file of unknown size ends at 2^64 - 1 and its block size
// wraps to 0: it has no bound.
quint64 boundedBlock(const DLTaskPeerInfo &info)
{
    const quint64 block = info.blockSize();
    return block == 0 ? std::numeric_limits<quint64>::max() : block;
}

// The failure text of an answer that is not the segment's bytes.
QString statusText(int code)
{
    return QStringLiteral("HTTP status %1").arg(code);
}

} // namespace

DLTaskPeer::DLTaskPeer(DLTaskStateDispatch *dispatch, const DLTaskPeerInfo &info, QNetworkReply *reply, QObject *parent)
    : QObject(parent)
    , m_file(new QFile(this))
    , m_reply(reply)
    , m_dispatch(dispatch)
    , m_info(info)
{
    qCDebug(lcDownloader) << Q_FUNC_INFO << " info is " << info;

    m_file->setFileName(info.filePath());
    // Unbuffered: every chunk goes straight to the file at its offset, and the
    // flush before a progress report has nothing left to copy.
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qCCritical(lcDownloader) << Q_FUNC_INFO << "open error for " << m_file->fileName() << m_file->errorString();
        m_finished = true;
        if (m_reply)
            m_reply->abort();
        if (m_dispatch)
            m_dispatch->dispatchDownloadStatus(m_hash, DLStatusEvent::DL_FAILED, true);
        return;
    }

    m_hash = peerHash(info, m_reply ? m_reply->request().url().toString() : QString());
    m_blockSize = boundedBlock(info);
    qCDebug(lcDownloader) << Q_FUNC_INFO << "peer hash [" << m_hash << "] for peer " << info << " start pos "
                          << info.rangeStart();

    if (!m_reply) {
        m_finished = true;
        if (m_dispatch)
            m_dispatch->dispatchDownloadStatus(m_hash, DLStatusEvent::DL_FAILED, true);
        return;
    }
    m_ranged = m_reply->request().hasRawHeader("Range");
    m_completedBase = m_ranged ? info.dlCompleted() : 0;
    m_lastActivityMs = DLTimings::nowMs();
    m_reply->setReadBufferSize(DLRateLimiter::instance()->replyBufferSize(ReplyBufferSize));
    connect(m_reply, &QNetworkReply::readyRead, this, &DLTaskPeer::onReadyRead, Qt::DirectConnection);
    connect(m_reply, &QNetworkReply::finished, this, &DLTaskPeer::onFinished, Qt::DirectConnection);
}

DLTaskPeer::~DLTaskPeer()
{
    qCDebug(lcDownloader) << Q_FUNC_INFO << " ========= " << m_hash;
    if (m_reply) {
        // Deleting an unfinished reply stops it without a second error.
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    closeFile();
}

QString DLTaskPeer::peerHash(const DLTaskPeerInfo &info, const QString &url)
{
    const QString text = QString::number(info.startIndex()) + QString::number(info.endIndex()) + url;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

DLTaskPeerInfo DLTaskPeer::info() const
{
    return m_info;
}

QString DLTaskPeer::hash() const
{
    return m_hash;
}

quint64 DLTaskPeer::doneCount() const
{
    QMutexLocker locker(&m_countLock);
    return m_doneCount;
}

void DLTaskPeer::setDoneCount(quint64 count)
{
    QMutexLocker locker(&m_countLock);
    m_doneCount = count;
}

bool DLTaskPeer::isFinished() const
{
    return m_finished;
}

// QNetworkReply::abort() takes an error of its own; when Qt has already queued
// the reply's error (an error status, a reset), delivering it afterwards is a
// second error, which Qt reports as an internal problem. So the reply is let
// go instead: its end is handled here, and deleting it tells the network
// layer to stop.
void DLTaskPeer::abort()
{
    if (!m_reply || m_finished)
        return;
    if (m_reply->isFinished()) {
        // Its end is being reported: handle it now.
        onFinished();
        return;
    }
    m_aborted = true;
    m_reply->disconnect(this);
    onFinished();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void DLTaskPeer::setAcceptWholeBody(bool accept)
{
    m_acceptWhole = accept;
}

void DLTaskPeer::setEndIndex(quint64 endIndex)
{
    QWriteLocker locker(&m_writeLock);
    m_info.setEndIndex(endIndex);
    m_blockSize = boundedBlock(m_info);
}

qint64 DLTaskPeer::lastActivityMs() const
{
    return m_lastActivityMs;
}

DLTaskPeer::Failure DLTaskPeer::failure() const
{
    return m_failure;
}

int DLTaskPeer::httpStatus() const
{
    return statusCode();
}

QUrl DLTaskPeer::redirectTarget() const
{
    return m_redirect;
}

QString DLTaskPeer::errorText() const
{
    return m_errorText;
}

QString DLTaskPeer::answerEtag() const
{
    return m_answerEtag;
}

QString DLTaskPeer::answerLastModified() const
{
    return m_answerLastModified;
}

QByteArray DLTaskPeer::answerRetryAfter() const
{
    return m_answerRetryAfter;
}

int DLTaskPeer::statusCode() const
{
    if (m_reply) {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            return status.toInt();
    }
    return m_httpStatus;
}

quint64 DLTaskPeer::bufferedBytes() const
{
    return m_reply && m_reply->isOpen() ? static_cast<quint64>(m_reply->bytesAvailable()) : 0;
}

quint64 DLTaskPeer::storedCount() const
{
    return m_completedBase + doneCount();
}

quint64 DLTaskPeer::remaining() const
{
    const quint64 stored = m_completedBase + doneCount();
    return stored >= m_blockSize ? 0 : m_blockSize - stored;
}

void DLTaskPeer::reject(Failure failure, const QString &text)
{
    if (m_failure == Failure::None)
        m_failure = failure;
    if (m_errorText.isEmpty())
        m_errorText = text;
}

void DLTaskPeer::stopReceiving()
{
    if (m_stopQueued)
        return;
    m_stopQueued = true;
    QMetaObject::invokeMethod(this, [this]() { abort(); }, Qt::QueuedConnection);
}

DLTaskPeer::Verdict DLTaskPeer::judgeReply()
{
    if (m_verdict != Verdict::Unknown)
        return m_verdict;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return Verdict::Unknown;
    const int code = status.toInt();
    m_httpStatus = code;
    m_answerEtag = QString::fromLatin1(m_reply->rawHeader("ETag").trimmed());
    m_answerLastModified = QString::fromLatin1(m_reply->rawHeader("Last-Modified").trimmed());
    m_answerRetryAfter = m_reply->rawHeader("Retry-After").trimmed();
    const bool whole = code == 200 || code == 201;
    if (code >= 300 && code < 400 && code != 304) {
        const QByteArray location = m_reply->rawHeader("Location").trimmed();
        if (!location.isEmpty())
            m_redirect = m_reply->request().url().resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
        reject(m_redirect.isValid() ? Failure::Redirect : Failure::HttpStatus,
               statusText(code));
        m_verdict = Verdict::Rejected;
    } else if (!m_ranged || (whole && m_acceptWhole)) {
        // The whole body is this segment, from its first byte: the single
        // connection of a file of unknown size, or one without range.
        m_verdict = whole ? Verdict::Accepted : Verdict::Rejected;
        if (whole) {
            m_fromStart = true;
            m_completedBase = 0;
            // A file of known size that now has another length is another file.
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (m_blockSize < std::numeric_limits<quint64>::max() / 2 && m_info.startIndex() == 0 && length.isValid()
                && length.toULongLong() != m_blockSize) {
                reject(Failure::SizeChanged, QStringLiteral("The file on the server has another size now (%1 bytes, %2 expected)")
                                                 .arg(length.toULongLong())
                                                 .arg(m_blockSize));
                m_verdict = Verdict::Rejected;
            }
        } else {
            reject(Failure::HttpStatus, statusText(code));
        }
    } else if (code != 206) {
        // A server ignoring the range sends the whole file; written at this
        // segment's offset it would overwrite the other segments.
        // With If-Range, the whole body means the stored bytes are of another
        // version of the file.
        const bool changed = whole && m_reply->request().hasRawHeader("If-Range");
        reject(changed ? Failure::FileChanged : (whole ? Failure::RangeNotHonoured : Failure::HttpStatus),
               changed ? QStringLiteral("The file changed on the server") : statusText(code));
        m_verdict = Verdict::Rejected;
    } else {
        quint64 first = 0;
        quint64 last = 0;
        if (!parseContentRange(m_reply->rawHeader("Content-Range"), &first, &last) || first != m_info.rangeStart()) {
            qCWarning(lcDownloader).noquote()
                << Q_FUNC_INFO
                << QStringLiteral("Download peer [%1] answer is not the requested range [%2]!")
                       .arg(m_hash, QString::fromLatin1(m_reply->rawHeader("Content-Range")));
            reject(Failure::RangeNotHonoured, QStringLiteral("Answer for another range"));
            m_verdict = Verdict::Rejected;
        } else {
            m_verdict = Verdict::Accepted;
        }
    }
    return m_verdict;
}

void DLTaskPeer::writeAvailable(bool all)
{
    // Under a speed limit the limiter says when to read: bytes left for
    // later must not wait for more that the network layer holds back.
    if (!all && m_reply->bytesAvailable() <= WriteThreshold && DLRateLimiter::instance()->rate() <= 0)
        return;
    const quint64 before = doneCount();
    quint64 done = before;
    const quint64 base = m_info.startIndex() + m_completedBase;
    {
        QWriteLocker locker(&m_writeLock);
        for (;;) {
            // An aborted reply is closed and has nothing left to read.
            const qint64 available = m_reply->isOpen() ? m_reply->bytesAvailable() : 0;
            if (available <= 0)
                break;
            qint64 length = qMin<qint64>(available, ReplyBufferSize);
            {
                // Nothing beyond the segment's last byte is ever written.
                const quint64 left = m_blockSize - qMin(m_blockSize, m_completedBase + done);
                if (left == 0) {
                    m_excess = true;
                    break;
                }
                length = static_cast<qint64>(qMin<quint64>(static_cast<quint64>(length), left));
            }
            // The speed limit: the rest waits in the network layer until the
            // limiter calls back (an answer that has ended is read whole).
            if (all) {
                DLRateLimiter::instance()->charge(length);
            } else {
                length = DLRateLimiter::instance()->take(length, this, [this] { onReadyRead(); });
                if (length <= 0) {
                    // Bytes are here, waiting for their turn: not a silent connection.
                    m_lastActivityMs = DLTimings::nowMs();
                    break;
                }
            }
            // Read exactly what is there into a buffer kept between chunks: no
            // growing allocations, and its pages stay mapped.
            m_buffer.resize(static_cast<int>(length));
            length = m_reply->read(m_buffer.data(), length);
            if (length <= 0)
                break;
            // Each connection writes its segment front to back, so after the
            // first chunk the file is already at the right place.
            const qint64 offset = static_cast<qint64>(base + done);
            qint64 written = -1;
            const bool placed = m_file->isOpen() && (m_file->pos() == offset || m_file->seek(offset));
            if (placed)
                written = m_file->write(m_buffer.constData(), length);
            else
                reject(Failure::WriteError, QStringLiteral("Can't seek to %1 in the partial file").arg(offset));
            // A short write (a disk that just filled up) sets no error; the
            // write of the rest fails with the system's reason.
            while (written > 0 && written < length) {
                const qint64 more = m_file->write(m_buffer.constData() + written, length - written);
                if (more <= 0)
                    break;
                written += more;
            }
            if (written > 0)
                done += static_cast<quint64>(written);
            if (written != length) {
                reject(Failure::WriteError, m_file->errorString());
                qCWarning(lcDownloader) << Q_FUNC_INFO << "Download peer" << m_hash << "can't write to"
                                        << m_file->fileName() << m_file->errorString();
                m_writeError = true;
                break;
            }
        }
        m_file->flush();
    }
    setDoneCount(done);
    if (m_dispatch && done != before)
        m_dispatch->dispatchDownloadProgress(m_hash, static_cast<qint64>(done - before),
                                             static_cast<qint64>(done + m_completedBase),
                                             static_cast<qint64>(m_blockSize));
}

void DLTaskPeer::closeFile()
{
    QWriteLocker locker(&m_writeLock);
    if (m_file && m_file->isOpen()) {
        m_file->flush();
        m_file->close();
    }
}

// A redirect is an answer like any other, and the task follows it: only
// answers that are no data at all are worth a warning.
void DLTaskPeer::logRejection()
{
    m_rejectionLogged = true;
    const QString text = QStringLiteral("Download peer [%1] Http header error with [code=%2]!").arg(m_hash).arg(statusCode());
    if (m_failure == Failure::Redirect)
        qCDebug(lcDownloader).noquote() << Q_FUNC_INFO << QStringLiteral("Download peer [%1] redirected (HTTP status %2)").arg(m_hash).arg(statusCode());
    else
        qCWarning(lcDownloader).noquote() << Q_FUNC_INFO << text;
}

void DLTaskPeer::onReadyRead()
{
    if (m_finished || !m_reply || m_stopQueued)
        return;
    m_lastActivityMs = DLTimings::nowMs();
    const Verdict verdict = judgeReply();
    if (verdict == Verdict::Unknown)
        return;
    if (verdict == Verdict::Rejected) {
        logRejection();
        closeFile();
        // None of this body may be written: stop receiving it.
        stopReceiving();
        return;
    }
    writeAvailable(false);
    if (m_writeError || m_excess) {
        // The file refuses the bytes, or the server sends more than the
        // segment: the rest of this body is not ours to write.
        stopReceiving();
    }
}

void DLTaskPeer::onFinished()
{
    if (m_finished || !m_reply)
        return;
    const Verdict verdict = judgeReply();
    if (verdict == Verdict::Accepted) {
        if (!m_writeError)
            writeAvailable(true);
        closeFile();
        const bool complete = remaining() == 0;
        // A body cut short (dropped connection, stop) is not a finished
        // segment; the byte count tells, and without a size the error.
        bool clean = !m_writeError && (complete || (!m_aborted && m_reply->error() == QNetworkReply::NoError));
        if (m_fromStart && m_excess) {
            // A whole body longer than the file: the server has another file now.
            reject(Failure::SizeChanged, QStringLiteral("The file on the server is longer now than expected"));
            clean = false;
        }
        if (!clean && !m_writeError && m_failure == Failure::None)
            reject(Failure::Network, m_aborted ? QStringLiteral("Operation canceled")
                                     : m_reply->error() == QNetworkReply::NoError ? QStringLiteral("The answer ended early")
                                                                                  : m_reply->errorString());
        m_finished = true;
        if (m_dispatch)
            m_dispatch->dispatchDownloadStatus(m_hash, clean ? DLStatusEvent::DL_FINISHED : DLStatusEvent::DL_FAILED,
                                               true);
        return;
    }
    if (!m_rejectionLogged)
        logRejection();
    if (verdict == Verdict::Unknown)
        reject(Failure::Network, m_aborted ? QStringLiteral("Operation canceled") : m_reply->errorString());
    closeFile();
    // A segment that was complete before this connection only needed no answer.
    const bool alreadyComplete = m_ranged && m_info.dlCompleted() == m_blockSize;
    m_finished = true;
    if (m_dispatch)
        m_dispatch->dispatchDownloadStatus(m_hash, alreadyComplete ? DLStatusEvent::DL_FINISHED : DLStatusEvent::DL_FAILED,
                                           true);
}

} // namespace DURovevizadu
