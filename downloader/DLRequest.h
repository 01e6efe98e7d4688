#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDebug;

namespace DURovevizadu {

class DLRequestPriv : public QSharedData
{
public:
    DLRequestPriv() = default;
    DLRequestPriv(const DLRequestPriv &other) = default;
    virtual ~DLRequestPriv();

    QString requestUrl;
    QString downloadUrl;
    QString savePath;
    QString saveName;
    QHash<QByteArray, QByteArray> rawHeaders;
    int preferThreadCount = 1;
    QStringList cookieHosts;
    bool trustsRequestOrigin = true;
    QString group;
};

// What one download is before a task exists for it: the address, the
// destination, the extra headers and the wished number of connections.
// Copies share their data until one of them is changed.
class DLRequest
{
public:
    DLRequest();
    DLRequest(const QString &url, const QString &savePath, const QString &saveName);
    DLRequest(const DLRequest &other);
    DLRequest &operator=(const DLRequest &other);
    virtual ~DLRequest();

    QString requestUrl() const;
    QString downloadUrl() const;
    QString savePath() const;
    QString saveName() const;
    int preferThreadCount() const;
    QHash<QByteArray, QByteArray> rawHeaders() const;
    // Hosts that may receive the "Cookie" header (lower case). The caller
    // knows which hosts are its service's; the engine knows none of its own.
    QStringList cookieHosts() const;
    // The host of the request URL and cookieHosts(): a session never follows
    // a redirect to a host nobody named.
    QStringList effectiveCookieHosts() const;
    // Whether a request to `url` may carry the "Cookie" header: its origin
    // (scheme, host, port) is the request URL's or one of cookieHosts(), and
    // it is never plain HTTP when the request URL is HTTPS. An entry of
    // cookieHosts() is an origin ("https://host:port") or a host name, which
    // stands for that host at the request URL's scheme and port.
    bool maySendSession(const QUrl &url) const;
    // Whether the request URL's own origin may receive the session (true
    // unless set otherwise): a download continued from a stored record trusts
    // only the origins configured today, not the host it was made for.
    bool trustsRequestOrigin() const;
    void setTrustsRequestOrigin(bool trust);

    // Also points the download URL at the new address.
    void setRequestUrl(const QString &url);
    void setDownloadUrl(const QString &url);
    void setSavePath(const QString &path);
    void setSaveName(const QString &name);
    void setPreferThreadCount(int count);
    void setRawHeader(const QByteArray &name, const QByteArray &value);
    void setCookieHosts(const QStringList &hosts);
    // The download is one file of a folder downloaded as a whole: the local
    // path of that folder's top. Kept in the record; empty for a single file.
    QString group() const;
    void setGroup(const QString &group);

    // "<savePath>/<saveName>", or empty while the path, the name or the
    // download URL is missing. A save path given as a "file:" URL is decoded
    // to the local path it names ("50%25%20off" is the folder "50% off").
    QString filePath() const;

    // Orders the query items so two addresses that differ only in their
    // order name the same download.
    static QString sortUrlQuery(const QString &url);
    // A folder as a local path: "file:" URLs decoded, plain paths as given.
    static QString localPath(const QString &pathOrUrl);

    bool operator==(const DLRequest &other) const;
    bool operator!=(const DLRequest &other) const;
    bool hasSameIdentifier(const DLRequest &other) const;

private:
    QSharedDataPointer<DLRequestPriv> d;
};

QDebug operator<<(QDebug dbg, const DLRequest &request);

} // namespace DURovevizadu

Q_DECLARE_METATYPE(DURovevizadu::DLRequest)
