#pragma once

#include <QString>
#include <QStringList>

#include "tests/support/quick/EmulatorBridgeBase.h"

// The emulator as the main-window tests see it (context property "Emulator"):
// besides what every bridge offers, its disk and a fresh session after a sign-out.
class EmulatorBridge : public EmulatorBridgeBase
{
    Q_OBJECT
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)

public:
    using EmulatorBridgeBase::EmulatorBridgeBase;

    // Writes a fresh session into the cookie file and the token store.
    Q_INVOKABLE bool signIn(const QString &user) const;

    // The served disk, by remote path ("/a/b.txt").
    Q_INVOKABLE bool writeFile(const QString &remotePath, int size) const;
    Q_INVOKABLE bool makeDir(const QString &remotePath) const;
    // Dates a served file `hours` back, as a file kept on the disk for a while.
    Q_INVOKABLE bool setAgeHours(const QString &remotePath, int hours) const;
    Q_INVOKABLE bool exists(const QString &remotePath) const;
    Q_INVOKABLE bool removeTree(const QString &remotePath) const;

    // A fresh folder of the test's own scratch area as a file URL.
    Q_INVOKABLE QString scratchFolderUrl(const QString &name) const;
    // The file names in a local folder given as a file URL.
    Q_INVOKABLE QStringList filesIn(const QString &folderUrl) const;
};
