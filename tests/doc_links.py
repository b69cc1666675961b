#!/usr/bin/python3
"""Every relative link of the README and of docs/*.md resolves: to a file
of the tree, and where it names an anchor, to a heading of that file (as
GitHub makes anchors of headings).

    tests/doc_links.py SOURCE-DIR
"""
import os
import re
import sys

LINK = re.compile(r'\]\(([^)\s]+)\)')


def anchors(path):
    with open(path, encoding='utf-8') as f:
        headings = [m.group(1) for m in re.finditer(r'^#+ (.*)$', f.read(), re.M)]
    return {re.sub(r'[^\w\- ]', '', h.lower()).replace(' ', '-') for h in headings}


def main():
    root = sys.argv[1]
    pages = [os.path.join(root, 'README.md')] + sorted(
        os.path.join(root, 'docs', f) for f in os.listdir(os.path.join(root, 'docs')) if f.endswith('.md'))
    broken, count = [], 0
    for page in pages:
        with open(page, encoding='utf-8') as f:
            text = f.read()
        for target in LINK.findall(text):
            if re.match(r'^[a-z]+:', target):
                continue
            count += 1
            file, _, anchor = target.partition('#')
            path = os.path.normpath(os.path.join(os.path.dirname(page), file)) if file else page
            if not os.path.exists(path):
                broken.append(f'{os.path.relpath(page, root)}: {target}: no such file')
            elif anchor and anchor not in anchors(path):
                broken.append(f'{os.path.relpath(page, root)}: {target}: no such heading')
    for line in broken:
        print('FAILED:', line)
    print(f'{count} links in {len(pages)} pages, {len(broken)} broken')
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
