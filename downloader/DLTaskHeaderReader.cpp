#include "downloader/DLTaskHeaderReader.h"

#include <memory>

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "downloader/DLRetryPolicy.h"
#include "downloader/DLTaskStateDispatch.h"
#include "downloader/DLTimings.h"
#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

namespace {

// The Location header as sent; a relative address (valid HTTP) is resolved
// by the caller against the address asked for.
QUrl locationOf(QNetworkReply *reply)
{
    const QByteArray raw = reply->rawHeader("Location").trimmed();
    return raw.isEmpty() ? QUrl() : QUrl::fromEncoded(raw, QUrl::TolerantMode);
}

// Why the probe failed, when the server answered it with something else than
// the size: one text for every such answer, as the task shows it.
QString probeStatusText(int status)
{
    return QStringLiteral("The size probe was answered with HTTP status %1").arg(status);
}

} // namespace

DLTaskHeaderReader::DLTaskHeaderReader(DLRequest *request, DLTaskStateDispatch *dispatch, QObject *parent)
    : QThread(parent)
    , m_request(request)
    , m_dispatch(dispatch)
{
}

DLTaskHeaderReader::~DLTaskHeaderReader()
{
    // The owner aborts a running probe first; this only makes sure no thread
    // outlives the object.
    abort();
    m_request = nullptr;
    m_dispatch = nullptr;
}

quint32 DLTaskHeaderReader::currentRun() const
{
    return m_run.loadAcquire();
}

void DLTaskHeaderReader::initFileSize()
{
    abort();
    if (m_request)
        m_runRequest = *m_request;
    m_stopRequested.storeRelease(0);
    m_run.fetchAndAddOrdered(1);
    start(QThread::InheritPriority);
}

void DLTaskHeaderReader::abort()
{
    if (!isRunning())
        return;
    // The pending reply belongs to the probe thread and is only ever touched
    // there: the flag makes the run give up at its next step, and quit() ends
    // the wait it is in (every later wait of the run then returns at once).
    m_stopRequested.storeRelease(1);
    quit();
    wait();
}

void DLTaskHeaderReader::applyRawHeaders(QNetworkRequest &request, const QUrl &url, const DLRequest &download)
{
    applyRawHeaders(request, url, download.rawHeaders(), download.maySendSession(url));
}

void DLTaskHeaderReader::applyRawHeaders(QNetworkRequest &request, const QUrl &url,
                                         const QHash<QByteArray, QByteArray> &headers, bool sendSession)
{
    Q_UNUSED(url)
    const bool serviceHost = sendSession;
    bool encodingGiven = false;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
        const QByteArray lower = it.key().toLower();
        if (lower == "cookie" && !serviceHost)
            continue;
        if (lower == "accept-encoding")
            encodingGiven = true;
        request.setRawHeader(it.key(), it.value());
    }
    // Byte ranges and sizes refer to the stored bytes: a transparently
    // decompressed body would not fit them.
    if (!encodingGiven)
        request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Automatic loading would replace the header above by whatever cookies
    // answers set in the manager's jar; answers' cookies are still stored.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
}

void DLTaskHeaderReader::dropPendingReply()
{
    if (!m_pendingReply)
        return;
    QNetworkReply *reply = m_pendingReply;
    m_pendingReply = nullptr;
    reply->disconnect();
    if (!reply->isFinished()) {
        m_aborted = true;
        reply->abort();
    }
    reply->deleteLater();
}

void DLTaskHeaderReader::run()
{
    const quint32 run = m_run.loadAcquire();
    std::unique_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(DLTimings::probeAttemptTimeoutMs());

    int attempts = 3;
    int redirects = 0;
    bool done = false;
    // The server refused HEAD (405, 501) or asked to wait (429, 503): the size
    // may still come from a ranged GET, whose Content-Range names the total.
    bool headRefused = false;
    bool useGet = false;
    bool triedGet = false;
    // How long the server asked to wait before the next attempt.
    int pauseMs = 0;
    QUrl current(m_runRequest.requestUrl(), QUrl::TolerantMode);
    const QHash<QByteArray, QByteArray> headers = m_runRequest.rawHeaders();
    QString etag;
    QString lastModified;
    QString failure;

    auto post = [&, this, run](qint64 size, const QString &downloadUrl) {
        if (!m_dispatch)
            return;
        auto *event = new FileSizeEvent(size, downloadUrl, run);
        event->setValidators(etag, lastModified);
        if (size < 0)
            event->setFailureText(failure.isEmpty() ? QStringLiteral("The size probe got no answer") : failure);
        m_dispatch->dispatchFileSize(event);
    };

    connect(&timer, &QTimer::timeout, &loop, [&]() {
        qCDebug(lcDownloader) << Q_FUNC_INFO << "head request timed out" << logUrl(current.toString());
        failure = QStringLiteral("The size probe timed out");
        dropPendingReply();
        timer.stop();
        loop.quit();
    });

    auto completed = [&]() {
        QNetworkReply *reply = m_pendingReply;
        auto endAttempt = [&]() {
            dropPendingReply();
            timer.stop();
            loop.quit();
        };
        if (!reply)
            return;
        if (m_aborted) {
            m_aborted = false;
            endAttempt();
            return;
        }
        const int answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (DLRetryPolicy::asksToWait(answered) || answered == 405 || answered == 501) {
            failure = probeStatusText(answered);
            headRefused = true;
            if (DLRetryPolicy::asksToWait(answered)) {
                // As long as the server says, within bounds; without a time,
                // the pause of a broken connection.
                const qint64 asked = DLRetryPolicy::parseRetryAfter(reply->rawHeader("Retry-After"),
                                                                    QDateTime::currentDateTimeUtc());
                pauseMs = static_cast<int>(qBound<qint64>(
                    0, asked >= 0 ? asked : static_cast<qint64>(DLTimings::retryBasePauseMs()) << (2 - qMax(0, attempts)),
                    DLRetryPolicy::MaxServerWaitMs));
                qCInfo(lcDownloader) << Q_FUNC_INFO << "HTTP status" << answered << "asks to wait" << pauseMs << "ms";
            } else if (!useGet) {
                // HEAD is not served: ask for the first byte instead, without
                // spending an attempt.
                useGet = true;
                ++attempts;
            }
            endAttempt();
            return;
        }
        // The first byte's answer, possibly stopped after its headers.
        const bool firstByte = reply->operation() == QNetworkAccessManager::GetOperation
            && (answered == 200 || answered == 206);
        if (reply->error() != QNetworkReply::NoError && !firstByte) {
            qCDebug(lcDownloader).noquote() << Q_FUNC_INFO << "get head error [" << reply->errorString() << "]";
            failure = answered > 0 ? probeStatusText(answered)
                                   : QStringLiteral("The size probe failed: %1").arg(reply->errorString());
            endAttempt();
            return;
        }
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        bool ok = false;
        const int status = statusValue.toInt(&ok);
        qCDebug(lcDownloader) << Q_FUNC_INFO << "==== http status code " << statusValue;
        if (!statusValue.isValid() || !ok) {
            endAttempt();
            return;
        }
        if (status == 200 || (status == 206 && reply->operation() == QNetworkAccessManager::GetOperation)) {
            qint64 size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (status == 206) {
                // "bytes 0-0/TOTAL"; an unknown total ("*") leaves the size
                // unknown, as if the probe had found nothing.
                const QByteArray range = reply->rawHeader("Content-Range").trimmed();
                bool ok = false;
                size = range.mid(range.lastIndexOf('/') + 1).toLongLong(&ok);
                if (!ok || size < 1)
                    size = -1;
            }
            qCDebug(lcDownloader) << Q_FUNC_INFO << " file size is " << size;
            etag = QString::fromLatin1(reply->rawHeader("ETag").trimmed());
            lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
            QString downloadUrl;
            const QUrl location = locationOf(reply);
            if (location.isValid() && !location.isEmpty()) {
                const QUrl resolved = current.resolved(location);
                qCDebug(lcDownloader) << Q_FUNC_INFO << "real download url: " << logUrl(resolved.toString());
                downloadUrl = DLRequest::sortUrlQuery(resolved.toString());
            }
            dropPendingReply();
            post(size, downloadUrl);
            timer.stop();
            loop.quit();
            done = true;
            return;
        }
        failure = probeStatusText(status);
        if (status == 302) {
            qCDebug(lcDownloader) << Q_FUNC_INFO << " try  redirect";
            const QUrl location = locationOf(reply);
            if (!location.isValid() || location.isEmpty()) {
                endAttempt();
                return;
            }
            ++attempts;
            ++redirects;
            current = current.resolved(location);
            dropPendingReply();
            timer.stop();
            loop.quit();
            return;
        }
        endAttempt();
    };

    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);

    while (!done) {
        --attempts;
        dropPendingReply();
        m_aborted = false;
        if (attempts < 0 && headRefused && !triedGet && !m_stopRequested.loadAcquire()) {
            // The last word: a GET of the first byte.
            useGet = true;
            attempts = 0;
        }
        if (attempts < 0 || m_stopRequested.loadAcquire()) {
            post(-1, QString());
            break;
        }
        if (pauseMs > 0) {
            Q_EMIT serverAskedToWait(true, run);
            pause.start(pauseMs);
            pauseMs = 0;
            loop.exec();
            pause.stop();
            Q_EMIT serverAskedToWait(false, run);
            if (m_stopRequested.loadAcquire()) {
                post(-1, QString());
                break;
            }
        }
        if (redirects > MaxRedirects) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Too many redirects, giving up at" << logUrl(current.toString());
            failure = QStringLiteral("Too many redirects");
            post(-1, QString());
            break;
        }
        QNetworkRequest request(current);
        applyRawHeaders(request, current, headers, m_runRequest.maySendSession(current));
        if (useGet) {
            triedGet = true;
            request.setRawHeader("Range", "bytes=0-0");
            m_pendingReply = manager->get(request);
        } else {
            m_pendingReply = manager->head(request);
        }
        if (m_pendingReply) {
            connect(m_pendingReply, &QNetworkReply::finished, &loop, completed);
            // A GET's answer is all in its headers: a whole body (a server
            // that ignores the range) is not read on. Stopped later, not
            // inside the reply's own signal.
            if (useGet) {
                QNetworkReply *reply = m_pendingReply;
                connect(reply, &QNetworkReply::metaDataChanged, reply, [reply]() {
                    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
                });
            }
            timer.start();
            loop.exec();
        }
    }
    dropPendingReply();
    manager.reset();
}

} // namespace DURovevizadu
