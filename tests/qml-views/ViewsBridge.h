#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "tests/support/quick/EmulatorBridgeBase.h"

// What the view tests need beyond the interface (context property "Bridge"):
// besides what every bridge offers, the emulator's disk, the test's scratch
// folders, the clipboard and the addresses handed to the system browser.
class ViewsBridge : public EmulatorBridgeBase
{
    Q_OBJECT
    Q_PROPERTY(QString httpsOrigin READ httpsOrigin CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    using EmulatorBridgeBase::EmulatorBridgeBase;

    QString httpsOrigin() const;
    QStringList openedUrls() const { return m_openedUrls; }

    // SHA-256 (hex) of a file of the served disk ("/a/b.bin") and of a local file.
    Q_INVOKABLE QString remoteSha256(const QString &remotePath) const;
    Q_INVOKABLE QString localSha256(const QString &localPath) const;
    Q_INVOKABLE qint64 remoteSize(const QString &remotePath) const;

    // A fresh folder of the test's scratch area, as a file URL and as a path.
    Q_INVOKABLE QString freshFolderUrl(const QString &name) const;
    Q_INVOKABLE QString folderPath(const QString &name) const;

    // What the download delegate sends through the event hub ("DiskEvent").
    Q_INVOKABLE void dispatchProgress(const QString &hash, double bytesPerSecond, double bytesDownloaded,
                                      double runElapsedMSecs) const;
    Q_INVOKABLE void dispatchStatus(const QString &hash, int status) const;

    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void clearClipboard() const;
    Q_INVOKABLE void clearOpenedUrls();
    // Whether file: addresses go to this bridge (the test's stand-in for the
    // desktop's file manager) or to the platform, which under the offscreen
    // platform of the tests opens nothing and says so.
    Q_INVOKABLE void setFileHandler(bool present);

public Q_SLOTS:
    // Stands in for the system browser (QDesktopServices URL handler).
    void openUrl(const QUrl &url);

Q_SIGNALS:
    void openedUrlsChanged();

private:
    QStringList m_openedUrls;
};
