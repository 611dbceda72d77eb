"""Reads an 8-bit RGBA, non-interlaced PNG (the program's icons) into ARGB
words, the form of X's _NET_WM_ICON, with nothing but zlib."""

import struct
import zlib


def _unfilter(rows, stride):
    out = []
    prev = bytearray(stride)
    for filter_type, line in rows:
        cur = bytearray(line)
        for i in range(stride):
            a = cur[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if filter_type == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif filter_type == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif filter_type == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif filter_type == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                cur[i] = (cur[i] + pred) & 0xFF
        out.append(bytes(cur))
        prev = cur
    return out


def png_argb(path):
    """(width, height, [ARGB words]) of the PNG at `path`."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, color, interlace) == (8, 6, 0), f"{path}: not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows = [(raw[y * (stride + 1)], raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for y in range(height)]
    words = []
    for line in _unfilter(rows, stride):
        for x in range(width):
            r, g, b, a = line[x * 4:x * 4 + 4]
            words.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, words
