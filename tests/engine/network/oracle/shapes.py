"""Plain shapefile and dBASE reading and writing for the route oracles.

Reads polyline .shp files and .dbf tables byte by byte (stdlib only) so that
coordinates come back as the exact doubles the file stores. The writer makes
the small synthetic networks of the tests and the benchmark grid.

.shp / .shx (big-endian "B", little-endian "L"):
    header, 100 bytes: code 9994 (B int32), 5 unused int32, file length in
    16-bit words (B int32), version 1000 (L int32), shape type (L int32),
    bounding box xmin ymin xmax ymax zmin zmax mmin mmax (L double x 8)
    .shp record: number (B int32, from 1), content length in words (B int32),
    content: shape type 3 (L int32), box (L double x 4), part count (L int32),
    point count (L int32), part starts (L int32 x parts), points (L double x 2 x points)
    .shx record: offset in words (B int32), content length in words (B int32)
.dbf:
    header, 32 bytes: version 3, date YY MM DD, record count (L uint32),
    header length (L uint16), record length (L uint16), 20 reserved;
    32-byte field descriptors (name 11 bytes NUL-padded, type char, 4 reserved,
    length, decimals, 14 reserved), 0x0D; records: deletion flag ' ' or '*'
    then the fields as fixed-width text; 0x1A at the end.
"""
import os
import struct


class ShapeError(Exception):
    pass


def read_polylines(path):
    """The records of a polyline (or polyline Z/M) shapefile: a list of
    point lists [(x, y), ...], one per record, parts joined in order."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 100:
        raise ShapeError("%s: shorter than a shapefile header" % path)
    code, = struct.unpack(">i", data[0:4])
    if code != 9994:
        raise ShapeError("%s: not a shapefile (file code %d)" % (path, code))
    stype, = struct.unpack("<i", data[32:36])
    if stype not in (3, 13, 23):
        raise ShapeError("%s: shape type %d is not a polyline" % (path, stype))
    out = []
    pos = 100
    while pos < len(data):
        if pos + 8 > len(data):
            raise ShapeError("%s: truncated record header at byte %d" % (path, pos))
        _num, words = struct.unpack(">ii", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + 2 * words]
        if len(body) != 2 * words:
            raise ShapeError("%s: record %d truncated" % (path, len(out)))
        pos += 8 + 2 * words
        t, = struct.unpack("<i", body[0:4])
        if t == 0:
            out.append([])
            continue
        if t != stype or len(body) < 44:
            raise ShapeError("%s: record %d has shape type %d" % (path, len(out), t))
        nparts, npts = struct.unpack("<ii", body[36:44])
        need = 44 + 4 * nparts + 16 * npts
        if nparts < 0 or npts < 0 or need > len(body):
            raise ShapeError("%s: record %d counts exceed its length" % (path, len(out)))
        p0 = 44 + 4 * nparts
        xy = struct.unpack("<%dd" % (2 * npts), body[p0:p0 + 16 * npts])
        out.append([(xy[2 * i], xy[2 * i + 1]) for i in range(npts)])
    return out


def read_dbf(path):
    """(field names, rows): each row a dict name -> stripped text."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 32:
        raise ShapeError("%s: shorter than a dBASE header" % path)
    nrec, hlen, rlen = struct.unpack("<IHH", data[4:12])
    if hlen > len(data) or nrec * rlen > len(data) - hlen + 1:
        raise ShapeError("%s: record count %d exceeds the file" % (path, nrec))
    fields = []
    pos = 32
    while pos + 32 <= hlen and data[pos] != 0x0D:
        d = data[pos:pos + 32]
        name = d[0:11].split(b"\0")[0].decode("ascii", "replace")
        fields.append((name, chr(d[11]), d[16]))
        pos += 32
    rows = []
    for i in range(nrec):
        r = data[hlen + i * rlen:hlen + (i + 1) * rlen]
        if len(r) < rlen:
            raise ShapeError("%s: record %d truncated" % (path, i))
        at = 1
        row = {}
        for name, _t, ln in fields:
            row[name] = r[at:at + ln].decode("utf-8", "replace").strip()
            at += ln
        rows.append(row)
    return [f[0] for f in fields], rows


def read_layer(shp_path):
    """(point lists, field names, rows) of a polyline shapefile and its .dbf."""
    lines = read_polylines(shp_path)
    names, rows = read_dbf(os.path.splitext(shp_path)[0] + ".dbf")
    if len(rows) != len(lines):
        raise ShapeError("%s: %d shapes but %d table rows" % (shp_path, len(lines), len(rows)))
    return lines, names, rows


def _header(words, box):
    return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, words) + struct.pack("<2i", 1000, 3) +
            struct.pack("<8d", box[0], box[1], box[2], box[3], 0.0, 0.0, 0.0, 0.0))


def write_polylines(stem, lines, fields, rows, prj=None):
    """Writes stem.shp/.shx/.dbf (and stem.prj when given). fields: list of
    (name, type 'N' or 'C', width, decimals); rows: dicts name -> value."""
    recs = []
    for pts in lines:
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        content = (struct.pack("<i4d2i", 3, min(xs), min(ys), max(xs), max(ys), 1, len(pts)) +
                   struct.pack("<i", 0) + b"".join(struct.pack("<2d", x, y) for x, y in pts))
        recs.append(content)
    allx = [p[0] for pts in lines for p in pts]
    ally = [p[1] for pts in lines for p in pts]
    box = (min(allx), min(ally), max(allx), max(ally)) if allx else (0, 0, 0, 0)
    shp_words = 50 + sum(4 + len(c) // 2 for c in recs)
    with open(stem + ".shp", "wb") as f:
        f.write(_header(shp_words, box))
        for i, c in enumerate(recs):
            f.write(struct.pack(">2i", i + 1, len(c) // 2) + c)
    with open(stem + ".shx", "wb") as f:
        f.write(_header(50 + 4 * len(recs), box))
        off = 50
        for c in recs:
            f.write(struct.pack(">2i", off, len(c) // 2))
            off += 4 + len(c) // 2
    write_dbf(stem + ".dbf", fields, rows)
    if prj is not None:
        with open(stem + ".prj", "w") as f:
            f.write(prj)


def write_dbf(path, fields, rows):
    rlen = 1 + sum(f[2] for f in fields)
    hlen = 32 + 32 * len(fields) + 1
    out = [struct.pack("<4BIHH20x", 3, 126, 12, 28, len(rows), hlen, rlen)]
    for name, t, width, dec in fields:
        out.append(struct.pack("<11sc4xBB14x", name.encode("ascii"), t.encode("ascii"), width, dec))
    out.append(b"\r")
    for r in rows:
        rec = [b" "]
        for name, t, width, dec in fields:
            v = r.get(name, "")
            if t == "N":
                s = ("%.*f" % (dec, v)) if dec else ("%d" % v)
                b = s.rjust(width).encode("ascii")
            else:
                b = str(v).encode("utf-8").ljust(width)
            if len(b) > width:
                raise ShapeError("%s: value %r wider than field %s" % (path, v, name))
            rec.append(b)
        out.append(b"".join(rec))
    out.append(b"\x1a")
    with open(path, "wb") as f:
        f.write(b"".join(out))
