"""The Debian package as a user meets it: installed with apt-get,
/usr/bin/quenlith started in a real X server under a window manager, its
main window opened and Exit ending it with code 0; on a Wayland session,
read through AT-SPI; then removed with whatever it brought along, leaving
none of its files and the machine's package list as it was.

    python3 -m pytest -c tests/pytest.ini tests/packaging/test_package.py --deb=PACKAGE --probe=ITERATE-PROBE

(scripts/package-test builds the package and runs this.) The tests run in
order: the last removes the package.
"""
import fcntl
import os
import subprocess
import sys

import pytest

from harness.program import MAIN_TITLE
from harness.sessions import Weston
from harness.waiting import TIME_SCALE

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
INSTALLED = '/usr/bin/quenlith'


def sudo():
    return [] if os.geteuid() == 0 else ['sudo']


def apt_get(*args, log):
    with open(log, 'ab') as out:
        return subprocess.run(sudo() + ['env', 'DEBIAN_FRONTEND=noninteractive', 'apt-get', '-y', '-qq', *args],
                              stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode


def packages():
    """Every package with its state, so that one going from config-files to
    installed (or back) counts as a change."""
    out = subprocess.run(['dpkg-query', '-W', '-f=${Package}:${Architecture} ${db:Status-Status}\n'],
                         capture_output=True, text=True, check=True).stdout
    return sorted(out.splitlines())


def installed(name):
    got = subprocess.run(['dpkg-query', '-W', '-f=${db:Status-Status}', name], capture_output=True, text=True)
    return got.stdout.strip() == 'installed'


class Install:
    def __init__(self, deb, log):
        self.deb, self.log = deb, log
        self.files = [line.split()[5][1:] for line in subprocess.run(
            ['dpkg-deb', '-c', deb], capture_output=True, text=True, check=True).stdout.splitlines()
            if not line.split()[5].endswith('/')]
        self.before = packages()
        self.code = apt_get('install', os.path.abspath(deb), log=log)
        self.brought = [p.split(' ')[0] for p in sorted(set(packages()) - set(self.before))
                        if not p.startswith('quenlith:')]
        self.removed = False

    def remove(self):
        if not self.removed:
            self.removed = True
            return apt_get('purge', 'quenlith', *self.brought, log=self.log)
        return 0


@pytest.fixture(scope='module')
def package(pytestconfig, tmp_path_factory):
    deb = pytestconfig.getoption('deb')
    if not deb:
        pytest.fail('--deb is needed: the package to install')
    if installed('quenlith'):
        pytest.fail('quenlith is installed already; the test would change this machine')
    # The project's scripts install what they miss under this lock (ensure_packages in scripts/lib.sh); held
    # from the first look at the package list to the last, so that one running beside (CI builds Windows
    # at the same time) cannot change the list in between.
    with open(os.path.join(os.environ.get('TMPDIR', '/tmp'), 'quenlith-apt.lock'), 'a') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        install = Install(deb, str(tmp_path_factory.mktemp('apt') / 'apt.log'))
        yield install
        install.remove()


def test_own_checks(pytestconfig):
    """lintian without errors or warnings, the licence named, stripped
    programs, a manual page that renders cleanly."""
    result = subprocess.run([os.path.join(HERE, 'packaging_test.sh'), 'deb', pytestconfig.getoption('deb')],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_installs(package):
    with open(package.log, encoding='utf-8', errors='replace') as f:
        log = f.read()
    assert package.code == 0 and os.access(INSTALLED, os.X_OK), f'apt-get could not install it:\n{log}'


def test_opens_and_exits(package, make_desktop, launch):
    desktop = make_desktop(1280, 800, wm='openbox')
    program = launch([INSTALLED], desktop.env)
    main = desktop.x.wait_window(MAIN_TITLE)
    desktop.activate(main)
    desktop.key('Tab', 'space')  # from Start to Exit, and press it
    assert program.wait_end() == 0


def test_no_wayland_platform_pulled_in(pytestconfig):
    """On a Wayland desktop Qt takes wayland where the user has qt6-wayland,
    and XWayland otherwise; the package brings no Wayland platform of its
    own."""
    fields = subprocess.run(['dpkg-deb', '-f', pytestconfig.getoption('deb'), 'Depends', 'Recommends'],
                            capture_output=True, text=True, check=True).stdout
    assert 'qt6-wayland' not in fields, fields


def test_wayland_session_through_atspi(package, make_wayland, probe_path):
    env, weston = make_wayland(xwayland=True, keyboard=True)
    env.update(WAYLAND_DISPLAY=Weston.SOCKET, DISPLAY=weston.x_display, XDG_SESSION_TYPE='wayland')
    env.pop('QT_QPA_PLATFORM', None)
    reader = os.path.join(SOURCE_ROOT, 'tests', 'app', 'screen_reader.py')
    result = subprocess.run([sys.executable, reader, INSTALLED, probe_path, 'session', 'focus'], env=env,
                            capture_output=True, text=True, timeout=150 * TIME_SCALE)
    assert result.returncode == 0 and 'FAILED' not in result.stdout, result.stdout + result.stderr


def test_removes_cleanly(package):
    code = package.remove()
    assert code == 0 and not installed('quenlith'), 'apt-get could not remove it'
    left = [f for f in package.files if os.path.lexists(f)]
    assert not left, f'files of the package left after its removal: {left}'
    now = packages()
    assert now == package.before, ('the machine\'s package list changed: '
                                   f'{sorted(set(now) ^ set(package.before))}')
