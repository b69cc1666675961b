"""The program as a person meets it: a real window in a real X server (Xvfb)
under a real window manager (openbox, metacity or xfwm4: they differ in how
they frame, place and report windows), on a screen of a common size.

The whole visit: the main window lies on the screen; Start by keyboard
fills the columns with the engine's texts; Ctrl+Z in a column takes none of
them back; a double-click on a value and Ctrl+C copy the whole value; F10 and Enter open the About box, whose
outer frame is centred on the screen; minimised by the window manager, the
box comes back where it was when About is chosen; Enter hides it; Exit by
keyboard ends the program with code 0. At Qt's scale factor 2 the main
window, frame included, lies on the screen. With no window manager at all
the About box is centred by its client area and stays there.

The user's locale: every value shows the locale's separator where it is
one byte ("," under German, the middle dot under a locale in ISO-8859-1),
"." where it is of several bytes or none at all (a locale's bad data, under
which the program starts all the same). And the focus: however
the About box is closed (OK by mouse, Space on OK, Enter in the address
field, the window manager's close), the main window has it back on Start,
so that Space presses Start again.
"""
import os
import subprocess
import time

import pytest

from harness.forms import column_place, column_point, column_text, entry_field, menu_bar_point
from harness.program import ABOUT_TITLE, MAIN_TITLE, expected_columns
from harness.waiting import wait_equal, wait_for
from harness.x11 import WINDOW_MANAGERS

SCREENS = {'1280x1024': (1280, 1024), '1920x1080': (1920, 1080)}


def start_main_window(desktop, launch, program, extra_env=None):
    process = launch([program], dict(desktop.env, **(extra_env or {})))
    main = desktop.x.wait_window(MAIN_TITLE)
    desktop.activate(main)
    return process, main


def centred(frame, screen):
    """Whether an outer frame (left, top, width, height) is centred on the
    screen, within 2 pixels."""
    if frame is None:
        return False
    left, top, width, height = frame
    return abs((screen[0] - width) // 2 - left) <= 2 and abs((screen[1] - height) // 2 - top) <= 2


def on_screen(frame, screen):
    if frame is None:
        return False
    left, top, width, height = frame
    return left >= 0 and top >= 0 and left + width <= screen[0] and top + height <= screen[1]


CASES = [(wm, screen) for wm in WINDOW_MANAGERS for screen in SCREENS]


@pytest.mark.parametrize('wm,screen', CASES, ids=[f'{wm}-{screen}' for wm, screen in CASES])
def test_person_view(wm, screen, make_desktop, launch, program_path, columns, artifacts):
    size = SCREENS[screen]
    desktop = make_desktop(*size, wm=wm)
    x = desktop.x
    process, main = start_main_window(desktop, launch, program_path)
    # The desktop finds the window's entry by its class (on X11, WM_CLASS
    # against the entry's StartupWMClass): its icon and name in the task bar.
    wm_class = x.window(main).get_wm_class()
    assert wm_class and wm_class[1] == entry_field('StartupWMClass'), \
        f'the window\'s class {wm_class!r} is not its entry\'s StartupWMClass {entry_field("StartupWMClass")!r}'
    # The whole window where a person sees it, whatever the manager's way.
    wait_for(lambda: x.frame(main), f'the main window\'s outer frame (left, top, width, height) to lie on the '
             f'{screen} screen', 20, accept=lambda frame: on_screen(frame, size))

    # Start has the focus: Space presses it.
    desktop.key('space')
    wait_equal(lambda: column_text(desktop, main, 1), columns[0], 'column x1 to hold its header and 13 values')
    desktop.screenshot(main, os.path.join(artifacts, f'main-window-{screen}-{wm}.png'))

    # Ctrl+Z in two columns: the values Start appended are not the user's
    # edits. The copies below come after the keys in the program's input.
    for i in (1, 6):
        desktop.click(main, *column_point(desktop, main, i))
        desktop.key('ctrl+End', 'ctrl+z', 'ctrl+z', 'ctrl+z')
    for i in range(1, 7):
        assert column_text(desktop, main, i) == columns[i - 1], f'after Ctrl+Z column x{i} lost values'

    # A double-click on a value selects all of it, and Ctrl+C copies it.
    # Which height hits the first value depends on the font, so the heights
    # below the header are tried in turn; the program owns the primary
    # selection (the column selected above), so reading it is a round trip
    # through the program's input, after the double-click and the copy.
    values = columns[0].split('\n')[1:]
    desktop.click(main, *column_point(desktop, main, 2))
    desktop.key('ctrl+a')
    selected = None
    left, top = column_place(desktop, main, 1)[:2]
    for y in range(top + 1, top + 52, 3):
        sentinel = f'nothing-{y}'
        desktop.set_selection(sentinel)
        desktop.click(main, left + 24, y, repeat=2)
        desktop.key('ctrl+c')
        desktop.selection('primary')
        got = desktop.selection()
        if got not in (sentinel, 'x1', '', None):
            selected = got
            break
    assert selected in values, f'a double-click on a value of column x1 selected {selected!r}'

    # F10 highlights the menu bar's first item; Enter chooses it: the About box.
    desktop.key('F10')
    desktop.key('Return')
    about = x.wait_window(ABOUT_TITLE, 20)
    desktop.activate(about)

    # Its outer frame (title bar and borders, as the window manager reports
    # them) is centred on the screen, within 2 pixels.
    frame = wait_for(lambda: x.frame(about), f'the About box\'s outer frame (left, top, width, height) to be centred '
                     f'on the {screen} screen', 20, accept=lambda frame: centred(frame, size))
    desktop.screenshot(about, os.path.join(artifacts, f'about-box-{screen}-{wm}.png'))

    # Minimised by the window manager, the box comes back where it was when
    # About is chosen from the menu bar.
    desktop.xdotool('windowminimize', about)
    x.wait_gone(ABOUT_TITLE)
    desktop.activate(main)
    desktop.click(main, *menu_bar_point(desktop, main))
    assert x.wait_window(ABOUT_TITLE, 20) == about, 'About brought back another window'
    wait_equal(lambda: x.frame(about), frame, 'the About box to come back where it was')

    desktop.activate(about)
    desktop.key('Return')
    x.wait_gone(ABOUT_TITLE)

    # Exit by keyboard: from column x1, Shift+Tab reaches Exit.
    desktop.activate(main)
    desktop.click(main, *column_point(desktop, main, 1))
    desktop.key('shift+Tab', 'space')
    assert process.wait_end() == 0, 'Exit ended the program with a non-zero code'


def test_scale_2(make_desktop, launch, program_path, artifacts):
    """At Qt's scale factor 2 on a 1920 x 1080 screen the main window, frame
    included, lies on the screen."""
    size = SCREENS['1920x1080']
    desktop = make_desktop(*size, wm='openbox')
    process, main = start_main_window(desktop, launch, program_path, {'QT_SCALE_FACTOR': '2'})

    wait_for(lambda: desktop.x.frame(main), 'the main window\'s outer frame (left, top, width, height) to lie on the '
             '1920x1080 screen', 20, accept=lambda frame: on_screen(frame, size))
    desktop.screenshot('root', os.path.join(artifacts, 'main-window-scale-2-1920x1080-openbox.png'))
    desktop.key('alt+F4')
    assert process.wait_end() == 0


def test_no_window_manager(make_desktop, launch, program_path):
    """With no window manager (an X server alone, as in a kiosk or a bare
    remote display) nothing reports a window's frame: the About box is
    centred by its client area and stays there, and the program works on."""
    desktop = make_desktop(1280, 1024)
    x = desktop.x
    process = launch([program_path], desktop.env)
    main = x.wait_window(MAIN_TITLE)
    # Without a window manager the keyboard goes to the window under the pointer.
    desktop.xdotool('mousemove', '--window', main, 400, 150)
    wait_for(lambda: getattr(x.root.query_pointer().child, 'id', 0) == main, 'the pointer to be over the main window')
    desktop.key('F10')
    desktop.key('Return')
    about = x.wait_window(ABOUT_TITLE, 20)

    def centred():
        left, top, width, height = x.client_area(about)
        return (left, top) if (left, top) == ((1280 - width) // 2, (1024 - height) // 2) else None

    place = wait_for(centred, 'the About box\'s client area to be centred on the 1280x1024 screen', 20)
    # The program waits a while for a frame that no window manager will
    # report (TForm::FrameWaitMilliseconds, 2 s), then stops waiting; that
    # end cannot be seen from outside, so the box is looked at again once
    # that time is well past.
    time.sleep(3)
    assert x.client_area(about)[:2] == place, 'the About box moved after its first showing'
    assert process.running(), 'the program ended'


def locale_decimal_point(locale, locales):
    """The decimal point of a locale compiled for the tests, as the C
    library reads it there, in the locale's own bytes (None if the library
    cannot load it)."""
    env = dict(os.environ, LC_ALL=locale, LOCPATH=locales)
    got = subprocess.run(['locale', 'decimal_point'], env=env, capture_output=True)
    return got.stdout.rstrip(b'\n') if got.returncode == 0 and not got.stderr else None


# The separator's edge cases as a user's locale gives them: the decimal
# point as the C library gives it there (bytes), and the separator the
# columns must show: the locale's own where it is one byte, "." where it is
# empty or of several bytes. Each locale is made by tests/make_test_locales.sh.
LOCALES = [
    ('de_DE.UTF-8', b',', ','),                # one byte
    ('ps_AF.UTF-8', '\u066b'.encode(), '.'),   # several bytes
    ('en_XA.UTF-8', b'', '.'),                 # none: the locale's bad data
    ('en_XB.ISO-8859-1', b'\xb7', '\u00b7'),    # one byte beyond ASCII: the middle dot in ISO-8859-1
]


@pytest.mark.parametrize('locale,point,separator', LOCALES, ids=[locale for locale, _, _ in LOCALES])
def test_decimal_separator(locale, point, separator, make_desktop, launch, program_path, test_locales):
    assert locale_decimal_point(locale, test_locales) == point, \
        f'{locale} from {test_locales} (tests/make_test_locales.sh makes it) has not the decimal point {point!r}'
    desktop = make_desktop(1280, 1024, wm='openbox')
    process, main = start_main_window(desktop, launch, program_path, {'LC_ALL': locale, 'LOCPATH': test_locales})
    desktop.key('space')
    wanted = expected_columns(separator)
    for i in range(1, 7):
        wait_equal(lambda: column_text(desktop, main, i), wanted[i - 1],
                   f'column x{i} to hold its header and 13 values with "{separator}" under {locale}')
    desktop.activate(main)
    desktop.click(main, *column_point(desktop, main, 1))
    desktop.key('shift+Tab', 'space')  # from column x1 back to Exit
    assert process.wait_end() == 0, f'the program under {locale} ended with a non-zero code: {process.stderr()!r}'


ABOUT_OK = (148, 200)  # OK's centre in the About box's client area, from the form


def close_about(desktop, about, how):
    if how == 'ok-by-mouse':
        desktop.click(about, *ABOUT_OK)
    elif how == 'space-on-ok':
        desktop.key('Tab', 'space')  # from the address field, where the box first puts the focus
    elif how == 'enter-in-address':
        desktop.key('Return')
    else:
        desktop.key('alt+F4')  # the window manager's close, as its close box


@pytest.mark.parametrize('how', ['ok-by-mouse', 'space-on-ok', 'enter-in-address', 'window-manager-close'])
def test_focus_after_about(how, make_desktop, launch, program_path, columns):
    desktop = make_desktop(1280, 1024, wm='openbox')
    x = desktop.x
    process, main = start_main_window(desktop, launch, program_path)
    desktop.key('space')  # Start has the focus at start
    wait_equal(lambda: column_text(desktop, main, 1), columns[0], 'column x1 to hold one press')
    # The copy above clicked in column x1: the focus goes back to Start,
    # which is where About is chosen from.
    desktop.key('shift+Tab', 'shift+Tab')
    desktop.key('F10')
    desktop.key('Return')
    about = x.wait_window(ABOUT_TITLE, 20)
    desktop.activate(about)
    close_about(desktop, about, how)
    x.wait_gone(ABOUT_TITLE)
    wait_for(lambda: x.active() == main and x.focus_in(main), 'the main window to be active again with the focus')
    desktop.key('space')
    two = '\n'.join([columns[0]] + columns[0].split('\n')[1:])
    def column_x1():
        if not process.running():
            return f'no column: the program had ended, with exit code {process.process.returncode}'
        return column_text(desktop, main, 1)

    wait_equal(column_x1, two,
               f'Space after the About box closed ({how}) to press Start again (column x1 with two presses)')
