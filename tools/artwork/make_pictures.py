#!/usr/bin/env python3
"""Draws the program's two pictures, black on white or transparent, in the
standard 16-colour palette: the 32 x 32 application icon (the letter Q over a
small 3 x 3 matrix) and the 50 x 50 About-box picture (the product name in
two rows of three letters). Writes ui/resources/quenlith.bmp (4 bits per
pixel, uncompressed) and, through ImageMagick, ui/resources/quenlith.png."""
import os, struct, subprocess, sys

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, '..', '..', 'ui', 'resources')

# The 16 colours of the standard Windows palette (B, G, R, 0).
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

def write_bmp4(path, px):
    h, w = len(px), len(px[0])
    row_bytes = ((w + 1) // 2 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, w, 2):
            hi = px[y][x]
            lo = px[y][x + 1] if x + 1 < w else 0
            row.append((hi << 4) | lo)
        row += b'\0' * (row_bytes - len(row))
        data += row
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 0, len(data), 3780, 3780, 16, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + data)

def icon_pixels():
    """32 x 32: None is transparent, else a palette index."""
    n = 32
    px = [[None] * n for _ in range(n)]
    cx, cy = 15.5, 14.0
    for y in range(n):
        for x in range(n):
            r = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if 10.5 <= r <= 13.5:
                px[y][x] = BLACK
    for i in range(8):  # the tail of the Q
        for t in range(3):
            x, y = 19 + i + t - 1, 20 + i
            if 0 <= x < n and 0 <= y < n:
                px[y][x] = BLACK
    for gy in range(3):  # a 3 x 3 matrix of dots inside
        for gx in range(3):
            for dy in range(2):
                for dx in range(2):
                    px[9 + gy * 4 + dy][11 + gx * 4 + dx] = BLACK
    return px

def write_icon_png(path, px):
    n = len(px)
    ppm = bytearray(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % (n, n))
    for row in px:
        for v in row:
            ppm += bytes((255, 255, 255, 0)) if v is None else bytes(PALETTE[v]) + b'\xff'
    subprocess.run(['convert', 'pam:-', '-colors', '16', 'PNG8:' + path], input=bytes(ppm), check=True)

if __name__ == '__main__':
    write_bmp4(os.path.join(out, 'quenlith.bmp'), about_picture())
    write_icon_png(os.path.join(out, 'quenlith.png'), icon_pixels())
