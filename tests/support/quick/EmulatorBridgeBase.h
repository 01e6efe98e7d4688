#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

class EmulatorProcess;

// What every QML bridge to the emulator offers: whether it started, its
// control side, the requests it received, and screenshots of the window.
class EmulatorBridgeBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ isReady CONSTANT)
    Q_PROPERTY(QString errorString READ errorString CONSTANT)
    // True when OMBREL_SCREENSHOT_DIR asks for screenshots; only then do tests
    // give fades a moment before taking one.
    Q_PROPERTY(bool screenshotsWanted READ screenshotsWanted CONSTANT)

public:
    EmulatorBridgeBase(EmulatorProcess *emulator, bool ready, QObject *parent = nullptr);

    bool isReady() const { return m_ready; }
    QString errorString() const;

    Q_INVOKABLE QString control(const QString &pathAndQuery) const;
    // Requests whose path starts with `path`, oldest first, as maps
    // {method, path, query: {...}, headers: {...}, body}.
    Q_INVOKABLE QVariantList requests(const QString &path) const;
    Q_INVOKABLE void clearRequests() const;

    // Saves what `item`'s window shows as <screenshotDir>/<name>.png; false when
    // no screenshot folder is set (OMBREL_SCREENSHOT_DIR) or grabbing failed.
    Q_INVOKABLE bool screenshot(QObject *item, const QString &name) const;
    static QString screenshotDir();
    bool screenshotsWanted() const { return !screenshotDir().isEmpty(); }

    // Closes and deletes a window the test created, now: a window left for a
    // later deferred delete keeps its workers listening to the shared
    // dispatcher, so the next test would see every action handled twice.
    Q_INVOKABLE void destroyWindow(QObject *window) const;

protected:
    // The local file behind a remote path ("/a/b.txt"); empty for anything
    // that could leave the served disk.
    QString diskPath(const QString &remotePath) const;
    // Emptied on every call, so a test sees only what it put there itself.
    static QString freshScratchFolderUrl(const QString &name);

    EmulatorProcess *m_emulator;

private:
    bool m_ready;
};
