"""Start-up where something is missing.

When no window can be opened, not even the error box, the program names the
cause in one line on standard error, after Qt's messages that explain it,
and exits with code 1, without a core dump. Where no font has Chinese
characters, start-up says so once on standard error and names the packages
that supply one; where one is installed it says nothing.
"""
import os
import re
import shutil
import subprocess

import pytest

from harness.x11 import XServer

NO_DISPLAY = 'no display could be reached'
NO_SUCH_PLUGIN = 'the Qt platform plugin "nosuchplatform" was not found; Qt has no platform plugin of that name'
XCB_MISSING = 'the Qt platform plugin "xcb" was not found; it comes with the Debian package libqt6gui6'


def run(argv, env):
    return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


def assert_cause(result, pattern):
    lines = result.stderr.strip('\n').split('\n')
    assert result.returncode == 1, f'exit code {result.returncode}; standard error:\n{result.stderr}'
    assert re.match(r'^[A-Za-z-]+: cannot open a window: ' + re.escape(pattern), lines[-1]), \
        f'the last line of standard error does not name the cause; standard error:\n{result.stderr}'


@pytest.mark.parametrize('display', [None, ':97'], ids=['no-display', 'unreachable-display'])
def test_no_display(display, program_path, base_env):
    env = dict(base_env)
    if display:
        env['DISPLAY'] = display
    assert_cause(run([program_path], env), NO_DISPLAY)


def test_unknown_plugin(program_path, base_env):
    result = run([program_path], dict(base_env, QT_QPA_PLATFORM='nosuchplatform'))
    assert_cause(result, NO_SUCH_PLUGIN)
    assert 'Could not find the Qt platform plugin "nosuchplatform"' in result.stderr, "Qt's own message is missing"


def test_plugins_missing(program_path, base_env, folder, closer):
    """A working display, but no platform plugins where Qt looks for them
    (a qt.conf points Qt at an empty folder)."""
    server = closer.enter_context(XServer(folder, 800, 600))
    app = os.path.join(folder, 'app')
    os.makedirs(os.path.join(app, 'plugins'))
    shutil.copy(program_path, os.path.join(app, 'quenlith'))
    with open(os.path.join(app, 'qt.conf'), 'w') as f:
        f.write(f'[Paths]\nPlugins = {app}/plugins\n')
    env = dict(base_env, DISPLAY=server.name, QT_QPA_PLATFORM='xcb')
    env.pop('QT_PLUGIN_PATH', None)
    assert_cause(run([os.path.join(app, 'quenlith')], env), XCB_MISSING)


FONT_MESSAGE = re.compile('no font with Chinese characters is installed.*fonts-wqy-microhei or fonts-noto-cjk')


def test_chinese_font_warning(scenario_path, base_env, folder):
    """The fonts are chosen by a fontconfig file of the test's own: DejaVu
    only, which has no Chinese characters; then the machine's own."""
    listed = run(['fc-list', '-f', '%{file}\n'], base_env).stdout.split('\n')
    dejavu = next((f for f in listed if f.endswith('/DejaVuSans.ttf')), None)
    assert dejavu, 'DejaVu Sans is not installed (Debian package fonts-dejavu-core)'
    fonts, cache = os.path.join(folder, 'fonts'), os.path.join(folder, 'cache')
    os.makedirs(fonts)
    os.symlink(dejavu, os.path.join(fonts, 'DejaVuSans.ttf'))
    conf = os.path.join(folder, 'fonts.conf')
    with open(conf, 'w') as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                f'<fontconfig><dir>{fonts}</dir><cachedir>{cache}</cachedir></fontconfig>\n')
    env = dict(base_env, QT_QPA_PLATFORM='offscreen')

    without = run([scenario_path, 'exit-button'], dict(env, FONTCONFIG_FILE=conf))
    assert without.returncode == 0, without.stdout + without.stderr
    assert len(FONT_MESSAGE.findall(without.stderr)) == 1, \
        f'without a Chinese font the message should come once; standard error:\n{without.stderr}'

    with_font = run([scenario_path, 'exit-button'], env)
    assert with_font.returncode == 0, with_font.stdout + with_font.stderr
    assert not FONT_MESSAGE.search(with_font.stderr), 'the message came though a Chinese font is installed'
