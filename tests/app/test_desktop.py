"""The desktop the system tests stand on: keys sent by xdotool reach the
window manager's grabs from the first one on.

The first key xdotool sends on a new X server switches the server's core
keyboard over to the XTEST device, and the server tells every client that
the keyboard mapping changed; openbox grabs its keys again when told, and a
key that comes in between goes past its grabs. The harness makes that
switch as it starts a server, so no test's key can meet it.
"""
import os
import subprocess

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
