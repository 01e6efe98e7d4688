#!/usr/bin/env python3
"""Writes every include of a project header with its folder, from the repository root:

    #include "VaskReplyReader.h"  ->  #include "service/VaskReplyReader.h"

The build has one include root (the repository root), so an unqualified include
of another folder's header no longer compiles, and a layering slip (a library
reaching into one it must not use) shows in the include line. Re-runnable: an
include already qualified is left as it is; run it after merging branches that
add files or includes.

    python3 scripts/dev/qualify-includes.py          # rewrite in place
    python3 scripts/dev/qualify-includes.py --check  # list what would change, exit 1 if anything

Headers are matched by file name; an include relative to the including file
("../qml-main/EmulatorBridge.h") is matched by the file it names, and one naming
a header that moved ("core/X.h" after X.h went to app/) by its name. Two project
headers with one name are an error unless the including file's own folder
holds one of them.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ombrel_tree import rewrite_sources, source_files  # noqa: E402

INCLUDE = re.compile(r'^(\s*#\s*include\s*)(")([^"]+)(")', re.M)


def main(argv):
    files = source_files()
    headers = [f for f in files if f.endswith('.h')]
    header_set = set(headers)
    by_name = {}
    for h in headers:
        by_name.setdefault(os.path.basename(h), []).append(h)

    def qualified(including, target, problems):
        folder = os.path.dirname(including)
        if '/' in target:
            # Already from the root, or relative to the including file.
            if target in header_set:
                return target
            resolved = os.path.normpath(os.path.join(folder, target)).replace(os.sep, '/')
            if resolved in header_set:
                return resolved
            # A header that moved to another folder: found again by its name.
            target = os.path.basename(target)
        candidates = by_name.get(target, [])
        if len(candidates) == 1:
            return candidates[0]
        if len(candidates) > 1:
            local = [c for c in candidates if os.path.dirname(c) == folder]
            if len(local) == 1:
                return local[0]
            problems.append('%s: "%s" names %s' % (including, target, ', '.join(candidates)))
        return None

    def convert(path, text, problems):
        def rewrite(m):
            new = qualified(path, m.group(3), problems)
            if new is None:
                return m.group(0)  # a Qt or system header, or a generated one (.moc)
            return '%s"%s"' % (m.group(1), new)

        return INCLUDE.sub(rewrite, text)

    return rewrite_sources(convert, argv, 'qualified', 'ambiguous include')


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
