#!/usr/bin/python3
"""The program as a screen reader meets it: only through AT-SPI, with no
mouse, no keyboard and no screenshot: a separate process, as a screen
reader is. Started by test_accessibility.py, which provides the session
bus, the accessibility bus and the display.

    screen_reader.py LABEL focus|no-focus PROGRAM [ARGUMENT...]

Finds the program on the accessibility bus by name, walks its tree (roles,
names, states), presses 开始 through its action and reads every column
through the text interface, opens About through the menu item's action,
reads the box, presses OK, and ends the run through 退出's action: the exit
code must be 0 and nothing may have been written on stderr. What the
columns must read comes from the table the tests keep, the windows' names
and texts from the tests' table of what the windows show
(tests/expected/windows.json); the coefficients must also be the system
the engine solves (the probe named by QUENLITH_PROBE: iterate-probe
matrix), where a probe is named.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.expected import (accessible_name as expected_name, menu as expected_menu,  # noqa: E402
                              text as expected_text, title as expected_title)
from harness.forms import coefficient_rows_differ, matrix  # noqa: E402
from harness.program import expected_columns  # noqa: E402
from harness.waiting import WaitTimeout, wait_for as harness_wait_for  # noqa: E402

label, focus = sys.argv[1:3]
program = sys.argv[3:]
failures = 0
passed = 0
skipped = 0
# Where the display has no keyboard (weston's headless backend), no window
# has the keyboard focus: the focus is checked where it has one.
FOCUS_SKIP = None if focus == 'focus' else "this display has no keyboard, so no window has the focus there"


def check(condition, what):
    global failures, passed
    if condition:
        passed += 1
        print(f'ok ({label}): {what}')
    else:
        failures += 1
        print(f'FAILED ({label}): {what}')
    return condition


def check_focus(acc, what):
    global skipped
    if FOCUS_SKIP:
        skipped += 1
        print(f'skipped ({label}): {what}: {FOCUS_SKIP}')
        return
    check(acc is not None and wait_for(lambda: 'focused' in states(acc), f'the focus: {what}', 5) is not None, what)


def wait_for(find, what, seconds=20):
    """What find() gives once it is something, or None when the deadline
    passes; then the harness's wait names what it waited for and what it
    saw, in the reader's output."""
    try:
        return harness_wait_for(find, what, seconds, interval=0.1)
    except WaitTimeout as timeout:
        print(f'({label}) {timeout}')
        return None


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def find_all(acc, predicate):
    out = [acc] if predicate(acc) else []
    for child in children(acc):
        out += find_all(child, predicate)
    return out


# Roles by AT-SPI's numbers, not their names: at-spi2-core renamed some
# ("push button" is "button" from 2.50, the same role 43).
ROLES = {'frame': pyatspi.ROLE_FRAME, 'push button': pyatspi.ROLE_PUSH_BUTTON, 'text': pyatspi.ROLE_TEXT,
         'menu item': pyatspi.ROLE_MENU_ITEM, 'menu bar': pyatspi.ROLE_MENU_BAR, 'dialog': pyatspi.ROLE_DIALOG,
         'image': pyatspi.ROLE_IMAGE, 'label': pyatspi.ROLE_LABEL}


def has_role(acc, role):
    return acc.getRole() == ROLES[role]


def find(acc, role, name):
    found = find_all(acc, lambda a: has_role(a, role) and a.name == name)
    return found[0] if len(found) == 1 else None


def press(acc, action='Press'):
    actions = acc.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if not check(action in names, f'{acc.getRoleName()} "{acc.name}" offers the action {action} ({names})'):
        return False
    return actions.doAction(names.index(action))


def text_of(acc):
    return acc.queryText().getText(0, -1)


def the_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == 'quenlith':
            frames = [c for c in children(app) if has_role(c, 'frame')]
            if frames and find_all(frames[0], lambda a: a.name == expected_text('Form1', 'Button1')):
                return app
    return None


columns = [column.split('\n') for column in expected_columns()]

err = tempfile.TemporaryFile()
process = subprocess.Popen(program, stderr=err, env=dict(os.environ, LC_ALL='C.UTF-8'))
try:
    app = wait_for(the_app, 'the program on the accessibility bus as "quenlith"')
    if not check(app is not None, 'the program is on the accessibility bus as "quenlith"'):
        sys.exit(1)
    frame = [c for c in children(app) if has_role(c, 'frame')][0]
    check(frame.name == expected_title('Form1'), f'the main window is a frame named by its caption ({frame.name!r})')

    start = find(frame, 'push button', expected_text('Form1', 'Button1'))
    leave = find(frame, 'push button', expected_text('Form1', 'Button2'))
    check(start is not None and leave is not None, '开始 and 退出 are push buttons of those names')
    memos = [find(frame, 'text', f'x{i}') for i in range(1, 7)]
    check(all(memos), 'each column is a text named x1 to x6')
    check(all({'multi line', 'editable', 'focusable'} <= states(m) for m in memos if m),
          'each column is editable multi-line text')
    check(all(text_of(m) == f'x{i}' for i, m in enumerate(memos, 1) if m), 'each column reads its header')
    item = find(frame, 'menu item', expected_menu('Form1', 'N1'))
    check(item is not None and has_role(item.parent, 'menu bar'), '关于 is a menu item on the menu bar')
    check_focus(start, '开始 has the focus at start')

    # One press of Start: 13 new lines in each column, readable at once.
    press(start)
    got = wait_for(lambda: [text_of(m).split('\n') for m in memos] if
                   all(len(text_of(m).split('\n')) == 14 for m in memos) else None,
                   'each column to read 14 lines after one press', 5)
    check(got == columns, "after one press each column reads its header and the 13 texts of a press")

    # About through the menu item's action.
    press(item)
    box = wait_for(lambda: next((c for c in children(app) if has_role(c, 'dialog')
                                 and 'showing' in states(c)), None), 'a dialog showing', 10)
    if check(box is not None, 'About shows a dialog'):
        check(box.name == expected_title('AboutBox'), f'the dialog is named by its caption ({box.name!r})')
        picture = find_all(box, lambda a: has_role(a, 'image'))
        check(len(picture) == 1 and picture[0].name == expected_name('AboutBox', 'ProgramIcon'),
              f'the picture is named {expected_name("AboutBox", "ProgramIcon")!r}')
        labels = [a.name for a in find_all(box, lambda a: has_role(a, 'label'))]
        for name in ('ProductName', 'Version', 'Copyright', 'Comments', 'Label2'):
            wanted = expected_text('AboutBox', name)
            check(wanted in labels, f'{name} reads {wanted!r}, with its lines and its blanks (the labels read {labels!r})')
        read = expected_text('AboutBox', 'Comments') if expected_text('AboutBox', 'Comments') in labels else None
        if os.environ.get('QUENLITH_PROBE'):
            differ = coefficient_rows_differ(read or '', matrix(os.environ['QUENLITH_PROBE']))
            check(differ is None, f'the coefficients read are the system the engine solves ({differ or "they are"})')
        else:
            # An installed program's test (debian/tests) has no probe built:
            # the coefficients are held against the table above.
            skipped += 1
            print(f'skipped ({label}): the coefficients against the engine\'s system: no probe (QUENLITH_PROBE)')
        contact = find_all(box, lambda a: has_role(a, 'label') and a.name == expected_text('AboutBox', 'Label2'))
        check(len(contact) == 1, 'the contact label reads its four lines')
        address = find(box, 'text', expected_name('AboutBox', 'Edit1'))
        check(address is not None and 'read only' in states(address), 'the address field is read-only text named for what it holds')
        check(address is not None and text_of(address) == expected_text('AboutBox', 'Edit1'),
              'the address field holds no placeholder address')
        check_focus(address, 'the address field has the focus when the box first opens')
        ok = find(box, 'push button', expected_text('AboutBox', 'OKButton'))
        if check(ok is not None, 'OK is a push button'):
            press(ok)
            check(wait_for(lambda: 'showing' not in states(box) or box not in children(app), 'the box to hide',
                           5) is not None,
                  'OK hides the box')
    # The end of the run through 退出's action.
    press(leave)
    try:
        code = process.wait(10)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, f'退出 ends the run with exit code 0 ({code})')
finally:
    if process.poll() is None:
        process.kill()
        process.wait()
err.seek(0)
stderr = err.read().decode('utf-8', 'replace')
check(stderr == '', 'nothing on stderr' + (f': {stderr!r}' if stderr else ''))
print(f'accessibility ({label}): {passed} passed, {failures} failed, {skipped} skipped')
sys.exit(1 if failures else 0)
