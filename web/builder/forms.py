"""The program's own Qt Designer forms (ui/Unit1.ui, ui/Unit2.ui) as the
page's markup: every control at its place and size in CSS pixels (the
forms' pixels at 96 per inch), with its text, its tab order and the handler
its click is bound to."""
import html
import re
import xml.etree.ElementTree as ET


class BuildError(Exception):
    pass


def prop(widget, name):
    """The value element of a widget's property NAME, or None."""
    p = widget.find(f"property[@name='{name}']")
    return None if p is None else p[0]


def prop_text(widget, name, default=None):
    v = prop(widget, name)
    if v is None:
        return default
    return v.text or ''


def geometry(widget):
    r = prop(widget, 'geometry')
    if r is None:
        raise BuildError(f"{widget.get('name')} has no geometry")
    return tuple(int(r.find(k).text) for k in ('x', 'y', 'width', 'height'))


def fitted(pixels):
    """A length of the forms, in CSS: scaled with the windows' text
    (web/fit.mjs sets --fit)."""
    return f'calc({pixels}px * var(--fit))'


def place(name, geo):
    """The control's place in the form, which the style's rule for the
    windows' controls scales (page.css)."""
    x, y, w, h = geo
    return f'#{name}{{--x:{x};--y:{y};--w:{w};--h:{h}}}'


class Form:
    """One form: its controls as HTML and their places as CSS."""

    def __init__(self, path, resources):
        self.root = ET.parse(path).getroot()
        self.window = self.root.find('widget')
        self.name = self.window.get('name')
        self.resources = resources
        self.clicks = {}
        for c in self.root.iter('connection'):
            if c.findtext('signal') in ('clicked()', 'triggered()') and c.findtext('slot') != 'ButtonModalResult()':
                self.clicks[c.findtext('sender')] = c.findtext('slot').removesuffix('()')
        self.tab_order = [t.text for t in self.root.iter('tabstop')]
        self.css = []
        self.places = {}
        self.seen_tab_stops = []

    def title(self):
        return prop_text(self.window, 'windowTitle')

    def font_points(self):
        f = prop(self.window, 'font')
        return int(f.findtext('pointsize')) if f is not None and f.findtext('pointsize') else 8

    def client(self):
        return self.window.find("widget[@name='ClientArea']")

    def menu_bar(self):
        return self.window.find("widget[@class='QMenuBar']")

    def client_size(self):
        x, y, w, h = geometry(self.window)
        bar = self.menu_bar()
        return w, h - (geometry(bar)[3] if bar is not None else 0)

    def click_attr(self, name):
        handler = self.clicks.get(name)
        return f' data-click="{handler}"' if handler else ''

    def controls(self, parent, depth=1):
        out = []
        for w in parent.findall('widget'):
            out.append(self.control(w, depth))
        return '\n'.join(out)

    def control(self, w, depth):
        cls, name = w.get('class'), w.get('name')
        self.places[name] = geometry(w)
        self.css.append(place(name, self.places[name]))
        pad = '  ' * depth
        text = prop_text(w, 'text', '')
        accessible = prop_text(w, 'accessibleName')
        label = f' aria-label="{html.escape(accessible)}"' if accessible else ''
        if cls == 'QPushButton':
            self.seen_tab_stops.append(name)
            default = ' data-default=""' if prop_text(w, 'default') == 'true' else ''
            return f'{pad}<button type="button" id="{name}"{default}{self.click_attr(name)}>{html.escape(text)}</button>'
        if cls == 'TMemo':
            self.seen_tab_stops.append(name)
            # An editable plain-text column (web/memo.mjs), one block a line.
            lines = prop_text(w, 'plainText', '').split('\n')
            content = ''.join(f'<div>{html.escape(line)}</div>' if line else '<div><br></div>' for line in lines)
            return (f'{pad}<div id="{name}" class="memo" contenteditable="plaintext-only" role="textbox"'
                    f' aria-multiline="true"{label} tabindex="0" spellcheck="false" autocapitalize="off"'
                    f' autocorrect="off">{content}</div>')
        if cls == 'QLineEdit':
            self.seen_tab_stops.append(name)
            ro = ' readonly' if prop_text(w, 'readOnly') == 'true' else ''
            flat = ' class="flat"' if prop_text(w, 'frame') == 'false' else ''
            return f'{pad}<input type="text" id="{name}"{flat}{ro}{label} value="{html.escape(text)}">'
        if cls == 'QFrame':
            return f'{pad}<div id="{name}" class="panel">\n{self.controls(w, depth + 1)}\n{pad}</div>'
        if cls == 'QLabel':
            pixmap = prop(w, 'pixmap')
            if pixmap is not None:
                data = self.resources[pixmap.text]
                alt = html.escape(accessible or '')
                return f'{pad}<img id="{name}" class="picture" alt="{alt}" src="{data}">'
            classes = ['label', 'wrap' if prop_text(w, 'wordWrap') == 'true' else 'nowrap']
            # The label's own colours, where its style sheet names them (not
            # those it takes from the palette).
            declared = dict(d.split(':', 1) for d in prop_text(w, 'styleSheet', '').split(';') if ':' in d)
            colours = {k.strip(): v.strip() for k, v in declared.items()}
            rules = [f'{css}:{colours[key]}' for key, css in (('background-color', 'background'), ('color', 'color'))
                     if re.fullmatch(r'[a-z]+|#[0-9a-fA-F]{3,8}', colours.get(key, ''))]
            if rules:
                self.css.append(f'#{name}{{{";".join(rules)}}}')
            return f'{pad}<div id="{name}" class="{" ".join(classes)}">{html.escape(text)}</div>'
        raise BuildError(f'{name}: no page control for the class {cls}')

    def check_tab_order(self):
        if self.seen_tab_stops != self.tab_order:
            raise BuildError(f'{self.name}: the controls stand in the order {self.seen_tab_stops}, '
                             f'the form\'s tab order is {self.tab_order}')


def fill(template, name, fills):
    """TEMPLATE with each @KEY@ of FILLS replaced by its value; a line that
    held a marker alone and gets nothing goes whole."""
    for key, value in fills.items():
        marker = f'@{key}@'
        if marker not in template:
            raise BuildError(f'{name} must hold {marker}')
        if value == '':
            template = template.replace(marker + '\n', '') if f'\n{marker}\n' in template else template
        template = template.replace(marker, value)
    return template


class Windows:
    """Both windows from their forms: the markup of web/windows.html filled
    in, the controls' places as CSS, and the sizes the style is made for.
    PICTURES: the address of each picture the forms name."""

    def __init__(self, main_form, about_form, template, pictures, ended):
        """ENDED: the line that stands in the windows' place once the run has
        ended."""
        main = Form(main_form, pictures)
        about = Form(about_form, pictures)
        main_controls = main.controls(main.client(), 3)
        main.check_tab_order()
        menu_items = []
        bar = main.menu_bar()
        for a in bar.findall('addaction'):
            action = main.window.find(f"action[@name='{a.get('name')}']")
            menu_items.append(f'<button type="button" id="{action.get("name")}" role="menuitem" tabindex="-1"'
                              f'{main.click_attr(action.get("name"))}>{html.escape(prop_text(action, "text"))}</button>')
        about_controls = about.controls(about.client(), 3)
        about.check_tab_order()
        self.title = main.title()
        self.font_points = main.font_points()
        self.main_size = main.client_size()
        self.about_size = about.client_size()
        self.menu_height = geometry(bar)[3]
        self.css = main.css + about.css
        self.places = {**main.places, **about.places}
        self.markup = fill(template, 'windows.html', {
            'TITLE': html.escape(main.title()),
            'MENU_ITEMS': '\n'.join(menu_items),
            'FORM1_CONTROLS': main_controls,
            'ABOUT_TITLE': html.escape(about.title()),
            'ABOUT_CONTROLS': about_controls,
            'ENDED': html.escape(ended),
        })
