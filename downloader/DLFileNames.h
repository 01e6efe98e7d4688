#pragma once

#include <functional>

#include <QString>

namespace DURovevizadu {

// Destination names: "base-k.suffix" numbering, and the partial file a task
// owns from the moment it picks its name.
namespace DLFileNames {

// "<folder>/<base>-<k>.<suffix>" for `path`: the base is the name up to its
// first ".", the suffix everything after it ("archive.tar.gz" gives
// "archive-0.tar.gz"; "README" gives "README-0.", the dot always written).
QString numberedPath(const QString &path, int k);

// The first of `path` itself (unless `numberedOnly`) and its numbered forms
// k = 0, 1, 2, ... for which `taken` says no.
QString firstFree(const QString &path, bool numberedOnly, const std::function<bool(const QString &)> &taken);

// Creates `partialPath` only if nothing is there yet (no other task, here or
// in another process, writes into a file it did not create). False when the
// file exists or cannot be made; `error` says why in the second case.
bool claimPartialFile(const QString &partialPath, QString *error = nullptr);

// Gives `from` the name `to` only if nothing has that name: a file that
// appeared meanwhile is never replaced.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);

} // namespace DLFileNames

} // namespace DURovevizadu
