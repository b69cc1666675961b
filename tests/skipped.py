#!/usr/bin/python3
"""What the last CTest run skipped, with the reasons, from its log
(Testing/Temporary/LastTest.log): a test that passed may still have
skipped some of its cases, which CTest's summary does not show.

    tests/skipped.py BUILD-DIR

Each framework says so in its own words: GoogleTest ("[  SKIPPED ]", the
reason on the lines above), Qt Test ("SKIP   :"), node's test runner in
TAP ("# SKIP"), pytest ("SKIPPED [n] ..."), and the project's own checks
("skipped: ..." or "skipped (...): ...", the screen reader's). Prints one
block for each test with skips, or a line saying there were none.
"""
import os
import re
import sys

SECTION = re.compile(r'^\d+/\d+ Test: (.+)$')
PATTERNS = [
    re.compile(r'^\s*ok \d+ - (.*?) # SKIP ?(.*)$'),  # TAP
    re.compile(r'^SKIP   : (\S+) (.*)$'),  # Qt Test
    re.compile(r'^SKIPPED \[\d+\] (.*?): (.*)$'),  # pytest -rs
    re.compile(r'^(?:skipped|SKIPPED)(?: \(([^)]*)\))?: (.*)$'),  # the project's own
]
GTEST_SKIPPED = re.compile(r'^\[  SKIPPED \] (\S+) \(\d+ ms\)$')


def sections(log):
    name, output, inside = None, [], False
    for line in log:
        line = line.rstrip('\n')
        found = SECTION.match(line)
        if found:
            name, output, inside = found.group(1), [], False
        elif line == 'Output:':
            inside = True
        elif line == '<end of output>':
            if name:
                yield name, output
            name, inside = None, False
        elif inside and not line.startswith('-------'):
            output.append(line)


def skips(output):
    found = []
    for n, line in enumerate(output):
        for pattern in PATTERNS:
            match = pattern.match(line)
            if match:
                found.append(' '.join(part for part in match.groups() if part))
                break
        match = GTEST_SKIPPED.match(line)
        if match:
            # The reason is what GoogleTest printed after "file:line: Skipped", above.
            reason = []
            for before in reversed(output[max(0, n - 8):n]):
                if before.endswith(': Skipped'):
                    break
                if before.strip():
                    reason.insert(0, before.strip())
            found.append(f'{match.group(1)}: {" ".join(reason) or "(no reason given)"}')
    return found


def main():
    log_path = os.path.join(sys.argv[1], 'Testing', 'Temporary', 'LastTest.log')
    try:
        with open(log_path, encoding='utf-8', errors='replace') as f:
            found = [(name, skips(output)) for name, output in sections(f)]
    except OSError as e:
        print(f'skipped.py: cannot read {log_path}: {e}')
        return 1
    found = [(name, items) for name, items in found if items]
    if not found:
        print(f'Nothing skipped inside the tests ({log_path}).')
        return 0
    print(f'Skipped inside the tests ({log_path}):')
    for name, items in found:
        print(f'  {name}: {len(items)} skipped')
        for item in dict.fromkeys(items):
            print(f'      {item}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
