/*
 * Lets QML tests drive and inspect one emulator process through a pointer that this class stores
 * but never deletes. Control calls go out through that process, and their replies are converted to
 * strings or variants that QML can read. Screenshots and window teardown work directly on Qt Quick
 * objects instead.
 */
#include "tests/support/quick/EmulatorBridgeBase.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include "tests/support/EmulatorProcess.h"
#include "tests/support/TestHome.h"

EmulatorBridgeBase::EmulatorBridgeBase(EmulatorProcess *emulator, bool ready, QObject *parent)
    : QObject(parent)
    , m_emulator(emulator)
    , m_ready(ready)
{
}

QString EmulatorBridgeBase::errorString() const
{
    return m_emulator->errorString();
}

QString EmulatorBridgeBase::control(const QString &pathAndQuery) const
{
    return QString::fromUtf8(m_emulator->control(pathAndQuery));
}

QVariantList EmulatorBridgeBase::requests(const QString &path) const
{
    // Encoding keeps characters such as "&" inside the value: "/a b" is sent as "%2Fa%20b".
    const QByteArray body = m_emulator->control(QStringLiteral("/_emulator/requests?path=")
                                                + QString::fromLatin1(QUrl::toPercentEncoding(path)));
    // A reply that is not a JSON array gives an empty list, which looks the same as no requests.
    return QJsonDocument::fromJson(body).toVariant().toList();
}

void EmulatorBridgeBase::clearRequests() const
{
    m_emulator->control(QStringLiteral("/_emulator/requests/clear"));
}

bool EmulatorBridgeBase::screenshot(QObject *item, const QString &name) const
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return false;
    // The caller may pass the window itself or an item in it; an item outside any scene has no
    // window and yields false.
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

void EmulatorBridgeBase::destroyWindow(QObject *window) const
{
    if (auto *quickWindow = qobject_cast<QQuickWindow *>(window))
        quickWindow->close();
    // Deletes at once, so QML must not use the object afterwards; null is harmless.
    delete window;
}

QString EmulatorBridgeBase::screenshotDir()
{
    return qEnvironmentVariable("OMBREL_SCREENSHOT_DIR");
}

QString EmulatorBridgeBase::diskPath(const QString &remotePath) const
{
    // Test paths only; a ".." would leave the served disk.
    if (!remotePath.startsWith(QLatin1Char('/')) || remotePath.contains(QLatin1String("..")))
        return QString();
    // The leading slash checked above serves as the separator.
    return m_emulator->diskDir() + remotePath;
}

QString EmulatorBridgeBase::freshScratchFolderUrl(const QString &name)
{
    const QString path = TestHome::scratch(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path).toString();
}
