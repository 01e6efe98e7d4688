#!/usr/bin/env python3
"""Names the project's .cpp and .h files that no CMakeLists.txt lists, and the
folders with a CMakeLists.txt that no add_subdirectory() reaches.

The build lists its sources instead of collecting them with file(GLOB), so a
file added without its line in the folder's list is silently left out of the
build; run this after merging branches that add files. Exit status 1 when
something is missing.

    python3 scripts/dev/unlisted-sources.py

It reads the lists as text: a file is listed when its name, relative to the
CMakeLists.txt naming it (or written from ${CMAKE_CURRENT_SOURCE_DIR},
${PROJECT_SOURCE_DIR} or ${CMAKE_SOURCE_DIR}), appears there, including names
made by a foreach() over a list written out in the same file
(`foreach(_t tst_a tst_b) ... ${_t}.cpp`). Translations (translations/ombrel_*.ts)
are checked the same way.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ombrel_tree import ROOT, source_files, _skipped  # noqa: E402

NAME = re.compile(r'[\w${}./+-]+\.(?:cpp|h|ts)\b')
FOREACH = re.compile(r'foreach\s*\(\s*(\w+)\s+([^)]*)\)', re.I)
SUBDIR = re.compile(r'add_subdirectory\s*\(\s*([^\s)]+)', re.I)


def cmake_files():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = sorted(d for d in dirnames if not _skipped(dirpath, d))
        if 'CMakeLists.txt' in filenames:
            yield os.path.relpath(dirpath, ROOT).replace(os.sep, '/')


def strip_comments(text):
    return '\n'.join(re.sub(r'(^|\s)#.*$', '', line) for line in text.splitlines())


def expand(token, loops):
    names = [token]
    for var, items in loops.items():
        ref = '${%s}' % var
        out = []
        for n in names:
            out.extend([n.replace(ref, i) for i in items] if ref in n else [n])
        names = out
    return names


def main():
    listed = set()
    reached = {'.'}
    folders = list(cmake_files())
    for folder in folders:
        with open(os.path.join(ROOT, folder, 'CMakeLists.txt'), encoding='utf-8') as f:
            text = strip_comments(f.read())
        base = os.path.join(ROOT, folder)
        loops = {}
        for var, items in FOREACH.findall(text):
            words = items.split()
            if words and words[0] not in ('IN', 'RANGE'):
                loops[var] = words
        for token in NAME.findall(text):
            for name in expand(token, loops):
                name = (name.replace('${CMAKE_CURRENT_SOURCE_DIR}', base)
                            .replace('${PROJECT_SOURCE_DIR}', ROOT)
                            .replace('${CMAKE_SOURCE_DIR}', ROOT))
                if '${' in name:
                    continue
                full = os.path.normpath(os.path.join(base, name))
                listed.add(os.path.relpath(full, ROOT).replace(os.sep, '/'))
        for sub in SUBDIR.findall(text):
            sub = sub.replace('${CMAKE_CURRENT_SOURCE_DIR}', base)
            full = os.path.normpath(os.path.join(base, sub))
            reached.add(os.path.relpath(full, ROOT).replace(os.sep, '/'))

    wanted = source_files()
    translations = os.path.join(ROOT, 'translations')
    if os.path.isdir(translations):
        wanted += sorted('translations/' + n for n in os.listdir(translations)
                         if n.startswith('ombrel_') and n.endswith('.ts'))
    missing = [f for f in wanted if f not in listed]
    orphans = [d for d in folders if d not in reached]
    for f in missing:
        print('not in any CMake list: ' + f)
    for d in orphans:
        print('not reached by add_subdirectory(): %s/CMakeLists.txt' % d)
    return 1 if (missing or orphans) else 0


if __name__ == '__main__':
    sys.exit(main())
