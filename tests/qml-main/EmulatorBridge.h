#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class EmulatorProcess;

// The emulator as the QML tests see it (context property "Emulator"): what it
// received, its disk, and a fresh session after a sign-out.
class EmulatorBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady CONSTANT)
    Q_PROPERTY(QString errorString READ errorString CONSTANT)
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)

public:
    explicit EmulatorBridge(EmulatorProcess *emulator, bool ready, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    QString errorString() const;
    QString screenshotDir() const;

    // Requests whose path starts with `path`, oldest first, as maps
    // {method, path, query: {...}, headers: {...}, body}.
    Q_INVOKABLE QVariantList requests(const QString &path) const;
    Q_INVOKABLE void clearRequests() const;
    Q_INVOKABLE QString control(const QString &pathAndQuery) const;
    // Writes a fresh session into the cookie file and the token store.
    Q_INVOKABLE bool signIn(const QString &user) const;

    // The served disk, by remote path ("/a/b.txt").
    Q_INVOKABLE bool writeFile(const QString &remotePath, int size) const;
    Q_INVOKABLE bool makeDir(const QString &remotePath) const;
    Q_INVOKABLE bool exists(const QString &remotePath) const;
    Q_INVOKABLE bool removeTree(const QString &remotePath) const;

    // A folder of the test's own scratch area as a file URL.
    Q_INVOKABLE QString scratchFolderUrl(const QString &name) const;
    // The file names in a local folder given as a file URL.
    Q_INVOKABLE QStringList filesIn(const QString &folderUrl) const;

    // Saves what `item`'s window shows as <screenshotDir>/<name>.png; false when
    // no screenshot folder is set (OMBREL_SCREENSHOT_DIR) or grabbing failed.
    Q_INVOKABLE bool screenshot(QObject *item, const QString &name) const;

private:
    QString localPath(const QString &remotePath) const;

    EmulatorProcess *m_emulator;
    bool m_ready;
};
