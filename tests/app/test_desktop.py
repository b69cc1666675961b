"""The desktop the system tests stand on: keys sent by xdotool reach the
window manager's grabs from the first one on; each session's displays are
its own, and weston's X server too, and so are the keymaps their X
servers compile.

The first key xdotool sends on a new X server switches the server's core
keyboard over to the XTEST device, and the server tells every client that
the keyboard mapping changed; openbox grabs its keys again when told, and a
key that comes in between goes past its grabs. The harness makes that
switch as it starts a server, so no test's key can meet it.
"""
import os
import subprocess
import sys

import pytest

from harness.isolation import KEYMAPS
from harness.waiting import wait_for
from harness.x11 import X11, XServer, read_line_from, stop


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


# A neighbour session, as a test beside this one makes it: a process in
# namespaces of its own with an X server on the display number given, which
# writes that number to the descriptor given once it is ready.
NEIGHBOUR = """
import os, sys
sys.path.insert(0, sys.argv[3])
from harness.isolation import isolate
isolate()
os.execvp('Xvfb', ['Xvfb', ':' + sys.argv[1], '-displayfd', sys.argv[2], '-screen', '0', '640x480x24',
                   '-nolisten', 'tcp'])
"""


def test_sessions_see_only_their_own_displays(folder, closer, make_wayland):
    """A neighbour session holds the very display number this session's X
    server has, and the one weston's X server takes here, each in namespaces
    of its own: this session's clients reach this session's servers, and
    weston's X server is its own, with weston's window manager on it."""
    server = closer.enter_context(XServer(folder, 1280, 1024))
    tests = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    neighbours = []
    for number in (server.name[1:], str(int(server.name[1:]) + 1)):
        read_end, write_end = os.pipe()
        neighbour = subprocess.Popen([sys.executable, '-c', NEIGHBOUR, number, str(write_end), tests],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        neighbours.append(neighbour)
        closer.callback(stop, neighbour)
        os.close(write_end)
        try:
            assert read_line_from(read_end, f'the neighbour\'s X server to take display :{number}', 30) == number
        finally:
            os.close(read_end)
    assert X11(server.name).screen_size() == (1280, 1024), f'{server.name} reached the neighbour\'s server'

    env, weston = make_wayland(xwayland=True)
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
    assert all(n.poll() is None for n in neighbours), 'a neighbour\'s server ended: it did not hold its display'


# A neighbour session that holds the file each X server's compiled keymap
# goes to, for the first display numbers, as folders no server can write
# or remove, and keeps them until its standard input closes.
KEYMAP_BLOCKER = """
import os, sys
sys.path.insert(0, sys.argv[1])
from harness.isolation import KEYMAPS, isolate
isolate()
held = [os.path.join(KEYMAPS, f'server-{n}.xkm') for n in range(int(sys.argv[2]))]
for path in held:
    os.makedirs(os.path.join(path, 'held'))
print('ready', flush=True)
try:
    sys.stdin.read()
finally:
    for path in held:
        os.rmdir(os.path.join(path, 'held'))
        os.rmdir(path)
"""


def test_sessions_compile_keymaps_apart(folder, closer):
    """An X server has its keymap compiled to a file named by its display
    number alone, which the server of another session on the same number
    would meet: here a neighbour holds that file's name for the first
    display numbers, and this session's server still starts."""
    if not os.path.isdir(KEYMAPS):
        pytest.skip(f'{KEYMAPS} is missing: the X server writes its keymaps elsewhere')
    tests = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    neighbour = subprocess.Popen([sys.executable, '-c', KEYMAP_BLOCKER, tests, '8'], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)

    def release():
        neighbour.stdin.close()
        neighbour.wait(60)
    closer.callback(release)
    assert read_line_from(neighbour.stdout.fileno(), 'the neighbour to hold the keymaps\' names', 30) == 'ready'
    server = closer.enter_context(XServer(folder, 640, 480))
    assert int(server.name[1:]) < 8, f'{server.name} is past the numbers the neighbour holds'
