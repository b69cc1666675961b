"""The browser edition's two forms, made of the windows (forms.py), the
page's script (bundle.py) and its lines (lines.py).

The one file: the WebAssembly module, the script, the style and the
pictures inline; a Content-Security-Policy with the hashes of the inline
scripts and styles lets nothing else in. Its markup is ASCII.

The hosted edition, for a site served over https: index.html, whose script,
style, module and pictures are files of their own beside it, each named by
its content (page-<digest>.js), the script and the style held to their
bytes by Subresource Integrity, so that the strictest policy a site may
send for a WebAssembly program (default-src 'self'; script-src 'self'
'wasm-unsafe-eval') lets it run; a web app manifest; and a service worker
(web/sw.js) that keeps a version for use with no network once it has every
file the page names, each checked against its SHA-256. Its zip holds the
folder for a teacher to unpack on a course site: its entries in a folder
quenlith/, the page and the worker last, dated SOURCE_DATE_EPOCH (or 1980),
so that the same source gives the same bytes.

Everything the page shows travels inside the script: the windows' markup
with their pictures, the title and the icon. What must stand in the markup
around it (the policy itself, the line for a copy whose script did not run,
the line for a browser without scripts) the script holds a copy of, and
compares before it shows anything.

The elements whose text runs to their end tag (the title, the style, the
noscript, the module's text) are each followed by a comment that holds that
end tag again: a flipped bit in the first end tag would otherwise make the
rest of the file that element's text, the scripts and the failure line with
it, and leave a blank page. The comment's end tag ends it then, and what is
left of the comment stands as text in the page, which the script's checks
see; when the first is whole, the comment is only a comment."""
import base64
import hashlib
import html
import json
import os
import re
import stat
import sys
import time
import zipfile

from .bundle import ascii_markup, ascii_script, constants, js_string, module_script, read
from .forms import BuildError, Windows, fill, fitted
from .lines import read_lines

# The CJK fonts each system has, before the generic family: no font file
# travels with the page.
FONT_FAMILIES = ('"Microsoft YaHei", "PingFang SC", "Hiragino Sans GB", "Noto Sans CJK SC", '
                 '"WenQuanYi Micro Hei", "Segoe UI", sans-serif')
PAGE_MARGIN = 8          # around the window, in CSS pixels
SIZE_LIMIT = 128 * 1024  # the page's size at most, in bytes: nothing that does not belong (a font) gets in
# Where scripts do not run, the line for a browser without scripts says
# all: this style, in a noscript element of the head, hides the line for a
# copy whose script did not run, which nothing else would hide there.
NOSCRIPT_STYLE = '#Failure { display: none; }'
# The folder the hosted edition's zip unpacks into.
ZIP_FOLDER = 'quenlith'

# The hosted edition's files of fixed names; every other file is named by
# its content (FILE-<digest>.EXT), so that a site or a browser that keeps a
# file for long never gives one version's file for another's.
MANIFEST = 'manifest.webmanifest'
WORKER = 'sw.js'
INDEX = 'index.html'
DIGEST_LENGTH = 16
CONTENT_NAMED = ('js', 'css', 'wasm', 'bmp', 'png')
# What the page and its worker share: the names above, the meta that lists
# the page's files, the query that marks the address a sign-in goes by, and
# the names of what the worker keeps.
EDITION = {
    'filesMeta': 'quenlith-files',
    'manifest': MANIFEST,
    'digestLength': DIGEST_LENGTH,
    'extensions': list(CONTENT_NAMED),
    'signIn': 'sign-in',
    'cachePrefix': 'quenlith',
    'keptKey': '.quenlith-kept',
    'notKeptKey': '.quenlith-not-kept',
}


def web_folder(root):
    return os.path.join(root, 'web')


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


def element_text(page, pattern, what, raw=False):
    """The text of the element PATTERN finds, as the browser's DOM gives it:
    with its character references read, or as it stands in a raw-text
    element (noscript, where scripts run)."""
    found = re.search(pattern, page, flags=re.S)
    if not found:
        raise BuildError(f'page.html has no {what}')
    return found.group(1) if raw else html.unescape(found.group(1))


def ended(tag):
    """The end tag of an element whose text runs to it, and the comment that
    ends it where a flipped bit broke the first."""
    return f'</{tag}><!--</{tag}>-->'


def check_size(data):
    if len(data) > SIZE_LIMIT:
        raise BuildError(f'the page is {len(data)} bytes, more than {SIZE_LIMIT}')


class Parts:
    """What both editions are made of: the windows from the forms, the
    style, the lines and the template of the markup."""

    def __init__(self, root, module, pictures):
        """MODULE: the WebAssembly module's file. PICTURES: the address of
        each picture the forms name (a data: address in the one file, a file
        name in the hosted edition)."""
        self.root = root
        web = web_folder(root)
        self.texts, self.notes = read_lines(web)
        windows = Windows(os.path.join(root, 'ui/Unit1.ui'), os.path.join(root, 'ui/Unit2.ui'),
                          read(web, 'windows.html'), pictures, self.texts['ended'])
        self.title = windows.title
        self.windows = windows.markup
        main_w, main_h = windows.main_size
        about_w, about_h = windows.about_size
        # The forms' places first: the page's own rules for narrow screens
        # come after them and take their place there.
        style = '\n'.join(windows.css) + '\n' + read(web, 'page.css')
        fills = {
            'FONT_FAMILIES': FONT_FAMILIES,
            # The form's points as a share of the browser's own size (12
            # points at its default of 16 pixels): a person who sets a
            # larger default gets larger windows.
            'FONT_SIZE': f'calc({windows.font_points} / 12 * 1rem)',
            'FORM1_WIDTH': fitted(main_w), 'FORM1_HEIGHT': fitted(main_h),
            'MENU_HEIGHT': fitted(windows.menu_height),
            'ABOUT_WIDTH': fitted(about_w), 'ABOUT_HEIGHT': fitted(about_h),
            'PAGE_MARGIN': f'{PAGE_MARGIN}px',
            # Narrower than the window with its border and the page's margins.
            'NARROW_MAX': f'{main_w + 2 + 2 * PAGE_MARGIN - 0.02:.2f}px',
        }
        for name, (_, _, width, height) in windows.places.items():
            fills[f'{name}.width'] = f'{width}px'
            fills[f'{name}.height'] = f'{height}px'
        # The page's own lengths of the windows (a caption's height), scaled
        # with the forms': @FIT(24)@.
        style = re.sub(r'@FIT\((\d+)\)@', lambda m: fitted(m.group(1)), style)
        style = re.sub(r'@([A-Za-z0-9_.]+)@', lambda m: fills.get(m.group(1), m.group(0)), style)
        left = re.search(r'@[A-Za-z0-9_.]+@', style)
        if left:
            raise BuildError('page.css has a placeholder the builder does not fill: ' + left.group(0))
        if not style.isascii():
            raise BuildError('page.css must be ASCII')
        self.style = style
        # The markup around the script in ASCII, every other character as
        # a character reference: the lines it shows read the same however a
        # damaged copy's encoding is taken.
        self.template = ascii_markup(read(web, 'page.html'))
        with open(module, 'rb') as f:
            self.module = f.read()

    def floor(self, hosted):
        """The script that tells a browser too old for the module, and why
        the module did not start, with its lines in front of it, in ASCII as
        the page's script is."""
        names = ('damaged', 'tooOld', 'missing', 'missingPage', 'type', 'policy', 'unreachable')
        lines = {name: self.texts[name] for name in names}
        return ascii_script(f'var Texts = {js_string(lines)};\n'
                            f'var HostedEdition = {"true" if hosted else "false"};\n' + read(web_folder(self.root),
                                                                                           'floor.js'))

    def markup(self, fills, not_run):
        """The page's markup with everything but the script and the policy
        filled in, and the checks the script makes of it."""
        page = fill(self.template, 'page.html', {
            'TITLE': ascii_markup(html.escape(self.title)),
            'END_TITLE': ended('title'),
            'END_NOSCRIPT': ended('noscript'),
            'NOT_RUN': ascii_markup(html.escape(not_run, quote=False)),
            **fills,
        })
        # The elements the head and the body hold, in order, and the named
        # metas' contents (less the hosted edition's list of its files,
        # which names the script itself): the script compares the
        # document's with them.
        shape = {part: [tag.upper() for tag in re.findall(
                     r'^<([a-z]+)', element_text(page, rf'<{part}>\n(.*?)</{part}>', part, raw=True), flags=re.M)]
                 for part in ('head', 'body')}
        shape['metas'] = {name: html.unescape(content) for name, content in
                          re.findall(r'<meta name="([^"]+)" content="([^"]*)">', page)
                          if name != EDITION['filesMeta']}
        checks = {
            'notRun': element_text(page, r'<p id="Failure"[^>]*>(.*?)</p>', 'Failure line'),
            'noscript': [text for text in re.findall(r'<noscript>(.*?)</noscript>', page, flags=re.S)],
            'shape': shape,
            'icon': element_text(page, r'<link rel="icon" href="([^"]*)">', 'icon link'),
        }
        return page, checks

    def script(self, checks, policy, hosted, icon, module_file):
        # The markup's own line for a copy whose script did not run, as this
        # edition's markup has it.
        texts = {name: line for name, line in self.texts.items() if name not in ('notRunOneFile', 'notRunHosted')}
        texts['notRun'] = checks['notRun']
        values = constants(
            ModuleDigest=hashlib.sha256(self.module).hexdigest(),
            ModuleFile=module_file,
            ExpectedTexts=expected_texts(self.root),
            PageTitle=self.title,
            PagePolicy=policy,
            Texts=texts,
            Notes=self.notes,
            Edition=EDITION,
            NoScriptMarkup=checks['noscript'],
            PageShape=checks['shape'],
            MarkupIcon=checks['icon'],
            Icon=icon,
            WindowsMarkup=self.windows,
            HostedEdition=hosted,
        )
        return module_script(web_folder(self.root), values)


def one_file(root, module):
    """The one file: the module, the script, the style and the pictures
    inline, let in by the hashes of its policy."""
    parts = Parts(root, module, {':/quenlith/quenlith.bmp': data_uri(os.path.join(root, 'ui/resources/quenlith.bmp'),
                                                             'image/bmp')})
    floor = parts.floor(hosted=False)
    page, checks = parts.markup({
        'ADDRESS': '',
        'FILES': '',
        'ICON': 'data:,',
        'STYLE': f'<style>{parts.style}{ended("style")}',
        'NOSCRIPT_STYLE': f'<style>{NOSCRIPT_STYLE}</style>',
        'FLOOR': f'<script>{floor}</script>',
        'MODULE': ('<script type="application/wasm;encoding=base64" id="EngineModule">'
                   f'{base64.b64encode(parts.module).decode("ascii")}{ended("script")}'),
        'SCRIPT': '<script type="module">@SCRIPT@</script>',
    }, parts.texts['notRunOneFile'])
    # The policy with the script's own hash left out, which the script
    # cannot hold; the script compares the page's policy with it.
    policy = '; '.join([
        "default-src 'none'",
        f"script-src {csp_hash(floor)} @SCRIPT_HASH@ 'wasm-unsafe-eval'",
        f"style-src {csp_hash(parts.style)} {csp_hash(NOSCRIPT_STYLE)}",
        'img-src data:',
        "base-uri 'none'",
        "form-action 'none'",
    ])
    icon = data_uri(os.path.join(root, 'ui/resources/quenlith.png'), 'image/png')
    code = parts.script(checks, policy, hosted=False, icon=icon, module_file=None)
    page = fill(page, 'page.html', {'CSP': html.escape(policy.replace('@SCRIPT_HASH@', csp_hash(code))),
                                    'SCRIPT': code})
    data = page.encode('ascii')
    check_size(data)
    return data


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


class Files:
    """The hosted edition's files as they are made: name to bytes."""

    def __init__(self):
        self.files = {}

    def add(self, stem, ext, data):
        if ext not in CONTENT_NAMED:
            raise BuildError(f'{stem}.{ext}: only {", ".join(CONTENT_NAMED)} files are named by their content')
        name = f'{stem}-{hashlib.sha256(data).hexdigest()[:DIGEST_LENGTH]}.{ext}'
        self.files[name] = data
        return name

    def add_named(self, name, data):
        self.files[name] = data
        return name


def hosted(root, module, icons):
    """The edition to install from a course page: the page, its manifest
    and its service worker, and every part of the page a file of its own,
    held to its bytes by the browser's own checks (Subresource Integrity on
    the script and the style), so that the strictest policy a site may send
    for a WebAssembly program (default-src 'self'; script-src 'self'
    'wasm-unsafe-eval') lets it run. Returns its Files."""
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
    web = web_folder(root)
    module_file = files.add('engine', 'wasm', parts.module)
    style = files.add('page', 'css', parts.style.encode('ascii'))
    noscript_style = files.add('noscript', 'css', NOSCRIPT_STYLE.encode('ascii'))
    floor_bytes = parts.floor(hosted=True).encode('ascii')
    floor = files.add('floor', 'js', floor_bytes)
    files.add_named(MANIFEST, manifest(parts.title, manifest_icons).encode('ascii'))
    # Its comments stay in the source: the page carries the code alone.
    first_texts = {name: parts.texts[name] for name in ('framed', 'fromDisk')}
    first = ascii_script(f'var FirstTexts = {js_string(first_texts)};\n' +
                         re.sub(r'^//.*\n', '', read(web, 'first.js'), flags=re.M))
    policy = '; '.join([
        "default-src 'none'",
        f"script-src 'self' {csp_hash(first)} 'wasm-unsafe-eval'",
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
        'ADDRESS': f'<script>{first}</script>',
        'FILES': f'<meta name="{EDITION["filesMeta"]}" content="@LISTED@">',
        'ICON': icon,
        'STYLE': f'<link rel="stylesheet" {link(style)}>',
        'NOSCRIPT_STYLE': f'<link rel="stylesheet" {link(noscript_style)}>',
        'FLOOR': f'<script src="{floor}" integrity="{integrity(floor_bytes)}"></script>',
        'MODULE': '',
        'SCRIPT': '<script type="module" src="@SCRIPT_FILE@" integrity="@SCRIPT_INTEGRITY@"></script>',
    }, parts.texts['notRunHosted'])
    code = parts.script(checks, policy, hosted=True, icon=icon, module_file=module_file).encode('ascii')
    script_file = files.add('page', 'js', code)
    # The page names every file it needs with its SHA-256: the service
    # worker keeps a version only when it has them all.
    listed = ' '.join(f'{name}:{hashlib.sha256(data).hexdigest()}' for name, data in sorted(files.files.items()))
    page = fill(page, 'page.html', {'LISTED': listed, 'SCRIPT_FILE': script_file, 'SCRIPT_INTEGRITY': integrity(code)})
    data = page.encode('ascii')
    check_size(data)
    files.add_named(INDEX, data)
    worker = read(web, 'sw.js')
    if not worker.isascii():
        raise BuildError('sw.js must be ASCII')
    files.add_named(WORKER, (f'const Edition = {json.dumps(EDITION)};\n' + worker).encode('ascii'))
    return files


def zip_order(names):
    """The files in the order they are unpacked: the page and its worker
    last, so that a folder being unpacked over an earlier version never
    holds a page whose files are not there yet."""
    last = [INDEX, WORKER]
    return sorted(n for n in names if n not in last) + [n for n in last if n in names]


def write_zip(path, files, top=ZIP_FOLDER):
    """FILES (name to bytes) in a zip at PATH, in a folder TOP, each entry
    readable by everyone, as a web server's workers, another user, must
    read it once it is unpacked."""
    stamp = time.gmtime(max(int(os.environ.get('SOURCE_DATE_EPOCH', '315532800')), 315532800))[:6]
    tmp = path + '.tmp'
    with zipfile.ZipFile(tmp, 'w') as z:
        folder_entry = zipfile.ZipInfo(f'{top}/', stamp)
        folder_entry.external_attr = ((stat.S_IFDIR | 0o755) << 16) | 0x10
        folder_entry.create_system = 3
        z.writestr(folder_entry, b'')
        for name in zip_order(files):
            entry = zipfile.ZipInfo(f'{top}/{name}', stamp)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = (stat.S_IFREG | 0o644) << 16
            entry.create_system = 3  # Unix, whose mode the line above gives
            z.writestr(entry, files[name], compresslevel=9)
    os.replace(tmp, path)
