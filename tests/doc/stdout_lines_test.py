#!/usr/bin/env python3
"""Every line the program can print on standard output is in the manual page.

Usage: stdout_lines_test.py SOURCE_ROOT PAGE

The lines are read from the code: the formats given to printf in disc/, frontend/ and the platforms'
process entries, the texts of the message tables (and the text for a code no row has), and the media
type names. A format's %s or %d stands for any text. The page is rendered by mandoc without line
breaks, and letters are compared with runs of white space taken as one. Exits 77 (skipped) without
mandoc, 1 listing every line the page lacks.
"""
import pathlib
import re
import shutil
import subprocess
import sys

LITERAL = r'"((?:[^"\\\n]|\\.)*)"'
PRINTF = re.compile(r'\b(?:std::)?printf\(\s*((?:' + LITERAL + r'\s*)+)')
TABLE_ROW = re.compile(r'\{\s*0x[0-9A-Fa-f]+\s*,\s*' + LITERAL + r'\s*\}')
TABLE_FALLBACK = re.compile(r'LookUpCodeText\([^;]*?,\s*' + LITERAL + r'\s*\)')
MEDIA_NAMES = re.compile(r'kMediaTypeNames\[\]\s*=\s*\{(.*?)\};', re.S)
TEXT_RETURNED = re.compile(r'return CUtf8String\(' + LITERAL + r'\)')

SOURCES = ['disc/*.cpp', 'frontend/*.cpp', 'platform/posix/main.cpp', 'platform/windows/main.cpp']
# Tables whose texts go to standard error only.
STDERR_ONLY = ['disc/failure_reasons.cpp']
# What the extraction must find, so that a change of the code's shape cannot empty it unseen.
KNOWN = ['Burn Complete!', 'Invalid Path', 'The device has been exclusively locked',
         'Could not erase the disk (Is it read only?)', 'Blu-ray Rewritable media', 'Unknown Media Type']


def unescape(text):
    return re.sub(r'\\(.)', lambda m: {'r': '\r', 'n': '\n', 't': '\t'}.get(m.group(1), m.group(1)), text)


def printed_lines(root):
    texts = []
    for pattern in SOURCES:
        for path in sorted(root.glob(pattern)):
            if path.relative_to(root).as_posix() in STDERR_ONLY:
                continue
            code = path.read_text(encoding='utf-8')
            for match in PRINTF.finditer(code):
                texts.append(''.join(unescape(part) for part in re.findall(LITERAL, match.group(1))))
            texts += [unescape(text) for text in TABLE_ROW.findall(code)]
            texts += [unescape(text) for text in TABLE_FALLBACK.findall(code)]
            texts += [unescape(text) for text in TEXT_RETURNED.findall(code)]
            for block in MEDIA_NAMES.findall(code):
                texts += [unescape(text) for text in re.findall(LITERAL, block)]
    lines = []
    for text in texts:
        for line in text.split('\r\n'):
            if line.strip() and line not in lines:
                lines.append(line)
    return lines


def rendered(page):
    out = subprocess.run(['mandoc', '-T', 'ascii', '-O', 'width=1000', str(page)], check=True,
                         capture_output=True, text=True).stdout
    out = re.sub(r'.\x08', '', out)  # bold and underline are overstruck
    return ' '.join(out.split())


def pattern_of(line):
    parts = re.split(r'(%s|%d)', ' '.join(line.split()))
    return ''.join('.+?' if part in ('%s', '%d') else re.escape(part).replace(r'\ ', ' ') for part in parts)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if shutil.which('mandoc') is None:
        print('skipped: mandoc is not installed (./dev setup installs it)')
        return 77
    root, page = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    lines = printed_lines(root)
    unfound = [text for text in KNOWN if text not in lines]
    if unfound:
        print('FAILED: the code\'s lines were not all found; missing from the extraction: %s' % unfound)
        return 1
    text = rendered(page)
    missing = [line for line in lines if not re.search(pattern_of(line), text)]
    for line in missing:
        print('FAILED: the manual page does not hold the line %r' % line)
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
