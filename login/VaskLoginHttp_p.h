#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class VaskCookieJar;

// What one login run needs to talk to the service from its own thread: a network
// manager, a cookie jar loaded from the cookie file, and the blocking request
// wait (a local event loop and a 5000 ms time-out per request). Create it inside
// QThread::run(); it must live and die on that thread.
class VaskLoginHttp
{
public:
    // The request wait's limit: 5000 ms unless a test shortens it. Read when a
    // request starts.
    static int timeoutMs();
    static void setTimeoutMs(int ms);
    // A redirect loop would otherwise keep a login running for ever.
    static constexpr int maxRedirects = 20;

    VaskLoginHttp();
    ~VaskLoginHttp();

    VaskLoginHttp(const VaskLoginHttp &) = delete;
    VaskLoginHttp &operator=(const VaskLoginHttp &) = delete;

    QNetworkAccessManager *manager() const { return m_manager; }
    VaskCookieJar *jar() const { return m_jar; }

    // Takes `reply` as the current reply and blocks until it finished, timed out
    // or the thread was asked to stop. False when it timed out or was interrupted.
    bool wait(QNetworkReply *reply);

    QNetworkReply *reply() const { return m_reply.data(); }
    bool aborted() const { return m_aborted; }
    void clearAborted() { m_aborted = false; }

    // Aborts the current reply if it still runs, cuts its connections and lets it go.
    void releaseReply();

    // Writes the jar back to the cookie file; called once at the end of a run.
    void flushJar();

    static void fillRequest(QNetworkRequest *request);
    static QString truncateYunData(const QString &page);
    // An address as it may appear in the log: without its query part, which can
    // carry tokens, user names and captcha answers.
    static QString loggable(const QUrl &url);
    // The reply's error text with its address stripped of the query, so that it
    // can be shown (and logged by the interface) without leaking secrets.
    static QString errorText(QNetworkReply *reply);
    // The reply's "Location" as an address. Read from the raw header: Qt's parsed
    // form drops relative addresses, which would make a redirect point nowhere.
    static QUrl location(QNetworkReply *reply);

private:
    void onTimeout();

    QNetworkAccessManager *m_manager = nullptr;
    VaskCookieJar *m_jar = nullptr;
    QEventLoop m_loop;
    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
};
