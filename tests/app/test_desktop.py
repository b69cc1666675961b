"""The desktop the system tests stand on: keys sent by xdotool reach the
window manager's grabs from the first one on; weston's X server is its own.

The first key xdotool sends on a new X server switches the server's core
keyboard over to the XTEST device, and the server tells every client that
the keyboard mapping changed; openbox grabs its keys again when told, and a
key that comes in between goes past its grabs. The harness makes that
switch as it starts a server, so no test's key can meet it.
"""
import os
import socket
import subprocess

from harness.sessions import Weston
from harness.waiting import wait_for
from harness.x11 import XServer


def mapping_changes_from_a_key(server):
    """Whether a key sent by xdotool made the server report a changed
    keyboard mapping. xdotool has ended, so the server has handled its
    requests; the round trip (sync) brings in what it sent this connection."""
    x = server.x
    x.keyboard_mapping_changed()  # what came before
    subprocess.run(['xdotool', 'key', 'shift'], env=dict(os.environ, DISPLAY=server.name), check=True,
                   timeout=60)
    x.d.sync()
    return x.keyboard_mapping_changed()


def test_the_keyboard_is_switched_before_a_test_sends_keys(folder, closer):
    server = closer.enter_context(XServer(folder, 640, 480))
    assert not mapping_changes_from_a_key(server), 'a key sent on the new display still switched its keyboard'


def test_without_the_switch_a_first_key_changes_the_mapping(folder, closer, monkeypatch):
    """The planted fault: with no switch at the start, the first key sent
    changes the keyboard mapping, the second no more."""
    monkeypatch.setattr(XServer, '_switch_keyboard', lambda self: None)
    server = closer.enter_context(XServer(folder, 640, 480))
    assert mapping_changes_from_a_key(server), 'the first key on a new display did not switch its keyboard'
    assert not mapping_changes_from_a_key(server), 'a second key switched the keyboard again'


def test_weston_leaves_a_display_another_server_takes(make_wayland, closer, monkeypatch):
    """Another server takes the display weston chooses after the harness
    looked (here a bare socket, as a testbed's neighbour on the same network
    holds it, with no lock file where weston looks): weston's X server ends
    up on another display (weston moves on by itself, or the harness starts
    it again), where X clients meet weston's own window manager. (Which
    display weston tries first depends on the tests beside this one.)"""
    number = next((display for display in range(64) if not os.path.exists(f'/tmp/.X{display}-lock')), None)
    assert number is not None, 'no display without a lock file'
    held = f':{number}'
    neighbour = closer.enter_context(socket.socket(socket.AF_UNIX, socket.SOCK_STREAM))
    try:
        neighbour.bind(f'\0/tmp/.X11-unix/X{number}')
    except OSError:
        pass  # a server of the machine's holds it already
    # The harness looked before the neighbour came: this display, alone, it
    # takes as free.
    looked = Weston._held
    monkeypatch.setattr(Weston, '_held', staticmethod(lambda display: display != number and looked(display)))
    env, weston = make_wayland(xwayland=True)
    assert weston.x_display != held, f'weston\'s X server stayed on {held}, which another server holds'
    x_env = dict(env, DISPLAY=weston.x_display)

    def window_manager():
        check = subprocess.run(['xprop', '-root', '-notype', '_NET_SUPPORTING_WM_CHECK'], env=x_env,
                               capture_output=True, text=True, timeout=60).stdout
        if '#' not in check:
            return check
        return subprocess.run(['xprop', '-id', check.split()[-1], '-notype', '_NET_WM_NAME'], env=x_env,
                              capture_output=True, text=True, timeout=60).stdout
    wait_for(window_manager, f'weston\'s window manager on its X server {weston.x_display}',
             accept=lambda name: 'Weston WM' in name)
