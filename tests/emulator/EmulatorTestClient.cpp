/*
 * Sends one HTTP request at a time and blocks until it ends, handing back everything the answer
 * held as an HttpReply. The get, head and post calls only build header lists; request does the
 * work by spinning a local event loop until the reply finishes or a timer aborts it. The HttpReply
 * methods then pick headers, cookies and JSON out of the copied data, so they need no network
 * object.
 */
#include "tests/emulator/EmulatorTestClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
// Cookies go exactly where a test puts them: the manager keeps none.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // An empty list keeps the manager from adding a Cookie header of its own, so a request carries
    // just the cookies in its header list.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};
} // namespace

EmulatorTestClient::EmulatorTestClient()
{
    // The manager takes ownership of the jar, so nothing here deletes it.
    m_manager.setCookieJar(new NoCookies(&m_manager));
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QList<QByteArray> HttpReply::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &h : headers) {
        // Qt joins repeated Set-Cookie headers into one value with newlines between them, so each
        // match is split back into its lines.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values += h.second.split('\n');
    }
    return values;
}

QJsonObject HttpReply::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QList<QPair<QByteArray, QByteArray>> HttpReply::setCookies() const
{
    QList<QPair<QByteArray, QByteArray>> cookies;
    for (const QByteArray &line : headerValues("Set-Cookie")) {
        const QByteArray pair = line.split(';').first().trimmed();
        const int eq = pair.indexOf('=');
        // "a=b; Path=/" gives the pair a and b. A line with no '=' or with an empty name is
        // dropped.
        if (eq > 0)
            cookies.append({pair.left(eq), pair.mid(eq + 1)});
    }
    return cookies;
}

HttpReply EmulatorTestClient::request(const QByteArray &verb, const QString &url, const HeaderList &headers,
                                      const QByteArray &body, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    QElapsedTimer clock;
    clock.start();
    // A custom "HEAD" would make Qt wait for a body that never comes.
    QNetworkReply *reply = verb == "HEAD" ? m_manager.head(request) : m_manager.sendCustomRequest(request, verb, body);
    HttpReply result;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply emit finished, which quits the loop, so a timeout leaves by the same
    // way as a normal end.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Read as the bytes come, so a cut-off body still shows how far it got.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { result.body += reply->readAll(); });
    timer.start(timeoutMs);
    // A reply that has already finished will not emit finished again, and the loop would then run
    // until the timer.
    if (!reply->isFinished())
        loop.exec();
    // An aborted reply is closed and can't be read; the bytes that came before are already in the
    // body.
    if (reply->isOpen())
        result.body += reply->readAll();
    result.elapsedMs = clock.elapsed();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.errorText = reply->errorString();
    result.headers = reply->rawHeaderPairs();
    delete reply;
    return result;
}

HttpReply EmulatorTestClient::get(const QString &url, const QByteArray &cookie, const HeaderList &headers)
{
    HeaderList all = headers;
    if (!cookie.isEmpty())
        all.append({"Cookie", cookie});
    return request("GET", url, all);
}

HttpReply EmulatorTestClient::head(const QString &url, const QByteArray &cookie)
{
    HeaderList all;
    if (!cookie.isEmpty())
        all.append({"Cookie", cookie});
    return request("HEAD", url, all);
}

HttpReply EmulatorTestClient::post(const QString &url, const QByteArray &cookie, const QByteArray &form)
{
    HeaderList all{{"Content-Type", "application/x-www-form-urlencoded"}};
    if (!cookie.isEmpty())
        all.append({"Cookie", cookie});
    return request("POST", url, all, form);
}

QByteArray EmulatorTestClient::form(const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &f : fields) {
        if (!out.isEmpty())
            out += '&';
        // Encoding both halves keeps separators in the data apart from the real ones: "a b" and
        // "c&d" become a%20b=c%26d.
        out += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return out;
}
