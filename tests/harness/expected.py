"""What the program's windows show, from the tests' own table
(tests/expected/windows.json), never from the forms or the program: each
window's title, each control's place and text (a text of several lines
joined by line feeds), and the error box's title."""
import json
import os

TABLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'expected', 'windows.json')

with open(TABLE, encoding='utf-8') as _f:
    _table = json.load(_f)

ERROR_BOX_TITLE = _table['errorBoxTitle']


def window(name):
    """The table's entry for the window NAME (Form1, AboutBox)."""
    return _table['windows'][name]


def title(name):
    return window(name)['title']


def text(name, control):
    """CONTROL's text in the window NAME, its lines joined by line feeds."""
    entry = window(name)['controls'][control]
    return '\n'.join(entry['lines']) if 'lines' in entry else entry['text']


def accessible_name(name, control):
    """The name CONTROL of the window NAME gives assistive technology, where
    the table gives one (a picture's, a field's)."""
    return window(name)['controls'][control]['name']


def menu(name, item):
    """The text of the menu bar's item ITEM in the window NAME."""
    return window(name)['menu'][item]


def place(name, control):
    """CONTROL's left, top, width and height in its parent's client area."""
    return tuple(window(name)['controls'][control]['place'])
