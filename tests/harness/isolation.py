"""Each desktop session of the system tests apart from every other: the
test process enters namespaces of its own before it starts anything, and
every server, window manager, bus and program it starts inherits them.

- A network namespace, with its own loopback up: the abstract sockets an X
  server listens on (@/tmp/.X11-unix/X0) and the D-Bus and Wayland sockets
  of that kind are the network namespace's, so no session reaches another's
  server, whatever display number each chose.
- A mount namespace, private, with /tmp/.X11-unix of its own (a tmpfs), the
  folder where an X server also listens on the file system, and
  /var/lib/xkb of its own (a tmpfs), where an X server has xkbcomp write
  the keymap it compiles at start-up, in a file named by its display
  number only (server-0.xkm), reads it back and removes it: two servers
  on :0 of two sessions, starting together, met each other's file, and
  one failed to start ("Failed to compile keymap"). The tmpfs is writable
  there, so the server never falls back to the /tmp that sessions share.

So each session's X server takes the first display number free in its own
namespaces (Xvfb with -displayfd, weston's XWayland), and no lock, block or
second start is needed when sessions run side by side on one machine, or in
a root beside the machine's own (whose /tmp is the root's own but whose
network was the machine's).

The namespaces need root, or a user namespace where the kernel lets one be
made without it (the test process is then root inside it; a program under
qemu-user, whose threads keep it from a user namespace, runs them as root).
In a root entered by chroot, whose / is no mount point, each mount the
process sees is made private, and the tmpfs is checked to have reached no
other namespace.
"""
import ctypes
import errno
import os
import subprocess

CLONE_NEWNS = 0x00020000
CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18

_isolated = False

# Where an X server writes the keymap it compiles (xkbcomp's output), when
# it may write there.
KEYMAPS = '/var/lib/xkb'


def _libc():
    return ctypes.CDLL(None, use_errno=True)


def _check(result, what):
    if result != 0:
        code = ctypes.get_errno()
        raise OSError(code, f'{what}: {os.strerror(code)}')


def _map_user():
    """In a user namespace of the process's own: the user as root there."""
    uid, gid = os.getuid(), os.getgid()
    _check(_libc().unshare(CLONE_NEWUSER), 'a user namespace (unshare CLONE_NEWUSER)')
    with open('/proc/self/setgroups', 'w') as f:
        f.write('deny')
    with open('/proc/self/uid_map', 'w') as f:
        f.write(f'0 {uid} 1')
    with open('/proc/self/gid_map', 'w') as f:
        f.write(f'0 {gid} 1')


def _mounts():
    """The mounts this process sees, in the order they were mounted: each
    one's mount point (field 5 of /proc/self/mountinfo, its octal escapes
    undone) and its optional fields ("shared:N" and the like)."""
    with open('/proc/self/mountinfo', 'rb') as f:
        lines = [line.split() for line in f]
    return [(fields[4].decode('unicode_escape').encode('latin-1'),
             [tag.decode() for tag in fields[6:fields.index(b'-')]]) for fields in lines]


def _make_private(libc):
    """Nothing mounted here reaches the namespace this one came from. In a
    root entered by chroot the root is no mount point (EINVAL): there each
    mount the process sees is made private instead, and the mount that
    holds the root, which it cannot name, is checked by _propagation."""
    if libc.mount(b'none', b'/', None, MS_REC | MS_PRIVATE, None) == 0:
        return
    if ctypes.get_errno() != errno.EINVAL:
        _check(-1, 'the mounts made private')
    for point, _ in _mounts():
        libc.mount(b'none', point, None, MS_REC | MS_PRIVATE, None)


def _propagation(point):
    """The peer group the mount at POINT (the last, where mounts are stacked
    there) joined ("shared:N"), or None where it reaches no other
    namespace."""
    tags = [tags for at, tags in _mounts() if at == os.fsencode(point)]
    shared = [tag for tag in (tags[-1] if tags else []) if tag.startswith('shared:')]
    return shared[0] if shared else None


def _own_tmpfs(libc, point):
    """A tmpfs on POINT that no other namespace sees."""
    _check(libc.mount(b'tmpfs', point.encode(), b'tmpfs', 0, b'mode=1777'), f'a tmpfs of its own on {point}')
    shared = _propagation(point)
    if shared:
        libc.umount2(point.encode(), 0)
        raise OSError(errno.EPERM, f'the tmpfs on {point} reached another namespace ({shared}): '
                      'its mount could not be made private')


def isolate():
    """Moves this process into a network and a mount namespace of its own,
    as the module says; a second call does nothing. Call it before any
    thread or child is started."""
    global _isolated
    if _isolated:
        return
    libc = _libc()
    if os.geteuid() != 0:
        _map_user()
    _check(libc.unshare(CLONE_NEWNET | CLONE_NEWNS), 'a network and a mount namespace (unshare)')
    _make_private(libc)
    sockets = '/tmp/.X11-unix'
    os.makedirs(sockets, exist_ok=True)
    _own_tmpfs(libc, sockets)
    # Where no X server is installed the folder may be missing; where one
    # is, its package holds it.
    if os.path.isdir(KEYMAPS):
        _own_tmpfs(libc, KEYMAPS)
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True, capture_output=True, timeout=30)
    _isolated = True


def isolated():
    return _isolated
