"""The project's own C++ files, for the maintenance scripts beside this one.

A file belongs to the project when it lies under the repository root, outside
hidden folders, node_modules and build folders (any folder holding a
CMakeCache.txt, or named build*), so a build tree or a vendored package in the
worktree is never rewritten.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE_SUFFIXES = ('.cpp', '.h')


def _skipped(dirpath, name):
    return (name.startswith('.') or name == 'node_modules' or name.startswith('build')
            or os.path.exists(os.path.join(dirpath, name, 'CMakeCache.txt')))


def source_files(root=ROOT):
    """Repository-relative paths ('service/VaskHttp.h') of every .cpp and .h file, sorted."""
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = sorted(d for d in dirnames if not _skipped(dirpath, d))
        for name in filenames:
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/'))
    return sorted(found)


def rewrite_sources(convert, argv, done, problem):
    """Runs convert(path, text, problems) over every project file and writes what
    changed, or with '--check' in argv only names it. Prints the files
    ('<done>: path', 'would <done>...') and the problems ('<problem>: ...').
    The exit status: 2 with problems, 1 when --check found changes, else 0."""
    check = '--check' in argv
    problems, changed = [], []
    for path in source_files():
        full = os.path.join(ROOT, path)
        with open(full, encoding='utf-8') as f:
            text = f.read()
        new_text = convert(path, text, problems)
        if new_text != text:
            changed.append(path)
            if not check:
                with open(full, 'w', encoding='utf-8') as f:
                    f.write(new_text)
    for p in problems:
        print('%s: %s' % (problem, p), file=sys.stderr)
    for c in changed:
        print(('would be %s: ' if check else '%s: ') % done + c)
    if problems:
        return 2
    return 1 if (check and changed) else 0
