/*
 * Keeps a download's addresses, destination, headers and cookie rules in implicitly shared data:
 * getters read through `d`, and a setter first detaches when another copy shares it. Addresses
 * pass through sortUrlQuery() on their way in, which lets the comparison operators work on plain
 * strings. filePath() builds the destination from the folder and the name, while maySendSession()
 * weighs an address against the request URL, the trust flag and the cookie hosts.
 */
#include "downloader/DLRequest.h"

#include <algorithm>
#include <functional>

#include <QDebug>
#include <QStringList>
#include <QUrl>

#include "downloader/DownloaderLogging.h"

namespace DURovevizadu {

DLRequestPriv::~DLRequestPriv() = default;

DLRequest::DLRequest()
    : d(new DLRequestPriv)
{
}

DLRequest::DLRequest(const QString &url, const QString &savePath, const QString &saveName)
    : d(new DLRequestPriv)
{
    d->requestUrl = sortUrlQuery(url);
    d->downloadUrl = d->requestUrl;
    d->savePath = savePath;
    d->saveName = saveName;
}

DLRequest::DLRequest(const DLRequest &other) = default;
DLRequest &DLRequest::operator=(const DLRequest &other) = default;
DLRequest::~DLRequest() = default;

QString DLRequest::requestUrl() const { return d->requestUrl; }
QString DLRequest::downloadUrl() const { return d->downloadUrl; }
QString DLRequest::savePath() const { return d->savePath; }
QString DLRequest::saveName() const { return d->saveName; }
int DLRequest::preferThreadCount() const { return d->preferThreadCount; }
QHash<QByteArray, QByteArray> DLRequest::rawHeaders() const { return d->rawHeaders; }
QStringList DLRequest::cookieHosts() const { return d->cookieHosts; }

// Works on host names alone and does not look at trustsRequestOrigin(), the scheme or the port;
// maySendSession() is the check that does. An entry written as a full origin stays in the list as
// it is and does not count as its host being present.
QStringList DLRequest::effectiveCookieHosts() const
{
    QStringList hosts = d->cookieHosts;
    const QString host = QUrl(d->requestUrl, QUrl::TolerantMode).host().toLower();
    if (!host.isEmpty() && !hosts.contains(host))
        hosts.append(host);
    return hosts;
}

namespace {

// Fills in the scheme's default port, so an HTTPS address without a port equals one that spells
// out 443. Other schemes without a port give -1.
int effectivePort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : (scheme == QLatin1String("http") ? 80 : -1));
}

} // namespace

bool DLRequest::maySendSession(const QUrl &url) const
{
    const QUrl base(d->requestUrl, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const QString baseScheme = base.scheme().toLower();
    // Never in clear to a service reached over HTTPS.
    if (baseScheme == QLatin1String("https") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host().toLower();
    const int port = effectivePort(url);
    // The whole origin has to match, not just the host: a request URL on port 8443 does not vouch
    // for the same host on port 443.
    if (d->trustsRequestOrigin && scheme == baseScheme && host == base.host().toLower() && port == effectivePort(base))
        return true;
    for (const QString &entry : d->cookieHosts) {
        // An entry with "://" brings its own scheme and port, so it can allow an origin whose port
        // differs from the request URL's. A bare name borrows both from the request URL.
        if (entry.contains(QLatin1String("://"))) {
            const QUrl origin(entry, QUrl::TolerantMode);
            if (origin.scheme().toLower() == scheme && origin.host().toLower() == host && effectivePort(origin) == port)
                return true;
        } else if (entry == host && (scheme == baseScheme || baseScheme.isEmpty()) && port == effectivePort(base)) {
            return true;
        }
    }
    return false;
}

bool DLRequest::trustsRequestOrigin() const { return d->trustsRequestOrigin; }
void DLRequest::setTrustsRequestOrigin(bool trust) { d->trustsRequestOrigin = trust; }

// Replaces the whole list. Entries are stored trimmed and in lower case because maySendSession()
// compares bare names with ==; empty entries and repeats are dropped, and the first of each keeps
// its place.
void DLRequest::setCookieHosts(const QStringList &hosts)
{
    QStringList lower;
    for (const QString &host : hosts) {
        const QString name = host.trimmed().toLower();
        if (!name.isEmpty() && !lower.contains(name))
            lower.append(name);
    }
    d->cookieHosts = lower;
}

void DLRequest::setRequestUrl(const QString &url)
{
    d->requestUrl = sortUrlQuery(url);
    // This discards a download URL set earlier, so setDownloadUrl() has to be called after
    // setRequestUrl(), not before.
    d->downloadUrl = d->requestUrl;
}

void DLRequest::setDownloadUrl(const QString &url)
{
    d->downloadUrl = sortUrlQuery(url);
}

void DLRequest::setSavePath(const QString &path)
{
    d->savePath = path;
}

void DLRequest::setSaveName(const QString &name)
{
    d->saveName = name;
}

void DLRequest::setPreferThreadCount(int count)
{
    d->preferThreadCount = count;
}

QString DLRequest::group() const { return d->group; }
void DLRequest::setGroup(const QString &group) { d->group = group; }

void DLRequest::setRawHeader(const QByteArray &name, const QByteArray &value)
{
    if (name.isEmpty())
        return;
    // A second value for the same name replaces the first. Names are compared byte by byte, so
    // "Cookie" and "cookie" would be two entries.
    d->rawHeaders.insert(name, value);
}

QString DLRequest::filePath() const
{
    if (d->savePath.isEmpty() || d->saveName.isEmpty() || d->downloadUrl.isEmpty())
        return QString();
    QString dir = localPath(d->savePath);
    // One slash is dropped on each side of the join: "/data/" and "/a.bin" give "/data/a.bin". The
    // root folder "/" becomes empty here and still yields "/a.bin".
    if (dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    QString name = d->saveName;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return QStringLiteral("%1/%2").arg(dir, name);
}

QString DLRequest::localPath(const QString &pathOrUrl)
{
    // A plain path is returned untouched, since a "%" in it belongs to the folder's real name and
    // must not be decoded.
    if (!pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return pathOrUrl;
    // Only the URL decoding turns "%25", "%23" or "%3F" back into the "%",
    // "#" or "?" of the folder's real name.
    const QUrl url(pathOrUrl, QUrl::TolerantMode);
    const QString local = url.toLocalFile();
    if (url.isValid() && !local.isEmpty())
        return local;
    // Fallback for a "file:" address that yields no local path: cuts the five characters of the
    // prefix and one "//", with no percent decoding.
    QString stripped = pathOrUrl.mid(5);
    if (stripped.startsWith(QLatin1String("//")))
        stripped.remove(0, 2);
    return stripped;
}

QString DLRequest::sortUrlQuery(const QString &url)
{
    if (url.isEmpty())
        return QString();
    const QStringList parts = url.split(QLatin1Char('?'));
    // An address with no query, or with more than one "?", comes back exactly as given, neither
    // sorted nor encoded.
    if (parts.size() != 2)
        return url;
    QStringList items = parts.at(1).split(QLatin1Char('&'));
    // Whole items are sorted in descending order: "b=2&a=1&c=3" becomes "c=3&b=2&a=1". Both sides
    // of a comparison must have gone through this function for their strings to match.
    std::stable_sort(items.begin(), items.end(), std::greater<QString>());
    const QString joined = QStringLiteral("%1?%2").arg(parts.at(0), items.join(QLatin1Char('&')));
    return QString::fromUtf8(QUrl(joined, QUrl::TolerantMode).toEncoded());
}

// The cookie hosts, the origin trust and the group are not compared, so requests that differ only
// in those are equal.
bool DLRequest::operator==(const DLRequest &other) const
{
    return d->downloadUrl == other.d->downloadUrl
        && d->rawHeaders == other.d->rawHeaders
        && d->preferThreadCount == other.d->preferThreadCount
        && d->requestUrl == other.d->requestUrl
        && d->saveName == other.d->saveName
        && d->savePath == other.d->savePath;
}

bool DLRequest::operator!=(const DLRequest &other) const
{
    return !operator==(other);
}

// Looser than ==: the headers and the connection count may differ, as only the addresses and the
// destination are compared.
bool DLRequest::hasSameIdentifier(const DLRequest &other) const
{
    return d->downloadUrl == other.d->downloadUrl
        && d->requestUrl == other.d->requestUrl
        && d->saveName == other.d->saveName
        && d->savePath == other.d->savePath;
}

QDebug operator<<(QDebug dbg, const DLRequest &request)
{
    QStringList headers;
    const QHash<QByteArray, QByteArray> raw = request.rawHeaders();
    // Header values go through logHeaderValue(), as the addresses below go through logUrl(),
    // instead of being streamed directly. QHash gives the headers in no fixed order.
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it)
        headers.append(QStringLiteral("%1=%2").arg(QString::fromUtf8(it.key()), logHeaderValue(it.key(), it.value())));
    // Restores the caller's quoting and spacing on return, so it must be created before noquote()
    // and nospace() change them.
    QDebugStateSaver saver(dbg);
    dbg.noquote().nospace()
        << QStringLiteral("DLRequest [requestUrl=%1], [downloadUrl=%2], [filePath=%3], [preferThreadCount=%4]")
               .arg(logUrl(request.requestUrl()), logUrl(request.downloadUrl()), request.filePath())
               .arg(request.preferThreadCount())
        << QStringLiteral(" [rawHeaders >>> %1]").arg(headers.join(QLatin1Char(',')));
    return dbg;
}

} // namespace DURovevizadu
