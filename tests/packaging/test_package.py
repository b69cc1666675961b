"""What Debian's autopkgtest cannot check of the package (its tests,
debian/tests, run on a testbed where the package and the tests' own
dependencies are installed already, and end there): the package file
itself (lintian, the program's processor), and its install into, and
removal from, a machine that has none of what it brings: a fresh Debian
root (--root, a tarball of scripts/lib.sh's debian_root, with no font that
has Chinese characters), into which apt-get installs it. It must bring a
font with Chinese characters; then it is removed with whatever it brought
along, leaving none of its files and the root's package list as it was,
but for what a system may not lose (Essential or Protected), which apt
keeps. The root may be of another processor than the machine's: its
programs run under qemu-user.

    python3 -m pytest -c tests/pytest.ini tests/packaging/test_package.py --deb=PACKAGE --root=TARBALL

(scripts/package-test builds the package and the root and runs this, and
autopkgtest for the rest.) The tests run in order: the first installs the
package, the last removes it.
"""
import os
import struct
import subprocess

import pytest

from harness.root import Root

# apt fetches what the package brings into the root from the machine's own
# archive: these tests keep the machine's network (harness/isolation.py).
pytestmark = pytest.mark.network

HERE = os.path.dirname(os.path.abspath(__file__))
# What the ELF header of a program for each Debian architecture says: its
# class (1: 32-bit, 2: 64-bit), its machine, and the flags it must have
# (armhf: EF_ARM_ABI_FLOAT_HARD, floating-point arguments in registers).
ELF = {'amd64': (2, 62, 0), 'arm64': (2, 183, 0), 'armhf': (1, 40, 0x400), 'i386': (1, 3, 0)}


def packages(root):
    """Every package of the root with its state, so that one going from
    config-files to installed (or back) counts as a change."""
    got = root.run(['dpkg-query', '-W', '-f=${Package}:${Architecture} ${db:Status-Status}\n'])
    assert got.returncode == 0, got.stderr
    return sorted(got.stdout.splitlines())


def apt_get(root, *args):
    return root.run(['env', 'DEBIAN_FRONTEND=noninteractive', 'apt-get', '-y', '-q', *args], timeout=1200)


def chinese_fonts(root):
    got = root.run(['fc-list', ':lang=zh', 'family'])
    assert got.returncode == 0, f'fc-list failed in the root: {got.stderr}'
    return sorted(set(got.stdout.split('\n')) - {''})


class Installed:
    def __init__(self, root, deb):
        self.root, self.deb = root, deb
        self.files = [line.split()[5][1:] for line in subprocess.run(
            ['dpkg-deb', '-c', deb], capture_output=True, text=True, check=True).stdout.splitlines()
            if not line.split()[5].endswith('/')]
        update = apt_get(root, 'update')
        assert update.returncode == 0, f'apt-get update failed in the root:\n{update.stdout}{update.stderr}'
        self.fonts_before = chinese_fonts(root)
        self.before = packages(root)
        root.put(deb, '/tmp/' + os.path.basename(deb))
        self.install = apt_get(root, 'install', '/tmp/' + os.path.basename(deb))
        self.brought = [p.split(' ')[0] for p in sorted(set(packages(root)) - set(self.before))
                        if not p.startswith('quenlith:')]
        self.removed = None

    def remove(self):
        """Purges the package and what it brought, but what the system may
        not lose (Essential or Protected: Debian 13's systemd, which its
        D-Bus user session brings) with what that depends on, which apt
        keeps: self.kept."""
        if self.removed is None:
            self.kept = []
            if self.brought:
                fields = self.root.run(['dpkg-query', '-W', '-f=${Package}:${Architecture} ${Essential}${Protected}\n',
                                        *self.brought])
                assert fields.returncode == 0, fields.stderr
                essential = [line.split(' ')[0] for line in fields.stdout.splitlines() if 'yes' in line]
                needed = self.root.run(['apt-cache', 'depends', '--recurse', '--installed', '--no-recommends',
                                        '--no-suggests', '--no-conflicts', '--no-breaks', '--no-replaces',
                                        '--no-enhances', *essential]).stdout.splitlines() if essential else []
                names = {line.strip() for line in needed if not line.startswith(' ')}
                self.kept = [p for p in self.brought if p in names or p.split(':')[0] in names]
            self.removed = apt_get(self.root, 'purge', 'quenlith', *(p for p in self.brought if p not in self.kept))
        return self.removed


@pytest.fixture(scope='module')
def installed(pytestconfig):
    deb, tarball = pytestconfig.getoption('deb'), pytestconfig.getoption('root')
    if not deb or not tarball:
        pytest.fail('--deb and --root are needed: the package, and the tarball of the root to install it into')
    root = Root(tarball)
    try:
        own = root.run(['dpkg', '--print-architecture']).stdout.strip()
        assert own == package_architecture(deb), f'a package for {package_architecture(deb)} in a root of {own}'
        yield Installed(root, os.path.abspath(deb))
    finally:
        root.close()


def test_own_checks(pytestconfig):
    """lintian without errors or warnings, the licence named, stripped
    programs, a manual page that renders cleanly."""
    result = subprocess.run([os.path.join(HERE, 'packaging_test.sh'), 'deb', pytestconfig.getoption('deb')],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def package_architecture(deb):
    return subprocess.run(['dpkg-deb', '-f', deb, 'Architecture'], capture_output=True, text=True,
                          check=True).stdout.strip()


def test_program_of_its_architecture(pytestconfig):
    deb = pytestconfig.getoption('deb')
    arch = package_architecture(deb)
    files = subprocess.run(['dpkg-deb', '--fsys-tarfile', deb], capture_output=True, check=True).stdout
    program = subprocess.run(['tar', '-xO', './usr/bin/quenlith'], input=files, capture_output=True,
                             check=True).stdout
    assert program[:4] == b'\x7fELF', f'/usr/bin/quenlith is no ELF program: {program[:16]!r}'
    elf_class, machine = program[4], struct.unpack_from('<H', program, 18)[0]
    flags = struct.unpack_from('<I', program, 36 if elf_class == 1 else 48)[0]
    want_class, want_machine, want_flags = ELF[arch]
    assert (elf_class, machine, flags & want_flags) == (want_class, want_machine, want_flags), \
        f'a package for {arch} holds a program of ELF class {elf_class}, machine {machine}, flags {flags:#x}'


def test_installs_with_a_chinese_font(installed):
    assert installed.fonts_before == [], f'the fresh root has Chinese fonts already: {installed.fonts_before}'
    assert installed.install.returncode == 0 and os.access(installed.root.file('/usr/bin/quenlith'), os.X_OK), \
        f'apt-get could not install it:\n{installed.install.stdout}{installed.install.stderr}'
    fonts = chinese_fonts(installed.root)
    brought_fonts = [p for p in installed.brought if p.startswith('fonts-')]
    assert fonts, (f'the package brought no font with Chinese characters ({len(installed.brought)} packages came '
                   f'with it, these fonts among them: {brought_fonts})')


def test_no_wayland_platform_pulled_in(pytestconfig):
    """On a Wayland desktop Qt takes wayland where the user has qt6-wayland,
    and XWayland otherwise; the package brings no Wayland platform of its
    own."""
    fields = subprocess.run(['dpkg-deb', '-f', pytestconfig.getoption('deb'), 'Depends', 'Recommends'],
                            capture_output=True, text=True, check=True).stdout
    assert 'qt6-wayland' not in fields, fields


def test_removes_cleanly(installed):
    removed = installed.remove()
    assert removed.returncode == 0, f'apt-get could not remove it:\n{removed.stdout}{removed.stderr}'
    left = [f for f in installed.files if os.path.lexists(installed.root.file(f))]
    assert not left, f'files of the package left after its removal: {left}'
    now = packages(installed.root)
    kept = [p for p in now if p.split(' ')[0] in installed.kept]
    assert sorted(set(now) - set(kept)) == installed.before, \
        f'the root\'s package list changed: {sorted((set(now) - set(kept)) ^ set(installed.before))}'
