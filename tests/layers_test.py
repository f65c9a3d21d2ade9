#!/usr/bin/env python3
"""Checks the arrows between the layers of src/ (README, "How the code is
laid out"): reads every #include of every library file and prints
FILE:LINE: ... for each one that points where it never may, then fails.

Usage: tests/layers_test.py SRC_DIR

Tests (*_test.cpp) and src/testing/ are not part of any layer and are not
checked: a test may run the whole program."""
import os
import re
import sys

# What each layer may include besides itself; everything else is a
# never-arrow.
ALLOWED = {
    'base': set(),
    'model': {'base'},
    'input': {'base', 'model'},
    'analysis': {'base', 'model'},
    'sim': {'base', 'model'},
    'chart': {'base', 'model', 'sim'},
    'report': {'base', 'model', 'analysis', 'sim'},
    'view': {'base', 'model', 'input', 'analysis', 'sim', 'chart', 'report'},
    'experiment': {'base', 'model', 'input', 'analysis', 'sim'},
    'cli': {'base', 'model', 'input', 'analysis', 'sim', 'chart', 'report', 'view', 'experiment'},
    'web': {'base', 'model', 'input', 'analysis', 'sim', 'report'},
}
# The layers that build without Allegro.
WITHOUT_ALLEGRO = {'base', 'model', 'input', 'analysis', 'sim', 'report', 'experiment', 'web'}

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')


def problems_of(src, layer, path):
    relative = os.path.relpath(path, os.path.dirname(src))
    with open(path, encoding='utf-8', errors='replace') as text:
        for number, line in enumerate(text, 1):
            where = '%s:%d' % (relative, number)
            system = SYSTEM_INCLUDE.match(line)
            if system and system.group(1) == 'allegro.h' and layer in WITHOUT_ALLEGRO:
                yield '%s: %s includes <allegro.h>; expected %s to build without Allegro' % (where, layer, layer)
            project = PROJECT_INCLUDE.match(line)
            if not project:
                continue
            target = project.group(1)
            parts = target.split('/')
            if len(parts) < 2 or parts[0] not in ALLOWED:
                yield '%s: "%s" is not written from src/; expected "LAYER/%s"' % (where, target, parts[-1])
            elif parts[0] != layer and parts[0] not in ALLOWED[layer]:
                allowed = ', '.join(sorted(ALLOWED[layer])) or 'nothing of the project'
                yield '%s: %s includes %s ("%s"); %s may include only %s' % (
                    where, layer, parts[0], target, layer, allowed)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: layers_test.py SRC_DIR')
    src = os.path.abspath(sys.argv[1])
    problems = []
    checked = 0
    for layer in sorted(ALLOWED):
        folder = os.path.join(src, layer)
        if not os.path.isdir(folder):
            problems.append('%s: missing layer folder' % os.path.relpath(folder, os.path.dirname(src)))
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith('_test.cpp') or not name.endswith(('.h', '.cpp')):
                continue
            checked += 1
            problems.extend(problems_of(src, layer, os.path.join(folder, name)))
    for name in sorted(os.listdir(src)):
        if name.endswith(('.h', '.cpp')):
            problems.append('src/%s: outside every layer; expected it in one of %s' % (name, ', '.join(sorted(ALLOWED))))
    for problem in problems:
        print(problem)
    print('%d files checked, %d never-arrows' % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
