"""The engine on every target: built with its tests and iterate-probe for
x86-64 Linux (native), 32-bit x86 Linux (the sweeps on SSE2 and, as on
32-bit Windows, on the x87 unit) and 64-bit ARM Linux (under QEMU),
WebAssembly (wasm32-wasi, under Node's WASI, as the browser edition
computes), and Windows x86-64 and 32-bit x86 (under Wine, where this machine
runs 32-bit programs at all). On each: the engine's tests, and the texts of
1,047,809 bit patterns (every 4099th) equal to the native build's. On
Windows also the separator from the locale and from the user's own registry
setting, empty, too long or not in the ANSI code page included. Natively,
one 64th of all 2^32 bit patterns against the x87 conversion, a different
64th for each commit, so that the commits together cover every pattern.

scripts/cross-check installs the toolchains and emulators and runs this.
"""
import os
import re
import subprocess
import threading

import pytest

from harness.wine import kept_server

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STRIDE = 4099
NATIVE = 'x86_64-linux-gnu'
WINE_ENV = {'WINEDEBUG': '-all', 'WINEDLLOVERRIDES': 'mscoree,mshtml='}
# Each target: its toolchain file, its runner, its extra options.
TARGETS = {
    'i686-linux-gnu': ('i686-linux-gnu', ['qemu-i386', '-L', '/usr/i686-linux-gnu'], []),
    # The sweeps on the x87 unit, as the 32-bit Windows program computes them.
    'i686-linux-gnu-x87': ('i686-linux-gnu', ['qemu-i386', '-L', '/usr/i686-linux-gnu'],
                           ['-DQUENLITH_X87_SWEEPS=ON']),
    'aarch64-linux-gnu': ('aarch64-linux-gnu', ['qemu-aarch64', '-L', '/usr/aarch64-linux-gnu'], []),
    # The engine as the page has it: its portable code in WebAssembly.
    'wasm32-wasi': ('wasm32-wasi', ['node', '--no-warnings', os.path.join(SOURCE_ROOT, 'cmake', 'toolchains',
                                                                           'wasi-run.mjs')],
                    ['-DQUENLITH_PORTABLE=ON', '-DQUENLITH_WEB=OFF']),
    # The engine's programs carry their runtime, so Wine needs no DLLs.
    'x86_64-w64-mingw32': ('x86_64-w64-mingw32', ['wine'], ['-DCMAKE_EXE_LINKER_FLAGS=-static']),
    'i686-w64-mingw32': ('i686-w64-mingw32', ['wine'], ['-DCMAKE_EXE_LINKER_FLAGS=-static']),
}


def pytest_generate_tests(metafunc):
    if 'target' in metafunc.fixturenames:
        targets = metafunc.config.getoption('target') or list(TARGETS)
        unknown = [t for t in targets if t not in TARGETS]
        if unknown:
            raise pytest.UsageError(f'no such target: {unknown}; the targets are {list(TARGETS)}')
        if metafunc.function.__name__ == 'test_windows_separator':
            targets = [t for t in targets if TARGETS[t][1][0] == 'wine']
        metafunc.parametrize('target', targets, scope='module')


def build_options(name):
    if name == NATIVE:
        return []
    toolchain, _, extra = TARGETS[name]
    return [f'-DCMAKE_TOOLCHAIN_FILE={SOURCE_ROOT}/cmake/toolchains/{toolchain}.cmake',
            '-DQUENLITH_GTEST_SOURCE=/usr/src/googletest', *extra]


def build(out, name):
    """The folder of NAME's build, or None when it failed."""
    folder = os.path.join(out, name)
    with open(f'{folder}.build.log', 'w') as log:
        for argv in (['cmake', '-S', SOURCE_ROOT, '-B', folder, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release',
                      '-DQUENLITH_GUI=OFF', '-DQUENLITH_BENCH=OFF', *build_options(name)],
                     ['cmake', '--build', folder]):
            if subprocess.run(argv, stdout=log, stderr=subprocess.STDOUT).returncode != 0:
                return None
    return folder


class Builds:
    """Every target built one after another, in the order the tests need
    them, on a thread of its own: while one target's tests run (much of it
    waiting on Wine), the next one builds."""

    def __init__(self, out, names):
        self.out = out
        self.done = {name: threading.Event() for name in names}
        self.folders = {}
        self.thread = threading.Thread(target=self.run, args=(names,), daemon=True)
        self.thread.start()

    def run(self, names):
        for name in names:
            self.folders[name] = build(self.out, name)
            self.done[name].set()

    def folder(self, name):
        self.done[name].wait()
        if self.folders[name] is None:
            pytest.fail(f'{name}: the build failed (see {os.path.join(self.out, name)}.build.log)')
        return self.folders[name]


def probe_in(folder):
    tools = os.path.join(folder, 'tools', 'iterate-probe')
    return os.path.join(tools, next(f for f in os.listdir(tools) if f.startswith('iterate-probe') and
                                    os.path.isfile(os.path.join(tools, f))))


def run_ctest(folder, env, what_ran):
    # As many at once as there are processors: under Wine most of a test's time is Wine's start.
    result = subprocess.run(['ctest', '--output-on-failure', '-j', str(len(os.sched_getaffinity(0)))], cwd=folder,
                            env=env, capture_output=True, text=True, timeout=3600)
    with open(f'{folder}.ctest.log', 'w') as f:
        f.write(result.stdout + result.stderr)
    summary = re.search(r'^.*tests passed.*$', result.stdout, re.M)
    assert result.returncode == 0, f'{os.path.basename(folder)}: tests failed: ' \
        f'{summary.group(0) if summary else "no summary"} (see {folder}.ctest.log)'
    not_run = re.findall(r'^\s*\d+ - (.*) \((?:Skipped|Disabled)\)$', result.stdout, re.M)
    what_ran(f'{os.path.basename(folder)}: {summary.group(0)}' + (f' (not run there: {", ".join(not_run)})'
                                                                  if not_run else ''))


@pytest.fixture(scope='session')
def out(pytestconfig):
    folder = pytestconfig.getoption('cross_out')
    os.makedirs(folder, exist_ok=True)
    return folder


@pytest.fixture(scope='session')
def builds(out, request):
    needed = [NATIVE]
    for item in request.session.items:
        target = getattr(item, 'callspec', None) and item.callspec.params.get('target')
        if target and target not in needed:
            needed.append(target)
    return Builds(out, needed)


@pytest.fixture(scope='session')
def native(builds):
    folder = builds.folder(NATIVE)
    texts = subprocess.run([probe_in(folder), 'texts', '--stride', str(STRIDE)], capture_output=True, text=True,
                           check=True).stdout
    return folder, texts


def test_native(native, what_ran):
    run_ctest(native[0], os.environ.copy(), what_ran)


def test_native_against_x87_part(native, what_ran):
    """One 64th of every bit pattern against the x87 conversion: the 64th
    the commit's hash names, so that successive commits cover them all."""
    head = subprocess.run(['git', 'rev-parse', 'HEAD'], cwd=SOURCE_ROOT, capture_output=True, text=True)
    part = int(head.stdout.strip(), 16) % 64 if head.returncode == 0 else 0
    result = subprocess.run([probe_in(native[0]), 'verify', '--part', f'{part}/64'], capture_output=True, text=True,
                            timeout=3600)
    differences = re.findall(r'^DIFFERENCE .*$', result.stderr, re.M)
    assert result.returncode == 0, f'part {part}/64: ' + ('; '.join(differences[:20]) or result.stderr[-2000:])
    what_ran(f'x87 part {part}/64: {result.stdout.strip()}')


@pytest.fixture(scope='module')
def target_build(target, out, builds, native):
    runner = TARGETS[target][1]
    env = os.environ.copy()
    if runner[0] == 'wine':
        env.update(WINE_ENV, WINEPREFIX=os.path.join(out, f'wine-prefix-{target}'),
                   WINEARCH='win32' if target.startswith('i686') else 'win64')
    folder = builds.folder(target)
    if runner[0] != 'wine':
        yield folder, runner, env
        return
    if target.startswith('i686') and \
            subprocess.run(['/usr/lib/wine/wine', '--version'], capture_output=True).returncode != 0:
        pytest.skip(f"{target}: built, not run: this machine's kernel runs no 32-bit x86 programs, and Wine 8 needs "
                    'its 32-bit loader for 32-bit Windows programs; the x87 sweeps are tested as i686-linux-gnu-x87')
    with kept_server(env):
        yield folder, runner, env


def test_engine_tests(target_build, what_ran):
    folder, _, env = target_build
    run_ctest(folder, env, what_ran)


def test_texts_equal_native(target_build, native):
    folder, runner, env = target_build
    got = subprocess.run([*runner, probe_in(folder), 'texts', '--stride', str(STRIDE)], env=env, capture_output=True,
                         text=True, timeout=3600).stdout.replace('\r', '')
    mine, theirs = got.split('\n'), native[1].split('\n')
    differing = [(a, b) for a, b in zip(mine, theirs) if a != b]
    assert len(mine) == len(theirs) and not differing, \
        f'{len(differing)} of {len(theirs)} texts differ from x86-64\'s (or {len(mine)} lines), first: {differing[:1]}'


WINDOWS_SEPARATORS = [('one byte ","', ',', '0,583333313465118'), ('empty', '', '0.583333313465118'),
                      ('two bytes ",,"', ',,', '0.583333313465118'),
                      ('not in the code page (U+066B)', '\u066b', '0.583333313465118')]


def test_windows_separator(target_build):
    """GetLocaleInfoA gives ',' for German and '.' for English; the user's
    own sDecimal, when it is one byte of the code page, wins."""
    folder, _, env = target_build
    probe = probe_in(folder)

    def text(locale):
        return subprocess.run(['wine', probe, 'text'], input='3F155555\n', env=dict(env, LC_ALL=locale),
                              capture_output=True, text=True, timeout=300).stdout.replace('\r', '').strip('\n')

    def reg(*args):
        subprocess.run(['wine', 'reg', *args], env=dict(env, LC_ALL='C.UTF-8'), capture_output=True, timeout=300)

    assert (text('de_DE.UTF-8'), text('en_US.UTF-8')) == ('0,583333313465118', '0.583333313465118')
    try:
        for label, value, expected in WINDOWS_SEPARATORS:
            reg('add', r'HKCU\Control Panel\International', '/v', 'sDecimal', '/t', 'REG_SZ', '/d', value, '/f')
            assert text('en_US.UTF-8') == expected, f'sDecimal {label}'
    finally:
        reg('delete', r'HKCU\Control Panel\International', '/v', 'sDecimal', '/f')
