#!/usr/bin/env python3
"""Writes Qt's macro spelling instead of its lower-case keywords in the project's
C++ (the build defines QT_NO_KEYWORDS, so the keywords no longer compile):

    signals:              ->  Q_SIGNALS:
    public slots:         ->  public Q_SLOTS:   (also private, protected)
    emit x();             ->  Q_EMIT x();
    forever { ... }       ->  for (;;) { ... }

Only code is rewritten, never comments or string literals ("emit" in a comment
stays a word). Re-runnable: run it after merging branches that add code.

    python3 scripts/dev/qt-keywords.py          # rewrite in place
    python3 scripts/dev/qt-keywords.py --check  # list what would change, exit 1 if anything

foreach/Q_FOREACH are not rewritten (the build has long defined QT_NO_FOREACH,
so none can be there); a leftover one is reported.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ombrel_tree import rewrite_sources  # noqa: E402

IDENT = re.compile(r'[A-Za-z_]\w*')
RAW_STRING = re.compile(r'R"([^(\s]*)\(')


def code_spans(text):
    """Yields (start, end) of the stretches of text that are code: outside comments,
    string and character literals (raw strings included)."""
    i, n, start = 0, len(text), 0
    while i < n:
        c = text[i]
        if c == '/' and text.startswith('//', i):
            yield start, i
            j = text.find('\n', i)
            i = n if j < 0 else j
            start = i
        elif c == '/' and text.startswith('/*', i):
            yield start, i
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
            start = i
        elif c == 'R' and RAW_STRING.match(text, i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')
                                                         or text[i - 1] in 'uU8L'):
            m = RAW_STRING.match(text, i)
            yield start, i
            end = text.find(')' + m.group(1) + '"', m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            start = i
        elif c in '"\'':
            # A digit separator (1'000'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and not re.search(r'(^|[^\w])(u8|u|U|L)$', text[max(0, i - 3):i]):
                i += 1
                continue
            yield start, i
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            i = j + 1
            start = i
        else:
            i += 1
    yield start, n


def rewrite_code(code, problems, where):
    out = []
    pos = 0
    for m in IDENT.finditer(code):
        word = m.group(0)
        after = code[m.end():]
        new = None
        if word == 'emit':
            new = 'Q_EMIT'
        elif word == 'signals' and re.match(r'\s*:(?!:)', after):
            new = 'Q_SIGNALS'
        elif word == 'slots' and re.match(r'\s*:(?!:)', after) \
                and re.search(r'\b(public|protected|private)\s*$', code[:m.start()]):
            new = 'Q_SLOTS'
        elif word == 'forever':
            new = 'for (;;)'
        elif word in ('foreach', 'Q_FOREACH'):
            problems.append('%s: %s (write a range-based for)' % (where, word))
        if new is not None:
            out.append(code[pos:m.start()])
            out.append(new)
            pos = m.end()
    out.append(code[pos:])
    return ''.join(out)


def convert(text, problems, where):
    pieces = []
    last = 0
    for s, e in code_spans(text):
        pieces.append(text[last:s])  # a comment or a literal, as it is
        pieces.append(rewrite_code(text[s:e], problems, where))
        last = e
    pieces.append(text[last:])
    return ''.join(pieces)


def main(argv):
    return rewrite_sources(lambda path, text, problems: convert(text, problems, path), argv,
                           'converted', 'left for a person')


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
