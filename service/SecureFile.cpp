#include "service/SecureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace SecureFile {

static const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString writeAtomically(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The temporary file takes these permissions before any byte of the secret
    // is written, and keeps them through the rename.
    file.setPermissions(kOwnerOnly);
    if (file.write(content) != content.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

bool restrictToOwner(const QString &path)
{
    if (!QFile::exists(path))
        return true;
    return QFile::setPermissions(path, kOwnerOnly);
}

} // namespace SecureFile
