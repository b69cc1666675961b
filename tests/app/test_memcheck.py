"""The program under Valgrind's Memcheck: its own start-up (the
floating-point environment, the decimal separator, the application object,
both windows), every handler (presses by mouse and by Space, typing, a
double-click on a value, a selection copied, the About box opened and
closed each of its four ways, a settings change), and Exit.

Every error Memcheck reports (memory lost, definitely or indirectly; an
invalid read, write or free; a mismatched delete; a branch on an
uninitialised value, ...) is the program's when any frame of its stack is
in the program's code: one of the program's own objects (known from the
build, so that a build without debug information is judged the same) or a
source file of this tree. What a system library keeps or loses inside
itself is named in tests/app/memcheck.supp, in Valgrind's own format,
written for what the library does rather than for one stack.

Memory that is still reachable but grows with presses is judged too: after
rounds of presses, each ending with the columns set back to their headers,
the heap in use must not grow by as much as a byte for each line the
presses appended.

The test of the test: each fault of PLANTED, planted in the program's code,
must fail it as the program's; the leak planted in a library of the test's
own is seen (its suppression is used) and not blamed.
"""
import os
import re
import subprocess
import xml.etree.ElementTree as ET

import pytest

from harness.waiting import scaled

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPRESSIONS = os.path.join(SOURCE_ROOT, 'tests', 'app', 'memcheck.supp')

# Each planted fault, with what the test must find of it, as the scenario's
# table (PlantedFaults in app_scenario.cpp) names them: the kind of record
# Memcheck gives it, GROWTH for memory that stays reachable and grows with
# presses, or "library" for the leak in the test's own library.
GROWTH = 'growth'
with open(os.path.join(SOURCE_ROOT, 'tests', 'app', 'app_scenario.cpp'), encoding='utf-8') as _f:
    _ALL = dict(re.findall(r'^    \{"(planted-[a-z-]+)", \{\w+, "(\w+)"\}\},$', _f.read(), re.M))
assert _ALL.get('planted-library-leak') == 'library', f'the planted faults of app_scenario.cpp: {_ALL}'
PLANTED = {name: finding for name, finding in _ALL.items() if finding != 'library'}
# Lines one round of presses appends: 3 presses of 13 lines in 6 columns.
LINES_A_ROUND = 3 * 13 * 6


class Record:
    def __init__(self, error):
        self.kind = error.findtext('kind')
        self.what = error.findtext('what') or error.findtext('xwhat/text') or ''
        stack = error.find('stack')
        self.frames = [{child.tag: child.text or '' for child in frame} for frame in
                       (stack.findall('frame') if stack is not None else [])]

    def place(self, frame):
        where = frame.get('fn') or '?'
        if frame.get('file'):
            where += f" ({frame['file']}:{frame.get('line', '?')})"
        return f"{where} in {frame.get('obj', '?')}"

    def __str__(self):
        return f'{self.kind}: {self.what}\n' + '\n'.join('    ' + self.place(f) for f in self.frames[:12])


def run_memcheck(valgrind, scenario, folder, env):
    xml_path = os.path.join(folder, 'memcheck.xml')
    log_path = os.path.join(folder, 'memcheck.log')
    # Under Memcheck the program runs some 50 times slower: the scenario's
    # watchdog allows for that, from the start of its message loop.
    env = dict(env, QT_QPA_PLATFORM='offscreen', QUENLITH_WATCHDOG_SECONDS=str(int(scaled(300))))
    result = subprocess.run([valgrind, '--tool=memcheck', '--leak-check=full', '--show-leak-kinds=definite,indirect',
                             '--errors-for-leak-kinds=definite,indirect', '--num-callers=50',
                             f'--suppressions={SUPPRESSIONS}',
                             '--xml=yes', f'--xml-file={xml_path}', f'--log-file={log_path}', *scenario],
                            env=env, capture_output=True, text=True, timeout=scaled(900))
    tree = ET.parse(xml_path).getroot()
    records = [Record(e) for e in tree.findall('error')]
    used = {pair.findtext('name'): int(pair.findtext('count')) for pair in tree.findall('suppcounts/pair')}
    return result, records, used


@pytest.fixture
def own_objects(pytestconfig, scenario_path):
    objects = {os.path.realpath(p) for p in pytestconfig.getoption('own_objects').split(';') if p}
    return objects | {os.path.realpath(scenario_path)}


def press_growth(stdout):
    """The heap in use after each round of presses, as the scenario printed
    it, and the largest growth from one round to the next after the
    first."""
    heap = [int(n) for n in re.findall(r'^heap in use after presses \d+: (\d+) bytes$', stdout, re.M)]
    assert len(heap) == 3, f'the scenario printed the heap after {len(heap)} rounds of presses, not 3:\n{stdout}'
    return heap, max(b - a for a, b in zip(heap[1:], heap[2:]))


def programs(record, own_objects):
    """Whether a record is the program's: any frame of its stack in one of
    the program's own objects or in a source file of this tree."""
    for frame in record.frames:
        if frame.get('obj') and os.path.realpath(frame['obj']) in own_objects:
            return True
        if frame.get('dir', '').startswith(SOURCE_ROOT + os.sep) and '/build' not in frame['dir'][len(SOURCE_ROOT):]:
            return True
    return False


def judge(records, own_objects):
    own = [r for r in records if programs(r, own_objects)]
    return own, [r for r in records if r not in own]


def report(own, other):
    lines = [f'Memcheck: {len(own)} records in the program\'s code, {len(other)} in other objects only']
    lines += ['the program\'s: ' + str(r) for r in own]
    lines += ['other: ' + str(r) for r in other[:10]]
    return '\n'.join(lines)


def empty_font_cache(folder):
    """A fontconfig file that reads the machine's fonts and configuration
    with a cache folder of its own, empty: fontconfig scans every font."""
    cache = os.path.join(folder, 'font-cache')
    os.makedirs(cache)
    conf = os.path.join(folder, 'fonts.conf')
    with open(conf, 'w') as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                '  <dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>\n'
                f'  <cachedir>{cache}</cachedir>\n'
                '  <include ignore_missing="yes">/etc/fonts/conf.d</include>\n</fontconfig>\n')
    return conf


@pytest.mark.parametrize('font_cache', ['warm', 'none'])
def test_clean(font_cache, pytestconfig, scenario_path, own_objects, folder, base_env):
    env = dict(base_env)
    if font_cache == 'none':
        env['FONTCONFIG_FILE'] = empty_font_cache(folder)
    result, records, _ = run_memcheck(pytestconfig.getoption('valgrind'), [scenario_path, 'every-handler'],
                                      folder, env)
    assert result.returncode == 0, f'the scenario exited with {result.returncode}:\n{result.stdout}{result.stderr}'
    own, other = judge(records, own_objects)
    print(report(own, other))
    assert not own, report(own, other)
    heap, growth = press_growth(result.stdout)
    print(f'heap in use after each round of presses: {heap} bytes')
    assert growth < LINES_A_ROUND, (f'the heap grew by {growth} bytes in a round of presses that appended '
                                    f'{LINES_A_ROUND} lines, beyond the columns\' text (after each round: {heap})')


def test_library_leak_seen_not_blamed(pytestconfig, scenario_path, own_objects, folder, base_env):
    result, records, used = run_memcheck(pytestconfig.getoption('valgrind'),
                                         [scenario_path, 'planted-library-leak'], folder, base_env)
    assert result.returncode == 0, f'the scenario exited with {result.returncode}:\n{result.stdout}{result.stderr}'
    own, other = judge(records, own_objects)
    assert not own, report(own, other)
    name = 'quenlith-test-library: loses memory inside itself'
    assert used.get(name, 0) >= 1, f'the leak planted in the test\'s library was not seen; suppressions used: {used}'


@pytest.mark.parametrize('fault', sorted(PLANTED))
def test_planted_fault_found(fault, pytestconfig, scenario_path, own_objects, folder, base_env):
    result, records, _ = run_memcheck(pytestconfig.getoption('valgrind'), [scenario_path, fault], folder, base_env)
    if PLANTED[fault] == GROWTH:
        heap, growth = press_growth(result.stdout)
        assert growth >= LINES_A_ROUND, f'the growth planted by {fault} was not seen: after each round {heap} bytes'
        print(f'{fault}: the heap grew by {growth} bytes in a round of {LINES_A_ROUND} lines')
        return
    own, other = judge(records, own_objects)
    found = [r for r in own if r.kind == PLANTED[fault]]
    assert found, f'the fault planted by {fault} ({PLANTED[fault]}) was not judged the program\'s\n' + report(own, other)
    print(f'{fault}: judged the program\'s:\n{found[0]}')
