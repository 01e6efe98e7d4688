#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <mutex>

// Faults armed through the control endpoint: each applies to the next `count`
// requests (0 = until reset) whose path starts with the armed prefix (a prefix
// holding "?" is compared with path and query). A fault is used up only by a
// request it can act on: range faults by GETs with a Range header, body faults
// by requests that get a body, "login-no-marker" by the login form.
class FaultInjector
{
public:
    enum Mode {
        Latency,       // wait `ms`, then answer normally
        Silent,        // never answer (until reset, or `ms` when given)
        Status,        // answer with status `code`
        Redirect,      // 302 to `to`
        RedirectLoop,  // 302 to the request's own address
        Location200,   // the normal answer plus "Location: to"
        Drop,          // close the connection after `bytes` body bytes
        IgnoreRange,   // 200 with the whole body despite a Range header
        WrongRange,    // 206 whose Content-Range is not the requested one
        Throttle,      // body at `rate` bytes per second
        LoginNoMarker, // a login answer without any error marker
        ExpireSession, // the request's session ends before it is handled
        Reply,         // answer 200 with `body` (JSON) in place of the service
    };

    struct Fault {
        int id = 0;
        QString prefix;
        Mode mode = Latency;
        int remaining = 1; // 0 = until reset
        qint64 ms = 0;
        int code = 500;
        qint64 retryAfter = -1; // seconds sent as Retry-After with `status`; -1 = none
        QString to;
        QString body;
        qint64 bytes = 0;
        qint64 rate = 0;
        // When set, only requests whose query parameter `paramName` is exactly
        // `paramValue` (decoded), e.g. the listing of one folder.
        QString paramName;
        QString paramValue;
    };

    struct RequestFacts {
        QString path;
        QString target; // path?query
        bool getsBody = true;
        bool rangeGet = false;
        bool loginForm = false;
        QList<QPair<QString, QString>> query; // decoded, in order
    };

    static bool modeFromName(const QString &name, Mode *mode);
    static QString modeName(Mode mode);

    // Returns the new fault's id.
    int arm(const Fault &fault);
    void reset();
    // Takes (and uses up) the faults that act on this request, oldest first.
    QList<Fault> take(const RequestFacts &facts);

    // Sleeps up to `ms` (forever when negative); returns early and false when the
    // faults are reset or the emulator stops.
    bool sleep(qint64 ms);
    void shutdown();

private:
    static bool appliesTo(const Fault &fault, const RequestFacts &facts);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<Fault> m_faults;
    int m_nextId = 1;
    quint64 m_generation = 0;
    bool m_shutdown = false;
};
