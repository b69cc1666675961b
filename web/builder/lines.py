"""The lines the page shows about itself, from web/lines.json: 'lines' in
place of the window, 'notes' above it. Each is its Chinese, a blank and its
English."""
import json
import os


def read_lines(web):
    with open(os.path.join(web, 'lines.json'), encoding='utf-8') as f:
        table = json.load(f)
    shown = {}
    for part in ('lines', 'notes'):
        shown[part] = {}
        for name, line in table[part].items():
            shown[part][name] = f"{line['zh']} {line['en']}"
    return shown['lines'], shown['notes']
