#include "service/VaskBaseRequest.h"

#include <utility>

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

#include "service/ServiceLogging.h"
#include "service/VaskCookieJar.h"
#include "service/VaskHttp.h"

QScopedPointer<QNetworkAccessManager> VaskBaseRequest::s_networkSP;
QMutex VaskBaseRequest::s_lock;

namespace {
constexpr int kDefaultTimeoutMs = 5000;
// The most of a raw body taken from the reply in one turn of the event loop:
// a big listing arrives faster than the interface thread takes it, and taking
// a backlog of megabytes at once (copied into fresh memory) held that thread
// 50 to 80 ms, several frames.
constexpr int kDrainSliceBytes = 1024 * 1024;
QAtomicInt s_drainSliceBytes(kDrainSliceBytes);
// A body no QByteArray can hold; no listing comes near it.
constexpr qint64 kMaxRawBody = 1024LL * 1024 * 1024;
QAtomicInt s_timeoutMs(kDefaultTimeoutMs);
QAtomicInt s_firstByteLimitMs(0);

// Published once the shared manager is fully built, for the check without lock.
QAtomicPointer<QNetworkAccessManager> s_publishedMgr;

// Executors alive, oldest first: the newest one's jar is the one the shared
// manager should hold. Executors live on the GUI thread; the mutex only keeps
// the list sound should one ever be made elsewhere.
QMutex s_registryLock;
QList<VaskBaseRequest *> s_executors;

// Qt's transfer error texts quote the whole address, query (and so the request
// token) included; nothing downstream needs the query.
QString withoutQuery(QString text, const QUrl &url)
{
    const QString bare = url.toString(QUrl::RemoveQuery);
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        if (!form.isEmpty() && form != bare)
            text.replace(form, bare);
    }
    return text;
}
} // namespace

VaskBaseRequest::VaskBaseRequest(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_cookieJar(new VaskCookieJar(nullptr))
    , m_drainTimer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &VaskBaseRequest::handleTimeout);
    m_drainTimer->setSingleShot(true);
    m_drainTimer->setInterval(0);
    connect(m_drainTimer, &QTimer::timeout, this, &VaskBaseRequest::drainBody);

    m_jarBase = m_cookieJar->cookieList();
    m_networkMgr = networkMgr();
    installJar();
}

VaskBaseRequest::~VaskBaseRequest()
{
    m_timer->stop();
    if (m_reply) {
        // Silent: whoever owns us is going away and expects no more reports.
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    handJarToSuccessor();
    saveReplyCookies();
    m_cookieJar.reset();
}

QNetworkAccessManager *VaskBaseRequest::networkMgr()
{
    QNetworkAccessManager *mgr = s_publishedMgr.loadAcquire();
    if (mgr)
        return mgr;
    QMutexLocker locker(&s_lock);
    if (!s_networkSP) {
        s_networkSP.reset(new QNetworkAccessManager);
        // Torn down with the application object rather than after it: a network
        // manager outliving QCoreApplication cannot shut down cleanly.
        qAddPostRoutine(&VaskBaseRequest::destroyNetworkMgr);
        s_publishedMgr.storeRelease(s_networkSP.data());
    }
    return s_networkSP.data();
}

void VaskBaseRequest::destroyNetworkMgr()
{
    QMutexLocker locker(&s_lock);
    s_publishedMgr.storeRelease(nullptr);
    s_networkSP.reset();
}

int VaskBaseRequest::timeoutMs()
{
    return s_timeoutMs.loadRelaxed();
}

void VaskBaseRequest::setTimeoutMs(int ms)
{
    s_timeoutMs.storeRelaxed(ms > 0 ? ms : kDefaultTimeoutMs);
}

int VaskBaseRequest::firstByteTimeoutMs() const
{
    return m_firstByteTimeoutMs;
}

void VaskBaseRequest::setFirstByteTimeoutMs(int ms)
{
    m_firstByteTimeoutMs = ms > 0 ? ms : 0;
}

void VaskBaseRequest::setFirstByteTimeoutLimitMs(int ms)
{
    s_firstByteLimitMs.storeRelaxed(ms > 0 ? ms : 0);
}

bool VaskBaseRequest::timedOut() const
{
    return m_timedOut;
}

void VaskBaseRequest::setRawBodySliceBytes(int bytes)
{
    s_drainSliceBytes.storeRelaxed(bytes > 0 ? bytes : kDrainSliceBytes);
}

void VaskBaseRequest::setRawBody(bool raw)
{
    m_rawBody = raw;
}

VaskBaseOperationRequest *VaskBaseRequest::operationPtr()
{
    if (!m_operationBuilt) {
        m_operation = operation();
        m_operationBuilt = true;
    }
    return &m_operation;
}

VaskCookieJar *VaskBaseRequest::cookieJar() const
{
    return m_cookieJar.get();
}

VaskBaseOperationRequest VaskBaseRequest::operation()
{
    qCWarning(lcService) << Q_FUNC_INFO << "Default empty VaskBaseOperationRequest!!!";
    return VaskBaseOperationRequest();
}

bool VaskBaseRequest::isFinished() const
{
    // A reply whose body is still being taken has not been reported yet.
    return m_reply && m_reply->isFinished() && !m_finishPending;
}

void VaskBaseRequest::request()
{
    m_aborted = false;
    m_timedOut = false;
    VaskBaseOperationRequest *op = operationPtr();
    op->setParameters(QStringLiteral("qzstoken"), VaskBaseOperationRequest::storedQzstoken());

    const QUrl url = op->initUrl();
    qCDebug(lcService) << Q_FUNC_INFO << " url is " << url.toString(QUrl::RemoveQuery);

    QNetworkRequest req(url);
    VaskHttp::setStandardHeaders(req);

    reloadJar();
    VaskCookieJar::applyCookieHeader(req, m_cookieJar->cookieList());

    if (m_reply) {
        m_aborted = true;
        m_reply->abort();
        // abort() reports through finished() at once; should the reply have
        // been done already, report the abort here so it is never lost.
        if (m_reply)
            handleReplyFinished(m_reply);
    }

    if (!m_networkMgr) {
        qCWarning(lcService) << Q_FUNC_INFO << "No network manager any more";
        return;
    }

    QNetworkReply *reply = nullptr;
    switch (op->operationType()) {
    case VaskBaseOperationRequest::OPERATION_POST: {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const QHash<QString, QString> form = op->postDataParameters();
        QByteArray body;
        QStringList names;
        for (auto it = form.constBegin(); it != form.constEnd(); ++it) {
            // Form-field encoding: every byte except unreserved ASCII is escaped,
            // so "&", "=", "+" and "%" in a value reach the service unchanged.
            body += QUrl::toPercentEncoding(it.key());
            body += '=';
            body += QUrl::toPercentEncoding(it.value());
            body += '&';
            names.append(it.key());
        }
        if (body.endsWith('&'))
            body.chop(1);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        qCDebug(lcService) << Q_FUNC_INFO << " post data [" << names.join(QLatin1Char(',')) << "] to ["
                           << url.toString(QUrl::RemoveQuery) << "]";
        reply = m_networkMgr->post(req, body);
        break;
    }
    case VaskBaseOperationRequest::OPERATION_GET:
        reply = m_networkMgr->get(req);
        break;
    default:
        return;
    }

    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { handleReplyFinished(reply); },
            Qt::DirectConnection);
    // The time-out measures silence, not length: a big listing that keeps
    // arriving on a slow line is never cut, a server that says nothing is.
    // Until the answer begins, the (longer) first-byte wait applies; the first
    // sign of it (headers or body bytes) switches to the silence rule.
    const auto answerMoved = [this, reply]() {
        if (reply == m_reply && m_timer->isActive()) {
            m_timer->setInterval(timeoutMs());
            m_timer->start();
        }
    };
    const auto bytesSent = [this, reply](qint64 sent, qint64) {
        // Sending the request is not an answer: it only restarts the wait.
        if (reply == m_reply && m_timer->isActive() && sent > 0)
            m_timer->start();
    };
    if (m_rawBody) {
        // Gathered a slice per turn of the event loop, so that neither a big
        // answer's end nor a backlog of it holds the interface thread.
        connect(reply, &QIODevice::readyRead, this, [this, reply]() {
            if (reply == m_reply && !m_drainTimer->isActive())
                drainBody();
        });
        // Room for the whole body at once: growing a buffer of megabytes
        // step by step copies it again at every step.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
            constexpr qint64 kMaxReserve = 512LL * 1024 * 1024;
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (reply == m_reply && length > m_body.capacity() && length <= kMaxReserve)
                m_body.reserve(int(length));
        });
    }
    connect(reply, &QNetworkReply::metaDataChanged, this, answerMoved);
    connect(reply, &QNetworkReply::downloadProgress, this, answerMoved);
    connect(reply, &QNetworkReply::uploadProgress, this, bytesSent);
    const int limit = s_firstByteLimitMs.loadRelaxed();
    const int firstByte = limit > 0 ? qMin(m_firstByteTimeoutMs, limit) : m_firstByteTimeoutMs;
    m_timer->setInterval(qMax(timeoutMs(), firstByte));
    m_timer->start();
    Q_EMIT requestStarted();
}

void VaskBaseRequest::abort()
{
    if (!m_reply)
        return;
    // The network is done with it; only its report was still to come.
    if (m_finishPending)
        m_aborted = true;
    m_reply->abort();
    if (m_reply)
        handleReplyFinished(m_reply);
}

void VaskBaseRequest::releaseReply()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_body = QByteArray();
    m_drainTimer->stop();
    m_finishPending = false;
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
}

void VaskBaseRequest::handleReplyFinished(QNetworkReply *reply)
{
    // A reply already reported (or replaced) is of no interest any more.
    if (reply != m_reply)
        return;
    if (m_timer->isActive())
        m_timer->stop();

    if (m_aborted) {
        m_aborted = false;
        releaseReply();
        Q_EMIT requestAbort();
        if (m_rawBody)
            Q_EMIT requestBody(RET_ABORT, QByteArray());
        else
            Q_EMIT requestResult(RET_ABORT, QString());
        return;
    }

    if (m_rawBody) {
        if (reply->error() == QNetworkReply::NoError) {
            m_finishPending = true;
            drainBody();
            return;
        }
        const QString errorText = withoutQuery(reply->errorString(), reply->url());
        qCDebug(lcService) << Q_FUNC_INFO << "request failure " << errorText;
        failRawBody(errorText);
        return;
    }

    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        releaseReply();
        const QString text = VaskHttp::textUntilNul(body);
        Q_EMIT requestSuccess(text);
        Q_EMIT requestResult(RET_SUCCESS, text);
        return;
    }

    const QString errorText = withoutQuery(reply->errorString(), reply->url());
    releaseReply();
    qCDebug(lcService) << Q_FUNC_INFO << "request failure " << errorText;
    Q_EMIT requestFailure(errorText);
    Q_EMIT requestResult(RET_SUCCESS, errorText);
}

void VaskBaseRequest::drainBody()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    const qint64 take = qMin(reply->bytesAvailable(), qint64(s_drainSliceBytes.loadRelaxed()));
    if (take > 0) {
        if (m_body.size() + take > kMaxRawBody) {
            qCWarning(lcService) << Q_FUNC_INFO << "answer too big, given up";
            failRawBody(QStringLiteral("The answer is too big"));
            return;
        }
        // Read straight into the body (its room was reserved from the
        // announced length): one copy, not a copy and an append.
        const int old = m_body.size();
        m_body.resize(old + int(take));
        const qint64 got = reply->read(m_body.data() + old, take);
        m_body.resize(old + int(qMax<qint64>(got, 0)));
    }
    if (reply->bytesAvailable() > 0)
        m_drainTimer->start();
    else if (m_finishPending)
        finishRawBody();
}

void VaskBaseRequest::finishRawBody()
{
    QByteArray body = std::move(m_body);
    m_body = QByteArray();
    releaseReply();
    // Uncut: looking for a NUL in tens of megabytes held the interface thread
    // up to 60 ms; the receiver cuts on its own thread.
    Q_EMIT requestBody(RET_SUCCESS, body);
}

void VaskBaseRequest::failRawBody(const QString &errorText)
{
    releaseReply();
    Q_EMIT requestFailure(errorText);
    Q_EMIT requestBody(RET_SUCCESS, errorText.toUtf8());
}

void VaskBaseRequest::handleTimeout()
{
    if (!m_reply)
        return;
    qCDebug(lcService) << Q_FUNC_INFO << "no answer in time, request given up";
    m_aborted = true;
    m_timedOut = true;
    m_reply->abort();
    if (m_reply)
        handleReplyFinished(m_reply);
}

void VaskBaseRequest::installJar()
{
    if (!m_networkMgr)
        return;
    QMutexLocker locker(&s_registryLock);
    QNetworkCookieJar *current = m_networkMgr->cookieJar();
    for (VaskBaseRequest *executor : qAsConst(s_executors)) {
        if (executor->m_cookieJar.get() == current) {
            executor->saveReplyCookies();
            break;
        }
    }
    // setCookieJar() adopts the jar; taking it back keeps the manager from ever
    // deleting an executor's jar when another one is installed.
    m_networkMgr->setCookieJar(m_cookieJar.get());
    m_cookieJar->setParent(nullptr);
    s_executors.append(this);
}

void VaskBaseRequest::handJarToSuccessor()
{
    QMutexLocker locker(&s_registryLock);
    s_executors.removeAll(this);
    if (!m_networkMgr || m_networkMgr->cookieJar() != m_cookieJar.get())
        return;
    if (!s_executors.isEmpty()) {
        VaskCookieJar *successor = s_executors.last()->m_cookieJar.get();
        m_networkMgr->setCookieJar(successor);
        successor->setParent(nullptr);
    } else {
        // A jar of the manager's own, deleted by it when the next executor comes.
        m_networkMgr->setCookieJar(new QNetworkCookieJar(m_networkMgr));
    }
}

void VaskBaseRequest::reloadJar()
{
    saveReplyCookies();
    m_cookieJar->reload();
    m_jarBase = m_cookieJar->cookieList();
}

void VaskBaseRequest::saveReplyCookies()
{
    if (!m_cookieJar || !m_cookieJar->isModified())
        return;
    // Only a jar whose base is still what the file holds may write its whole
    // list: otherwise another instance (a new login, a logout) wrote after this
    // jar last read the file, and that newer session must not be overwritten.
    QList<QNetworkCookie> onDisk;
    {
        const VaskCookieJar probe(nullptr);
        onDisk = probe.cookieList();
    }
    if (onDisk == m_jarBase)
        m_cookieJar->flush();
    else
        qCDebug(lcService) << Q_FUNC_INFO << "Cookie file changed since it was read; reply cookies not written";
    m_cookieJar->reload();
    m_jarBase = m_cookieJar->cookieList();
}
