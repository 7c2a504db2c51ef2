#!/usr/bin/env python3
"""Checks every #include of the folders in the README's table "What each
folder may include" against that table: a folder includes its own headers
and those the table names for it, each by its path from the checkout's
root. The table is the only statement of the rules; this reads it.

Usage: check_include_map.py SOURCE_DIR
"""

import os
import re
import sys

SECTION = "### What each folder may include"
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QUOTED = re.compile(r"`([^`]+)`")


def read_table(readme):
    """{folder: [allowed path or folder prefix]} from the table's rows."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find(SECTION)
    if start < 0:
        raise SystemExit("%s: no section %r" % (readme, SECTION))
    rules = {}
    for line in text[start:].splitlines()[1:]:
        if line.startswith("#"):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 2:
            continue
        folder = QUOTED.fullmatch(cells[0])
        if folder:
            rules[folder.group(1)] = QUOTED.findall(cells[1])
    if not rules:
        raise SystemExit("%s: the table after %r has no rows" % (readme, SECTION))
    return rules


def check_rules(root, rules):
    """Every folder and allowed path of the table exists: a misspelt entry
    would allow nothing, or check nothing."""
    problems = []
    for folder, allowed in rules.items():
        for path in [folder] + allowed:
            if not os.path.exists(os.path.join(root, path)):
                problems.append("README table: %s names %s, which does not exist" % (folder, path))
    return problems


def allows(folder, allowed, path):
    return path.startswith(folder) or any(path == a or (a.endswith("/") and path.startswith(a)) for a in allowed)


def sources(root, folder):
    for directory, _, files in os.walk(os.path.join(root, folder)):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(directory, name)


def check_file(root, folder, allowed, tops, source):
    """Problems with the file's includes, and how many were checked. A quoted
    include is the project's and must be a path from the root; an angle
    include is checked when it starts with one of the project's folders."""
    problems, checked = [], 0
    where = os.path.relpath(source, root)
    with open(source, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, path = match.group(1) == '"', match.group(2)
            if not quoted and path.split("/")[0] not in tops:
                continue
            checked += 1
            if quoted and not os.path.isfile(os.path.join(root, path)):
                problems.append("%s:%d: includes %s, which is no path from the checkout's root" % (where, number, path))
            elif not allows(folder, allowed, path):
                problems.append("%s:%d: includes %s; the README allows %s only %s" % (
                    where, number, path, folder, " ".join(allowed) or "its own headers"))
    return problems, checked


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__.strip().splitlines()[-1])
    root = argv[1]
    rules = read_table(os.path.join(root, "README.md"))
    tops = {entry for entry in os.listdir(root) if os.path.isdir(os.path.join(root, entry))}
    problems, checked = check_rules(root, rules), 0
    for folder, allowed in sorted(rules.items()):
        for source in sources(root, folder):
            found, count = check_file(root, folder, allowed, tops, source)
            problems += found
            checked += count
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("%d includes of %d folders as the README's table allows" % (checked, len(rules)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
