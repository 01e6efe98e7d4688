#pragma once

#include <QList>
#include <QMutex>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

class QNetworkRequest;

// Keeps the service's cookies across runs in the cookie file of the application
// data location. Several instances share the one file; each keeps a list of its
// own, which is what the program sends (see applyCookieHeader()).
class VaskCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit VaskCookieJar(QObject *parent = nullptr);
    ~VaskCookieJar() override;

    QList<QNetworkCookie> cookieList() const;
    void reload();
    void flush();
    void clear();

    // True when the own list changed since this instance last read or wrote the
    // file. Only then may the destructor write: an instance holding an old list
    // must never overwrite newer session cookies another instance wrote.
    bool isModified() const;

    QString filePath() const;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool insertCookie(const QNetworkCookie &cookie) override;
    bool updateCookie(const QNetworkCookie &cookie) override;

    // The one rule by which a list becomes a request header: name=value pairs
    // joined by ";" without spaces, every cookie of the list, no attribute checked.
    static QByteArray cookieHeader(const QList<QNetworkCookie> &cookies);
    // Sets that header and keeps Qt from replacing it with the jar's cookies.
    static void applyCookieHeader(QNetworkRequest &request, const QList<QNetworkCookie> &cookies);

    static QString defaultFilePath();

private:
    void mergeCookie(const QNetworkCookie &cookie);

    mutable QMutex m_mutex;
    QList<QNetworkCookie> m_cookies;
    QString m_filePath;
    bool m_modified = false;
};
