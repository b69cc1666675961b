"""A Debian root of the test's own, unpacked from a tarball that
scripts/lib.sh's debian_root made from the machine's own apt sources: a
machine as a user has it, into which the package is installed with apt;
or the system the tests run on itself, where the package is installed
already (ThisSystem, an autopkgtest testbed).

Each command runs there through chroot, as root, in a mount namespace of
its own, where /proc, /dev, the X servers' sockets and the folders named
are mounted at the same paths as outside: the program in the root meets
the test's X server, compositor and buses as a program on that machine
would. The mounts end with the namespace, when its last process ends.
"""
import ctypes
import os
import shlex
import subprocess
import tempfile

from .closing import Closing
from .program import Program
from .waiting import wait_for

# What a desktop session gives a program, passed on into the root.
SESSION_VARIABLES = ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_RUNTIME_DIR', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_SESSION_TYPE',
                     'QT_QPA_PLATFORM', 'LC_ALL', 'LANG', 'LANGUAGE', 'LOCPATH', 'QT_SCALE_FACTOR')


def session_env(env, home='/root'):
    """The variables a program is started with: a plain PATH, the user's
    HOME, and the session's, from env."""
    return ['env', '-i', 'PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin', f'HOME={home}',
            *(f'{name}={env[name]}' for name in SESSION_VARIABLES if name in env)]

ENTER = '''set -e
root="$1"; shift
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
while [ "$1" != -- ]; do
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  shift
done
shift
exec chroot "$root" "$@"'''


def as_root(argv):
    return list(argv) if os.geteuid() == 0 else ['sudo', '--', *argv]


class Root(Closing):
    def __init__(self, tarball, work=None):
        self.path = tempfile.mkdtemp(prefix='quenlith-root-', dir=work)
        subprocess.run(as_root(['tar', '-C', self.path, '-xf', tarball]), check=True)
        subprocess.run(as_root(['cp', '/etc/resolv.conf', os.path.join(self.path, 'etc', 'resolv.conf')]), check=True)

    def command(self, argv, env=None, binds=()):
        """The argv that runs argv inside the root, with the session's
        variables of env, and binds (folders) mounted at their paths."""
        mounts = ['/tmp/.X11-unix', *binds]
        return as_root(['unshare', '--mount', '--propagation', 'private', 'sh', '-c', ENTER, 'sh', self.path, *mounts,
                        '--', *session_env(env or {}), *argv])

    def run(self, argv, env=None, binds=(), timeout=600, **kwargs):
        return subprocess.run(self.command(argv, env, binds), capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, **kwargs)

    def file(self, path):
        return os.path.join(self.path, path.lstrip('/'))

    def put(self, source, path):
        """Copies a file of the machine's into the root, at path."""
        subprocess.run(as_root(['cp', source, self.file(path)]), check=True)

    def close(self):
        subprocess.run(as_root(['rm', '-rf', '--one-file-system', self.path]), check=False)


class ThisSystem:
    """The system the tests run on, where the package is installed (an
    autopkgtest testbed): what Root offers, with no root around it."""

    def command(self, argv, env=None, binds=()):
        return [*session_env(env or {}, os.environ.get('HOME', '/root')), *argv]

    def run(self, argv, env=None, binds=(), timeout=600, **kwargs):
        return subprocess.run(self.command(argv, env, binds), capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL, **kwargs)

    def file(self, path):
        return path


def become_subreaper():
    """Makes this process the one that adopts its descendants' orphans
    (prctl PR_SET_CHILD_SUBREAPER): a program that a launcher started, and
    left when it ended, becomes this process's child, whose exit code it
    can read."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), 'prctl(PR_SET_CHILD_SUBREAPER) failed')


def adopted(name):
    """The pids of this process's children whose command is name."""
    me, found = os.getpid(), []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/status') as f:
                fields = dict(line.split(':', 1) for line in f if ':' in line)
        except OSError:
            continue
        if fields.get('Name', '').strip() == name and int(fields.get('PPid', '0')) == me:
            found.append(int(entry))
    return found


class AdoptedProgram(Closing):
    """A program a launcher started, adopted by this (subreaper) process:
    the same questions as harness.program.Program asks of its own."""

    def __init__(self, pid, name, stderr_path):
        self.pid, self.name, self.stderr_path = pid, name, stderr_path
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def running(self):
        return self.poll() is None

    def wait_end(self, seconds=20):
        return wait_for(self.poll, f'{self.name} (pid {self.pid}) to end', seconds, accept=lambda code: code is not None)

    def stderr(self):
        with open(self.stderr_path, encoding='utf-8', errors='replace') as f:
            return f.read()

    def close(self):
        if self.running():
            subprocess.run(as_root(['kill', str(self.pid)]), check=False)
            try:
                self.wait_end(10)
            except AssertionError:
                subprocess.run(as_root(['kill', '-KILL', str(self.pid)]), check=False)
                os.waitpid(self.pid, 0)


def entry_command(root, entry):
    """The command a desktop entry's Exec line names, its field codes (%f,
    %U...) left out, as a launcher runs it with no files to open."""
    with open(root.file(entry), encoding='utf-8') as f:
        lines = [line.split('=', 1)[1].strip() for line in f if line.startswith('Exec=')]
    if not lines:
        raise AssertionError(f'{entry} has no Exec line')
    return [word for word in shlex.split(lines[0]) if not (len(word) == 2 and word.startswith('%'))]


def launch_from_entry(root, entry, env, folder, name, binds=()):
    """Starts the program of a desktop entry in the root (a Root or
    ThisSystem) as a desktop's launcher does (gio launch), and adopts it
    once the launcher has ended. Where this process cannot adopt orphans
    (qemu-user, which runs a foreign testbed's programs, has no subreapers),
    it runs the entry's Exec line itself, as the launcher would, so that the
    program is its own child and its exit code can be read."""
    try:
        become_subreaper()
    except OSError:
        return Program(root.command(entry_command(root, entry), env, binds), dict(os.environ), folder, name)
    stderr_path = os.path.join(folder, f'{name}.stderr')
    with open(stderr_path, 'wb') as err:
        launcher = subprocess.run(root.command(['gio', 'launch', entry], env, binds), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=err, timeout=60)
    if launcher.returncode != 0:
        with open(stderr_path, encoding='utf-8', errors='replace') as f:
            raise AssertionError(f'gio launch {entry} ended with exit code {launcher.returncode}: {f.read()}')
    pids = wait_for(lambda: adopted(name), f'the program {name!r} that gio launch started, adopted by the test', 20)
    return AdoptedProgram(pids[0], name, stderr_path)
