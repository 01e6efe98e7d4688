#include "emulator/EmulatorServer.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

#include "emulator/DiskStore.h"
#include "emulator/ShareRegistry.h"
#include "emulator/TlsCertificate.h"

namespace {
// Each download uses four connections and keep-alive holds a worker per
// connection, so the pool is sized for several parallel downloads and tests.
constexpr std::size_t kWorkerThreads = 128;
// A silent answer that nobody resets ends after this long.
constexpr qint64 kSilentLimitMs = 10 * 60 * 1000;

// Joins the values of a repeated header in the order received: two headers with "a" and "b" give
// "a, b". A header that is absent gives an empty string.
QString headerValues(const httplib::Request &req, const std::string &name)
{
    QStringList values;
    const std::size_t count = req.get_header_value_count(name);
    for (std::size_t i = 0; i < count; ++i)
        values.append(QString::fromStdString(req.get_header_value(name, i)));
    return values.join(QStringLiteral(", "));
}

// Wraps the answer's body so it stops after `dropAfter` bytes (when >= 0) and/or
// is written at `rate` bytes per second (when > 0).
void shapeBody(httplib::Response &res, qint64 dropAfter, qint64 rate, FaultInjector &faults)
{
    // Answers arrive here either as a ready body or as a provider. A ready body is turned into a
    // provider first, so that one wrapper below can limit both kinds.
    if (!res.body.empty()) {
        // Shared ownership, because the library copies the provider and calls it after this
        // function and the handler have returned.
        auto body = std::make_shared<std::string>(std::move(res.body));
        res.body.clear();
        const std::size_t length = body->size();
        const std::string type = res.get_header_value("Content-Type");
        res.headers.erase("Content-Type"); // set_content_provider() adds it again
        res.set_content_provider(length, type,
                                 [body](std::size_t offset, std::size_t len, httplib::DataSink &sink) {
                                     return sink.write(body->data() + offset, std::min(len, body->size() - offset));
                                 });
    }
    // Nothing to shape: the answer has no body, or its provider was set without a length, which
    // also leaves 0 here.
    if (!res.content_provider_ || res.content_length_ == 0)
        return;
    // The copy keeps the original provider reachable once content_provider_ is replaced by the
    // wrapper that calls it.
    httplib::ContentProvider inner = res.content_provider_;
    // The library calls this again with a growing offset until the declared length is sent, so
    // each call may send less than it was asked for. The headers still announce the full length.
    res.content_provider_ = [inner, dropAfter, rate, &faults](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
        std::size_t allowed = length;
        // With dropAfter 1000, a call at offset 900 for 500 bytes is cut to 100, and the next call
        // at offset 1000 fails. With dropAfter 0 the first call fails, before any byte of the
        // body.
        if (dropAfter >= 0) {
            if (offset >= std::size_t(dropAfter))
                return false; // the connection closes with the body incomplete
            allowed = std::min(allowed, std::size_t(dropAfter) - offset);
        }
        // At most a tenth of a second's worth goes out per call, which spreads the bytes evenly. A
        // rate below 10 would round down to 0 and never advance, hence the minimum of one byte.
        if (rate > 0)
            allowed = std::min(allowed, std::size_t(std::max<qint64>(1, rate / 10)));
        // Counts what the inner provider really wrote, which can be less than allowed; the pause
        // below is worked out from this number.
        std::size_t written = 0;
        httplib::DataSink limited;
        limited.write = [&sink, &written](const char *data, std::size_t n) {
            written += n;
            return sink.write(data, n);
        };
        limited.is_writable = [&sink] { return sink.is_writable(); };
        limited.done = [&sink] { sink.done(); };
        if (!inner(offset, allowed, limited))
            return false;
        // The pause follows the write: at rate 50000 a call sends up to 5000 bytes and then sleeps
        // 5000 * 1000 / 50000 = 100 ms. A sleep that returns false ends the answer early.
        if (rate > 0 && written > 0 && !faults.sleep(qint64(written) * 1000 / rate))
            return false;
        return true;
    };
}
} // namespace

bool EmulatorServer::Call::isPost() const
{
    return req.method == "POST";
}

// Only references are kept, so the passport, the disk and the share registry must outlive the
// server.
EmulatorServer::EmulatorServer(Passport &passport, DiskStore &disk, ShareRegistry &shares)
    : m_passport(passport)
    , m_disk(disk)
    , m_shares(shares)
{
}

EmulatorServer::~EmulatorServer()
{
    // The threads must be joined before their members go: destroying a std::thread that is still
    // joinable terminates the program.
    stop();
}

// The ports are the ones really bound, so the result is useful only after start() has bound them.
QString EmulatorServer::origin(bool https) const
{
    return https ? QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort) : QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort);
}

// Returns false with *error filled when the certificate or a port cannot be used. No thread is
// running in that case, and stop() may still be called.
bool EmulatorServer::start(const Config &config, QString *error)
{
    m_verbose = config.verbose;
    m_preferenceCookie = config.preferenceCookie;
    m_publicKey = TlsCertificate::generatePublicKeyPem();
    m_http = std::make_unique<httplib::Server>();
    m_https = std::make_unique<httplib::SSLServer>(QFile::encodeName(config.certFile).constData(),
                                                   QFile::encodeName(config.keyFile).constData());
    // The constructor cannot report a bad certificate or key, so the server is asked before
    // anything is registered on it.
    if (!m_https->is_valid()) {
        *error = QStringLiteral("cannot use certificate %1 with key %2").arg(config.certFile, config.keyFile);
        return false;
    }
    registerRoutes(*m_http, false);
    registerRoutes(*m_https, true);

    // Gives the bound port, or a value of 0 or less on failure. A configured port of 0 lets the
    // system pick a free one, and that number is returned; a fixed port returns itself or -1.
    const auto bind = [](httplib::Server &server, int port) {
        if (port > 0)
            return server.bind_to_port("127.0.0.1", port) ? port : -1;
        return server.bind_to_any_port("127.0.0.1");
    };
    m_httpPort = bind(*m_http, config.httpPort);
    m_httpsPort = bind(*m_https, config.httpsPort);
    // Both ports are checked before either thread starts, so the emulator never runs with only one
    // of its two listeners.
    if (m_httpPort <= 0 || m_httpsPort <= 0) {
        *error = QStringLiteral("cannot listen on 127.0.0.1 (http port %1, https port %2)").arg(config.httpPort).arg(config.httpsPort);
        return false;
    }
    // Thumbnail and share addresses are fetched by a viewer without our CA, so plain HTTP.
    m_disk.setThumbnailOrigin(origin(false));
    m_shares.setLinkOrigin(origin(false));
    // Threads start last: from here on handlers can run, and they may read the key, ports and
    // origins set above.
    m_httpThread = std::thread([this] { m_http->listen_after_bind(); });
    m_httpsThread = std::thread([this] { m_https->listen_after_bind(); });
    return true;
}

void EmulatorServer::stop()
{
    // Comes before the joins because a worker may be inside m_faults.sleep(), up to ten minutes
    // for a silent fault, and a listener thread does not end until its workers have.
    m_faults.shutdown();
    if (m_http)
        m_http->stop();
    if (m_https)
        m_https->stop();
    if (m_httpThread.joinable())
        m_httpThread.join();
    if (m_httpsThread.joinable())
        m_httpsThread.join();
}

void EmulatorServer::registerRoutes(httplib::Server &server, bool https)
{
    // Called once by each server, so HTTP and HTTPS have separate pools of kWorkerThreads threads.
    // The library takes ownership of the returned pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_payload_max_length(16 * 1024 * 1024);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this each answer
    // waits for the peer's delayed ACK.
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which would let a second
    // emulator share a given port silently; a taken port must fail the start.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // One pattern catches every path, and route() picks the handler. The library sends HEAD
    // requests here too, which is why handle() tests for them.
    server.Get(".*", [this, https](const httplib::Request &req, httplib::Response &res) { handle(req, res, https, req.body); });
    // Bodies are read here rather than by the library, which refuses form bodies
    // above 8 KiB and would parse them into the query parameters.
    server.Post(".*", [this, https](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        std::string body;
        // The reader delivers the body in pieces; returning true asks for the next one. handle()
        // runs only when the reading is over.
        reader([&body](const char *data, std::size_t length) {
            body.append(data, length);
            return true;
        });
        handle(req, res, https, body);
    });
    // An exception leaves handle() at once, so such an answer gets neither the preference cookie
    // nor the drop and throttle faults.
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", "text/plain");
    });
}

void EmulatorServer::handle(const httplib::Request &req, httplib::Response &res, bool https, const std::string &body)
{
    // The library would cut every body to the Range header by itself; ranges are
    // ours to judge (only the file endpoint honours them, and it checks them).
    const_cast<httplib::Request &>(req).ranges.clear();

    Call call{req, res, https, body};
    // The query is taken from the raw target, since req.path holds only the decoded path. The path
    // stands in when the target is empty.
    const std::string &target = req.target.empty() ? req.path : req.target;
    call.path = QString::fromStdString(req.path);
    call.rawQuery = HttpUtil::queryOf(target);
    call.query = HttpUtil::parseParams(call.rawQuery);
    call.cookies = HttpUtil::parseCookieHeader(req.get_header_value("Cookie"));
    // Only the start of the header is compared, so "application/x-www-form-urlencoded;
    // charset=UTF-8" counts as a form too. For other types call.form stays empty and the raw body
    // is still in the call.
    if (call.isPost() && req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == 0)
        call.form = HttpUtil::parseParams(body);

    // Control requests leave before record() and the fault matching, so a test can arm faults or
    // read the record without using up a fault or adding to the record.
    if (call.path.startsWith(QLatin1String("/_emulator/"))) {
        control(call);
        return;
    }
    // Recorded before the faults are applied, so requests that a fault answers or delays show up
    // as well.
    record(call);

    FaultInjector::RequestFacts facts;
    facts.path = call.path;
    facts.target = call.rawQuery.empty() ? call.path : call.path + QLatin1Char('?') + QString::fromStdString(call.rawQuery);
    facts.getsBody = req.method != "HEAD";
    facts.rangeGet = req.method == "GET" && req.has_header("Range");
    facts.loginForm = call.isPost() && call.path.startsWith(QLatin1String("/v2/api")) && call.firstQueryName() == QLatin1String("login");
    facts.query = call.query;
    // Taken once per request and used twice: applyFaults() acts on the list before routing, and
    // the loop further down handles the modes that change the finished answer.
    QList<FaultInjector::Fault> faults = m_faults.take(facts);

    if (applyFaults(call, faults))
        route(call);

    // The library marks an unset status with -1. It is settled here because the cookie rule and
    // the Location200 fault below both look at the final status.
    if (res.status == -1)
        res.status = 200;
    setPreferenceCookie(call);
    qint64 dropAfter = -1;
    qint64 rate = 0;
    // Runs for answers made by a fault as well, so a Status fault combined with Drop cuts the
    // error's own body. If two Drop or two Throttle faults match, the later one wins.
    for (const FaultInjector::Fault &f : faults) {
        if (f.mode == FaultInjector::Location200 && res.status == 200)
            res.set_header("Location", f.to.toStdString());
        else if (f.mode == FaultInjector::Drop)
            dropAfter = f.bytes;
        else if (f.mode == FaultInjector::Throttle)
            rate = f.rate;
    }
    // HEAD is left out because its answer carries no body to cut or slow down.
    if ((dropAfter >= 0 || rate > 0) && req.method != "HEAD")
        shapeBody(res, dropAfter, rate, m_faults);

    if (m_verbose) {
        // Never the query: it carries tokens.
        std::fprintf(stderr, "%s %s %s -> %d\n", https ? "https" : "http", req.method.c_str(), req.path.c_str(), res.status);
    }
}

void EmulatorServer::setPreferenceCookie(Call &call)
{
    // Like real services, the emulator sets a cookie of its own beside the
    // session on API answers and on the disk page's redirects: a client must
    // keep sending the whole session whatever else its jar collects.
    const QString &p = call.path;
    const bool api = p.startsWith(QLatin1String("/api/")) || p.startsWith(QLatin1String("/share/"));
    const bool diskRedirect = p == QLatin1String("/disk/home") && call.res.status >= 300 && call.res.status < 400;
    if (!m_preferenceCookie || !(api || diskRedirect))
        return;
    const QString name = QLatin1String(Passport::preferenceCookieName());
    // A value the client already sent is handed back unchanged; only a client without one gets a
    // new random value.
    QString value = call.cookies.value(name);
    if (value.isEmpty())
        value = QStringLiteral("v1-") + HttpUtil::randomToken(16, true);
    // set_header() adds a header rather than replacing one, so session cookies set by the handler
    // stay beside this one. Max-Age is 365 days: 365 * 86400 = 31536000 seconds.
    call.res.set_header("Set-Cookie", QStringLiteral("%1=%2; Max-Age=31536000; path=/").arg(name, value).toStdString());
}

// Returns false when a fault has answered the request in place of the service.
bool EmulatorServer::applyFaults(Call &call, QList<FaultInjector::Fault> &faults)
{
    // Faults act in list order. Latency, session expiry and the flag modes let the loop go on, so
    // Latency followed by Status gives a delayed error. The first fault that answers ends the
    // loop.
    for (const FaultInjector::Fault &f : faults) {
        switch (f.mode) {
        case FaultInjector::Latency:
            m_faults.sleep(f.ms);
            break;
        case FaultInjector::Silent:
            // Without a given ms the wait is kSilentLimitMs, 600000 ms. The 504 is written only
            // after the wait.
            m_faults.sleep(f.ms > 0 ? f.ms : kSilentLimitMs);
            call.res.status = 504;
            call.res.set_content("silent fault ended", "text/plain");
            return false;
        case FaultInjector::ExpireSession:
            // The request is still routed afterwards, so the handler meets a session that expired
            // just before it. A request without a session is left as it is.
            if (auto s = m_passport.session(call.cookies))
                m_passport.expire(s->id);
            break;
        case FaultInjector::Status:
            call.res.status = f.code;
            // -1 means that no Retry-After was asked for; 0 is a real value and is sent.
            if (f.retryAfter >= 0)
                call.res.set_header("Retry-After", std::to_string(f.retryAfter));
            call.res.set_content(QStringLiteral("emulated status %1\n").arg(f.code).toStdString(), "text/plain");
            return false;
        case FaultInjector::Redirect:
            call.res.set_redirect(f.to.toStdString(), 302);
            return false;
        case FaultInjector::Reply:
            // Sets no status, so handle() makes it 200.
            call.res.set_content(f.body.toStdString(), "application/json; charset=utf-8");
            return false;
        case FaultInjector::RedirectLoop:
            // Points back to the same scheme and the full target with its query, so a client that
            // follows it repeats the same request for as long as the fault keeps matching.
            call.res.set_redirect((origin(call.https) + QString::fromStdString(call.req.target)).toStdString(), 302);
            return false;
        case FaultInjector::IgnoreRange:
            // This and the next two modes only set a flag on the call; the answer is still left to
            // the handler.
            call.ignoreRange = true;
            break;
        case FaultInjector::WrongRange:
            call.wrongRange = true;
            break;
        case FaultInjector::LoginNoMarker:
            call.loginNoMarker = true;
            break;
        case FaultInjector::Location200:
        case FaultInjector::Drop:
        case FaultInjector::Throttle:
            break; // applied to the answer
        }
    }
    return true;
}

void EmulatorServer::record(const Call &call)
{
    QJsonObject query;
    // An object holds one value per name, so for a repeated query name the last value is the one
    // recorded.
    for (const auto &p : call.query)
        query.insert(p.first, p.second);
    QJsonObject headers;
    for (const auto &h : call.req.headers) {
        const QString name = QString::fromStdString(h.first);
        // A repeated header turns up once per value in this loop. The first visit stores all its
        // values joined, and the later ones are skipped.
        if (!headers.contains(name))
            headers.insert(name, headerValues(call.req, h.first));
    }
    // At most the first 1 MiB of a body is kept, which bounds the record's memory while requests
    // may be up to 16 MiB.
    const std::size_t keep = std::min<std::size_t>(call.body.size(), 1024 * 1024);
    m_requests.append(QJsonObject{
        {QStringLiteral("method"), QString::fromStdString(call.req.method)},
        {QStringLiteral("scheme"), call.https ? QStringLiteral("https") : QStringLiteral("http")},
        {QStringLiteral("path"), call.path},
        {QStringLiteral("query"), query},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("body"), QString::fromUtf8(call.body.data(), int(keep))},
    });
}

void EmulatorServer::route(Call &call)
{
    const QString &p = call.path;
    // Paths are compared exactly, so a trailing slash matters unless both forms are listed, as for
    // /v2 and /v2/api. Only /s/ matches by prefix.
    if (p == QLatin1String("/"))
        portalPage(call);
    else if (p == QLatin1String("/v2/api/") || p == QLatin1String("/v2/api"))
        passportApi(call);
    else if (p == QLatin1String("/v2/getpublickey"))
        publicKey(call);
    else if (p == QLatin1String("/v2/") || p == QLatin1String("/v2"))
        passportBase(call);
    else if (p == QLatin1String("/cgi-bin/genimage"))
        captchaImage(call);
    else if (p == QLatin1String("/disk/home"))
        diskHome(call);
    else if (p == QLatin1String("/login"))
        loginPage(call);
    else if (p == QLatin1String("/res/static/thirdparty/pass_v3_jump.html"))
        simplePage(call, QStringLiteral("Nimbrel"), QStringLiteral("<p>Signing in&hellip;</p>"));
    else if (p == QLatin1String("/play/video"))
        simplePage(call, QStringLiteral("Nimbrel player"),
                   QStringLiteral("<video id=\"player\" controls></video>"
                                  "<script>var m=/path=([^&]*)/.exec(location.hash);"
                                  "document.title=m?decodeURIComponent(m[1]):document.title;</script>"));
    else if (p == QLatin1String("/api/list"))
        apiList(call);
    else if (p == QLatin1String("/api/categorylist"))
        apiCategoryList(call);
    else if (p == QLatin1String("/api/recycle/list"))
        apiRecycleList(call);
    else if (p == QLatin1String("/api/recycle/restore"))
        apiRecycleRestore(call);
    else if (p == QLatin1String("/api/search"))
        apiSearch(call);
    else if (p == QLatin1String("/api/filemanager"))
        apiFileManager(call);
    else if (p == QLatin1String("/share/set"))
        shareSet(call);
    else if (p == QLatin1String("/share/record"))
        shareRecord(call);
    else if (p == QLatin1String("/share/cancel"))
        shareCancel(call);
    else if (p.startsWith(QLatin1String("/s/")))
        sharePage(call);
    else if (p == QLatin1String("/rest/2.0/pcs/file"))
        pcsFile(call);
    else if (p == QLatin1String("/thumbnail"))
        thumbnail(call);
    else {
        simplePage(call, QStringLiteral("Not found"), QStringLiteral("<p>No such page.</p>"));
        // simplePage() leaves the status alone; without this line handle() would turn the page
        // into a 200.
        call.res.status = 404;
    }
}

void EmulatorServer::control(Call &call)
{
    httplib::Response &res = call.res;
    const auto fail = [&res](int status, const QString &message) {
        res.status = status;
        res.set_content(HttpUtil::toJson(QJsonObject{{QStringLiteral("error"), message}}), "application/json");
    };
    if (call.req.remote_addr != "127.0.0.1") {
        fail(403, QStringLiteral("control endpoints answer 127.0.0.1 only"));
        return;
    }
    // Keeps what follows the prefix, so "/_emulator/requests/clear" becomes "requests/clear".
    const QString what = call.path.mid(int(qstrlen("/_emulator/")));
    if (what == QLatin1String("session")) {
        const QString user = call.param(QStringLiteral("user"));
        if (!m_passport.account(user)) {
            fail(404, QStringLiteral("unknown user"));
            return;
        }
        // Opens a session for a known account directly, without the login form or a captcha.
        const Passport::Session s = m_passport.createSession(user);
        const QString idName = QLatin1String(Passport::sessionCookieName());
        const QString checkName = QLatin1String(Passport::sessionCheckCookieName());
        QJsonArray list;
        list.append(QJsonObject{{QStringLiteral("name"), idName}, {QStringLiteral("value"), s.id}});
        list.append(QJsonObject{{QStringLiteral("name"), checkName}, {QStringLiteral("value"), s.check}});
        // The same two cookies are given twice: as one string in Cookie header form, and as a list
        // of name and value pairs.
        res.set_content(HttpUtil::toJson(QJsonObject{
                            {QStringLiteral("cookies"), QStringLiteral("%1=%2;%3=%4").arg(idName, s.id, checkName, s.check)},
                            {QStringLiteral("cookieList"), list},
                            {QStringLiteral("qzstoken"), s.qzstoken},
                            {QStringLiteral("username"), s.username},
                        }),
                        "application/json");
    } else if (what == QLatin1String("captcha-answer")) {
        const QString answer = m_passport.captchaAnswer(call.param(QStringLiteral("code")));
        if (answer.isEmpty()) {
            fail(404, QStringLiteral("unknown captcha code"));
            return;
        }
        res.set_content(answer.toStdString(), "text/plain");
    } else if (what == QLatin1String("fault")) {
        FaultInjector::Fault f;
        bool ok = true;
        f.prefix = call.param(QStringLiteral("path"));
        if (!f.prefix.startsWith(QLatin1Char('/'))) {
            fail(400, QStringLiteral("path must start with /"));
            return;
        }
        if (!FaultInjector::modeFromName(call.param(QStringLiteral("mode")), &f.mode)) {
            fail(400, QStringLiteral("unknown mode"));
            return;
        }
        // Reads an optional number. A missing one takes the fallback unchecked, which is how
        // retry-after can default to -1 although a given "-1" is refused. Bad input such as "abc"
        // clears ok instead of returning at once, so a single check after all fields covers them.
        const auto number = [&](const char *name, qint64 fallback) {
            const QString text = call.param(QLatin1String(name));
            if (text.isEmpty())
                return fallback;
            bool good = false;
            const qint64 v = text.toLongLong(&good);
            if (!good || v < 0)
                ok = false;
            return v;
        };
        // Without a count the fault is armed for a single use.
        f.remaining = int(number("count", 1));
        f.ms = number("ms", 0);
        f.code = int(number("code", 500));
        f.bytes = number("bytes", 0);
        f.rate = number("rate", 0);
        f.retryAfter = number("retry-after", -1);
        f.to = call.param(QStringLiteral("to"));
        f.body = call.param(QStringLiteral("body"));
        f.paramName = call.param(QStringLiteral("param"));
        f.paramValue = call.param(QStringLiteral("value"));
        if (!ok) {
            fail(400, QStringLiteral("count, ms, code, bytes, rate and retry-after are non-negative numbers"));
            return;
        }
        // The range applies to Status only; the other modes do not use the code.
        if (f.mode == FaultInjector::Status && (f.code < 100 || f.code > 599)) {
            fail(400, QStringLiteral("status needs a code between 100 and 599"));
            return;
        }
        if ((f.mode == FaultInjector::Redirect || f.mode == FaultInjector::Location200) && f.to.isEmpty()) {
            fail(400, QStringLiteral("this mode needs to=URL"));
            return;
        }
        // A rate of 0 means no limit in handle(), so a throttle without a rate would do nothing.
        if (f.mode == FaultInjector::Throttle && f.rate <= 0) {
            fail(400, QStringLiteral("throttle needs rate=BYTES_PER_SECOND"));
            return;
        }
        // Armed only after every check has passed, so a refused request leaves no fault behind.
        const int id = m_faults.arm(f);
        res.set_content(HttpUtil::toJson(QJsonObject{{QStringLiteral("id"), id},
                                                     {QStringLiteral("path"), f.prefix},
                                                     {QStringLiteral("mode"), FaultInjector::modeName(f.mode)},
                                                     {QStringLiteral("count"), f.remaining}}),
                        "application/json");
    } else if (what == QLatin1String("reset")) {
        m_faults.reset();
        res.set_content("{\"ok\":true}", "application/json");
    } else if (what == QLatin1String("requests")) {
        res.set_content(HttpUtil::toJson(m_requests.matching(call.param(QStringLiteral("path")))), "application/json");
    } else if (what == QLatin1String("requests/clear")) {
        m_requests.clear();
        res.set_content("{\"ok\":true}", "application/json");
    } else {
        fail(404, QStringLiteral("unknown control endpoint"));
    }
}

// The title is escaped but the body goes in as it is, so callers must pass finished HTML. Both are
// filled in by one arg() call, so a "%2" inside the title is not taken for the body's place.
void EmulatorServer::simplePage(Call &call, const QString &title, const QString &body)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n"
                                        "<body>%2</body></html>\n")
                             .arg(title.toHtmlEscaped(), body);
    call.res.set_content(html.toStdString(), "text/html; charset=utf-8");
}

void EmulatorServer::json(Call &call, QJsonObject object, int status)
{
    call.res.status = status;
    call.res.set_content(HttpUtil::toJson(object), "application/json; charset=utf-8");
}

// Joins text instead of parsing the array: the head {"errno":0} with member "list" and "[]" gives
// {"errno":0,"list":[]}. Neither member nor arrayText is checked or escaped, so both must already
// be valid JSON text.
void EmulatorServer::jsonWithList(Call &call, const QJsonObject &head, const char *member, const std::string &arrayText)
{
    // The head's members, then the array written by the disk store.
    std::string text = HttpUtil::toJson(head);
    text.pop_back(); // its closing brace
    // An empty head leaves just "{" after the brace is removed, and a comma there would break the
    // JSON.
    if (text.size() > 1)
        text += ',';
    text += '"';
    text += member;
    text += "\":";
    text += arrayText;
    text += '}';
    call.res.status = 200;
    // Moved in, not copied: a big folder's answer is tens of megabytes.
    call.res.body = std::move(text);
    // Writing to res.body directly bypasses set_content(), so the type has to be set by hand.
    // shapeBody() reads it from this header as well.
    call.res.set_header("Content-Type", "application/json; charset=utf-8");
}

// The failure is told by errno in the body; the HTTP status stays json()'s default, unlike the 405
// of requirePost().
void EmulatorServer::apiError(Call &call, int errNo, const QString &message)
{
    json(call, QJsonObject{{QStringLiteral("errno"), errNo}, {QStringLiteral("err_msg"), message}});
}

// On false the 405 answer is already written, so the caller must return without touching the
// response.
bool EmulatorServer::requirePost(Call &call)
{
    if (call.isPost())
        return true;
    json(call, QJsonObject{{QStringLiteral("errno"), 2}, {QStringLiteral("err_msg"), QStringLiteral("POST required")}}, 405);
    return false;
}
