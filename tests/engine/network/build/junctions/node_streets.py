#!/usr/bin/env python3
"""An independent reading of a streets shapefile for the junction step.

node_streets.py SHP OUT XORIGIN YORIGIN FACTOR [ONEWAYFIELD]

Nodes the polylines on exact end-point equality of the shapefile's own
coordinates (node ids in order of first appearance) and, from the vertices
snapped to the table grid (origin + factor x round((v - origin) / factor)),
the planar length, the 30-degree sectors counter-clockwise from +x and the
5-degree bearing codes at both ends. OUT: the node count, then per record
"parts first last sector1 sector2 code1 code2 near length oneway", near
being 1 when an angle lies within 1e-7 degrees of a bin edge."""
import math
import struct
import sys


def polylines(path):
    with open(path, 'rb') as f:
        data = f.read()
    pos = 100
    while pos + 8 <= len(data):
        length = struct.unpack('>i', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + 2 * length]
        pos += 8 + 2 * length
        parts, points = struct.unpack('<ii', body[36:44])
        xy = struct.unpack('<%dd' % (2 * points), body[44 + 4 * parts:44 + 4 * parts + 16 * points])
        yield parts, [(xy[2 * i], xy[2 * i + 1]) for i in range(points)]


def dbf_column(path, name):
    with open(path, 'rb') as f:
        data = f.read()
    count, header, size = struct.unpack('<IHH', data[4:12])
    offset, width, column = 1, 0, None
    for i in range(32, header - 1, 32):
        field = data[i:i + 11].split(b'\0')[0].decode()
        if field.lower() == name.lower():
            column, width = offset, data[i + 16]
            break
        offset += data[i + 16]
    if column is None:
        return ['' for _ in range(count)]
    return [data[header + r * size + column:header + r * size + column + width].decode().strip() for r in range(count)]


def angle(p, q):
    if p == q:
        return None
    a = math.atan2(q[1] - p[1], q[0] - p[0])
    if a < 0:
        a += 2 * math.pi
    return math.degrees(a)


def near(v, step):
    r = v / step
    return abs(r - round(r)) < 1e-7 / step


def sector(a):
    return 0 if a is None else int(a // 30) + 1


def code(a):
    if a is None:
        return 72
    b = 90 - a
    if b < 0:
        b += 360
    return int(math.floor(b / 5 + 0.5)) % 72


def main():
    shp, out = sys.argv[1], sys.argv[2]
    ox, oy, f = (float(v) for v in sys.argv[3:6])
    oneway = dbf_column(shp[:-4] + '.dbf', sys.argv[6]) if len(sys.argv) > 6 else None
    snap = lambda p: (ox + f * round((p[0] - ox) / f), oy + f * round((p[1] - oy) / f))
    nodes, lines = {}, []
    for r, (parts, pts) in enumerate(polylines(shp)):
        ids = [nodes.setdefault(p, len(nodes)) for p in (pts[0], pts[-1])]
        g = [snap(p) for p in pts]
        a1, a2 = angle(g[0], g[1]), angle(g[-1], g[-2])
        close = 0
        for a in (a1, a2):
            if a is not None:
                b = (90 - a) % 360
                close |= near(a, 30) or near(b + 2.5, 5)
        length = sum(math.dist(g[i], g[i + 1]) for i in range(len(g) - 1))
        lines.append('%d %d %d %d %d %d %d %d %.17g %s' % (parts, ids[0], ids[1], sector(a1), sector(a2), code(a1),
                                                         code(a2), close, length, oneway[r] if oneway else '-'))
    with open(out, 'w') as o:
        o.write('%d\n' % len(nodes))
        o.write('\n'.join(lines) + '\n')


main()
