#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class EmulatorProcess;

// What the view tests need beyond the interface (context property "Bridge"):
// the emulator's control side and disk, the test's scratch folders, the
// clipboard, the addresses handed to the system browser, and screenshots.
class ViewsBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady CONSTANT)
    Q_PROPERTY(QString errorString READ errorString CONSTANT)
    Q_PROPERTY(QString httpsOrigin READ httpsOrigin CONSTANT)
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)

public:
    ViewsBridge(EmulatorProcess *emulator, bool ready, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    QString errorString() const;
    QString httpsOrigin() const;
    QStringList openedUrls() const { return m_openedUrls; }

    Q_INVOKABLE QString control(const QString &pathAndQuery) const;
    Q_INVOKABLE QVariantList requests(const QString &path) const;
    Q_INVOKABLE void clearRequests() const;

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

    // <OMBREL_SCREENSHOT_DIR>/<name>.png of the window showing `item`; false
    // when no folder is set or the grab failed.
    Q_INVOKABLE bool screenshot(QObject *item, const QString &name) const;

public slots:
    // Stands in for the system browser (QDesktopServices URL handler).
    void openUrl(const QUrl &url);

signals:
    void openedUrlsChanged();

private:
    EmulatorProcess *m_emulator;
    bool m_ready;
    QStringList m_openedUrls;
};
