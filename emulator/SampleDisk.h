#pragma once

#include <QString>

class DiskStore;

// The sample content of a demo disk: nested folders, pictures of a few sizes,
// a short video container, documents, music, a .torrent, an executable and one
// large file for download demos. Entries that already exist are left alone, so
// running it again over the same folder is cheap.
namespace SampleDisk {

constexpr qint64 kDefaultBigSize = 256LL * 1024 * 1024;

// Fills `dir` (which the store serves). The large file holds a fixed
// pseudo-random pattern of `bigSize` bytes; its MD5 is handed to the store
// while it is written. Returns an empty text on success, else the reason.
QString populate(const QString &dir, qint64 bigSize, DiskStore &store);

} // namespace SampleDisk
