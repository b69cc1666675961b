"""Fixtures of the system tests: what each test stands on. CTest runs each
case as its own pytest run, naming the build's programs by option."""
import contextlib
import os
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from harness.isolation import isolate  # noqa: E402
from harness.program import Program, expected_columns  # noqa: E402
from harness.sessions import AccessibilityBus, SessionBus, Weston  # noqa: E402
from harness.x11 import Desktop, WindowManager, XServer  # noqa: E402


def pytest_addoption(parser):
    group = parser.getgroup('quenlith')
    group.addoption('--program', help='the program (quenlith)')
    group.addoption('--scenario', help='app-scenario, the scripted runs of the program')
    group.addoption('--probe', help='iterate-probe, for the system the About box must show')
    group.addoption('--artifacts', help='the folder for screenshots')
    group.addoption('--locales', help='the locales compiled for the tests (tests/make_test_locales.sh), for LOCPATH')
    group.addoption('--deb', help='the Debian package to install')
    group.addoption('--root', help='a tarball of a fresh Debian root to install it into (scripts/lib.sh debian_root)')
    group.addoption('--valgrind', default='valgrind')
    group.addoption('--triplet', action='append', default=[], help='a Windows architecture to test (repeatable)')
    group.addoption('--windows-out', help='the Windows builds and packages (build-windows)')
    group.addoption('--windows-version', help='the version in the Windows packages\' names (debian/changelog\'s)')
    group.addoption('--linux-build', help='the Linux build whose tests the Windows build is counted against')
    group.addoption('--target', action='append', default=[], help='a target of the cross-check (repeatable)')
    group.addoption('--cross-out', help='the cross-check\'s builds (build-cross)')
    group.addoption('--qt-prefix', action='append', default=[], help='TRIPLET=FOLDER: Qt for Windows')
    group.addoption('--own-objects', default='', help='the program\'s own executables and libraries, by ;')


def pytest_collection_finish(session):
    """Each pytest run is a session of its own: before any test starts a
    server, the run moves into namespaces of its own (harness/isolation.py),
    unless a test it runs needs the machine's network (marked network),
    which then runs no display of its own beside it."""
    items = session.items
    networked = [item.nodeid for item in items if item.get_closest_marker('network')]
    if not items or networked or session.config.option.collectonly:
        return
    try:
        isolate()
    except OSError as error:
        pytest.exit(f'the system tests run each session in namespaces of its own, which cannot be made here '
                    f'({error}): run them as root, or where the kernel allows user namespaces', returncode=1)


def _option(config, name):
    value = config.getoption(name)
    if not value:
        pytest.fail(f'--{name} is needed: the path of the build\'s {name}')
    return value


@pytest.fixture(scope='session')
def program_path(pytestconfig):
    return _option(pytestconfig, 'program')


@pytest.fixture(scope='session')
def scenario_path(pytestconfig):
    return _option(pytestconfig, 'scenario')


@pytest.fixture(scope='session')
def probe_path(pytestconfig):
    return _option(pytestconfig, 'probe')


@pytest.fixture(scope='session')
def test_locales(pytestconfig):
    return _option(pytestconfig, 'locales')


@pytest.fixture(scope='session')
def artifacts(pytestconfig):
    folder = pytestconfig.getoption('artifacts') or tempfile.mkdtemp(prefix='quenlith-artifacts-')
    os.makedirs(folder, exist_ok=True)
    return folder


@pytest.fixture(scope='session')
def columns():
    return expected_columns()


@pytest.fixture
def folder():
    """A folder of the test's own (its services' logs, the runtime folder),
    removed after the test."""
    with tempfile.TemporaryDirectory(prefix='quenlith-test-') as path:
        os.chmod(path, 0o700)
        yield path


@pytest.fixture
def base_env(folder):
    """The environment a desktop session gives a program: its own runtime
    folder, a UTF-8 locale, and no display until a fixture provides one."""
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, LC_ALL='C.UTF-8')
    for name in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_SESSION_TYPE'):
        env.pop(name, None)
    return env


@pytest.fixture
def closer():
    """What a test starts (servers, buses, programs), closed when it ends,
    the newest first."""
    with contextlib.ExitStack() as stack:
        yield stack


@pytest.fixture
def make_desktop(folder, base_env, closer):
    """make_desktop(width, height, wm=None, session_bus=False, accessibility=False):
    an X server of that size, with a session bus if asked (xfwm4 keeps its
    settings in one, xfconf), the accessibility bus switched on if asked, and
    a window manager ready to manage windows."""

    def make(width, height, wm=None, session_bus=False, accessibility=False):
        env = dict(base_env)
        if session_bus or accessibility or wm == 'xfwm4':
            env['DBUS_SESSION_BUS_ADDRESS'] = closer.enter_context(SessionBus(folder, env)).address
        server = closer.enter_context(XServer(folder, width, height))
        desktop = Desktop(folder, server, env)
        desktop.env['QT_QPA_PLATFORM'] = 'xcb'
        if accessibility:
            closer.enter_context(AccessibilityBus(folder, desktop.env))
        if wm:
            desktop.wm = closer.enter_context(WindowManager(wm, desktop))
        return desktop

    return make


@pytest.fixture
def make_wayland(folder, base_env, closer):
    """make_wayland(xwayland, keyboard=False): a session bus with the
    accessibility bus switched on, and weston (with its X server if asked);
    with a keyboard, weston runs on an X server of its own (its X11
    backend), else headless."""

    def make(xwayland, keyboard=False):
        env = dict(base_env)
        env['DBUS_SESSION_BUS_ADDRESS'] = closer.enter_context(SessionBus(folder, env)).address
        closer.enter_context(AccessibilityBus(folder, env))
        host = closer.enter_context(XServer(folder, 1280, 1024)).name if keyboard else None
        weston = closer.enter_context(Weston(folder, env, xwayland, host=host))
        return env, weston

    return make


@pytest.fixture
def launch(folder, closer):
    """launch(argv, env, name='program'): the program started; ended at the
    test's end if it still runs."""

    def start(argv, env, name='program'):
        return closer.enter_context(Program(argv, env, folder, name))

    return start


# What a failing test leaves for whoever reads its report: the last lines of
# every log and standard error in its folder (the program's, the window
# manager's, Xvfb's, weston's...), read before the folder goes.
EVIDENCE_LINES = 40


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    path = getattr(item, 'funcargs', {}).get('folder')
    if not report.failed or not path or not os.path.isdir(path):
        return
    for name in sorted(os.listdir(path)):
        if not name.endswith(('.log', '.stderr')):
            continue
        try:
            with open(os.path.join(path, name), encoding='utf-8', errors='replace') as f:
                lines = f.read().splitlines()[-EVIDENCE_LINES:]
        except OSError:
            continue
        report.sections.append((f'{name}, its last {len(lines)} lines', '\n'.join(lines) or '(empty)'))


_what_ran = []


@pytest.fixture(scope='session')
def what_ran():
    """what_ran(line): a line for the run's closing summary, saying what a
    test ran (and what it could not run there), pass or fail."""
    return _what_ran.append


def pytest_terminal_summary(terminalreporter):
    if _what_ran:
        terminalreporter.section('what ran')
        for line in _what_ran:
            terminalreporter.write_line(line)


def pytest_sessionfinish(session, exitstatus):
    """A run whose every test was skipped exits 77, which CTest shows as
    skipped, not passed."""
    reporter = session.config.pluginmanager.get_plugin('terminalreporter')
    if reporter is None or exitstatus != 0:
        return
    stats = reporter.stats
    if stats.get('skipped') and not stats.get('passed') and not stats.get('failed') and not stats.get('error'):
        session.exitstatus = 77
