"""A desktop session's services: a session bus, the accessibility bus
switched on as a screen reader switches it on, and a Wayland compositor
(weston, headless or on an X server) with or without its X server."""
import os
import re
import subprocess

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

from .closing import Closing
from .waiting import scaled, wait_for
from .x11 import read_line_from, start_logged, stop


class SessionBus(Closing):
    """A session bus of the test's own, listening in the test's folder, as a
    desktop's listens in the user's runtime folder (dbus-daemon names its
    address once it listens)."""

    def __init__(self, folder, env):
        read_end, write_end = os.pipe()
        try:
            self.process = start_logged(['dbus-daemon', '--session', '--nofork', f'--address=unix:path={folder}/bus',
                                         f'--print-address={write_end}'],
                                        os.path.join(folder, 'dbus.log'), env, pass_fds=(write_end,))
            os.close(write_end)
            self.address = read_line_from(read_end, 'the session bus to name its address', 30)
        finally:
            os.close(read_end)

    def close(self):
        stop(self.process)


class AccessibilityBus(Closing):
    """The accessibility bus, launched on the session bus and switched on
    (org.a11y.Status IsEnabled), as a screen reader does when it starts;
    spoken to through GLib's D-Bus client (Gio)."""

    def __init__(self, folder, env):
        self.env = env
        self.process = start_logged(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                                    os.path.join(folder, 'at-spi-bus-launcher.log'), env)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            env['DBUS_SESSION_BUS_ADDRESS'],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        wait_for(self._switch_on, 'the accessibility bus to take IsEnabled = true', 30)
        wait_for(lambda: self._get('IsEnabled') is True, 'the accessibility bus to report IsEnabled = true', 30)

    def _call(self, method, parameters):
        return self.bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', method,
                                  parameters, None, Gio.DBusCallFlags.NONE, 20000, None)

    def _switch_on(self):
        self._call('Set', GLib.Variant('(ssv)', ('org.a11y.Status', 'IsEnabled', GLib.Variant('b', True))))
        return True

    def _get(self, name):
        return self._call('Get', GLib.Variant('(ss)', ('org.a11y.Status', name))).unpack()[0]

    def close(self):
        self.bus.close_sync(None)
        stop(self.process)


class Weston(Closing):
    """weston on a socket of its own in the session's runtime folder; with
    xwayland=True also its X server, whose display it names in its log.

    Its backend is the headless one, which has no seat with a keyboard, so
    that no window has the keyboard focus; or, given an X server (host), the
    X11 backend: weston's output is then a window on that server, and its
    seat has the server's keyboard, so that the window it activates has the
    focus. Its clients see Wayland only either way."""

    SOCKET = 'wayland-quenlith'

    def __init__(self, folder, env, xwayland, width=1280, height=1024, host=None):
        runtime = env['XDG_RUNTIME_DIR']
        backend = ['--backend=x11-backend.so', '--use-pixman', '--output-count=1'] if host else \
            ['--backend=headless-backend.so']
        argv = ['weston', *backend, f'--socket={self.SOCKET}', '--idle-time=0',
                f'--width={width}', f'--height={height}']
        if xwayland:
            argv.append('--xwayland')
        # weston takes the first display with no lock file and no server
        # for its X server; in the session's own namespaces
        # (harness/isolation.py) no other session's server is there, but a
        # server of this session's own may be. weston 10 moves past a
        # display whose abstract socket a server holds, but with no TZ and
        # no /etc/localtime (a fresh Debian root) it logs the failed bind
        # and takes that display all the same (its log's clock reading the
        # zone, it seems, replaces the bind's error): a zone named keeps it
        # moving on.
        weston_env = dict(env, TZ='UTC', **({'DISPLAY': host} if host else {}))
        self.log = os.path.join(folder, 'weston.log')
        self.process = start_logged([*argv, f'--log={self.log}'], os.path.join(folder, 'weston.out'), weston_env)
        listening = os.path.join(runtime, self.SOCKET)
        # Each wait ends too where weston ends, which then fails naming it.
        wait_for(lambda: self._ended() or os.path.exists(listening), f'weston to listen on {listening}', 30)
        self._alive()
        self.x_display = None
        if xwayland:
            self.x_display = wait_for(lambda: self._ended() or self._x_display(),
                                      'weston to name the display of its X server (Debian package xwayland)', 30)
            self._alive()
            self._x_answers(env)

    def _ended(self):
        return self.process.poll() is not None

    def _x_answers(self, env, seconds=20):
        """Waits until an X client can open weston's display (which starts
        its X server), for at most SECONDS (times the machine's time scale)."""
        def answers():
            if self._ended():
                return True
            try:
                return subprocess.run(['xdpyinfo'], env=dict(env, DISPLAY=self.x_display), capture_output=True,
                                      timeout=scaled(seconds)).returncode == 0
            except subprocess.TimeoutExpired:
                return False
        wait_for(answers, f'weston\'s X server to answer on {self.x_display}', seconds)
        self._alive()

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
