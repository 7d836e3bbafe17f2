#!/usr/bin/env python3
"""Fails when a source folder includes a header of a folder above it.

The folders of src/ are floors, each using only the floors below it:
base, device, firmware, control, acoustics, graph, ui, controller, windows, app.
The floors up to acoustics form the Qt-free library: they include no Qt header.
Companion folders outside src/ (the command-line tool, the virtual amplifier)
may use the Qt-free floors only. One allowance: graph's controls are widgets
of the Qt library and use the ui framework (owner notification, display
scale, language changes).

Quoted and angle-bracket includes are read; a relative include ("../x/y.h",
"y.h") is taken from the including file's folder. A missing floor folder, or a
tree with no source file at all, is an error too: a check that read nothing
must not pass.

With --doc, the picture of the floors in that Markdown file (the code block
after the line "<!-- floors") must name the floors from the top down, so the
picture stays true.

Usage: check-floors.py SRC_DIR [--qt-free DIR]... [--doc FILE]
       check-floors.py --expect EXPECTED_FILE SRC_DIR [--qt-free DIR]...
         (the fixture check: passes only when the violations found in SRC_DIR
          are exactly the lines of EXPECTED_FILE)
"""
import os
import re
import sys

FLOORS = ['base', 'device', 'firmware', 'control', 'acoustics', 'graph', 'ui', 'controller',
          'windows', 'app']
QT_FREE = FLOORS[:FLOORS.index('acoustics') + 1]
QT_HEADER = re.compile(r'^Qt?[A-Z]')
ALLOWED_UP = {('graph', 'ui')}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)


def floor_of(src, including_dir, target, quoted):
    """The floor an include lands in, or None for anything outside src/'s floors."""
    target = target.replace('\\', '/')
    if quoted:
        local = os.path.normpath(os.path.join(including_dir, target))
        if target.startswith(('./', '../')) or os.path.exists(local):
            target = os.path.relpath(local, src).replace('\\', '/')
    first = target.split('/')[0]
    return first if '/' in target and first in FLOORS else None


def sources(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(('.h', '.cpp')):
                yield root, os.path.join(root, name)


def check_folder(src, folder, label, level, qt_free, found):
    """Adds the violations of one folder to `found`; returns how many files it read.
    `level` is the index of the highest floor the folder may include."""
    scanned = 0
    for root, path in sources(folder):
        scanned += 1
        with open(path, encoding='utf-8') as f:
            text = f.read()
        shown = os.path.relpath(path, os.path.dirname(folder) if label is None else src)
        for match in INCLUDE.finditer(text):
            line = text.count('\n', 0, match.start()) + 1
            angled = match.group(2)
            if qt_free and angled and QT_HEADER.match(angled):
                found.append(f'{shown}:{line}: {label or os.path.basename(folder)}/ is Qt-free '
                             f'and includes <{angled}>')
                continue
            target_floor = floor_of(src, root, match.group(1) or angled, angled is None)
            if target_floor is None or (label, target_floor) in ALLOWED_UP:
                continue
            if FLOORS.index(target_floor) > level:
                where = f'{label}/' if label else f'{os.path.basename(folder)}/ (Qt-free)'
                found.append(f'{shown}:{line}: {where} includes {target_floor}/, a floor above it')
    return scanned


def scan(src, companions=()):
    """(violations, problems): the lines to report and why the scan itself failed."""
    found, problems, scanned = [], [], 0
    for floor in FLOORS:
        folder = os.path.join(src, floor)
        if not os.path.isdir(folder):
            problems.append(f'{floor}/: floor folder missing under {src}')
            continue
        scanned += check_folder(src, folder, floor, FLOORS.index(floor), floor in QT_FREE,
                                found)
    for folder in companions:
        if not os.path.isdir(folder):
            problems.append(f'{folder}: companion folder missing')
            continue
        if check_folder(src, folder, None, FLOORS.index(QT_FREE[-1]), False, found) == 0:
            problems.append(f'no source file found under {folder}')
    if scanned == 0:
        problems.append(f'no source file found under {src}')
    return found, problems


def doc_problems(path):
    """Why the floor picture in `path` does not show FLOORS from the top down."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith('<!-- floors')), None)
    if start is None:
        return [f'{path}: no "<!-- floors" picture']
    shown, fence = [], 0
    for line in lines[start + 1:]:
        if line.startswith('```'):
            fence += 1
            if fence == 2:
                break
            continue
        words = line.split()
        if fence == 1 and words and words[0] in FLOORS and line.startswith('   ' + words[0]):
            shown.append(words[0])
    if shown != FLOORS[::-1]:
        return [f'{path}: the picture shows {" ".join(shown) or "no floor"}, the floors are '
                f'{" ".join(FLOORS[::-1])}']
    return []


def main(argv):
    args = argv[1:]
    expected = None
    if len(args) >= 2 and args[0] == '--expect':
        with open(args[1], encoding='utf-8') as f:
            expected = [line for line in f.read().splitlines() if line]
        args = args[2:]
    companions, docs = [], []
    while len(args) >= 3 and args[-2] in ('--qt-free', '--doc'):
        (companions if args[-2] == '--qt-free' else docs).insert(0, args[-1])
        args = args[:-2]
    if len(args) != 1:
        print('\n'.join(__doc__.strip().splitlines()[-4:-2]), file=sys.stderr)
        return 2
    found, problems = scan(args[0], companions)
    for doc in docs:
        problems += doc_problems(doc)
    for line in problems:
        print(line, file=sys.stderr)
    for line in found:
        print(line)
    if expected is not None:
        if problems or found != expected:
            print('expected:', *expected, sep='\n  ', file=sys.stderr)
            return 1
        return 0
    return 1 if found or problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
