#include "DLTaskHeaderReader.h"

#include <memory>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "DLTaskStateDispatch.h"
#include "DLTimings.h"
#include "DownloaderLogging.h"

namespace DURovevizadu {

namespace {

// The Location header as sent; a relative address (valid HTTP) is resolved
// by the caller against the address asked for.
QUrl locationOf(QNetworkReply *reply)
{
    const QByteArray raw = reply->rawHeader("Location").trimmed();
    return raw.isEmpty() ? QUrl() : QUrl::fromEncoded(raw, QUrl::TolerantMode);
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
        if (reply->error() != QNetworkReply::NoError) {
            qCDebug(lcDownloader).noquote() << Q_FUNC_INFO << "get head error [" << reply->errorString() << "]";
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            failure = code > 0 ? QStringLiteral("The size probe was answered with HTTP status %1").arg(code)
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
        if (status == 200) {
            const qint64 size = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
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
        failure = QStringLiteral("The size probe was answered with HTTP status %1").arg(status);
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

    while (!done) {
        --attempts;
        dropPendingReply();
        m_aborted = false;
        if (attempts < 0 || m_stopRequested.loadAcquire()) {
            post(-1, QString());
            break;
        }
        if (redirects > MaxRedirects) {
            qCWarning(lcDownloader) << Q_FUNC_INFO << "Too many redirects, giving up at" << logUrl(current.toString());
            failure = QStringLiteral("Too many redirects");
            post(-1, QString());
            break;
        }
        QNetworkRequest request(current);
        applyRawHeaders(request, current, headers, m_runRequest.maySendSession(current));
        m_pendingReply = manager->head(request);
        if (m_pendingReply) {
            connect(m_pendingReply, &QNetworkReply::finished, &loop, completed);
            timer.start();
            loop.exec();
        }
    }
    dropPendingReply();
    manager.reset();
}

} // namespace DURovevizadu
