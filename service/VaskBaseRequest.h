#pragma once

#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QString>

#include <memory>

#include "service/VaskOperationRequest.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class VaskCookieJar;

// Sends one service operation over HTTP and reports the reply text. Subclasses
// (VaskAction...) only say which description they send; feature objects create
// them as children, change the caller-supplied parameters through operationPtr()
// and call request().
//
// Every executor owns a cookie jar of its own: the source of its "Cookie" header,
// and the shared network manager's jar while it is the newest one installed.
// Hand-over rules (the manager never keeps a destroyed jar, no executor's jar is
// destroyed while the executor lives, an old list never overwrites a newer file):
//  - the manager never owns an executor's jar (its parent is cleared after
//    setCookieJar()), so installing another jar never deletes it;
//  - a new executor installs its jar; the jar it replaces first writes the
//    cookies replies gave it, but only when it has any and the cookie file
//    still holds what that jar last read or wrote (see saveReplyCookies());
//  - an executor whose jar is installed hands the manager, when it is destroyed,
//    the jar of the newest executor still alive, or a plain jar owned by the
//    manager when none is left.
class VaskBaseRequest : public QObject
{
    Q_OBJECT
public:
    enum RequestRet {
        RET_ABORT = 0,
        RET_SUCCESS = 1,
        RET_FAILURE = 2
    };
    Q_ENUM(RequestRet)

    explicit VaskBaseRequest(QObject *parent = nullptr);
    ~VaskBaseRequest() override;

    VaskBaseOperationRequest *operationPtr();

    Q_INVOKABLE void request();
    void abort();
    bool isFinished() const;

    VaskCookieJar *cookieJar() const;

    // The manager every executor sends through, created on first use.
    static QNetworkAccessManager *networkMgr();

    // How long a request may stay silent (no bytes either way) before it is
    // aborted and reported as RET_ABORT; 5000 ms unless a test shortens it.
    // Read when a request starts.
    static int timeoutMs();
    static void setTimeoutMs(int ms);

    // How long this executor waits for the first byte of an answer before the
    // silence rule above takes over; 0 (the default) means the silence rule
    // from the start. A service that assembles a big listing says nothing for
    // a long time and is still working, so a listing waits longer than the
    // silence allowed once the answer flows. Read when a request starts.
    int firstByteTimeoutMs() const;
    void setFirstByteTimeoutMs(int ms);
    // An upper bound on every executor's first-byte wait (0: none, the
    // default), so that tests need not sit out a long wait of the program's.
    static void setFirstByteTimeoutLimitMs(int ms);
    // True when the last request ended because the service said nothing in time.
    bool timedOut() const;

    // How much of a raw body (below) one turn of the event loop takes from the
    // network: 1 MiB unless a test makes the slices small to see them (0: the
    // default again).
    static void setRawBodySliceBytes(int bytes);

    // For replies too big to turn into text on the interface thread (a big
    // listing is tens of megabytes): the body is gathered as it arrives and
    // every ending is reported by requestBody() alone, with the bytes as
    // received (a transfer error: its error text in UTF-8; an abort or a
    // time-out: nothing), after requestAbort() or requestFailure() as usual.
    // The text mode ends a reply at its first NUL; a receiver of the bytes
    // does the same with VaskHttp::untilNul(), off the interface thread.
    // requestSuccess() and requestResult() are then not emitted.
    void setRawBody(bool raw);

    // Builds the description this executor sends; request() builds it once.
    virtual VaskBaseOperationRequest operation();

Q_SIGNALS:
    void requestStarted();
    void requestSuccess(QString replyData);
    void requestFailure(QString replyData);
    void requestAbort();
    void requestResult(VaskBaseRequest::RequestRet ret, QString replyData);
    void requestBody(VaskBaseRequest::RequestRet ret, QByteArray body);

private:
    void handleReplyFinished(QNetworkReply *reply);
    void drainBody();
    void finishRawBody();
    // A raw body's transfer failed: the error text, as requestBody() reports it.
    void failRawBody(const QString &errorText);
    void handleTimeout();
    void releaseReply();
    void installJar();
    void handJarToSuccessor();
    void reloadJar();
    void saveReplyCookies();
    static void destroyNetworkMgr();

    QTimer *m_timer = nullptr;
    QNetworkReply *m_reply = nullptr;
    QPointer<QNetworkAccessManager> m_networkMgr;
    std::unique_ptr<VaskCookieJar> m_cookieJar;
    VaskBaseOperationRequest m_operation;
    bool m_aborted = false;
    bool m_operationBuilt = false;
    bool m_timedOut = false;
    bool m_rawBody = false;
    int m_firstByteTimeoutMs = 0;
    // The body gathered so far, in raw-body mode.
    QByteArray m_body;
    // Takes the next slice of a raw body on the next turn of the event loop.
    QTimer *m_drainTimer = nullptr;
    // The reply ended while part of its body still waited to be taken.
    bool m_finishPending = false;
    // What the cookie file held when the jar last read or wrote it.
    QList<QNetworkCookie> m_jarBase;

    static QScopedPointer<QNetworkAccessManager> s_networkSP;
    static QMutex s_lock;
};
