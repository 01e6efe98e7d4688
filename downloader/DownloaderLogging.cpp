/*
 * Prepares text for log lines, cutting addresses and session headers down so that their private
 * parts stay out.
 */
#include "downloader/DownloaderLogging.h"

#include <QUrl>

// Quiet by default: QT_LOGGING_RULES="ombrel.downloader.debug=true" shows the details.
Q_LOGGING_CATEGORY(lcDownloader, "ombrel.downloader", QtInfoMsg)

namespace DURovevizadu {

QString logUrl(const QString &url)
{
    const int query = url.indexOf(QLatin1Char('?'));
    return query < 0 ? url : url.left(query);
}

QString logHeaderValue(const QByteArray &name, const QByteArray &value)
{
    // HTTP header names ignore case, so "Cookie" and "COOKIE" must both be caught by the one
    // lowercase comparison.
    const QByteArray lower = name.toLower();
    if (lower == "cookie" || lower == "authorization" || lower == "proxy-authorization")
        return QStringLiteral("<%1 bytes>").arg(value.size());
    return QString::fromUtf8(value);
}

} // namespace DURovevizadu
