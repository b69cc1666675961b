"""Where a person clicks in the program's windows, read from its forms
(ui/*.ui), and a column's text as a person copies it; and the system the
engine solves (iterate-probe matrix), for tests that compare the About
box's coefficients with it."""
import os
import subprocess
import xml.etree.ElementTree as ET

from .expected import text as expected_text

FORMS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), 'ui')


def _geometry(form, name):
    root = ET.parse(os.path.join(FORMS, form)).getroot()
    for node in root.iter('widget'):
        if node.get('name') == name:
            rect = node.find("property[@name='geometry']/rect")
            return tuple(int(rect.findtext(k)) for k in ('x', 'y', 'width', 'height'))
    raise KeyError(f'{form} has no widget {name} with a geometry')


def window_place(form, name):
    """The control NAME's left, top, width and height in its window's client
    area as the form lays it out (at 96 per inch): its own place, moved by
    the panels it stands in, and below the menu bar where the form has one."""
    root = ET.parse(os.path.join(FORMS, form)).getroot()
    window = root.find('widget')

    def path_to(node, trail):
        for child in node.findall('widget'):
            if child.get('name') == name:
                return trail + [child]
            found = path_to(child, trail + [child])
            if found:
                return found
        return None

    trail = path_to(window, [])
    if not trail:
        raise KeyError(f'{form} has no widget {name}')
    x, y, width, height = _geometry(form, name)
    for node in trail[:-1]:
        rect = node.find("property[@name='geometry']/rect")
        if rect is not None:
            x += int(rect.findtext('x'))
            y += int(rect.findtext('y'))
    bar = window.find("widget[@class='QMenuBar']")
    if bar is not None and trail[0] is not bar:
        y += _geometry(form, bar.get('name'))[3]
    return x, y, width, height


def window_scale(desktop, wid, form):
    """The scale a window of FORM was drawn at: its client area's height
    against the form's."""
    return desktop.x.client_area(wid)[3] / _geometry(form, ET.parse(os.path.join(FORMS, form)).getroot()
                                                    .find('widget').get('name'))[3]


def _scale(desktop, main):
    """The scale the main window was drawn at: its client area, the form's
    whole height with the menu bar at its top, against the form's."""
    return desktop.x.client_area(main)[3] / _geometry('Unit1.ui', 'Form1')[3]


def column_place(desktop, main, i):
    """Column x<i>'s left, top, width and height in the main window's
    client area, as the X server has it: the form's place below the menu
    bar, at the window's scale."""
    menu = _geometry('Unit1.ui', 'MainMenu1')[3]
    x, y, width, height = _geometry('Unit1.ui', f'Memo{i}')
    scale = _scale(desktop, main)
    return round(x * scale), round((menu + y) * scale), round(width * scale), round(height * scale)


def column_point(desktop, main, i):
    """The centre of column x<i> in the main window's client area."""
    x, y, width, height = column_place(desktop, main, i)
    return x + width // 2, y + height // 2


def menu_bar_point(desktop, main):
    """A point on the menu bar's first item (关于): near its left end, half
    way down the bar."""
    scale = _scale(desktop, main)
    return round(20 * scale), round(_geometry('Unit1.ui', 'MainMenu1')[3] / 2 * scale)


def column_text(desktop, main, i, seconds=20):
    """Column x<i>'s text, as a person copies it: a click in it, Ctrl+A and
    Ctrl+C, read from the clipboard once the copy has replaced what it held.
    SECONDS: how long one copy may take to come (a caller that makes it
    again where a click or key was lost gives each a short while)."""
    x, y = column_point(desktop, main, i)
    return desktop.copy(('mousemove', '--window', main, x, y, 'click', 1), ('key', 'ctrl+a', 'ctrl+c'),
                        seconds=seconds)


def entry_field(key, entry=os.path.join(os.path.dirname(FORMS), 'packaging', 'linux', 'org.quenlith.quenlith.desktop')):
    """The value of KEY in the desktop entry's [Desktop Entry] group."""
    with open(entry, encoding='utf-8') as f:
        for line in f:
            if line.startswith(f'{key}='):
                return line.strip().split('=', 1)[1]
    return None


def matrix(probe):
    """The engine's matrix, row by row (iterate-probe matrix)."""
    out = subprocess.run([probe, 'matrix'], check=True, capture_output=True, text=True).stdout
    return [[float(a) for a in line.split()] for line in out.strip().split('\n')]


def coefficient_rows_differ(comments, rows):
    """Where the rows under the About box's heading differ from the matrix:
    row i must hold a_ij from its first entry that is not 0 to its last, in
    order. None when they agree."""
    lines = comments.split('\n')
    if len(lines) != 8 or lines[0] != expected_text('AboutBox', 'Comments').split('\n')[0]:
        return f'the coefficients are not the heading and seven lines: {lines!r}'
    for i, row in enumerate(rows, 1):
        nonzero = [j for j, a in enumerate(row) if a != 0]
        band = row[nonzero[0]:nonzero[-1] + 1]
        try:
            shown = [float(n) for n in lines[i].split()]
        except ValueError:
            return f'row {i} is not numbers: {lines[i]!r}'
        if shown != band:
            return f'row {i} shows {lines[i]!r}, where the system solved has {band}'
    return None
