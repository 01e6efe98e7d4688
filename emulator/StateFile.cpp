/*
 * Reads and replaces small JSON array files; invalid JSON, or a document that is not an array,
 * reads as an empty array.
 */
#include "emulator/StateFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace StateFile {

QJsonArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).array();
}

bool write(const QString &path, const QJsonArray &list)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only from the first byte.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // Renames the temporary file over the old one. It also fails after an earlier write error, so
    // the write above needs no check.
    return file.commit();
}

} // namespace StateFile
