#include "ViewsBridge.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>

#include "EmulatorProcess.h"
#include "SingletonPointer.h"
#include "TestHome.h"
#include "VaskEvent.h"

namespace {
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
} // namespace

ViewsBridge::ViewsBridge(EmulatorProcess *emulator, bool ready, QObject *parent)
    : QObject(parent)
    , m_emulator(emulator)
    , m_ready(ready)
{
}

QString ViewsBridge::errorString() const
{
    return m_emulator->errorString();
}

QString ViewsBridge::httpsOrigin() const
{
    return m_emulator->httpsOrigin();
}

QString ViewsBridge::control(const QString &pathAndQuery) const
{
    return QString::fromUtf8(m_emulator->control(pathAndQuery));
}

QVariantList ViewsBridge::requests(const QString &path) const
{
    const QByteArray body = m_emulator->control(QStringLiteral("/_emulator/requests?path=")
                                                + QString::fromLatin1(QUrl::toPercentEncoding(path)));
    return QJsonDocument::fromJson(body).toVariant().toList();
}

void ViewsBridge::clearRequests() const
{
    m_emulator->control(QStringLiteral("/_emulator/requests/clear"));
}

QString ViewsBridge::remoteSha256(const QString &remotePath) const
{
    if (!remotePath.startsWith(QLatin1Char('/')) || remotePath.contains(QLatin1String("..")))
        return QString();
    return sha256Of(m_emulator->diskDir() + remotePath);
}

QString ViewsBridge::localSha256(const QString &localPath) const
{
    return sha256Of(localPath);
}

qint64 ViewsBridge::remoteSize(const QString &remotePath) const
{
    if (!remotePath.startsWith(QLatin1Char('/')) || remotePath.contains(QLatin1String("..")))
        return -1;
    return QFileInfo(m_emulator->diskDir() + remotePath).size();
}

QString ViewsBridge::freshFolderUrl(const QString &name) const
{
    const QString path = TestHome::scratch(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path).toString();
}

QString ViewsBridge::folderPath(const QString &name) const
{
    return TestHome::scratch(name);
}

void ViewsBridge::dispatchProgress(const QString &hash, double bytesPerSecond, double bytesDownloaded,
                                   double runElapsedMSecs) const
{
    SingletonPointer<VaskEvent>::instance()->dispatchDownloadProgress(hash, qint64(bytesPerSecond),
                                                                       qint64(bytesDownloaded), qint64(runElapsedMSecs));
}

void ViewsBridge::dispatchStatus(const QString &hash, int status) const
{
    SingletonPointer<VaskEvent>::instance()->dispatchTaskStatus(hash, VaskEvent::TaskStatus(status));
}

QString ViewsBridge::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void ViewsBridge::clearClipboard() const
{
    QGuiApplication::clipboard()->clear();
}

void ViewsBridge::clearOpenedUrls()
{
    m_openedUrls.clear();
    emit openedUrlsChanged();
}

void ViewsBridge::openUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString(QUrl::FullyEncoded));
    emit openedUrlsChanged();
}

bool ViewsBridge::screenshot(QObject *item, const QString &name) const
{
    const QString dir = qEnvironmentVariable("OMBREL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return false;
    QQuickWindow *window = qobject_cast<QQuickWindow *>(item);
    if (!window) {
        if (auto *quickItem = qobject_cast<QQuickItem *>(item))
            window = quickItem->window();
    }
    if (!window)
        return false;
    QDir().mkpath(dir);
    const QImage image = window->grabWindow();
    return !image.isNull() && image.save(dir + QLatin1Char('/') + name + QLatin1String(".png"));
}
