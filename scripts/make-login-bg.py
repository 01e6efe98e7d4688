#!/usr/bin/env python3
"""Draws the login window's background picture: four overlapping flat planes
(grey-blue, indigo, blue, light blue) with soft shadows, 600 x 480 PNG.

Standard library only, so it runs anywhere Python 3 does:
    python3 scripts/make-login-bg.py resources/images/login_bg.png
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 600, 480

# Back to front: (colour, convex polygon, shadow strength). The first plane is
# the ground the others lie on.
PLANES = [
    ((0x60, 0x7D, 0x8B), [(-10, -10), (610, -10), (610, 490), (-10, 490)], 0.0),
    ((0x3F, 0x51, 0xB5), [(-60, 150), (660, -90), (660, 250), (-60, 470)], 0.45),
    ((0x21, 0x96, 0xF3), [(250, -60), (660, -60), (660, 540), (430, 540)], 0.45),
    ((0x03, 0xA9, 0xF4), [(-60, 360), (660, 190), (660, 540), (-60, 540)], 0.45),
]
SHADOW_OFFSET = (0, 5)
SHADOW_RADIUS = 9


def coverage(poly):
    """Anti-aliased coverage of a convex polygon, from the distance to its edges."""
    n = len(poly)
    # Orient edges so that the inside has positive distance.
    area = sum(poly[i][0] * poly[(i + 1) % n][1] - poly[(i + 1) % n][0] * poly[i][1] for i in range(n))
    sign = 1.0 if area > 0 else -1.0
    edges = []
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        length = (dx * dx + dy * dy) ** 0.5
        # distance = (nx * px + ny * py + c)
        nx, ny = -dy / length * sign, dx / length * sign
        edges.append((nx, ny, -(nx * x0 + ny * y0)))
    mask = [0.0] * (WIDTH * HEIGHT)
    for y in range(HEIGHT):
        py = y + 0.5
        row = y * WIDTH
        for x in range(WIDTH):
            px = x + 0.5
            d = min(nx * px + ny * py + c for nx, ny, c in edges)
            if d > 0.5:
                mask[row + x] = 1.0
            elif d > -0.5:
                mask[row + x] = d + 0.5
    return mask


def box_blur(src, radius):
    """Three box passes in each direction: close enough to a Gaussian."""
    buf = list(src)
    for _ in range(3):
        out = [0.0] * len(buf)
        for y in range(HEIGHT):
            row = y * WIDTH
            acc = 0.0
            window = 2 * radius + 1
            for x in range(-radius, radius + 1):
                acc += buf[row + min(max(x, 0), WIDTH - 1)]
            for x in range(WIDTH):
                out[row + x] = acc / window
                acc += buf[row + min(x + radius + 1, WIDTH - 1)] - buf[row + max(x - radius, 0)]
        buf = out
        out = [0.0] * len(buf)
        for x in range(WIDTH):
            acc = 0.0
            window = 2 * radius + 1
            for y in range(-radius, radius + 1):
                acc += buf[min(max(y, 0), HEIGHT - 1) * WIDTH + x]
            for y in range(HEIGHT):
                out[y * WIDTH + x] = acc / window
                acc += buf[min(y + radius + 1, HEIGHT - 1) * WIDTH + x] - buf[max(y - radius, 0) * WIDTH + x]
        buf = out
    return buf


def shifted(mask, dx, dy):
    out = [0.0] * len(mask)
    for y in range(HEIGHT):
        sy = y - dy
        if not 0 <= sy < HEIGHT:
            continue
        for x in range(WIDTH):
            sx = x - dx
            if 0 <= sx < WIDTH:
                out[y * WIDTH + x] = mask[sy * WIDTH + sx]
    return out


def render():
    r = [0.0] * (WIDTH * HEIGHT)
    g = [0.0] * (WIDTH * HEIGHT)
    b = [0.0] * (WIDTH * HEIGHT)
    for colour, poly, shadow in PLANES:
        mask = coverage(poly)
        if shadow > 0:
            soft = box_blur(shifted(mask, *SHADOW_OFFSET), SHADOW_RADIUS // 3 + 1)
            for i, s in enumerate(soft):
                k = 1.0 - shadow * s
                r[i] *= k
                g[i] *= k
                b[i] *= k
        cr, cg, cb = colour
        for i, m in enumerate(mask):
            if m > 0:
                r[i] += (cr - r[i]) * m
                g[i] += (cg - g[i]) * m
                b[i] += (cb - b[i]) * m
    return r, g, b


def write_png(path, r, g, b):
    raw = bytearray()
    for y in range(HEIGHT):
        raw.append(0)
        for x in range(WIDTH):
            i = y * WIDTH + x
            raw += bytes((int(round(r[i])), int(round(g[i])), int(round(b[i]))))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "login_bg.png"
    write_png(target, *render())
