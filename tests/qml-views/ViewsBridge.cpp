/*
 * Gives the view tests a way to look behind the interface and to push events into it. Checksums
 * and sizes are read from the local files behind the served disk, and progress and status go out
 * through the shared VaskEvent instance. Addresses that QDesktopServices routes to openUrl()
 * collect in one list, which stays until clearOpenedUrls() empties it.
 */
#include "tests/qml-views/ViewsBridge.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include "tests/support/EmulatorProcess.h"
#include "core/SingletonPointer.h"
#include "tests/support/TestHome.h"
#include "features/VaskEvent.h"

namespace {
// Feeds the open file to the hash as a device instead of loading it whole. Failure gives an empty
// string, which cannot be confused with an empty file, whose digest still has 64 hex digits.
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

QString ViewsBridge::httpsOrigin() const
{
    return m_emulator->httpsOrigin();
}

QString ViewsBridge::remoteSha256(const QString &remotePath) const
{
    const QString path = diskPath(remotePath);
    return path.isEmpty() ? QString() : sha256Of(path);
}

QString ViewsBridge::localSha256(const QString &localPath) const
{
    return sha256Of(localPath);
}

qint64 ViewsBridge::remoteSize(const QString &remotePath) const
{
    const QString path = diskPath(remotePath);
    // -1 means that the path has no place on the disk. A mapped path without a file gives 0, as an
    // empty file does.
    return path.isEmpty() ? -1 : QFileInfo(path).size();
}

QString ViewsBridge::freshFolderUrl(const QString &name) const
{
    return freshScratchFolderUrl(name);
}

QString ViewsBridge::folderPath(const QString &name) const
{
    return TestHome::scratch(name);
}

void ViewsBridge::dispatchProgress(const QString &hash, double bytesPerSecond, double bytesDownloaded,
                                   double runElapsedMSecs) const
{
    // QML numbers arrive as doubles, and the casts drop the fraction: 1536.9 becomes 1536.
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
    Q_EMIT openedUrlsChanged();
}

void ViewsBridge::setFileHandler(bool present)
{
    // The slot is looked up by its name at run time, so renaming openUrl or changing its parameter
    // would not be caught by the compiler.
    if (present)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
    else
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void ViewsBridge::openUrl(const QUrl &url)
{
    // Full encoding keeps escapes as they are in the address, so a blank is recorded as %20.
    m_openedUrls.append(url.toString(QUrl::FullyEncoded));
    Q_EMIT openedUrlsChanged();
}

