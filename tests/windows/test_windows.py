"""The Windows program tested in Wine as a person would, on each architecture
given, in a fresh Wine prefix under Xvfb with a window manager (openbox):
- the deployed folder: files of the architecture, every imported library
  shipped or part of Windows (also where the program cannot run here);
- the Windows build's own tests (engine, platform, windows) run in Wine, and
  what ran compared by name (each test, Qt Test function and data row) with
  what the Linux build runs, less what is excused below with its reason;
- the installer installs silently, with the Start-menu shortcut and the
  uninstall entry; the program starts from its installed place, one press of
  Start fills the columns, each column, copied through the clipboard, equals
  the texts the tests keep; About opens the box and OK hides it, so do F10
  and Enter; Exit ends the run with exit code 0;
- the user's decimal separator: "," shows ","; an empty one gives ".";
- with the platforms folder removed the program shows a message box naming
  the cause and exits with code 1;
- the zip's folder runs the same way without installing;
- while the program runs neither the uninstaller nor the installer touches
  its folder (exit code 2); a second install over the first is the same
  install; the silent uninstall leaves the prefix as it was before.
Under Wine a program that cannot start may still exit 0: every check looks
for the window. scripts/windows-test sets up Wine and the Linux build and
runs this with the options it names.
"""
import glob
import os
import re
import shutil
import subprocess

import pytest

from harness.forms import column_point, column_text
from harness.program import ABOUT_TITLE, MAIN_TITLE, Program
from harness.waiting import wait_equal
from harness.wine import kept_server
from harness.x11 import Desktop, WindowManager, XServer

ARCH = {'x86_64-w64-mingw32': 'x64', 'i686-w64-mingw32': 'x86'}
PE_FORMAT = {'x64': 'pei-x86-64', 'x86': 'pei-i386'}
UNINSTALL_KEY = r'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
INTERNATIONAL = r'HKCU\Control Panel\International'
INSTALLED_EXE = r'C:\Program Files\Quenlith\quenlith.exe'

# The Linux build's tests that do not run on Windows, each with its reason.
NOT_ON_WINDOWS = [
    (r'^make-test-locales$', 'compiles POSIX locales for the Linux separator tests; on Windows the separator comes '
                             'from GetLocaleInfoA (the registry sessions here and scripts/cross-check)'),
    (r'^DecimalSeparator\.', 'the separator from POSIX locales (LC_ALL, LC_NUMERIC, LANG)'),
    (r'^start_up\.chinese_font_warning$', "fontconfig's view of the installed fonts; Windows has its own Chinese fonts"),
    (r'^start_up\.', "Qt's xcb and wayland start-up on Linux; on Windows the missing-platforms session here"),
    (r'^memcheck\.', "valgrind's Memcheck, and the memory test's own checks"),
    (r'^person_view\.', 'X11 window managers and POSIX locales; on Windows the sessions here drive the program'),
    (r'^keyboard\.', 'keys sent through xdotool to X11 windows; on Windows the sessions here drive the program'),
    (r'^(release-check-|apt-sources$|wine-run$)', "the release's and the scripts' own checks, shell scripts run on "
                                                  "Linux"),
    (r'^desktop\.', "the system tests' own X servers, checked on Linux; the sessions here stand on one"),
    (r'^(shellcheck|doc-links|clang-format|table-readers)$', "the project's shell scripts, documents, C++ layout "
                                                             "and tests' sources, checked on Linux"),
    (r'^accessibility\.', 'AT-SPI, the Linux accessibility bus'),
    (r'^(install-tree|desktop-entry|appstream-metainfo|windows-version-record|packaging-years)$',
     "the Debian package's files, the resource script and the packaging's sources, checked on Linux"),
    (r'^palettes\.', "Linux desktops' palettes (qt6ct, Qt's GTK theme) on X11; Windows draws with its own theme"),
    (r'^web-', "the browser edition's page, in three browser engines"),
    (r'^platform-tests(-double-density)?: TestPlatform::startUpFailureCause\((no such plugin|wayland not found|'
     r'xcb not found)\)$', 'the Debian package that brings a missing Linux platform plugin; on Windows the plugins '
                           'travel with the program'),
]
# The Windows build's own tests that the Linux build has not, with reasons.
ONLY_ON_WINDOWS = {
    'platform-tests: TestPlatform::startUpFailureCause(plugin not found)':
        'a missing windows plugin: reinstalling the program brings it back',
    'platform-tests-double-density: TestPlatform::startUpFailureCause(plugin not found)':
        'the same at twice the density',
}
EXCUSED = re.compile('|'.join(pattern for pattern, _ in NOT_ON_WINDOWS))
QT_TEST_PROGRAM = re.compile(r'-tests(-double-density)?$')


def pytest_generate_tests(metafunc):
    if 'triplet' in metafunc.fixturenames:
        triplets = metafunc.config.getoption('triplet') or list(ARCH)
        metafunc.parametrize('triplet', triplets, ids=[ARCH[t] for t in triplets], scope='module')


# What ran, by name ------------------------------------------------------------

def qt_rows(name, report):
    return [f'{name}: {m.group(2)}' for m in re.finditer(r'^(\d+: )?PASS   : ([A-Za-z0-9_]+::[A-Za-z0-9_]+\(.*\))\r?$',
                                                         report, re.M)]


def ctest_passed(log):
    return re.findall(r'^ *\d+/\d+ Test +#\d+: (\S+) \.+ +Passed', log, re.M)


def windows_ran(build, log):
    ran = [n for n in ctest_passed(log) if not QT_TEST_PROGRAM.search(n)]
    for report in glob.glob(os.path.join(build, 'tests', 'ui', '*-tests*.txt')):
        name = os.path.basename(report)[:-4]
        if name in ctest_passed(log):  # only a run that passed counts its rows
            with open(report, encoding='utf-8', errors='replace') as f:
                ran += qt_rows(name, f.read())
    return sorted(set(ran))


@pytest.fixture(scope='session')
def linux_ran(pytestconfig):
    """Every test of the Linux build by name, and each Qt Test function and
    data row that passed there."""
    linux = pytestconfig.getoption('linux_build')
    listed = subprocess.run(['ctest', '-N'], cwd=linux, capture_output=True, text=True, check=True).stdout
    names = [n for n in re.findall(r'^ *Test +#\d+: (.+)$', listed, re.M) if not QT_TEST_PROGRAM.search(n)]
    log = subprocess.run(['ctest', '-R', '[-]tests(-double-density)?$', '-V'], cwd=linux, capture_output=True,
                         text=True).stdout
    for name in ctest_passed(log):
        number = re.search(rf'^ *\d+/\d+ Test +#(\d+): {re.escape(name)} \.+', log, re.M).group(1)
        rows = '\n'.join(line for line in log.splitlines() if line.startswith(f'{number}: '))
        names += qt_rows(name, rows)
    assert names, 'the Linux build lists no tests'
    return sorted(set(names))


# Wine ---------------------------------------------------------------------------

def wine_cannot_run(triplet):
    """Why Wine cannot run programs of the architecture here, or None. Wine 8
    runs 32-bit Windows programs with its 32-bit loader, a 32-bit x86 Linux
    program, which a kernel without IA-32 emulation cannot start."""
    if triplet == 'i686-w64-mingw32':
        if subprocess.run(['/usr/lib/wine/wine', '--version'], capture_output=True).returncode != 0:
            return ("this machine's kernel runs no 32-bit x86 programs, and Wine 8 needs its 32-bit loader for "
                    '32-bit Windows programs')
    return None


def unix_to_dos(path):
    return 'Z:' + path.replace('/', '\\')


class Wine:
    """A fresh Wine prefix of the architecture, with a CJK font from Debian in
    its Fonts folder, on the desktop given."""

    def __init__(self, triplet, prefix, desktop):
        self.env = dict(desktop.env, WINEPREFIX=prefix, WINEARCH='win32' if ARCH[triplet] == 'x86' else 'win64',
                        WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=', LC_ALL='en_US.UTF-8')
        self.prefix = prefix
        shutil.rmtree(prefix, ignore_errors=True)
        assert self.run('wineboot', '-i').returncode == 0, 'no Wine prefix could be made'
        self.wait_idle()
        os.symlink('/usr/share/fonts/truetype/wqy/wqy-microhei.ttc',
                   os.path.join(prefix, 'drive_c', 'windows', 'Fonts', 'wqy-microhei.ttc'))

    def run(self, *argv, **kwargs):
        return subprocess.run(['wine', *argv], env=self.env, capture_output=True, timeout=600, **kwargs)

    def wait_idle(self):
        subprocess.run(['wineserver', '-w'], env=self.env, timeout=600)

    def reg(self, *args):
        return self.run('reg', *args).stdout.decode('utf-8', 'replace').replace('\r', '')

    def snapshot(self):
        """What of the prefix an install may change, less the temporary
        folders: every file and folder of drive C, and the uninstall entries."""
        drive = os.path.join(self.prefix, 'drive_c')
        files = []
        for folder, dirs, names in os.walk(drive):
            for name in dirs + names:
                rel = os.path.relpath(os.path.join(folder, name), drive)
                if not re.search(r'(^|/)(temp|tmp)(/|$)', rel, re.I):
                    files.append(rel)
        return sorted(files) + sorted(self.reg('query', UNINSTALL_KEY).splitlines())

    def close(self):
        subprocess.run(['wineserver', '-k'], env=self.env, capture_output=True)


@pytest.fixture(scope='module')
def desktop(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp('desktop'))
    server = XServer(folder, 1280, 800)
    desk = Desktop(folder, server, dict(os.environ))
    wm = WindowManager('openbox', desk)
    yield desk
    wm.close()
    server.close()


@pytest.fixture(scope='module')
def target(triplet, pytestconfig):
    out = pytestconfig.getoption('windows_out')
    name = f"quenlith-{pytestconfig.getoption('windows_version')}-{ARCH[triplet]}"
    t = {'arch': ARCH[triplet], 'build': os.path.join(out, triplet), 'setup': os.path.join(out, f'{name}-setup.exe'),
         'zip': os.path.join(out, f'{name}.zip'), 'work': os.path.join(out, 'test')}
    for what in ('setup', 'zip'):
        assert os.path.isfile(t[what]), f'no {t[what]}: run scripts/windows-qt and scripts/windows-package first'
    os.makedirs(t['work'], exist_ok=True)
    return t


@pytest.fixture(scope='module')
def runnable(triplet):
    reason = wine_cannot_run(triplet)
    if reason:
        pytest.skip(f'not run in Wine: {reason}')


# The folder -----------------------------------------------------------------------

def test_folder(triplet, target):
    """Every program and library is a Windows file of the architecture, every
    library it imports is in the folder or part of Windows (as Wine provides
    it), and quenlith.exe is a GUI program."""
    deploy = os.path.join(target['build'], 'deploy', 'Quenlith')
    system_arch = 'x86_64' if target['arch'] == 'x64' else 'i386'
    system = os.path.dirname((glob.glob(f'/usr/lib/*/wine/{system_arch}-windows/kernel32.dll') +
                              glob.glob(f'/usr/lib/wine/{system_arch}-windows/kernel32.dll') or ['/nonexistent/x'])[0])
    beside = {f.lower() for f in os.listdir(deploy)}
    problems = []
    for folder, _, names in os.walk(deploy):
        for name in names:
            if not name.endswith(('.exe', '.dll')):
                continue
            path = os.path.join(folder, name)
            header = subprocess.run([f'{triplet}-objdump', '-f', path], capture_output=True, text=True).stdout
            found = re.search(r'file format (\S+)', header)
            if not found or found.group(1) != PE_FORMAT[target['arch']]:
                problems.append(f'{name} is {found.group(1) if found else "no PE file"}')
            imports = subprocess.run([f'{triplet}-objdump', '-p', path], capture_output=True, text=True).stdout
            for dll in re.findall(r'^\s*DLL Name: (\S+)', imports, re.M):
                # Windows looks in the program's folder (a plugin's imports
                # too, as the process loads them), not in the plugin's own.
                lower = dll.lower()
                if lower not in beside and not os.path.exists(os.path.join(system, lower)) and \
                        not lower.startswith('api-ms-win-'):
                    problems.append(f'{name} imports {dll}, neither beside quenlith.exe nor part of Windows')
    headers = subprocess.run([f'{triplet}-objdump', '-p', os.path.join(deploy, 'quenlith.exe')], capture_output=True,
                             text=True).stdout
    if not re.search(r'Subsystem.*Windows GUI', headers):
        problems.append('quenlith.exe is no GUI program')
    assert not problems, '; '.join(problems)


# The build's own tests --------------------------------------------------------------

def test_own_tests(triplet, target, runnable, desktop, linux_ran, pytestconfig, what_ran):
    """The Windows build's tests, once, in a prefix of their own; then what
    ran, by name, against what the Linux build runs."""
    wine = Wine(triplet, os.path.join(target['work'], f"prefix-{target['arch']}-tests"), desktop)
    try:
        build = target['build']
        qt = dict(item.split('=', 1) for item in pytestconfig.getoption('qt_prefix'))[triplet]
        gcc = os.path.dirname(subprocess.run([f'{triplet}-g++-posix', '-print-file-name=libstdc++-6.dll'],
                                             capture_output=True, text=True).stdout.strip())
        pthread = os.path.dirname(os.path.realpath(subprocess.run(
            [f'{triplet}-g++-posix', '-print-file-name=libwinpthread-1.dll'], capture_output=True, text=True
        ).stdout.strip()))
        for report in glob.glob(os.path.join(build, 'tests', 'ui', '*-tests*.txt')):
            os.remove(report)
        env = dict(wine.env, WINEPATH=';'.join(unix_to_dos(p) for p in (f'{qt}/bin', gcc, pthread)),
                   QT_PLUGIN_PATH=unix_to_dos(f'{qt}/plugins'))
        with kept_server(env):
            result = subprocess.run(['ctest', '--output-on-failure'], cwd=build, env=env, capture_output=True,
                                    text=True, timeout=1800)
        with open(f'{build}.ctest.log', 'w') as f:
            f.write(result.stdout + result.stderr)
    finally:
        wine.close()
    assert result.returncode == 0, f'the Windows build\'s tests failed (see {build}.ctest.log):\n' + \
        '\n'.join(line for line in result.stdout.splitlines() if 'Failed' in line or 'tests passed' in line)
    ran = windows_ran(build, result.stdout)
    expected = {n for n in linux_ran if not EXCUSED.search(n)}
    got = {n for n in ran if not EXCUSED.search(n)}
    missing = sorted(expected - got)
    extra = sorted(got - expected - set(ONLY_ON_WINDOWS))
    assert not missing and not extra, f'not run on Windows: {missing}; ran on Windows only: {extra}'
    summary = re.search(r'^.*tests passed.*$', result.stdout, re.M)
    what_ran(f"{target['arch']}: {summary.group(0) if summary else ''}; by name {len(got)} tests and Qt Test rows "
             f"ran: the Linux build's {len(linux_ran)} less the {len(linux_ran) - len(expected)} that cannot run on "
             f"Windows (each named with its reason in tests/windows/test_windows.py), plus "
             f"{len(got & set(ONLY_ON_WINDOWS))} of Windows' own")


# The installed program ---------------------------------------------------------------

@pytest.fixture(scope='module')
def prefix(triplet, target, runnable, desktop):
    wine = Wine(triplet, os.path.join(target['work'], f"prefix-{target['arch']}"), desktop)
    wine.before = wine.snapshot()
    wine.installed = os.path.join(wine.prefix, 'drive_c', 'Program Files', 'Quenlith')
    wine.run(target['setup'], '/S')
    wine.wait_idle()
    yield wine
    wine.close()


def start(wine, desktop, exe, name, stderr_folder):
    program = Program(['wine', exe], wine.env, stderr_folder, name)
    try:
        main = desktop.x.wait_window(MAIN_TITLE, 60)
    except AssertionError:
        program.close()
        raise
    return program, main


def copy_column(desktop, main, i):
    """Column x<i>'s text through the clipboard. Wine's clipboard takes in
    what another X client puts there (the harness's marker) on a thread of
    its own; where that comes after the program's copy, the copy is lost and
    the marker stays: then the copy is made again (see the waits that call
    this), so each attempt waits a short while only."""
    return column_text(desktop, main, i, seconds=5)


def exit_by_keyboard(desktop, main, program):
    """From column x1, Shift+Tab reaches Exit and Space presses it."""
    desktop.activate(main)
    desktop.click(main, *column_point(desktop, main, 1))
    desktop.key('shift+Tab', 'space')
    return program.wait_end(30)


def session(wine, desktop, exe, label, columns, separator='.', full=True, artifacts=None):
    program, main = start(wine, desktop, exe, label, wine.prefix)
    try:
        desktop.activate(main)
        desktop.key('space')  # Start has the focus
        wanted = [c.replace('.', separator) for c in columns]
        wait_equal(lambda: copy_column(desktop, main, 1), wanted[0], f'{label}: column x1 to hold the engine\'s texts',
                   60)
        if not full:
            assert exit_by_keyboard(desktop, main, program) == 0
            return
        if artifacts:
            desktop.screenshot(main, os.path.join(artifacts, f'windows-{label}-main-window.png'))
        for i in range(2, 7):
            wait_equal(lambda: copy_column(desktop, main, i), wanted[i - 1], f'{label}: column x{i} to hold the '
                       'engine\'s texts', 60)
        desktop.click(main, 20, 8)  # 关于 on the menu bar
        about = desktop.x.wait_window(ABOUT_TITLE, 20)
        desktop.activate(about)
        if artifacts:
            desktop.screenshot(about, os.path.join(artifacts, f'windows-{label}-about-box.png'))
        desktop.key('Return')  # Edit1 has the focus: Enter clicks OK
        desktop.x.wait_gone(ABOUT_TITLE)
        # The Windows habit: F10 highlights the menu bar's first item, Enter
        # chooses it.
        desktop.activate(main)
        desktop.key('F10')
        desktop.key('Return')
        about = desktop.x.wait_window(ABOUT_TITLE, 20)
        desktop.activate(about)
        desktop.key('Return')
        desktop.x.wait_gone(ABOUT_TITLE)
        assert exit_by_keyboard(desktop, main, program) == 0
    finally:
        program.close()


# The registry's view an installer of ARCH writes its uninstall entry in: a
# 64-bit program's, where Apps & features finds a 64-bit program; the 32-bit
# one (WOW6432Node) for a 32-bit program.
VIEWS = {'x64': '/reg:64', 'x86': '/reg:32'}


def uninstall_entry(prefix, view):
    """The program's uninstall entry in the registry's VIEW, or None."""
    got = prefix.run('reg', 'query', UNINSTALL_KEY + r'\Quenlith', view)
    return got.stdout.decode('utf-8', 'replace').replace('\r', '') if got.returncode == 0 else None


def test_install(prefix, target, pytestconfig):
    entry = uninstall_entry(prefix, VIEWS[target['arch']])
    assert entry is not None, f"no uninstall entry in the registry's {VIEWS[target['arch']]} view"
    version = re.escape(pytestconfig.getoption('windows_version'))
    missing = [f for f in ('quenlith.exe', os.path.join('platforms', 'qwindows.dll'))
               if not os.path.isfile(os.path.join(prefix.installed, f))]
    shortcut = os.path.join(prefix.prefix, 'drive_c', 'ProgramData', 'Microsoft', 'Windows', 'Start Menu', 'Programs',
                            'Quenlith.lnk')
    if not os.path.isfile(shortcut):
        missing.append('the Start-menu shortcut')
    for value in ('DisplayName.*Quenlith', f'DisplayVersion.*{version}', 'Publisher.*The Quenlith developers',
                  'DisplayIcon.*quenlith.exe', 'UninstallString.*uninstall.exe'):
        if not re.search(value, entry):
            missing.append(f"uninstall entry {value.split('.')[0]}")
    assert not missing, f'missing after the silent install: {missing}'


def test_installed_program(prefix, desktop, columns, target, artifacts):
    session(prefix, desktop, INSTALLED_EXE, target['arch'], columns, artifacts=artifacts)


def separator_session(setting, shown, prefix, desktop, columns, target):
    """The user's decimal separator, read when the program starts."""
    prefix.reg('add', INTERNATIONAL, '/v', 'sDecimal', '/t', 'REG_SZ', '/d', setting, '/f')
    try:
        session(prefix, desktop, INSTALLED_EXE, f"{target['arch']}-separator", columns, separator=shown, full=False)
    finally:
        prefix.reg('delete', INTERNATIONAL, '/v', 'sDecimal', '/f')


# Two functions, not one parametrized: pytest would move a parametrized
# test's cases apart, and these must run while the program is installed.
def test_decimal_separator_comma(prefix, desktop, columns, target):
    separator_session(',', ',', prefix, desktop, columns, target)


def test_decimal_separator_empty(prefix, desktop, columns, target):
    """An empty separator gives "."."""
    separator_session('', '.', prefix, desktop, columns, target)


def test_start_up_failure(prefix, desktop, artifacts, target):
    """The platforms folder gone: a message box names the cause (Wine passes
    the same text written to standard error through, where the test reads
    it; a message box's text cannot be read from outside); exit code 1."""
    platforms = os.path.join(prefix.installed, 'platforms')
    os.rename(platforms, platforms + '.away')
    program = Program(['wine', INSTALLED_EXE], prefix.env, prefix.prefix, 'start-up-failure')
    try:
        box = desktop.x.wait_window('quenlith', 30)
        desktop.activate(box)
        desktop.screenshot(box, os.path.join(artifacts, f"windows-{target['arch']}-start-up-failure.png"))
        desktop.key('Return')
        code = program.wait_end(30)
    finally:
        program.close()
        os.rename(platforms + '.away', platforms)
    assert 'cannot open a window: the Qt platform plugin "windows" was not found' in program.stderr(), \
        f'the cause is not named: {program.stderr()!r}'
    assert code == 1


def test_zip(prefix, desktop, columns, target, artifacts):
    """The zip's folder, unpacked anywhere, runs without installing."""
    folder = os.path.join(target['work'], f"zip-{target['arch']}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    subprocess.run(['cmake', '-E', 'tar', 'xf', target['zip']], cwd=folder, check=True)
    session(prefix, desktop, unix_to_dos(os.path.join(folder, 'Quenlith', 'quenlith.exe')), f"{target['arch']}-zip",
            columns, artifacts=artifacts)


def test_while_running(prefix, desktop, target):
    """While the program runs neither the uninstaller nor the installer
    touches its folder: each asks to close it first (silently, exit code 2)."""
    program, main = start(prefix, desktop, INSTALLED_EXE, 'while-running', prefix.prefix)
    try:
        files = sorted(os.walk(prefix.installed))
        # "_?=" runs the uninstaller in place and waits for it (without it,
        # it hands over to a copy of itself and ends at once, as NSIS's do).
        # It must stand unquoted at the end of the command line, as a batch
        # file has it.
        bat = os.path.join(prefix.prefix, 'drive_c', 'uninstall-in-place.bat')
        with open(bat, 'w', newline='\r\n') as f:
            f.write('@"C:\\Program Files\\Quenlith\\uninstall.exe" /S _?=C:\\Program Files\\Quenlith\n'
                    '@exit /b %errorlevel%\n')
        uninstall_code = prefix.run('cmd', '/c', r'C:\uninstall-in-place.bat').returncode
        os.remove(bat)
        install_code = prefix.run(target['setup'], '/S').returncode
        unchanged = files == sorted(os.walk(prefix.installed))
        assert exit_by_keyboard(desktop, main, program) == 0
    finally:
        program.close()
        prefix.wait_idle()
    assert (uninstall_code, install_code, unchanged) == (2, 2, True), \
        f'uninstall exit code {uninstall_code}, install exit code {install_code}, folder unchanged: {unchanged}'


def test_install_again(prefix, target):
    """Installing again over the install: the earlier one's uninstaller runs
    first, and the result is the same install."""
    after_install = prefix.snapshot()
    code = prefix.run(target['setup'], '/S').returncode
    prefix.wait_idle()
    assert code == 0
    now = prefix.snapshot()
    assert now == after_install, f'differs: {sorted(set(now) ^ set(after_install))[:5]}'


def test_uninstall(prefix):
    prefix.run(os.path.join(prefix.installed, 'uninstall.exe'), '/S')
    prefix.wait_idle()
    after = prefix.snapshot()
    assert after == prefix.before, f'left behind or gone: {sorted(set(after) ^ set(prefix.before))[:5]}'
    # Gone from both of the registry's views: an uninstaller that looks in
    # the other view than its installer wrote leaves the entry in Apps &
    # features.
    left = [view for view in VIEWS.values() if uninstall_entry(prefix, view) is not None]
    assert not left, f'the uninstall entry is left in the registry\'s {", ".join(left)} view'
