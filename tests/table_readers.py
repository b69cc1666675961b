"""The tests' table of what the windows show (tests/expected/windows.json)
has one reader in each language the tests are written in:
tests/ui/UiTestSupport.h, tests/harness/expected.py and
tests/web/expected_windows.mjs (the shell asks the Python one). Every other
test takes the texts from them: a string literal in a test that is a text
of the table (a title, a control's text or one of its lines, a menu item, a
name for assistive technology) is a second copy, which a change of the
form would leave behind; and no other test opens the table itself.

    table_readers.py SOURCE-FOLDER
"""
import json
import os
import re
import sys

READERS = {'tests/ui/UiTestSupport.h', 'tests/harness/expected.py', 'tests/web/expected_windows.mjs'}
CODE = ('.py', '.mjs', '.js', '.cpp', '.h', '.sh')
LITERAL = re.compile(r'''(?:u8|L|u)?"((?:[^"\\\n]|\\.)*)"|'((?:[^'\\\n]|\\.)*)'|`((?:[^`\\]|\\.)*)`''')


def table_texts(table):
    """Every text of the table a test could restate: those beyond ASCII or
    of several words (not 'OK', 'x1' or 'Quenlith', which are words of the
    tests' own too)."""
    texts = set()
    for window in table['windows'].values():
        texts.add(window['title'])
        texts.update(window.get('menu', {}).values())
        for control in window['controls'].values():
            if 'text' in control:
                texts.add(control['text'])
            if 'lines' in control:
                texts.add('\n'.join(control['lines']))
                texts.update(control['lines'])
            if 'name' in control:
                texts.add(control['name'])
    return {t for t in texts if t.strip() and (not t.isascii() or ' ' in t.strip())}


def code_of(path, line):
    """The line without its comment, roughly: what follows // in C++ and
    JavaScript, # in Python and shell."""
    marker = '#' if path.endswith(('.py', '.sh')) else '//'
    at = line.find(marker)
    return line if at < 0 else line[:at]


def findings(root):
    with open(os.path.join(root, 'tests/expected/windows.json'), encoding='utf-8') as f:
        texts = table_texts(json.load(f))
    found = []
    for folder, _, names in os.walk(os.path.join(root, 'tests')):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            if not name.endswith(CODE) or path in READERS or path == 'tests/table_readers.py':
                continue
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    code = code_of(path, line)
                    for match in LITERAL.finditer(code):
                        value = next(g for g in match.groups() if g is not None)
                        if value in texts:
                            found.append(f'{path}:{number}: {value!r}, a text of the table, written again')
                        elif value == 'windows.json' or value.endswith('/windows.json'):
                            found.append(f'{path}:{number}: opens the table itself, not through its reader')
    return found


def main():
    found = findings(sys.argv[1])
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} restatements of tests/expected/windows.json: take them from its reader '
              '(UiTestSupport.h, harness/expected.py, expected_windows.mjs)')
        return 1
    print('ok: every test takes the windows\' texts from the table\'s readers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
