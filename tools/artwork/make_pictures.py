#!/usr/bin/env python3
"""Draws the program's pictures, black on white or transparent, in the
standard 16-colour palette: the application icon (the letter Q around a small
3 x 3 matrix) and the 50 x 50 About-box picture (the product name in two rows
of three letters). Writes into ui/resources: quenlith.bmp (4 bits per pixel,
uncompressed), quenlith.png (32 x 32, the windows' own icon) through
ImageMagick, and quenlith.svg, from which the build draws the Windows .ico
and the Linux icons at every size they need."""
import os, struct, subprocess

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, '..', '..', 'ui', 'resources')

# The 16 colours of the standard Windows palette, as (R, G, B).
PALETTE = [(0,0,0),(0,0,128),(0,128,0),(0,128,128),(128,0,0),(128,0,128),(128,128,0),(192,192,192),
           (128,128,128),(0,0,255),(0,255,0),(0,255,255),(255,0,0),(255,0,255),(255,255,0),(255,255,255)]
BLACK, WHITE = 0, 15

GLYPHS = {  # 5 x 7
 'Q': ["01110","10001","10001","10001","10101","10010","01101"],
 'U': ["10001","10001","10001","10001","10001","10001","01110"],
 'E': ["11111","10000","10000","11110","10000","10000","11111"],
 'N': ["10001","11001","10101","10011","10001","10001","10001"],
 'L': ["10000","10000","10000","10000","10000","10000","11111"],
 'I': ["01110","00100","00100","00100","00100","00100","01110"],
}

def about_picture():
    w = h = 50
    px = [[WHITE] * w for _ in range(h)]
    for row, word in enumerate(["QUE", "NLI"]):
        for col, ch in enumerate(word):
            x0, y0 = 3 + col * 16, 6 + row * 22
            for gy, line in enumerate(GLYPHS[ch]):
                for gx, bit in enumerate(line):
                    if bit == '1':
                        for dy in range(2):
                            for dx in range(2):
                                px[y0 + gy * 2 + dy][x0 + gx * 2 + dx] = BLACK
    return px

# The palette as a Windows bitmap stores it: (B, G, R, 0) each.
PALETTE_BYTES = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)

def pack_4bit(row):
    """A row of palette indices (None counts as 0), two pixels a byte."""
    values = [v if v is not None else 0 for v in row] + [0]
    return bytearray((values[x] << 4) | values[x + 1] for x in range(0, len(row), 2))

def write_bmp4(path, px):
    h, w = len(px), len(px[0])
    row_bytes = ((w + 1) // 2 + 3) & ~3
    data = bytearray()
    for row in reversed(px):  # bottom-up
        packed = pack_4bit(row)
        data += packed + b'\0' * (row_bytes - len(packed))
    palette = PALETTE_BYTES
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(data), 3780, 3780, 16, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + data)

# The application icon, on a grid of 32 units: a ring with a tail (the letter
# Q) around a 3 x 3 matrix of dots. The same shapes give the SVG.
RING = (16.0, 14.5, 12.0, 1.5)          # centre x, y, radius, half stroke
TAIL = ((19.5, 20.5), (28.0, 29.0), 1.5)  # from, to, half stroke
DOTS = [(11 + 4 * gx, 9 + 4 * gy, 2) for gy in range(3) for gx in range(3)]  # x, y, side

def inside_icon(u, v):
    cx, cy, r, w = RING
    if abs(((u - cx) ** 2 + (v - cy) ** 2) ** 0.5 - r) <= w:
        return True
    (x0, y0), (x1, y1), w = TAIL
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((u - x0) * dx + (v - y0) * dy) / (dx * dx + dy * dy)))
    if ((u - x0 - t * dx) ** 2 + (v - y0 - t * dy) ** 2) ** 0.5 <= w:
        return True
    return any(x <= u < x + a and y <= v < y + a for x, y, a in DOTS)

def icon_pixels(n):
    """n x n: None is transparent, else a palette index."""
    scale = 32.0 / n
    return [[BLACK if inside_icon((x + 0.5) * scale, (y + 0.5) * scale) else None for x in range(n)] for y in range(n)]

def write_icon_png(path, px):
    n = len(px)
    ppm = bytearray(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (n, n))
    for row in px:
        for v in row:
            ppm += bytes((255, 255, 255, 0)) if v is None else bytes(PALETTE[v]) + b'\xff'
    subprocess.run(['convert', 'pam:-', '-colors', '16', 'PNG8:' + path], input=bytes(ppm), check=True)

def write_icon_svg(path):
    cx, cy, r, w = RING
    (x0, y0), (x1, y1), tw = TAIL
    dots = ''.join('<rect x="%g" y="%g" width="%g" height="%g"/>' % (x, y, a, a) for x, y, a in DOTS)
    with open(path, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32" width="32" height="32">\n'
                ' <title>Quenlith</title>\n'
                ' <g fill="none" stroke="#000" stroke-width="%g">'
                '<circle cx="%g" cy="%g" r="%g"/><line x1="%g" y1="%g" x2="%g" y2="%g"/></g>\n'
                ' <g fill="#000">%s</g>\n</svg>\n' % (2 * w, cx, cy, r, x0, y0, x1, y1, dots))

if __name__ == '__main__':
    write_bmp4(os.path.join(out, 'quenlith.bmp'), about_picture())
    write_icon_png(os.path.join(out, 'quenlith.png'), icon_pixels(32))
    write_icon_svg(os.path.join(out, 'quenlith.svg'))
