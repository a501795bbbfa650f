#!/usr/bin/env python3
"""Draws the application icon (a speech bubble with three dots on a purple-to-cyan rounded square) as PNGs
in the sizes the host and the package use. Pure Python so it runs anywhere; the PNGs are committed."""
import math
import struct
import sys
import zlib
from pathlib import Path

PURPLE = (0x8B, 0x5C, 0xF6)
CYAN = (0x22, 0xD3, 0xEE)
SIZES = (16, 32, 128, 256)
SAMPLES = 4


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def colour_at(u, v):
    """u, v in [0, 1); returns (r, g, b, a)."""
    if not inside_rounded_rect(u, v, 0.0, 0.0, 1.0, 1.0, 0.22):
        return (0, 0, 0, 0)
    t = (u + v) / 2
    base = tuple(round(p + (c - p) * t) for p, c in zip(PURPLE, CYAN))
    bubble = inside_rounded_rect(u, v, 0.2, 0.24, 0.8, 0.68, 0.14) or inside_triangle(u, v, (0.3, 0.62), (0.46, 0.62), (0.28, 0.82))
    if not bubble:
        return base + (255,)
    for dot_x in (0.36, 0.5, 0.64):
        if (u - dot_x) ** 2 + (v - 0.46) ** 2 <= 0.05 ** 2:
            return base + (255,)
    return (255, 255, 255, 255)


def render(size):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    total[0] += r * a
                    total[1] += g * a
                    total[2] += b * a
                    total[3] += a
            alpha = total[3] / (SAMPLES * SAMPLES)
            if total[3]:
                row += bytes(round(total[i] / total[3]) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(round(alpha))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    for size in SIZES:
        (folder / f"{size}x{size}.png").write_bytes(render(size))
