/*
 * Supplies the fixed browser-style headers for requests and decodes replies: bytes are cut at the
 * first NUL, then read as UTF-8.
 */
#include "service/VaskHttp.h"

#include <QNetworkRequest>

namespace VaskHttp {

QByteArray userAgent()
{
    return QByteArrayLiteral("Mozilla/5.0 (Windows;U;Windows NT 5.1;zh-CN;rv:1.9.2.9) Gecko/20100101 Firefox/43.0");
}

QByteArray accept()
{
    return QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
}

void setStandardHeaders(QNetworkRequest &request)
{
    // setRawHeader() replaces a header of the same name, so a second call adds no duplicates.
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("Accept", accept());
}

QByteArray untilNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QString textUntilNul(const QByteArray &bytes)
{
    return QString::fromUtf8(untilNul(bytes));
}

} // namespace VaskHttp
