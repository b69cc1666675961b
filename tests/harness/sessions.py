"""A desktop session's services: a session bus, the accessibility bus
switched on as a screen reader switches it on, and a Wayland compositor
(weston, headless or on an X server) with or without its X server."""
import os
import re
import subprocess

from .waiting import wait_for
from .x11 import read_line_from, start_logged, stop


class SessionBus:
    """A session bus of the test's own (dbus-daemon names its address once it
    listens)."""

    def __init__(self, folder, env):
        read_end, write_end = os.pipe()
        try:
            self.process = start_logged(['dbus-daemon', '--session', '--nofork', f'--print-address={write_end}'],
                                        os.path.join(folder, 'dbus.log'), env, pass_fds=(write_end,))
            os.close(write_end)
            self.address = read_line_from(read_end, 'the session bus to name its address', 30)
        finally:
            os.close(read_end)

    def close(self):
        stop(self.process)


class AccessibilityBus:
    """The accessibility bus, launched on the session bus and switched on
    (org.a11y.Status IsEnabled), as a screen reader does when it starts."""

    def __init__(self, folder, env):
        self.env = env
        self.process = start_logged(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                                    os.path.join(folder, 'at-spi-bus-launcher.log'), env)
        wait_for(self._switch_on, 'the accessibility bus to take IsEnabled = true', 30)
        wait_for(lambda: self._get('IsEnabled') == 'true', 'the accessibility bus to report IsEnabled = true', 30)

    def _switch_on(self):
        return subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
                               'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
                               'variant:boolean:true'], env=self.env, capture_output=True, timeout=20).returncode == 0

    def _get(self, name):
        got = subprocess.run(['dbus-send', '--session', '--print-reply', '--dest=org.a11y.Bus', '/org/a11y/bus',
                              'org.freedesktop.DBus.Properties.Get', 'string:org.a11y.Status', f'string:{name}'],
                             env=self.env, capture_output=True, text=True, timeout=20)
        found = re.search(r'boolean (\w+)', got.stdout)
        return found.group(1) if found else None

    def close(self):
        stop(self.process)


class Weston:
    """weston on a socket of its own in the session's runtime folder; with
    xwayland=True also its X server, whose display it names in its log.

    Its backend is the headless one, which has no seat with a keyboard, so
    that no window has the keyboard focus; or, given an X server (host), the
    X11 backend: weston's output is then a window on that server, and its
    seat has the server's keyboard, so that the window it activates has the
    focus. Its clients see Wayland only either way."""

    SOCKET = 'wayland-quenlith'

    def __init__(self, folder, env, xwayland, width=1280, height=1024, host=None):
        self.log = os.path.join(folder, 'weston.log')
        runtime = env['XDG_RUNTIME_DIR']
        backend = ['--backend=x11-backend.so', '--use-pixman', '--output-count=1'] if host else \
            ['--backend=headless-backend.so']
        argv = ['weston', *backend, f'--socket={self.SOCKET}', '--idle-time=0',
                f'--width={width}', f'--height={height}', f'--log={self.log}']
        if xwayland:
            argv.append('--xwayland')
        weston_env = dict(env, DISPLAY=host) if host else env
        self.process = start_logged(argv, os.path.join(folder, 'weston.out'), weston_env)
        socket = os.path.join(runtime, self.SOCKET)
        wait_for(lambda: self._alive() and os.path.exists(socket), f'weston to listen on {socket}', 30)
        self.x_display = None
        if xwayland:
            self.x_display = wait_for(lambda: self._alive() and self._x_display(),
                                      'weston to name the display of its X server (Debian package xwayland)', 30)

    def _alive(self):
        if self.process.poll() is not None:
            raise AssertionError(f'weston ended with exit code {self.process.returncode}: {self._tail()}')
        return True

    def _tail(self):
        try:
            with open(self.log, encoding='utf-8', errors='replace') as f:
                return ' | '.join(f.read().splitlines()[-3:])
        except OSError:
            return '(no log)'

    def _x_display(self):
        try:
            with open(self.log, encoding='utf-8', errors='replace') as f:
                found = re.search(r'xserver listening on display (:\d+)', f.read())
        except OSError:
            return None
        return found.group(1) if found else None

    def close(self):
        stop(self.process)
