#!/usr/bin/env python3
"""Draws the program's icon (a light-blue rounded square with a white check mark, the same
design as the window icon compiled into the program) and writes the five bundle icon files."""
import struct
import zlib
from pathlib import Path

BLUE = (102, 178, 240)
MARK = ((9.0, 16.5), (14.0, 21.5), (23.5, 10.5))  # on a 32-unit grid
SAMPLES = 4


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def in_square(x, y):
    if not (1 <= x <= 31 and 1 <= y <= 31):
        return False
    cx, cy = clamp(x, 8, 24), clamp(y, 8, 24)
    return (x - cx) ** 2 + (y - cy) ** 2 <= 49


def segment_d2(x, y, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy), 0, 1)
    return (a[0] + t * dx - x) ** 2 + (a[1] + t * dy - y) ** 2


def draw(size):
    scale = 32 / size
    rows = []
    for row in range(size):
        line = bytearray([0])
        for col in range(size):
            square = mark = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (col + (sx + 0.5) / SAMPLES) * scale
                    y = (row + (sy + 0.5) / SAMPLES) * scale
                    if not in_square(x, y):
                        continue
                    square += 1
                    if min(segment_d2(x, y, MARK[0], MARK[1]), segment_d2(x, y, MARK[1], MARK[2])) <= 1.8 ** 2:
                        mark += 1
            rgb = [(255 * mark + c * (square - mark)) // square if square else 0 for c in BLUE]
            line += bytes(rgb + [255 * square // (SAMPLES * SAMPLES)])
        rows.append(bytes(line))
    return b"".join(rows)


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(draw(size), 9)) + chunk(b"IEND", b"")


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return head + entries + blobs


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    out = Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(exist_ok=True)
    p32, p128, p256 = png(32), png(128), png(256)
    (out / "32x32.png").write_bytes(p32)
    (out / "128x128.png").write_bytes(p128)
    (out / "128x128@2x.png").write_bytes(p256)
    (out / "icon.ico").write_bytes(ico([(32, p32), (128, p128), (256, p256)]))
    (out / "icon.icns").write_bytes(icns([(b"ic07", p128), (b"ic08", p256)]))


if __name__ == "__main__":
    main()
