"""The page's modules as one script: page.mjs with the modules it imports
put in front of it, and the constants the builder gives the script in front
of all; in ASCII.

The page's modules keep to a contract that lets them be joined without a
bundler: each exports only plain declarations (export const, function,
async function or class), imports nothing itself, and declares no top-level
name another declares; page.mjs imports them each on one line,
import { A, B } from './name.mjs', and only names they export. Anything
else is refused, with what it was."""
import json
import os
import re

from .forms import BuildError

IMPORT = re.compile(r"^import \{([^}]*)\} from '\./([a-z]+\.mjs)';\n", flags=re.M)
EXPORT = re.compile(r'^export (const|function|async function|class) ([A-Za-z0-9_]+)', flags=re.M)
# A name a module declares at its top level: in one script, the modules
# share one scope, so no two may declare the same.
DECLARED = re.compile(r'^(?:export )?(?:const|let|var|function|async function|class) ([A-Za-z0-9_$]+)', flags=re.M)


def read(web, name):
    with open(os.path.join(web, name), encoding='utf-8') as f:
        return f.read()


def module_script(web, constants, entry='page.mjs'):
    """ENTRY's script with its imported modules in front of it, and
    CONSTANTS (a script) in front of all, in ASCII."""
    page = read(web, entry)
    imported = []
    for names, name in IMPORT.findall(page):
        code = read(web, name)
        exported = {m.group(2) for m in EXPORT.finditer(code)}
        if not exported:
            raise BuildError(f'{name} exports nothing')
        wanted = {n.strip() for n in names.split(',') if n.strip()}
        if wanted - exported:
            raise BuildError(f'{entry} imports {", ".join(sorted(wanted - exported))} from {name}, '
                             f'which exports {", ".join(sorted(exported))}')
        imported.append(EXPORT.sub(r'\1 \2', code))
    declared = {}
    for name, code in [('the builder\'s constants', constants), *zip([n for _, n in IMPORT.findall(page)], imported),
                       (entry, page)]:
        for declaration in DECLARED.findall(code):
            if declaration in declared:
                raise BuildError(f'{declaration} is declared by both {declared[declaration]} and {name}, '
                                 'which share one scope in the page\'s script')
            declared[declaration] = name
    page, n = IMPORT.subn('', page)
    left = re.search(r'^\s*(export|import)\b.*$', '\n'.join(imported) + page, flags=re.M)
    if n == 0 or left:
        raise BuildError("the page's modules may only use plain exports, and page.mjs one-line imports of them"
                         + (f': {left.group(0).strip()}' if left else ''))
    return ascii_script(constants + '\n' + '\n'.join(imported) + '\n' + page)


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
    """A JavaScript literal of VALUE, safe inside a <script> element."""
    return json.dumps(value, ensure_ascii=False).replace('</', '<\\/')


def constants(**values):
    """Lines of const NAME = VALUE; for a script."""
    return ''.join(f'const {name} = {js_string(value)};\n' for name, value in values.items())
