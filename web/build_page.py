#!/usr/bin/env python3
"""Builds the browser edition: one self-contained HTML file with the
WebAssembly module, the script, the style and the pictures inline, and the
edition to install from a course site, a folder of files.

The window and the About box are laid out from the program's own Qt
Designer forms (ui/Unit1.ui and ui/Unit2.ui): every control at its place
and size in CSS pixels (the forms' pixels at 96 per inch), with its text,
its tab order and the handler its click is bound to.

Everything the page shows travels inside the script: the windows' markup
(web/windows.html, filled from the forms) with their pictures, the title
and the icon. What must stand in the markup around it (the policy itself,
the line for a copy whose script did not run, the line for a browser
without scripts) the script holds a copy of, and compares before it shows
anything.

The one file: a Content-Security-Policy with the hashes of the inline
scripts and styles lets nothing else in. Its markup is ASCII, and the
elements whose text runs to their end tag end twice (</style></style>).

The hosted edition (--hosted FOLDER), for a site served over https (or
from 127.0.0.1): index.html, whose script, style, module and pictures are
files of their own beside it, each named by its content (page-<digest>.js),
the script and the style held to their bytes by Subresource Integrity, so
that the strictest policy a site may send for a WebAssembly program
(default-src 'self'; script-src 'self' 'wasm-unsafe-eval') lets it run; a
web app manifest; and a service worker (web/sw.js) that keeps a version
for use with no network once it has every file the page names, each
checked against its SHA-256. With --zip, the folder in one zip too, for a
teacher to unpack on a course site: its entries in a folder quenlith/, the
page and the worker last, dated SOURCE_DATE_EPOCH (or 1980), so that the
same source gives the same bytes.

    build_page.py --root SOURCE-FOLDER --module quenlith.wasm --output quenlith.html
                  [--hosted FOLDER --icon 192=PNG --icon 512=PNG [--zip ZIP]]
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
# What the copy's markup shows where its script does not run at all: the
# copy may be damaged, or a site's policy may forbid its script. Where the
# floor script runs and the page's module does not, the floor script tells
# which (web/floor.js); the module tells the rest.
NOT_RUN_ONE_FILE = ('本程序的脚本未能运行：此文件可能已损坏（请重新获取此文件），'
                    '或提供它的网站以内容安全策略（Content-Security-Policy）禁止网页中的脚本。 '
                    "Quenlith's script did not run: this copy may be damaged (get the file again), "
                    'or the web site that serves it forbids scripts in its pages by a Content-Security-Policy.')
NOT_RUN_HOSTED = ('本程序的脚本文件未能运行。网站须保存本文件夹的全部文件，以 JavaScript 类型提供其中的 .js 文件，'
                  "在其内容安全策略（Content-Security-Policy）中允许 script-src 'self' 'wasm-unsafe-eval'，"
                  '并以 / 结尾的文件夹地址打开本页。 '
                  "Quenlith's script files did not run. The site must hold every file of this folder, serve its "
                  ".js files as JavaScript, allow them in any Content-Security-Policy it sends (script-src 'self' "
                  "'wasm-unsafe-eval'), and open the folder by its address with the final /.")
DAMAGED_TEXT = ('此文件已损坏，本程序无法运行，请重新获取此文件。 '
                'This copy of Quenlith is damaged and cannot run; get the file again.')
# Why the hosted edition cannot run, where a script of its own can tell:
# the site lacks one of its files, serves one as another type, or has a
# policy that forbids what it needs. {file}, {status} and {type} are filled
# in where the line is shown.
MISSING_TEXT = ('网站上缺少本程序的文件 {file}（{status}）：请把整个文件夹重新放到网站上。 '
                'The site has no {file} ({status}), a file of this version of Quenlith: '
                'put the whole folder on the site again.')
TYPE_TEXT = ('网站以 {type} 类型提供 {file}：网站须以 {wanted} 类型提供本程序的 {ext} 文件。 '
             "The site serves {file} as {type}: it must serve Quenlith's {ext} files as {wanted}.")
POLICY_TEXT = ('网站的内容安全策略（Content-Security-Policy）不允许本程序的文件使用：须允许 '
               "script-src 'self' 'wasm-unsafe-eval'、style-src 'self'、img-src 'self' 和 connect-src 'self'。 "
               "The site's Content-Security-Policy does not let Quenlith use its files: it must allow "
               "script-src 'self' 'wasm-unsafe-eval', style-src 'self', img-src 'self' and connect-src 'self'.")
WASM_POLICY_TEXT = ('网站的内容安全策略（Content-Security-Policy）禁止 WebAssembly，本程序的计算模块无法运行：'
                    "须在 script-src 中允许 'wasm-unsafe-eval'。 "
                    "The site's Content-Security-Policy forbids WebAssembly, so Quenlith's computing module "
                    "cannot run: its script-src must allow 'wasm-unsafe-eval'.")


def texts(not_run):
    """The lines the scripts show, by name."""
    return {'damaged': DAMAGED_TEXT, 'notRun': not_run, 'tooOld': TOO_OLD_TEXT, 'missing': MISSING_TEXT,
            'type': TYPE_TEXT, 'policy': POLICY_TEXT, 'wasmPolicy': WASM_POLICY_TEXT}


# Where scripts do not run, the line for a browser without scripts says
# all: this style, in its noscript element, hides the line for a copy whose
# script did not run, which nothing else would hide there.
NOSCRIPT_STYLE = '#Failure { display: none; }'
# The folder the hosted edition's zip unpacks into.
ZIP_FOLDER = 'quenlith'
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


def data_uri(path, mime):
    with open(path, 'rb') as f:
        return f'data:{mime};base64,' + base64.b64encode(f.read()).decode('ascii')


def sha256_base64(data):
    return base64.b64encode(hashlib.sha256(data).digest()).decode('ascii')


def csp_hash(text):
    return f"'sha256-{sha256_base64(text.encode('utf-8'))}'"


def integrity(data):
    return f'sha256-{sha256_base64(data)}'


def expected_texts(root):
    """The texts of a first press with ".", row by row, as the tests keep
    them (tests/engine/known_texts.py reads them)."""
    sys.path.insert(0, os.path.join(root, 'tests'))
    try:
        from engine.known_texts import known_rows
        return [text for row in known_rows(os.path.join(root, 'tests/engine/iterate_texts.txt')) for text in row]
    except ValueError as e:
        raise BuildError(str(e)) from e
    finally:
        sys.path.pop(0)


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


def read_web(name):
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), encoding='utf-8') as f:
        return f.read()


def manifest(title, icons):
    """The hosted edition's web app manifest; ICONS are (size, file name)."""
    return json.dumps({
        'name': title,
        'short_name': 'Quenlith',
        'lang': 'zh-CN',
        'start_url': './',
        'scope': './',
        'display': 'standalone',
        'background_color': '#d8dde3',
        'theme_color': '#f0f0f0',
        'icons': [{'src': name, 'sizes': f'{size}x{size}', 'type': 'image/png', 'purpose': 'any'}
                  for size, name in icons],
    }, ensure_ascii=True, indent=1) + '\n'


# The hosted edition's files of fixed names; every other file is named by
# its content (FILE-<digest>.EXT), so that a site or a browser that keeps a
# file for long never gives one version's file for another's.
MANIFEST = 'manifest.webmanifest'
WORKER = 'sw.js'
INDEX = 'index.html'
FILES_META = 'quenlith-files'


def content_name(stem, ext, data):
    return f'{stem}-{hashlib.sha256(data).hexdigest()[:16]}.{ext}'


class Files:
    """The hosted edition's files as they are made: name to bytes."""

    def __init__(self):
        self.files = {}

    def add(self, stem, ext, data):
        name = content_name(stem, ext, data)
        self.files[name] = data
        return name

    def add_named(self, name, data):
        self.files[name] = data
        return name


def build(root, module, output, hosted=None, icons=()):
    """Writes the one-file page to OUTPUT, and, given a folder HOSTED, the
    edition to install from a course page there (its files only: any other
    file in the folder goes)."""
    data = build_page(root, module).encode('ascii')
    check_size(data)
    write(output, data)
    print(f'{output}: {len(data)} bytes (module {os.path.getsize(module)} bytes)')
    if hosted:
        files = build_hosted(root, module, icons)
        os.makedirs(hosted, exist_ok=True)
        for name in os.listdir(hosted):
            if name not in files.files:
                os.remove(os.path.join(hosted, name))
        for name, content in files.files.items():
            write(os.path.join(hosted, name), content)
        print(f'{hosted}: {len(files.files)} files, {sum(len(c) for c in files.files.values())} bytes')
        return files
    return None


def check_size(data):
    if len(data) > SIZE_LIMIT:
        raise BuildError(f'the page is {len(data)} bytes, more than {SIZE_LIMIT}')


def zip_order(names):
    """The files in the order they are unpacked: the page and its worker
    last, so that a folder being unpacked over an earlier version never
    holds a page whose files are not there yet."""
    last = [INDEX, WORKER]
    return sorted(n for n in names if n not in last) + [n for n in last if n in names]


def write_zip(path, folder, names, top=ZIP_FOLDER):
    stamp = time.gmtime(max(int(os.environ.get('SOURCE_DATE_EPOCH', '315532800')), 315532800))[:6]
    tmp = path + '.tmp'
    with zipfile.ZipFile(tmp, 'w') as z:
        folder_entry = zipfile.ZipInfo(f'{top}/', stamp)
        folder_entry.external_attr = (0o40755 << 16) | 0x10
        folder_entry.create_system = 3
        z.writestr(folder_entry, b'')
        for name in zip_order(names):
            entry = zipfile.ZipInfo(f'{top}/{name}', stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o100644 << 16
            entry.create_system = 3  # Unix, whose mode the line above gives
            with open(os.path.join(folder, name), 'rb') as f:
                z.writestr(entry, f.read(), compresslevel=9)
    os.replace(tmp, path)
    print(f'{path}: {os.path.getsize(path)} bytes')


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


class Parts:
    """What both editions are made of: the windows from the forms, the
    style, the texts and the template of the markup."""

    def __init__(self, root, module, pictures):
        """MODULE: the WebAssembly module's file. PICTURES: the address of
        each picture the forms name (a data: address in the one file, a file
        name in the hosted edition)."""
        self.root = root
        web = os.path.join(root, 'web')
        main = Form(os.path.join(root, 'ui/Unit1.ui'), pictures)
        about = Form(os.path.join(root, 'ui/Unit2.ui'), pictures)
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
        main_w, main_h = main.client_size()
        about_w, about_h = about.client_size()
        menu_h = geometry(bar)[3]
        with open(os.path.join(web, 'page.css'), encoding='utf-8') as f:
            style = f.read()
        # The forms' places first: the page's own rules for narrow screens
        # come after them and take their place there.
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
        if not style.isascii():
            raise BuildError('page.css must be ASCII')
        self.style = style
        self.windows = fill(read_web('windows.html'), 'windows.html', {
            'TITLE': html.escape(main.title()),
            'MENU_ITEMS': '\n'.join(menu_items),
            'FORM1_CONTROLS': main_controls,
            'ABOUT_TITLE': html.escape(about.title()),
            'ABOUT_CONTROLS': about_controls,
        })
        # The markup around the script in ASCII, every other character as
        # a character reference: the lines it shows read the same however a
        # damaged copy's encoding is taken.
        self.template = ascii_markup(read_web('page.html'))
        with open(module, 'rb') as f:
            self.module = f.read()

    def floor(self, hosted):
        """The script that tells a browser too old for the module, and why
        the module did not start, with its texts in front of it, in ASCII as
        the page's script is."""
        return ascii_script(f'var Texts = {js_string(texts(NOT_RUN_HOSTED if hosted else NOT_RUN_ONE_FILE))};\n'
                            f'var HostedEdition = {"true" if hosted else "false"};\n' + read_web('floor.js'))

    def markup(self, fills):
        """The page's markup with everything but the script and the policy
        filled in, and the checks the script makes of it."""
        page = fill(self.template, 'page.html', {'TITLE': ascii_markup(html.escape(self.title)), **fills})
        # The elements the head and the body hold, in order, and the named
        # metas' contents (less the hosted edition's list of its files,
        # which names the script itself): the script compares the
        # document's with them.
        shape = {part: [tag.upper() for tag in re.findall(
                     r'^<([a-z]+)', element_text(page, rf'<{part}>\n(.*?)</{part}>', part, raw=True), flags=re.M)]
                 for part in ('head', 'body')}
        shape['metas'] = {name: html.unescape(content) for name, content in
                          re.findall(r'<meta name="([^"]+)" content="([^"]*)">', page) if name != FILES_META}
        checks = {
            'notRun': element_text(page, r'<p id="Failure"[^>]*>(.*?)</p>', 'Failure line'),
            'noscript': element_text(page, r'<noscript>(.*?)</noscript>', 'noscript', raw=True),
            'shape': shape,
            'icon': element_text(page, r'<link rel="icon" href="([^"]*)">', 'icon link'),
        }
        return page, checks

    def script(self, checks, policy, hosted, icon, module_file):
        constants = (f"const ModuleDigest = '{hashlib.sha256(self.module).hexdigest()}';\n"
                     f"const ModuleFile = {js_string(module_file)};\n"
                     f"const ExpectedTexts = {json.dumps(expected_texts(self.root))};\n"
                     f"const PageTitle = {js_string(self.title)};\n"
                     f"const PagePolicy = {js_string(policy)};\n"
                     f"const Texts = {js_string(texts(checks['notRun']))};\n"
                     f"const NoScriptMarkup = {js_string(checks['noscript'])};\n"
                     f"const PageShape = {json.dumps(checks['shape'], ensure_ascii=False)};\n"
                     f"const MarkupIcon = {js_string(checks['icon'])};\n"
                     f"const Icon = {js_string(icon)};\n"
                     f"const WindowsMarkup = {js_string(self.windows)};\n"
                     f"const HostedEdition = {'true' if hosted else 'false'};\n")
        return script(os.path.join(self.root, 'web'), constants)


def build_page(root, module):
    """The one file: the module, the script, the style and the pictures
    inline, let in by the hashes of its policy."""
    parts = Parts(root, module, {':/quenlith/quenlith.bmp': data_uri(os.path.join(root, 'ui/resources/quenlith.bmp'),
                                                             'image/bmp')})
    floor = parts.floor(hosted=False)
    # Where scripts do not run, the line for a browser without scripts says
    # all: its own style hides the line for a copy whose script cannot run,
    # which nothing else would hide there.
    noscript_style = NOSCRIPT_STYLE
    # The elements whose text runs to their end tag end twice: a flipped bit
    # in the first end tag would otherwise make the rest of the file that
    # element's text, the scripts and the failure line with it, and leave a
    # blank page. The second ends it then, with its text damaged, which the
    # checks see; when the first is whole, the second is an end tag with
    # nothing to end, which the browser passes over.
    page, checks = parts.markup({
        'ADDRESS': '',
        'FILES': '',
        'ICON': 'data:,',
        'STYLE': f'<style>{parts.style}</style></style>',
        'NOSCRIPT_STYLE': f'<style>{noscript_style}</style>',
        'NOT_RUN': ascii_markup(html.escape(NOT_RUN_ONE_FILE, quote=False)),
        'FLOOR': f'<script>{floor}</script>',
        'MODULE': ('<script type="application/wasm;base64" id="EngineModule">'
                   f'{base64.b64encode(parts.module).decode("ascii")}</script></script>'),
        'SCRIPT': '<script type="module">@SCRIPT@</script>',
    })
    # The policy with the script's own hash left out, which the script
    # cannot hold; the script compares the page's policy with it.
    policy = '; '.join([
        "default-src 'none'",
        f"script-src {csp_hash(floor)} @SCRIPT_HASH@ 'wasm-unsafe-eval'",
        f"style-src {csp_hash(parts.style)} {csp_hash(noscript_style)}",
        'img-src data:',
        "base-uri 'none'",
        "form-action 'none'",
    ])
    icon = data_uri(os.path.join(root, 'ui/resources/quenlith.png'), 'image/png')
    code = parts.script(checks, policy, hosted=False, icon=icon, module_file=None)
    return fill(page, 'page.html', {'CSP': html.escape(policy.replace('@SCRIPT_HASH@', csp_hash(code))),
                                    'SCRIPT': code})


def build_hosted(root, module, icons):
    """The edition to install from a course page: the page, its manifest
    and its service worker, and every part of the page a file of its own,
    held to its bytes by the browser's own checks (Subresource Integrity on
    the script and the style), so that the strictest policy a site may send
    for a WebAssembly program (default-src 'self'; script-src 'self'
    'wasm-unsafe-eval') lets it run."""
    files = Files()
    with open(os.path.join(root, 'ui/resources/quenlith.bmp'), 'rb') as f:
        picture = files.add('picture', 'bmp', f.read())
    with open(os.path.join(root, 'ui/resources/quenlith.png'), 'rb') as f:
        icon = files.add('icon', 'png', f.read())
    manifest_icons = []
    for size, path in icons:
        with open(path, 'rb') as f:
            manifest_icons.append((size, files.add(f'icon-{size}', 'png', f.read())))
    parts = Parts(root, module, {':/quenlith/quenlith.bmp': picture})
    module_file = files.add('engine', 'wasm', parts.module)
    style = files.add('page', 'css', parts.style.encode('ascii'))
    noscript_style = files.add('noscript', 'css', NOSCRIPT_STYLE.encode('ascii'))
    floor_bytes = parts.floor(hosted=True).encode('ascii')
    floor = files.add('floor', 'js', floor_bytes)
    files.add_named(MANIFEST, manifest(parts.title, manifest_icons).encode('ascii'))
    # Its comments stay in the source: the page carries the code alone.
    address = ascii_script(re.sub(r'^//.*\n', '', read_web('address.js'), flags=re.M))
    policy = '; '.join([
        "default-src 'none'",
        f"script-src 'self' {csp_hash(address)} 'wasm-unsafe-eval'",
        "style-src 'self'",
        "img-src 'self'",
        "connect-src 'self'",
        "manifest-src 'self'",
        "worker-src 'self'",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    link = lambda name: f'href="{name}" integrity="{integrity(files.files[name])}"'  # noqa: E731
    page, checks = parts.markup({
        'CSP': html.escape(policy),
        'ADDRESS': f'<script>{address}</script>',
        'FILES': f'<meta name="{FILES_META}" content="@LISTED@">',
        'ICON': icon,
        'STYLE': f'<link rel="stylesheet" {link(style)}>',
        'NOSCRIPT_STYLE': f'<link rel="stylesheet" {link(noscript_style)}>',
        'NOT_RUN': ascii_markup(html.escape(NOT_RUN_HOSTED, quote=False)),
        'FLOOR': f'<script src="{floor}" integrity="{integrity(floor_bytes)}"></script>',
        'MODULE': '',
        'SCRIPT': '<script type="module" src="@SCRIPT_FILE@" integrity="@SCRIPT_INTEGRITY@"></script>',
    })
    code = parts.script(checks, policy, hosted=True, icon=icon, module_file=module_file).encode('ascii')
    script_file = files.add('page', 'js', code)
    # The page names every file it needs with its SHA-256: the service
    # worker keeps a version only when it has them all.
    listed = ' '.join(f'{name}:{hashlib.sha256(data).hexdigest()}' for name, data in sorted(files.files.items()))
    page = fill(page, 'page.html', {'LISTED': listed, 'SCRIPT_FILE': script_file, 'SCRIPT_INTEGRITY': integrity(code)})
    data = page.encode('ascii')
    check_size(data)
    files.add_named(INDEX, data)
    worker = read_web('sw.js')
    if not worker.isascii():
        raise BuildError('sw.js must be ASCII')
    files.add_named(WORKER, worker.encode('ascii'))
    return files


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
        files = build(args.root, args.module, args.output, args.hosted, icons)
        if args.zip and files:
            write_zip(args.zip, args.hosted, list(files.files))
    except (BuildError, OSError, ET.ParseError) as e:
        print(f'build_page: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
