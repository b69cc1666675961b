#!/usr/bin/env python3
"""Builds the browser edition: one self-contained HTML file with the
WebAssembly module, the script, the style and the pictures inline, and the
edition to install from a course site, a folder of files, with its zip.

The parts of the build are in web/builder/: the forms as markup, the
page's modules as one script, the lines the page shows, and the two
editions made of them.

    build_page.py --root SOURCE-FOLDER --module quenlith.wasm --output quenlith.html
                  [--hosted FOLDER --icon 192=PNG --icon 512=PNG [--zip ZIP]]
"""
import argparse
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from builder import editions  # noqa: E402
from builder.forms import BuildError  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def build(root, module, output, hosted=None, icons=(), zip_path=None):
    """Writes the one-file page to OUTPUT, and, given a folder HOSTED, the
    edition to install from a course page there (its files only: any other
    file in the folder goes), and its zip at ZIP_PATH."""
    data = editions.one_file(root, module)
    write(output, data)
    print(f'{output}: {len(data)} bytes (module {os.path.getsize(module)} bytes)')
    if not hosted:
        return
    files = editions.hosted(root, module, icons).files
    os.makedirs(hosted, exist_ok=True)
    for name in os.listdir(hosted):
        if name not in files:
            os.remove(os.path.join(hosted, name))
    for name, content in files.items():
        write(os.path.join(hosted, name), content)
    print(f'{hosted}: {len(files)} files, {sum(len(c) for c in files.values())} bytes')
    if zip_path:
        editions.write_zip(zip_path, files)
        print(f'{zip_path}: {os.path.getsize(zip_path)} bytes')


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
        build(args.root, args.module, args.output, args.hosted, icons, args.zip)
    except (BuildError, OSError, ET.ParseError) as e:
        print(f'build_page: {e}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
