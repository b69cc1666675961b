"""The program under a person's own colours: the light palette Qt gives by
default, the darker scheme of qt6ct with Fusion, Qt's GTK theme with
Adwaita's dark variant, and a high-contrast palette of white on black
(written here as a qt6ct colour scheme), each a real platform theme the
program starts with, in a real window under openbox. What a person sees is
read from the window's own pixels:

- the About box's coefficients stand out from their ground at 4.5:1 or
  more, on the silver panel the form gives them;
- F10 changes what the main window shows (the menu bar's item lit), and
  so does the focus moving to OK in the About box (its focus frame, apart
  from its look as the default button).
"""
import os

import pytest

from harness.forms import window_place, window_scale
from harness.program import ABOUT_TITLE, MAIN_TITLE
from harness.waiting import wait_for

# qt6ct's order of a palette's roles in its colour schemes.
ROLES = ['WindowText', 'Button', 'Light', 'Midlight', 'Dark', 'Mid', 'Text', 'BrightText', 'ButtonText', 'Base',
         'Window', 'Shadow', 'Highlight', 'HighlightedText', 'Link', 'LinkVisited', 'AlternateBase', 'NoRole',
         'ToolTipBase', 'ToolTipText', 'PlaceholderText']
HIGH_CONTRAST = {'WindowText': '#ffffff', 'Button': '#000000', 'Light': '#ffffff', 'Midlight': '#c0c0c0',
                 'Dark': '#808080', 'Mid': '#808080', 'Text': '#ffffff', 'BrightText': '#ffff00',
                 'ButtonText': '#ffffff', 'Base': '#000000', 'Window': '#000000', 'Shadow': '#ffffff',
                 'Highlight': '#ffff00', 'HighlightedText': '#000000', 'Link': '#00ffff', 'LinkVisited': '#ff00ff',
                 'AlternateBase': '#202020', 'NoRole': '#000000', 'ToolTipBase': '#000000', 'ToolTipText': '#ffffff',
                 'PlaceholderText': '#c0c0c0'}


def qt6ct(folder, scheme):
    """The environment that has the program take qt6ct's SCHEME (a colour
    scheme file) with the Fusion style."""
    config = os.path.join(folder, 'config')
    os.makedirs(os.path.join(config, 'qt6ct'), exist_ok=True)
    with open(os.path.join(config, 'qt6ct', 'qt6ct.conf'), 'w') as f:
        f.write(f'[Appearance]\ncolor_scheme_path={scheme}\ncustom_palette=true\nstyle=Fusion\n')
    return {'QT_QPA_PLATFORMTHEME': 'qt6ct', 'XDG_CONFIG_HOME': config}


def high_contrast(folder):
    scheme = os.path.join(folder, 'high-contrast.conf')
    colours = ', '.join(f'#ff{HIGH_CONTRAST[role][1:]}' for role in ROLES)
    with open(scheme, 'w') as f:
        f.write(f'[ColorScheme]\nactive_colors={colours}\ndisabled_colors={colours}\ninactive_colors={colours}\n')
    return qt6ct(folder, scheme)


PALETTES = {
    'light': lambda folder: {},
    'qt6ct-darker': lambda folder: qt6ct(folder, '/usr/share/qt6ct/colors/darker.conf'),
    'gtk-adwaita-dark': lambda folder: {'QT_QPA_PLATFORMTHEME': 'gtk3', 'GTK_THEME': 'Adwaita:dark'},
    'high-contrast': high_contrast,
}

SILVER = (192, 192, 192)


def luminance(rgb):
    def channel(c):
        v = c / 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def ground_and_text(rows):
    """The colour most of the pixels have (the ground) and the one that
    stands out from it the most (the text's)."""
    counts = {}
    for row in rows:
        for p in row:
            counts[p] = counts.get(p, 0) + 1
    ground = max(counts, key=counts.get)
    return ground, max(counts, key=lambda p: contrast(p, ground))


def client_rect(desktop, wid, form, name):
    """Where the control NAME of the window WID (of FORM) is, in its client
    area, at the window's scale."""
    scale = window_scale(desktop, wid, form)
    x, y, width, height = window_place(form, name)
    return round(x * scale), round(y * scale), round(width * scale), round(height * scale)


@pytest.mark.parametrize('palette', list(PALETTES))
def test_palette(palette, make_desktop, launch, program_path, folder, artifacts):
    desktop = make_desktop(1280, 1024, wm='openbox')
    x = desktop.x
    env = dict(desktop.env, **PALETTES[palette](folder))
    launch([program_path], env)
    main = x.wait_window(MAIN_TITLE)
    desktop.activate(main)

    # F10: the menu bar's item lit, where nothing was.
    bar = client_rect(desktop, main, 'Unit1.ui', 'MainMenu1')
    before = x.wait_drawn(main, *bar, 'the menu bar')
    desktop.key('F10')
    lit = wait_for(lambda: x.pixels(main, *bar), 'the menu bar to look otherwise after F10', 10,
                   accept=lambda now: now != before)
    desktop.screenshot(main, os.path.join(artifacts, f'palette-{palette}-f10.png'))
    assert lit != before
    desktop.key('Return')
    about = x.wait_window(ABOUT_TITLE, 20)
    desktop.activate(about)

    # The coefficients, on their panel, at 4.5:1 or more: the panel above
    # the address field, which the form lays over its lower left corner.
    left, top, width, height = client_rect(desktop, about, 'Unit2.ui', 'Comments')
    address = client_rect(desktop, about, 'Unit2.ui', 'Edit1')
    # Until its first paint, the box shows what the screen showed there.
    ground, text = wait_for(lambda: ground_and_text(x.pixels(about, left, top, width, address[1] - top)),
                            'the coefficients\' panel drawn on silver (its ground and text colours)', 20,
                            accept=lambda seen: seen[0] == SILVER)
    desktop.screenshot(about, os.path.join(artifacts, f'palette-{palette}-about.png'))
    ratio = contrast(ground, text)
    assert ratio >= 4.5, f'the coefficients at {ratio:.2f}:1 ({text} on {ground}) under {palette}'

    # The focus moved from the address field to OK shows on OK, and going
    # back takes it off again.
    ok = client_rect(desktop, about, 'Unit2.ui', 'OKButton')
    unfocused = x.pixels(about, *ok)
    desktop.key('Tab')
    focused = wait_for(lambda: x.pixels(about, *ok), 'OK to look otherwise with the focus on it', 10,
                       accept=lambda now: now != unfocused)
    desktop.key('Tab')
    wait_for(lambda: x.pixels(about, *ok), 'OK to look as before once the focus has left it', 10,
             accept=lambda now: now == unfocused)
    assert focused != unfocused
