"""The installed package as a user meets it, on the system these tests run
on: an autopkgtest testbed (debian/tests), where the package and the tests'
dependencies are installed. The program is started as a desktop starts
it, through its desktop entry (gio launch), on a real X server under a
window manager: Start fills every column with the known texts, under the C
locale and under German, whose separator is ","; About opens the box and
Enter closes it; Exit ends the run with exit code 0. A Wayland session
reads it through AT-SPI, as a screen reader does.

    python3 -m pytest -c tests/pytest.ini tests/packaging/test_installed.py [--probe=ITERATE-PROBE]
"""
import os
import subprocess
import sys

import pytest

from harness.forms import column_point, column_text
from harness.program import ABOUT_TITLE, MAIN_TITLE, expected_columns
from harness.root import ThisSystem, launch_from_entry
from harness.sessions import Weston
from harness.waiting import scaled, wait_equal

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
ENTRY = '/usr/share/applications/org.quenlith.quenlith.desktop'
COLUMN_SECONDS = 60


@pytest.fixture(scope='module')
def system():
    if not os.access('/usr/bin/quenlith', os.X_OK):
        pytest.fail('the package is not installed here: /usr/bin/quenlith is missing')
    return ThisSystem()


def german(folder):
    """The folder of a German locale compiled for the test, for LOCPATH."""
    os.makedirs(folder, exist_ok=True)
    made = subprocess.run(['localedef', '-i', 'de_DE', '-f', 'UTF-8', os.path.join(folder, 'de_DE.UTF-8')],
                          capture_output=True, text=True)
    assert made.returncode == 0 or os.path.isdir(os.path.join(folder, 'de_DE.UTF-8')), \
        f'localedef could not make de_DE.UTF-8: {made.stderr}'
    return folder


def column_copy(desktop, main, i):
    """Column i's text, copied by a click, Ctrl+A and Ctrl+C. The copy waits
    a quarter of the column's wait, so that a click or key lost as the
    program settles (seen under qemu-user) is made again."""
    return column_text(desktop, main, i, seconds=COLUMN_SECONDS / 4)


@pytest.mark.parametrize('locale,separator', [('C.UTF-8', '.'), ('de_DE.UTF-8', ',')], ids=['C', 'de_DE'])
def test_started_from_its_entry(locale, separator, system, make_desktop, folder, closer):
    desktop = make_desktop(1280, 800, wm='openbox')
    env = dict(desktop.env, LC_ALL=locale)
    if locale != 'C.UTF-8':
        env['LOCPATH'] = german(os.path.join(folder, 'locales'))
    program = closer.enter_context(launch_from_entry(system, ENTRY, env, folder, 'quenlith'))
    main = desktop.x.wait_window(MAIN_TITLE)
    desktop.activate(main)
    desktop.key('space')  # Start has the focus
    wanted = expected_columns(separator)
    for i in range(1, 7):
        wait_equal(lambda: column_copy(desktop, main, i), wanted[i - 1],
                   f'column x{i} to hold its header and 13 values with "{separator}"', COLUMN_SECONDS)
    desktop.key('F10')
    desktop.key('Return')
    about = desktop.x.wait_window(ABOUT_TITLE, 20)
    desktop.activate(about)
    desktop.key('Return')  # in the address field: the default button, OK
    desktop.x.wait_gone(ABOUT_TITLE)
    desktop.activate(main)
    desktop.click(main, *column_point(desktop, main, 1))
    desktop.key('shift+Tab', 'space')  # from column x1 back to Exit
    assert program.wait_end() == 0, 'Exit ended the program with a non-zero code'


def test_wayland_session_through_atspi(system, make_wayland, pytestconfig):
    env, weston = make_wayland(xwayland=True, keyboard=True)
    env.update(WAYLAND_DISPLAY=Weston.SOCKET, DISPLAY=weston.x_display, XDG_SESSION_TYPE='wayland', LC_ALL='C.UTF-8')
    env.pop('QT_QPA_PLATFORM', None)
    reader = os.path.join(SOURCE_ROOT, 'tests', 'app', 'screen_reader.py')
    program = system.command(['/usr/bin/quenlith'], env)
    probe = pytestconfig.getoption('probe')
    result = subprocess.run([sys.executable, reader, 'session', 'focus', *program],
                            env=dict(env, **({'QUENLITH_PROBE': probe} if probe else {})),
                            capture_output=True, text=True, timeout=scaled(150))
    assert result.returncode == 0 and 'FAILED' not in result.stdout, result.stdout + result.stderr
