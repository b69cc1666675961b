"""An X server, a window manager and the windows on them, as a person and a
window manager see them: read through python-xlib (the EWMH properties, the
tree, the input focus), with real input from xdotool and the clipboard
through xclip."""
import os
import select
import subprocess
import time

from Xlib import X, display as xdisplay, error as xerror

from .closing import Closing
from .waiting import wait_for, wait_equal

# What the tests ask of a window manager: to activate a window, to report
# its frame, to list the windows it manages.
NEEDED_ATOMS = ('_NET_ACTIVE_WINDOW', '_NET_FRAME_EXTENTS', '_NET_CLIENT_LIST', '_NET_WM_NAME')

WINDOW_MANAGERS = {
    'openbox': ['openbox'],
    'metacity': ['metacity', '--replace'],
    'xfwm4': ['xfwm4', '--replace', '--compositor=off'],
}


def start_logged(argv, log_path, env, **kwargs):
    log = open(log_path, 'wb')
    try:
        return subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env, **kwargs)
    finally:
        log.close()


def stop(process, seconds=10):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def read_line_from(fd, what, seconds):
    """The first line written to a pipe, waiting for it with a deadline."""
    data = b''
    deadline = time.monotonic() + seconds
    while not data.endswith(b'\n'):
        left = deadline - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        if not ready:
            raise AssertionError(f'waited {seconds} s for {what}; it had written {data!r}')
        chunk = os.read(fd, 64)
        if not chunk:
            raise AssertionError(f'{what}: the pipe closed after {data!r}')
        data += chunk
    return data.decode().strip()


class XServer(Closing):
    """Xvfb on a display it finds free itself and names (-displayfd): the
    first free in the session's own namespaces (harness/isolation.py), so
    that it never meets another session's."""

    def __init__(self, folder, width, height):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        try:
            try:
                self.process = start_logged(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                                             f'{width}x{height}x24', '-nolisten', 'tcp'],
                                            os.path.join(folder, 'xvfb.log'), os.environ.copy(), pass_fds=(write_end,))
            finally:
                os.close(write_end)
            # A server that fails to start up fully goes at once: no fixture
            # holds it yet.
            try:
                self.name = ':' + read_line_from(read_end, 'Xvfb to name its display', 30)
                self.x = X11(self.name)
                self._switch_keyboard()
            except BaseException:
                stop(self.process)
                raise
        finally:
            os.close(read_end)

    def _switch_keyboard(self):
        """The first key xdotool sends (through XTEST) switches the server's
        core keyboard over to the XTEST device, and the server tells every
        client that the keyboard mapping changed (MappingNotify). A window
        manager grabs its keys again on that (openbox does), and a key that
        comes in between goes past its grab: a first Alt+F4 went to the
        program and closed nothing. So that switch is made here, with one
        Shift, before anything else runs on the display, and waited for."""
        subprocess.run(['xdotool', 'key', 'shift'], env=dict(os.environ, DISPLAY=self.name), check=True,
                       capture_output=True, timeout=60)
        wait_for(self.x.keyboard_mapping_changed, f"{self.name} to report its keyboard's switch to XTEST's device "
                 '(MappingNotify)', 20)

    def close(self):
        self.x.close()
        stop(self.process)


class X11:
    """One connection to an X server, and what the tests read through it."""

    def __init__(self, name):
        self.name = name
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self._atoms = {}

    def close(self):
        self.d.close()

    def keyboard_mapping_changed(self):
        """Whether the server has said, since the last call, that the
        keyboard mapping changed. (No test reads other events here.)"""
        changed = False
        while self.d.pending_events():
            event = self.d.next_event()
            changed = changed or (event.type == X.MappingNotify and event.request == X.MappingKeyboard)
        return changed

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def window(self, wid):
        return self.d.create_resource_object('window', wid)

    def prop(self, window, name):
        """A property's value: a list of numbers, or a string for text."""
        try:
            got = window.get_full_property(self.atom(name), X.AnyPropertyType)
        except xerror.XError:
            return None
        if got is None:
            return None
        if got.format == 8:
            value = got.value
            return value.decode('utf-8', 'replace') if isinstance(value, bytes) else value
        return list(got.value)

    def title(self, window):
        return self.prop(window, '_NET_WM_NAME') or self.prop(window, 'WM_NAME')

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except xerror.XError:
            return False

    def all_windows(self, window=None):
        window = window or self.root
        try:
            children = window.query_tree().children
        except xerror.XError:
            return []
        found = []
        for child in children:
            found.append(child)
            found += self.all_windows(child)
        return found

    def find(self, title):
        """The viewable windows of that exact title, by id."""
        return [w.id for w in self.all_windows() if self.viewable(w) and self.title(w) == title]

    def wait_window(self, title, seconds=30):
        found = wait_for(lambda: self.find(title), f'a window titled {title!r} to be mapped and viewable', seconds)
        return found[0]

    def wait_gone(self, title, seconds=20):
        wait_equal(lambda: self.find(title), [], f'no window titled {title!r} to be viewable', seconds)

    def active(self):
        value = self.prop(self.root, '_NET_ACTIVE_WINDOW')
        return value[0] if value else None

    def focus_in(self, wid):
        """Whether the keyboard focus is on the window or inside it."""
        focus = self.d.get_input_focus().focus
        try:
            while not isinstance(focus, int) and focus.id != self.root.id:
                if focus.id == wid:
                    return True
                focus = focus.query_tree().parent
        except xerror.XError:
            pass
        return False

    def client_area(self, wid):
        window = self.window(wid)
        geometry = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        return (-at.x, -at.y, geometry.width, geometry.height)

    def frame(self, wid):
        """The outer frame (left, top, width, height): the client area grown
        by the frame extents the window manager reports, or None while it
        reports none."""
        extents = self.prop(self.window(wid), '_NET_FRAME_EXTENTS')
        if not extents or len(extents) != 4:
            return None
        left, right, top, bottom = extents
        x, y, w, h = self.client_area(wid)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def pixels(self, wid, x, y, width, height):
        """The colours a window shows in a rectangle of its own, as (red,
        green, blue) rows, read from the X server (a 24-bit TrueColor
        screen, as the harness's Xvfb has)."""
        image = self.window(wid).get_image(x, y, width, height, X.ZPixmap, 0xffffffff)
        data = image.data
        step = len(data) // (width * height)
        return [[(data[(r * width + c) * step + 2], data[(r * width + c) * step + 1], data[(r * width + c) * step])
                 for c in range(width)] for r in range(height)]

    def wait_drawn(self, wid, x, y, width, height, what, seconds=20):
        """The pixels of a rectangle of a window (as pixels() gives them) once
        the program has drawn it: more than one colour, and the same in two
        reads in a row. A window just mapped shows what the screen showed
        there until its first paint reaches the server, so this tells only a
        window mapped over the bare root (one colour) apart from its paint."""
        last = []

        def probe():
            now = self.pixels(wid, x, y, width, height)
            steady = bool(last) and last[-1] == now
            last[:] = [now]
            return steady, len({p for row in now for p in row}), now

        seen = wait_for(probe, f'{what} to be drawn (steady over two reads, and the number of its colours more '
                        'than one)', seconds, accept=lambda seen: seen[0] and seen[1] > 1)
        return seen[2]

    def screen_size(self):
        screen = self.d.screen()
        return screen.width_in_pixels, screen.height_in_pixels


class WindowManager(Closing):
    """A real window manager, ready only when it lists what the tests use in
    _NET_SUPPORTED and has framed and listed a window of its own."""

    def __init__(self, name, desktop):
        self.name = name
        self.desktop = desktop
        command = WINDOW_MANAGERS[name]
        self.process = start_logged(command, os.path.join(desktop.folder, f'{name}.log'), desktop.env)
        self._wait_ready()

    def _supporting(self):
        x = self.desktop.x
        check = x.prop(x.root, '_NET_SUPPORTING_WM_CHECK')
        if not check:
            return None
        # The check window names itself: a stale property of a window
        # manager that has gone does not.
        own = x.prop(x.window(check[0]), '_NET_SUPPORTING_WM_CHECK')
        return check[0] if own == check else None

    def _wait_ready(self):
        x = self.desktop.x

        def alive():
            if self.process.poll() is not None:
                raise AssertionError(f'{self.name} ended with exit code {self.process.returncode} before it was ready')
            return True

        wait_for(lambda: alive() and self._supporting(), f'{self.name} to announce itself (_NET_SUPPORTING_WM_CHECK)', 30)
        needed = {x.atom(a): a for a in NEEDED_ATOMS}

        def missing():
            alive()
            supported = set(x.prop(x.root, '_NET_SUPPORTED') or [])
            return sorted(name for atom, name in needed.items() if atom not in supported)

        wait_equal(missing, [], f'{self.name} to list {", ".join(NEEDED_ATOMS)} in _NET_SUPPORTED', 30)
        # A window of the harness's own: mapped, then framed and listed.
        probe = x.root.create_window(10, 10, 120, 80, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent)
        probe.change_property(x.atom('_NET_WM_NAME'), x.atom('UTF8_STRING'), 8, b'quenlith-harness-probe')

        def managed():
            alive()
            # A window manager may set its properties before it handles the
            # requests to map windows, and drop those that come before: the
            # request is made again until the window is viewable (a map
            # request for a window that is mapped does nothing).
            if not x.viewable(probe):
                probe.map()
                x.d.flush()
            return {'listed in _NET_CLIENT_LIST': probe.id in (x.prop(x.root, '_NET_CLIENT_LIST') or []),
                    'frame extents': x.prop(probe, '_NET_FRAME_EXTENTS'), 'viewable': x.viewable(probe)}

        wait_for(managed, f'{self.name} to frame, list and map a window', 30,
                 accept=lambda seen: all(seen.values()))
        probe.destroy()
        x.d.flush()
        wait_for(lambda: probe.id not in (x.prop(x.root, '_NET_CLIENT_LIST') or []),
                 f'{self.name} to forget the harness window it managed', 30)

    def close(self):
        stop(self.process)


class Desktop:
    """What a test does on one X display: run programs there, send real
    input (xdotool), use the clipboard (xclip), take screenshots."""

    def __init__(self, folder, xserver, env):
        self.folder = folder
        self.xserver = xserver
        self.x = xserver.x
        self.env = dict(env, DISPLAY=xserver.name)

    def run(self, *argv, **kwargs):
        return subprocess.run(list(argv), env=self.env, check=True, capture_output=True, timeout=60, **kwargs)

    def xdotool(self, *args):
        self.run('xdotool', *[str(a) for a in args])

    def key(self, *keys):
        self.xdotool('key', *keys)

    def click(self, wid, x, y, repeat=1):
        self.xdotool('mousemove', '--window', wid, x, y, 'click', '--repeat', repeat, '--delay', 80, 1)

    def activate(self, wid):
        """Asks the window manager to activate the window, and waits until it
        is the active window and has the keyboard focus."""
        self.xdotool('windowactivate', wid)
        wait_for(lambda: self.x.active() == wid and self.x.focus_in(wid),
                 f'window {wid:#x} to be active with the keyboard focus', 20)

    def set_selection(self, text, selection='clipboard'):
        # xclip takes the selection, then goes on in the background to serve
        # it until another client takes it.
        subprocess.run(['xclip', '-selection', selection, '-i'], input=text.encode(), env=self.env, check=True,
                       timeout=20, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def selection(self, selection='clipboard'):
        got = subprocess.run(['xclip', '-selection', selection, '-o'], env=self.env, capture_output=True, timeout=20)
        return got.stdout.decode('utf-8', 'replace').replace('\r', '') if got.returncode == 0 else None

    def copy(self, *actions, seconds=20):
        """Runs the xdotool actions that end in a copy, and returns the
        clipboard once the copy has replaced what it held before."""
        sentinel = f'quenlith-harness-nothing-copied-{time.monotonic_ns()}'
        self.set_selection(sentinel)
        for action in actions:
            self.xdotool(*action)
        return wait_for(self.selection, 'the clipboard to take what was copied', seconds,
                        accept=lambda got: got is not None and got != sentinel)

    def screenshot(self, wid, path):
        self.run('import', '-window', hex(wid) if wid != 'root' else 'root', path)
