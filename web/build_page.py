#!/usr/bin/env python3
"""Builds the browser edition's page: one self-contained HTML file with the
WebAssembly module, the script, the style and the pictures inline.

The window and the About box are laid out from the program's own Qt
Designer forms (ui/Unit1.ui and ui/Unit2.ui): every control at its place
and size in CSS pixels (the forms' pixels at 96 per inch), with its text,
its tab order and the handler its click is bound to. A Content-Security-
Policy with the hashes of the inline script and style lets nothing else in.

Everything the page shows travels inside the script, which the policy
checks: the windows' markup (web/windows.html, filled from the forms) with
their pictures, the title and the icon. What must stand in the markup
around it (the policy itself, the line for a copy whose script cannot run,
the line for a browser without scripts) the script holds a copy of, and
compares before it shows anything.

In web/page.html the title, the style, the line for a browser without
scripts and the module end twice (</style></style>): a flipped bit in the
first end tag would otherwise make the rest of the file that element's
text, the scripts and the failure line with it, and leave a blank page.
The second ends it then, with its text damaged, which the checks see; when
the first is whole, the second is an end tag with nothing to end, which the
browser passes over.

    build_page.py --root SOURCE-FOLDER --module quenlith.wasm --output quenlith.html
                  [--hosted FOLDER --icon 192=PNG --icon 512=PNG [--zip ZIP]]

With --hosted it also writes the edition to install from a course page
(served over https or from 127.0.0.1): the same page with a web app
manifest and a service worker that keeps it for use with no network; with
--zip, those three files in one zip too, for a teacher to put on a course
site, its entries dated SOURCE_DATE_EPOCH (or 1980), so that the same
source gives the same bytes.
"""
import argparse
import base64
import hashlib
import html
import json
import os
import re
import sys
import time
import xml.etree.ElementTree as ET
import zipfile

# The CJK fonts each system has, before the generic family: no font file
# travels with the page.
FONT_FAMILIES = ('"Microsoft YaHei", "PingFang SC", "Hiragino Sans GB", "Noto Sans CJK SC", '
                 '"WenQuanYi Micro Hei", "Segoe UI", sans-serif')
PAGE_MARGIN = 8          # around the window, in CSS pixels
# What a browser below the engines the page needs (web/.browserslistrc) is
# told, by web/floor.js.
TOO_OLD_TEXT = ('此浏览器版本过旧，无法运行本程序，请用较新的浏览器打开此文件。 '
                'This browser is too old for Quenlith; open this file in a newer browser.')
SIZE_LIMIT = 100 * 1024  # the page's size at most, in bytes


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


def place(name, geo):
    x, y, w, h = geo
    return f'#{name}{{left:{x}px;top:{y}px;width:{w}px;height:{h}px}}'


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
        self.css.append(place(name, geometry(w)))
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
            style = prop_text(w, 'styleSheet', '')
            m = re.search(r'background-color:\s*([a-z]+)', style)
            if m and m.group(1) != 'palette':
                self.css.append(f'#{name}{{background:{m.group(1)}}}')
            return f'{pad}<div id="{name}" class="{" ".join(classes)}">{html.escape(text)}</div>'
        raise BuildError(f'{name}: no page control for the class {cls}')

    def check_tab_order(self):
        if self.seen_tab_stops != self.tab_order:
            raise BuildError(f'{self.name}: the controls stand in the order {self.seen_tab_stops}, '
                             f'the form\'s tab order is {self.tab_order}')


def fill(template, name, fills):
    for key, value in fills.items():
        marker = f'@{key}@'
        if marker not in template:
            raise BuildError(f'{name} must hold {marker}')
        template = template.replace(marker, value)
    return template


def data_uri(path, mime):
    with open(path, 'rb') as f:
        return f'data:{mime};base64,' + base64.b64encode(f.read()).decode('ascii')


def csp_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode('utf-8')).digest()).decode('ascii') + "'"


def expected_texts(root):
    """The texts of a first press with ".", row by row, from the engine's
    golden file."""
    with open(os.path.join(root, 'tests/engine/iterate_texts.txt'), encoding='ascii') as f:
        texts = [t for line in f if not line.startswith('#') for t in line.split()]
    if len(texts) != 78:
        raise BuildError(f'tests/engine/iterate_texts.txt holds {len(texts)} texts, not 78')
    return texts


def script(web, checks):
    """The page's module with the modules it imports put in front of it, and
    the constants of its self-check in front of all."""
    with open(os.path.join(web, 'page.mjs'), encoding='utf-8') as f:
        page = f.read()
    imported = []
    for name in re.findall(r"^import \{[^}]*\} from '\./([a-z]+\.mjs)';\n", page, flags=re.M):
        with open(os.path.join(web, name), encoding='utf-8') as f:
            code, n = re.subn(r'^export (const|function|async function|class) ', r'\1 ', f.read(), flags=re.M)
        if n == 0:
            raise BuildError(f'{name} exports nothing')
        imported.append(code)
    page, n = re.subn(r"^import \{[^}]*\} from '\./[a-z]+\.mjs';\n", '', page, flags=re.M)
    if n == 0 or re.search(r'^\s*(export|import)\b', '\n'.join(imported) + page, flags=re.M):
        raise BuildError('the page\'s modules may only use plain exports, and page.mjs one-line imports of them')
    return ascii_script(checks + '\n' + '\n'.join(imported) + '\n' + page)


def ascii_script(code):
    """CODE in ASCII, every other character as a \\u escape: its non-ASCII
    characters stand in strings and comments only, where an escape reads as
    the character. A browser that takes a damaged copy in another encoding
    then reads the script, its hash and its texts the same."""
    def escape(c):
        units = c.encode('utf-16-be')
        return ''.join(f'\\u{int.from_bytes(units[n:n + 2], "big"):04x}' for n in range(0, len(units), 2))
    return ''.join(c if c.isascii() else escape(c) for c in code)


def ascii_markup(text):
    return text.encode('ascii', 'xmlcharrefreplace').decode('ascii')


def js_string(value):
    """A JavaScript string literal of VALUE, safe inside a <script> element."""
    return json.dumps(value, ensure_ascii=False).replace('</', '<\\/')


def element_text(page, pattern, what, raw=False):
    """The text of the element PATTERN finds, as the browser's DOM gives it:
    with its character references read, or as it stands in a raw-text
    element (noscript, where scripts run)."""
    found = re.search(pattern, page, flags=re.S)
    if not found:
        raise BuildError(f'page.html has no {what}')
    return found.group(1) if raw else html.unescape(found.group(1))


def service_worker(page_digest, manifest_digest):
    """The hosted edition's service worker: it keeps the page and its
    manifest for use with no network, once each is the one built (their
    SHA-256 digests, which it carries, so that a new version on the server
    comes with a new worker), and serves them from what it kept."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sw.js'), encoding='utf-8') as f:
        code = f.read()
    return fill(code, 'sw.js', {'PAGE_DIGEST': page_digest, 'MANIFEST_DIGEST': manifest_digest})


def manifest(title, icons):
    """The hosted edition's web app manifest, its icons inline."""
    return json.dumps({
        'name': title,
        'short_name': 'Quenlith',
        'lang': 'zh-CN',
        'start_url': './',
        'scope': './',
        'display': 'standalone',
        'background_color': '#d8dde3',
        'theme_color': '#f0f0f0',
        'icons': [{'src': data_uri(path, 'image/png'), 'sizes': f'{size}x{size}', 'type': 'image/png',
                   'purpose': 'any'} for size, path in icons],
    }, ensure_ascii=True, indent=1) + '\n'


HOSTED_FILES = ('index.html', 'manifest.webmanifest', 'sw.js')


def build(root, module, output, hosted=None, icons=()):
    """Writes the one-file page to OUTPUT, and, given a folder HOSTED, the
    edition to install from a course page there: index.html (the same page
    with its manifest and its service worker), manifest.webmanifest and
    sw.js."""
    for variant, path in ((False, output),) + (((True, os.path.join(hosted, 'index.html')),) if hosted else ()):
        page = build_page(root, module, variant)
        data = page.encode('utf-8')
        if len(data) > SIZE_LIMIT:
            raise BuildError(f'the page is {len(data)} bytes, more than {SIZE_LIMIT}')
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        write(path, data)
        print(f'{path}: {len(data)} bytes (module {os.path.getsize(module)} bytes)')
        if variant:
            title = html.unescape(re.search(r'<title>([^<]*)</title>', page).group(1))
            manifest_bytes = manifest(title, icons).encode('ascii')
            write(os.path.join(hosted, 'manifest.webmanifest'), manifest_bytes)
            worker = service_worker(hashlib.sha256(data).hexdigest(), hashlib.sha256(manifest_bytes).hexdigest())
            write(os.path.join(hosted, 'sw.js'), worker.encode('ascii'))


def write_zip(path, folder, names):
    stamp = time.gmtime(max(int(os.environ.get('SOURCE_DATE_EPOCH', '315532800')), 315532800))[:6]
    tmp = path + '.tmp'
    with zipfile.ZipFile(tmp, 'w') as z:
        for name in names:
            entry = zipfile.ZipInfo(name, stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o100644 << 16
            entry.create_system = 3  # Unix, whose mode the line above gives
            with open(os.path.join(folder, name), 'rb') as f:
                z.writestr(entry, f.read(), compresslevel=9)
    os.replace(tmp, path)
    print(f'{path}: {os.path.getsize(path)} bytes')


def write(path, data):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def build_page(root, module, hosted):
    web = os.path.join(root, 'web')
    resources = {
        ':/quenlith/quenlith.bmp': data_uri(os.path.join(root, 'ui/resources/quenlith.bmp'), 'image/bmp'),
    }
    main = Form(os.path.join(root, 'ui/Unit1.ui'), resources)
    about = Form(os.path.join(root, 'ui/Unit2.ui'), resources)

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

    main_w, main_h = main.client_size()
    about_w, about_h = about.client_size()
    menu_h = geometry(bar)[3]
    with open(os.path.join(web, 'page.css'), encoding='utf-8') as f:
        style = f.read()
    # The forms' places first: the page's own rules for narrow screens come
    # after them and take their place there.
    style = '\n'.join(main.css + about.css) + '\n' + style
    style = (style.replace('@FONT_FAMILIES@', FONT_FAMILIES)
                  .replace('@FONT_SIZE@', f'{main.font_points()}pt')
                  .replace('@FORM1_WIDTH@', f'{main_w}px').replace('@FORM1_HEIGHT@', f'{main_h}px')
                  .replace('@MENU_HEIGHT@', f'{menu_h}px')
                  .replace('@ABOUT_WIDTH@', f'{about_w}px').replace('@ABOUT_HEIGHT@', f'{about_h}px')
                  .replace('@PAGE_MARGIN@', f'{PAGE_MARGIN}px')
                  # Narrower than the window with its border and the page's margins.
                  .replace('@NARROW_MAX@', f'{main_w + 2 + 2 * PAGE_MARGIN - 0.02:.2f}px'))
    left = re.search(r'@[A-Z0-9_]+@', style)
    if left:
        raise BuildError('page.css has a placeholder the builder does not fill: ' + left.group(0))
    with open(module, 'rb') as f:
        module_bytes = f.read()
    module_base64 = base64.b64encode(module_bytes).decode('ascii')
    icon = data_uri(os.path.join(root, 'ui/resources/quenlith.png'), 'image/png')
    with open(os.path.join(web, 'windows.html'), encoding='utf-8') as f:
        windows = fill(f.read(), 'windows.html', {
            'TITLE': html.escape(main.title()),
            'MENU_ITEMS': '\n'.join(menu_items),
            'FORM1_CONTROLS': main_controls,
            'ABOUT_TITLE': html.escape(about.title()),
            'ABOUT_CONTROLS': about_controls,
        })
    with open(os.path.join(web, 'page.html'), encoding='utf-8') as f:
        # The markup around the script in ASCII, every other character as a
        # character reference: the line for a copy whose script cannot run
        # reads the same however a damaged copy's encoding is taken.
        page = ascii_markup(f.read())
    if hosted:
        # The edition to install: its manifest, after the empty icon.
        page = page.replace('<link rel="icon" href="data:,">\n',
                            '<link rel="icon" href="data:,">\n<link rel="manifest" href="manifest.webmanifest">\n')
    # The script that tells a browser too old for the module, with its text
    # in front of it, in ASCII as the page's script is.
    with open(os.path.join(web, 'floor.js'), encoding='utf-8') as f:
        floor = ascii_script(f'var TooOldText = {js_string(TOO_OLD_TEXT)};\n' + f.read())
    # Where scripts do not run, the line for a browser without them says
    # all: its own style hides the line for a damaged copy, which nothing
    # else would hide there.
    noscript_style = element_text(page, r'<noscript><style>(.*?)</style>', 'style for a browser without scripts',
                                  raw=True)
    # The policy with the script's own hash left out, which the script
    # cannot hold; the script compares the page's policy with it.
    policy = '; '.join([
        "default-src 'none'",
        f"script-src {csp_hash(floor)} @SCRIPT_HASH@ 'wasm-unsafe-eval'",
        f"style-src {csp_hash(style)} {csp_hash(noscript_style)}",
        'img-src data:',
        *(["manifest-src 'self'", "worker-src 'self'"] if hosted else []),
        "base-uri 'none'",
        "form-action 'none'",
    ])
    damaged = element_text(page, r'<p id="Failure"[^>]*>(.*?)</p>', 'Failure line')
    # The elements the head and the body hold, in order, and the named metas'
    # contents: the script compares the document's with them.
    shape = {part: re.findall(r'^<([a-z]+)', element_text(page, rf'<{part}>\n(.*?)</{part}>', part, raw=True),
                              flags=re.M)
             for part in ('head', 'body')}
    shape = {part: [tag.upper() for tag in tags] for part, tags in shape.items()}
    shape['metas'] = {name: html.unescape(content) for name, content in
                      re.findall(r'<meta name="([^"]+)" content="([^"]*)">', page)}
    noscript = element_text(page, r'<noscript>(.*?)</noscript>', 'noscript', raw=True)
    checks = (f"const ModuleDigest = '{hashlib.sha256(module_bytes).hexdigest()}';\n"
              f"const ExpectedTexts = {json.dumps(expected_texts(root))};\n"
              f"const PageTitle = {js_string(main.title())};\n"
              f"const PagePolicy = {js_string(policy)};\n"
              f"const DamagedText = {js_string(damaged)};\n"
              f"const NoScriptMarkup = {js_string(noscript)};\n"
              f"const PageShape = {json.dumps(shape, ensure_ascii=False)};\n"
              f"const Icon = {js_string(icon)};\n"
              f"const WindowsMarkup = {js_string(windows)};\n"
              f"const HostedEdition = {'true' if hosted else 'false'};\n")
    code = script(web, checks)
    csp = policy.replace('@SCRIPT_HASH@', csp_hash(code))
    page = fill(page, 'page.html', {
        'CSP': html.escape(csp),
        'TITLE': ascii_markup(html.escape(main.title())),
        'STYLE': style,
        'MODULE': module_base64,
        'FLOOR': floor,
        'SCRIPT': code,
    })
    return page


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', required=True)
    parser.add_argument('--module', required=True)
    parser.add_argument('--output', required=True)
    parser.add_argument('--hosted', help='the folder of the edition to install from a course page')
    parser.add_argument('--icon', action='append', default=[], metavar='SIZE=PNG',
                        help='an icon of the manifest (the hosted edition), a square PNG of SIZE pixels')
    parser.add_argument('--zip', help='a zip of the hosted edition\'s files')
    args = parser.parse_args()
    icons = [(int(size), path) for size, path in (i.split('=', 1) for i in args.icon)]
    try:
        build(args.root, args.module, args.output, args.hosted, icons)
        if args.zip and args.hosted:
            write_zip(args.zip, args.hosted, HOSTED_FILES)
    except (BuildError, OSError, ET.ParseError) as e:
        print(f'build_page: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
