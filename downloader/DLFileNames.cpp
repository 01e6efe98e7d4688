#include "downloader/DLFileNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace DURovevizadu {

namespace DLFileNames {

QString numberedPath(const QString &path, int k)
{
    const QFileInfo info(path);
    return QStringLiteral("%1/%2-%3.%4").arg(info.absolutePath(), info.baseName()).arg(k).arg(info.completeSuffix());
}

QString firstFree(const QString &path, bool numberedOnly, const std::function<bool(const QString &)> &taken)
{
    if (!numberedOnly && !taken(path))
        return path;
    for (int k = 0;; ++k) {
        const QString candidate = numberedPath(path, k);
        if (!taken(candidate))
            return candidate;
    }
}

bool claimPartialFile(const QString &partialPath, QString *error)
{
    const QByteArray name = QFile::encodeName(partialPath);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = errno == EEXIST ? QString() : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

bool renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    // A file system without the atomic form: a hard link fails when the name
    // exists, and the old name is removed only once the new one holds the file.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    // Nor hard links: the plain rename, checked just before.
    if (errno != EEXIST && !QFileInfo::exists(to) && ::rename(source.constData(), target.constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace DLFileNames

} // namespace DURovevizadu
