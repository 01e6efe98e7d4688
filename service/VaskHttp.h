#pragma once

#include <QByteArray>
#include <QString>

class QNetworkRequest;

// What every request to the service carries, and how its bytes become text:
// written once here for the executors and both logins. The download engine
// does not use service/; its caller hands it the same values.
namespace VaskHttp {

QByteArray userAgent();
QByteArray accept();

// Sets the "User-Agent" and "Accept" headers.
void setStandardHeaders(QNetworkRequest &request);

// The bytes before the first NUL (all of them when there is none).
QByteArray untilNul(const QByteArray &bytes);
// A reply body as text: UTF-8 up to its first NUL byte.
QString textUntilNul(const QByteArray &bytes);

} // namespace VaskHttp
