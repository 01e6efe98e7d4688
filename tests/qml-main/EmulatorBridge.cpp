/*
 * Maps remote paths to local ones with the inherited diskPath() and works on those files directly,
 * so a test can prepare or inspect the served disk without a transfer. An empty mapped path counts
 * as failure, and the disk methods return false on it before touching the file system. Signing in
 * is passed on to the emulator process.
 */
#include "tests/qml-main/EmulatorBridge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "tests/support/EmulatorProcess.h"

bool EmulatorBridge::signIn(const QString &user) const
{
    return m_emulator->signIn(user).isValid();
}

bool EmulatorBridge::writeFile(const QString &remotePath, int size) const
{
    const QString path = diskPath(remotePath);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    // Truncation drops longer old content, so the file ends up exactly size bytes long; a short
    // write is reported as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QByteArray(size, 'o')) == size;
}

bool EmulatorBridge::setAgeHours(const QString &remotePath, int hours) const
{
    const QString path = diskPath(remotePath);
    if (path.isEmpty())
        return false;
    QFile file(path);
    // The file must be open for its time to be set. The 64-bit factor keeps the product from
    // overflowing an int: 2 hours become -7200 seconds.
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600LL * hours), QFileDevice::FileModificationTime);
}

bool EmulatorBridge::makeDir(const QString &remotePath) const
{
    const QString path = diskPath(remotePath);
    return !path.isEmpty() && QDir().mkpath(path);
}

bool EmulatorBridge::exists(const QString &remotePath) const
{
    const QString path = diskPath(remotePath);
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool EmulatorBridge::removeTree(const QString &remotePath) const
{
    const QString path = diskPath(remotePath);
    // Must come before the existence check, which would take an empty path for something already
    // removed and return true.
    if (path.isEmpty())
        return false;
    QFileInfo info(path);
    if (!info.exists())
        return true;
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

QString EmulatorBridge::scratchFolderUrl(const QString &name) const
{
    return freshScratchFolderUrl(name);
}

QStringList EmulatorBridge::filesIn(const QString &folderUrl) const
{
    // Sorting by name makes the result independent of the order in which the file system lists
    // entries.
    return QDir(QUrl(folderUrl).toLocalFile()).entryList(QDir::Files, QDir::Name);
}
