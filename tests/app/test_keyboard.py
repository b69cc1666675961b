"""Every key the windows handle, each on a real window (Xvfb and openbox,
keys sent through xdotool as a keyboard sends them): in the main window,
Space, Enter and the keypad's Enter on 开始, Tab from control to control,
F10 and a tap of Alt for the menu bar, Escape back from it; in the About
box, Enter and the keypad's Enter in the address field and on OK, Space on
OK, and Escape, which does nothing there.

Each case starts the program anew (the focus on 开始), sends its keys and
waits for what a person would see: a column filled by one press, the About
box shown or gone, a typed letter in a column, the program ended with code
0. A key that must do nothing is followed by one that does something seen,
whose effect shows only where the first did nothing.
"""
import pytest

from harness.forms import column_text
from harness.program import ABOUT_TITLE, MAIN_TITLE
from harness.waiting import wait_equal, wait_for
from test_person_view import start_main_window

# The main window's keys: the keys sent, and what then shows.
MAIN_CASES = [
    ('space-on-start', ['space'], 'one press'),
    ('enter-on-start', ['Return'], 'one press'),
    ('keypad-enter-on-start', ['KP_Enter'], 'one press'),
    ('tab-to-exit-then-space', ['Tab', 'space'], 'ended'),
    ('tab-tab-to-x1-then-typing', ['Tab', 'Tab', 'ctrl+End', 'q'], 'x1 typed'),
    ('f10-then-enter', ['F10', 'Return'], 'about'),
    ('alt-tapped-then-enter', ['alt', 'Return'], 'about'),
    ('f10-escape-then-space', ['F10', 'Escape', 'space'], 'one press'),
]

# The About box's keys, after F10 and Enter opened it with the focus in
# the address field.
ABOUT_CASES = [
    ('enter-in-address', ['Return'], 'gone'),
    ('keypad-enter-in-address', ['KP_Enter'], 'gone'),
    ('tab-to-ok-then-space', ['Tab', 'space'], 'gone'),
    ('tab-to-ok-then-enter', ['Tab', 'Return'], 'gone'),
    ('tab-to-ok-then-keypad-enter', ['Tab', 'KP_Enter'], 'gone'),
    # Escape does nothing: Enter after it hides the box. Had Escape hidden
    # it, Enter would have pressed 开始 in the main window instead.
    ('escape-does-nothing', ['Escape', 'Return'], 'gone'),
]


@pytest.mark.parametrize('keys,seen', [c[1:] for c in MAIN_CASES], ids=[c[0] for c in MAIN_CASES])
def test_main_window_key(keys, seen, make_desktop, launch, program_path, columns):
    desktop = make_desktop(1280, 1024, wm='openbox')
    process, main = start_main_window(desktop, launch, program_path)
    desktop.key(*keys)
    if seen == 'one press':
        wait_equal(lambda: column_text(desktop, main, 1), columns[0], f'{keys} to press 开始 once')
    elif seen == 'ended':
        assert process.wait_end() == 0, f'{keys} did not end the run with code 0'
        return
    elif seen == 'x1 typed':
        wait_equal(lambda: column_text(desktop, main, 1), 'x1q', f'{keys} to type "q" at the end of column x1')
    elif seen == 'about':
        desktop.x.wait_window(ABOUT_TITLE, 20)
        wait_equal(lambda: column_text(desktop, main, 1), 'x1', 'column x1 as it was: the keys pressed nothing else')
    assert process.running(), 'the program ended'


@pytest.mark.parametrize('keys', [c[1] for c in ABOUT_CASES], ids=[c[0] for c in ABOUT_CASES])
def test_about_box_key(keys, make_desktop, launch, program_path):
    desktop = make_desktop(1280, 1024, wm='openbox')
    x = desktop.x
    process, main = start_main_window(desktop, launch, program_path)
    desktop.key('F10', 'Return')
    about = x.wait_window(ABOUT_TITLE, 20)
    desktop.activate(about)
    desktop.key(*keys)
    x.wait_gone(ABOUT_TITLE)
    wait_for(lambda: x.active() == main and x.focus_in(main), 'the main window to be active again with the focus')
    # Nothing pressed 开始 on the way: the column holds its header alone.
    wait_equal(lambda: column_text(desktop, main, 1), 'x1', f'column x1 unchanged after {keys} in the About box')
    assert x.find(MAIN_TITLE) == [main]
    assert process.running(), 'the program ended'
