#include "service/VaskCookieJar.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTextStream>

#include "service/SecureFile.h"
#include "service/ServiceLogging.h"
#include "service/VaskHttp.h"

VaskCookieJar::VaskCookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
    QDir().mkpath(dataDir);
    m_filePath = QStringLiteral("%1/cookie").arg(dataDir);
    reload();
}

VaskCookieJar::~VaskCookieJar()
{
    if (isModified())
        flush();
}

QString VaskCookieJar::defaultFilePath()
{
    return QStringLiteral("%1/cookie").arg(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

QString VaskCookieJar::filePath() const
{
    return m_filePath;
}

QList<QNetworkCookie> VaskCookieJar::cookieList() const
{
    QMutexLocker locker(&m_mutex);
    return m_cookies;
}

bool VaskCookieJar::isModified() const
{
    QMutexLocker locker(&m_mutex);
    return m_modified;
}

void VaskCookieJar::reload()
{
    QMutexLocker locker(&m_mutex);
    m_cookies.clear();
    m_modified = false;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcService) << Q_FUNC_INFO << "Can't open exist cookies files";
        return;
    }
    // A file left by an older build may still be world-readable.
    SecureFile::restrictToOwner(m_filePath);
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        m_cookies.append(QNetworkCookie::parseCookies(line));
    }
    file.close();
}

void VaskCookieJar::flush()
{
    QMutexLocker locker(&m_mutex);
    QByteArray content;
    {
        QTextStream stream(&content, QIODevice::WriteOnly);
        stream.setCodec("UTF-8");
        const QList<QNetworkCookie> cookies = m_cookies;
        for (const QNetworkCookie &cookie : cookies)
            stream << cookie.toRawForm(QNetworkCookie::Full) << "\n";
        stream.flush();
    }
    // Replaced atomically: deleting first and writing after would lose the stored
    // session if the process died in between.
    const QString error = SecureFile::writeAtomically(m_filePath, content);
    if (!error.isEmpty()) {
        qCDebug(lcService) << Q_FUNC_INFO << "Can't open to write cookies" << error;
        return;
    }
    m_modified = false;
}

void VaskCookieJar::clear()
{
    QMutexLocker locker(&m_mutex);
    m_cookies.clear();
    m_modified = false;
    if (QFile::exists(m_filePath) && !QFile::remove(m_filePath))
        qCDebug(lcService) << Q_FUNC_INFO << "Not remove file!!";
}

QList<QNetworkCookie> VaskCookieJar::cookiesForUrl(const QUrl &url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

void VaskCookieJar::mergeCookie(const QNetworkCookie &cookie)
{
    QMutexLocker locker(&m_mutex);
    const QList<QNetworkCookie> copy = m_cookies;
    for (const QNetworkCookie &existing : copy) {
        if (existing.hasSameIdentifier(cookie))
            m_cookies.removeOne(existing);
    }
    m_cookies.append(cookie);
    m_modified = true;
}

bool VaskCookieJar::insertCookie(const QNetworkCookie &cookie)
{
    mergeCookie(cookie);
    return QNetworkCookieJar::insertCookie(cookie);
}

bool VaskCookieJar::updateCookie(const QNetworkCookie &cookie)
{
    mergeCookie(cookie);
    return QNetworkCookieJar::updateCookie(cookie);
}

QByteArray VaskCookieJar::cookieHeader(const QList<QNetworkCookie> &cookies)
{
    QStringList pieces;
    pieces.reserve(cookies.size());
    for (const QNetworkCookie &cookie : cookies) {
        pieces.append(QStringLiteral("%1=%2")
                          .arg(VaskHttp::textUntilNul(cookie.name()),
                               VaskHttp::textUntilNul(cookie.value())));
    }
    return pieces.join(QLatin1Char(';')).toUtf8();
}

void VaskCookieJar::applyCookieHeader(QNetworkRequest &request, const QList<QNetworkCookie> &cookies)
{
    request.setRawHeader("Cookie", cookieHeader(cookies));
    // Otherwise Qt replaces the header with the cookies the manager's installed
    // jar holds for the address as soon as it holds any: one unrelated cookie a
    // reply set would then be all the service gets, and the session is lost.
    // Cookies that replies set are still saved into the jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
}
