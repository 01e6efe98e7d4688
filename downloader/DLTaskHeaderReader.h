#pragma once

#include <QAtomicInt>
#include <QThread>

#include "downloader/DLRequest.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace DURovevizadu {

class DLTaskStateDispatch;

// Finds a download's size with HEAD requests, in a thread of its own, and posts
// exactly one result per run to the task: the Content-Length of the 200 answer
// (0 when the server gives none) or -1 when it gives up. 302 answers are
// followed without using up one of the three attempts, but only so many times.
class DLTaskHeaderReader : public QThread
{
    Q_OBJECT
public:
    // Redirects followed in one run before the probe gives up.
    static constexpr int MaxRedirects = 10;

    DLTaskHeaderReader(DLRequest *request, DLTaskStateDispatch *dispatch, QObject *parent);
    ~DLTaskHeaderReader() override;

    // Aborts a running probe and starts a new run for the request as it is now.
    void initFileSize();
    // Ends a running probe and returns once its thread has ended. The run still
    // posts its one result (normally -1).
    void abort();

    // The number of the latest run started; results of older runs are stale.
    quint32 currentRun() const;

    // The request a HEAD or GET for `url` sends: every raw header except the
    // session cookie, which goes only where `sendSession` (the download's
    // DLRequest::maySendSession()) allows, and exactly as given: cookies some
    // answer stored in the network manager's jar never replace it.
    static void applyRawHeaders(QNetworkRequest &request, const QUrl &url,
                                const QHash<QByteArray, QByteArray> &headers, bool sendSession);
    static void applyRawHeaders(QNetworkRequest &request, const QUrl &url, const DLRequest &download);

Q_SIGNALS:
    // Emitted from the probe's thread: the server asked to come back later and
    // the run pauses (true), or the pause is over (false).
    void serverAskedToWait(bool waiting, quint32 run);

protected:
    void run() override;

private:
    void dropPendingReply();

    QNetworkReply *m_pendingReply = nullptr;
    DLRequest *m_request = nullptr;
    DLTaskStateDispatch *m_dispatch = nullptr;
    bool m_aborted = false;

    // The request as it was when the run started: the probe thread never reads
    // the task's own copy, which the task's thread may change meanwhile.
    DLRequest m_runRequest;
    QAtomicInt m_stopRequested;
    QAtomicInteger<quint32> m_run;
};

} // namespace DURovevizadu
