#pragma once

#include <QByteArray>
#include <QString>

// Files that hold session secrets (cookies, tokens) are kept readable and
// writable by their owner only, and are replaced atomically so a crash in the
// middle of a write never loses the previous content.
namespace SecureFile {

// Replaces `path` with `content` through a temporary file and a rename; the
// result is mode 0600. Returns an empty text on success, else the reason.
QString writeAtomically(const QString &path, const QByteArray &content);

// Restricts an existing file to its owner (mode 0600). Returns false when the
// file exists and its permissions could not be changed.
bool restrictToOwner(const QString &path);

} // namespace SecureFile
