#pragma once

#include <QJsonArray>
#include <QString>

// The emulator's state files (sessions, shares, recycle records): a JSON array
// each, in the state directory. They hold session secrets and share passwords,
// so every one is the owner's alone.
namespace StateFile {

// The array the file holds; empty when it is missing or unreadable.
QJsonArray read(const QString &path);
// Replaces the file whole (never half written); false when that failed.
bool write(const QString &path, const QJsonArray &list);

} // namespace StateFile
