#pragma once

#include <QByteArray>
#include <QString>

// Files the download tests write and compare.
namespace TestFiles {

// The SHA-256 of a file's content in hex; empty when it cannot be read.
QByteArray sha256(const QString &path);

// `size` bytes of noise, the same for the same size (seeded by it).
QByteArray randomBytes(int size);

// An empty folder in the test's scratch area (below `under`) named after the
// running test function and its data row, so no two cases share downloads.
QString freshFolderForCurrentTest(const QString &under = QStringLiteral("out"));

} // namespace TestFiles
