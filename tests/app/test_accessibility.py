"""The program through AT-SPI, as a screen reader gets it, on a display of
each kind the Linux desktops give it:
  x11       an X server (Xvfb) with a window manager (openbox)
  wayland   natively under a Wayland compositor (weston, no X for the
            program), Qt's wayland platform (Debian package qt6-wayland)
  xwayland  under the same compositor through its X server (XWayland), Qt's
            xcb platform
  session   a Wayland desktop session as GNOME gives it: both the compositor
            and its XWayland, and no platform named, so that Qt takes
            whichever it prefers (wayland where qt6-wayland is installed,
            else xcb)
Each run has its own session bus and accessibility bus, switched on as a
screen reader switches it on; screen_reader.py, a process of its own as a
screen reader is, then reads and drives the program through AT-SPI alone.
weston runs headless, with no keyboard and so no focus; and, for the focus,
on an X server of its own (its X11 backend), whose keyboard its seat has.

And silent: the usual desktop without a screen reader, a session bus that
could start the accessibility bus, which is not switched on; the program
must start and end by keyboard without a word on standard error.
"""
import os
import subprocess
import sys

import pytest

from harness.program import MAIN_TITLE
from harness.waiting import scaled
from harness.sessions import Weston

HERE = os.path.dirname(os.path.abspath(__file__))


def session_env(mode, make_desktop, make_wayland, keyboard):
    if mode == 'x11':
        return make_desktop(1280, 1024, wm='openbox', accessibility=True).env
    env, weston = make_wayland(xwayland=mode != 'wayland', keyboard=keyboard)
    if mode == 'wayland':
        env.update(WAYLAND_DISPLAY=Weston.SOCKET, QT_QPA_PLATFORM='wayland')
    elif mode == 'xwayland':
        # An X client only: the compositor is reached through XWayland.
        env.update(DISPLAY=weston.x_display, QT_QPA_PLATFORM='xcb')
    else:
        env.update(WAYLAND_DISPLAY=Weston.SOCKET, DISPLAY=weston.x_display, XDG_SESSION_TYPE='wayland')
        env.pop('QT_QPA_PLATFORM', None)
    return env


def run_screen_reader(env, program_path, label, focus, what_ran, probe_path):
    """screen_reader.py's run, which must pass; its closing line. The
    checks it skipped go to the run's closing summary, with the reason."""
    result = subprocess.run([sys.executable, os.path.join(HERE, 'screen_reader.py'), label,
                             'focus' if focus else 'no-focus', program_path],
                            env=dict(env, QUENLITH_PROBE=probe_path), capture_output=True, text=True,
                            timeout=scaled(150))
    print(result.stdout)
    assert result.returncode == 0 and 'FAILED' not in result.stdout, \
        f'the screen reader found faults (exit code {result.returncode}):\n{result.stdout}\n{result.stderr}'
    for line in result.stdout.split('\n'):
        if line.startswith('skipped ('):
            what_ran(line)
    last = result.stdout.strip().split('\n')[-1]
    assert ', 0 failed' in last, result.stdout
    return last


@pytest.mark.parametrize('mode', ['x11', 'wayland', 'xwayland', 'session'])
def test_screen_reader(mode, make_desktop, make_wayland, program_path, what_ran, probe_path):
    """Everything, but the focus under weston's headless backend, which has
    no keyboard (test_focus checks it there)."""
    env = session_env(mode, make_desktop, make_wayland, keyboard=False)
    run_screen_reader(env, program_path, mode, focus=mode == 'x11', what_ran=what_ran, probe_path=probe_path)


@pytest.mark.parametrize('mode', ['wayland', 'xwayland', 'session'])
def test_focus(mode, make_desktop, make_wayland, program_path, what_ran, probe_path):
    """Under weston on an X server, whose seat has that server's keyboard:
    everything again, and where the focus is (开始 at start, the address
    field when the About box first opens)."""
    env = session_env(mode, make_desktop, make_wayland, keyboard=True)
    last = run_screen_reader(env, program_path, f'{mode}, keyboard', focus=True, what_ran=what_ran,
                             probe_path=probe_path)
    assert last.endswith(', 0 skipped'), last


def test_silent(make_desktop, launch, program_path):
    desktop = make_desktop(1280, 1024, wm='openbox', session_bus=True)
    program = launch([program_path], desktop.env)
    main = desktop.x.wait_window(MAIN_TITLE)
    desktop.activate(main)
    desktop.key('Tab', 'space')  # 退出, by keyboard
    assert program.wait_end() == 0
    assert program.stderr() == '', f'the program wrote on standard error:\n{program.stderr()}'
