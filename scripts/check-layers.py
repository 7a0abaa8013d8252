#!/usr/bin/python3
"""The build's two checks of the layer rule (ARCHITECTURE.md: a layer reaches only the layers
below it).

  check-layers.py includes SOURCE_ROOT FOLDER...
      Refuses an #include whose path climbs out of a folder ("../ui/...") or is absolute:
      such a path finds its file next to the including one, past the layer's include root.

  check-layers.py symbols LAYER=ARCHIVE[:BELOW,BELOW...]...
      Refuses a layer library that needs a symbol (undefined in it) that no library of its
      own layer or below defines but a higher one does: a call up that no include shows.

Each prints what it refuses, one line per fault, and exits with 1 when there is any.
"""

import os
import re
import subprocess
import sys

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.h', '.hpp', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]*)[">]')


def climbs_out(path):
    return path.startswith('/') or '..' in re.split(r'[/\\]', path)


def check_includes(root, folders):
    faults = []
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and climbs_out(m.group(2)):
                            rel = os.path.relpath(path, root)
                            faults.append('%s:%d: the include "%s" reaches past the layer\'s include root; '
                                          'name the file from the source root ("core/...")' % (rel, number, m.group(2)))
    return faults


# nm's kinds of a symbol a file needs: undefined, and weak undefined.
NEEDED = set('Uwv')


def archive_symbols(archive):
    """The symbols an archive defines and those it needs from elsewhere."""
    out = subprocess.run(['nm', '-g', '--format=posix', archive], check=True, capture_output=True,
                         text=True, errors='replace').stdout
    defined, needed = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(':'):
            continue  # an archive member's heading
        name, kind = parts[0], parts[1]
        if kind in NEEDED:
            if kind == 'U':
                needed.add(name)
        elif kind not in 'Nn?-':
            defined.add(name)
    return defined, needed - defined


def check_symbols(entries):
    layers = []
    for entry in entries:
        name, rest = entry.split('=', 1)
        archive, _, below = rest.partition(':')
        layers.append((name, archive, [b for b in below.split(',') if b]))
    order = [name for name, _, _ in layers]
    tables = {name: archive_symbols(archive) for name, archive, _ in layers}
    faults = []
    for index, (name, _, below) in enumerate(layers):
        reachable = set(tables[name][0])
        for b in below:
            reachable |= tables[b][0]
        higher = [h for h in order[index + 1:] if h not in below]
        for symbol in sorted(tables[name][1] - reachable):
            owners = [h for h in higher if symbol in tables[h][0]]
            if owners:
                faults.append('%s needs %s, which only %s defines' % (name, demangle(symbol), ', '.join(owners)))
    return faults


def demangle(symbol):
    try:
        return subprocess.run(['c++filt', symbol], capture_output=True, text=True).stdout.strip() or symbol
    except OSError:
        return symbol


def main(argv):
    if len(argv) >= 3 and argv[1] == 'includes':
        faults = check_includes(argv[2], argv[3:])
    elif len(argv) >= 3 and argv[1] == 'symbols':
        faults = check_symbols(argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    for fault in faults:
        sys.stderr.write(fault + '\n')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
