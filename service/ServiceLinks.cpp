/*
 * Builds the web player address for QML, with the video path encoded into the page's fragment.
 */
#include "service/ServiceLinks.h"

#include <QUrl>

#include "service/ServiceLogging.h"
#include "service/VaskEndpoints.h"

ServiceLinks::ServiceLinks(QObject *parent)
    : QObject(parent)
{
}

ServiceLinks::~ServiceLinks() = default;

QString ServiceLinks::videoPlayerUrl(const QString &path) const
{
    // An empty result tells the caller there is no page to open.
    if (path.isEmpty()) {
        qCWarning(lcService) << Q_FUNC_INFO << "No path for the video player page";
        return QString();
    }
    QUrl url(VaskEndpoints::url(VaskEndpoints::DiskHost, VaskEndpoints::Https, QStringLiteral("/play/video")));
    // "/" stays readable; everything that would end the value ("&", "#") or
    // is not plain ASCII is encoded.
    const QString encodedPath = QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/")));
    // For "/a b#1.mp4" the fragment becomes "video/path=/a%20b%231.mp4&t=-1"; StrictMode takes the
    // text as already encoded.
    url.setFragment(QStringLiteral("video/path=") + encodedPath + QStringLiteral("&t=-1"), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QObject *ServiceLinks::qmlSingleton(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    // Created without a parent, since the QML engine takes ownership of a singleton object.
    Q_UNUSED(engine)
    Q_UNUSED(scriptEngine)
    return new ServiceLinks(nullptr);
}
