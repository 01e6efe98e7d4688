#include "EmulatorBridge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "EmulatorProcess.h"
#include "TestHome.h"

EmulatorBridge::EmulatorBridge(EmulatorProcess *emulator, bool ready, QObject *parent)
    : QObject(parent)
    , m_emulator(emulator)
    , m_ready(ready)
{
}

QString EmulatorBridge::errorString() const
{
    return m_emulator->errorString();
}

QString EmulatorBridge::screenshotDir() const
{
    return qEnvironmentVariable("OMBREL_SCREENSHOT_DIR");
}

QVariantList EmulatorBridge::requests(const QString &path) const
{
    const QByteArray body = m_emulator->control(QStringLiteral("/_emulator/requests?path=")
                                                + QString::fromLatin1(QUrl::toPercentEncoding(path)));
    return QJsonDocument::fromJson(body).toVariant().toList();
}

void EmulatorBridge::clearRequests() const
{
    m_emulator->control(QStringLiteral("/_emulator/requests/clear"));
}

QString EmulatorBridge::control(const QString &pathAndQuery) const
{
    return QString::fromUtf8(m_emulator->control(pathAndQuery));
}

bool EmulatorBridge::signIn(const QString &user) const
{
    return m_emulator->signIn(user).isValid();
}

QString EmulatorBridge::localPath(const QString &remotePath) const
{
    // Test paths only; a ".." would leave the served disk.
    if (!remotePath.startsWith(QLatin1Char('/')) || remotePath.contains(QLatin1String("..")))
        return QString();
    return m_emulator->diskDir() + remotePath;
}

bool EmulatorBridge::writeFile(const QString &remotePath, int size) const
{
    const QString path = localPath(remotePath);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(size, 'o')) == size;
}

bool EmulatorBridge::makeDir(const QString &remotePath) const
{
    const QString path = localPath(remotePath);
    return !path.isEmpty() && QDir().mkpath(path);
}

bool EmulatorBridge::exists(const QString &remotePath) const
{
    const QString path = localPath(remotePath);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool EmulatorBridge::removeTree(const QString &remotePath) const
{
    const QString path = localPath(remotePath);
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    if (!info.exists())
        return true;
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

QString EmulatorBridge::scratchFolderUrl(const QString &name) const
{
    // Fresh for every call, so a test sees only what it downloaded itself.
    const QString path = TestHome::scratch(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path).toString();
}

QStringList EmulatorBridge::filesIn(const QString &folderUrl) const
{
    return QDir(QUrl(folderUrl).toLocalFile()).entryList(QDir::Files, QDir::Name);
}

bool EmulatorBridge::screenshot(QObject *item, const QString &name) const
{
    const QString dir = screenshotDir();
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
