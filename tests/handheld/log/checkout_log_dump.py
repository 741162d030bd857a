#!/usr/bin/python3
"""Reads a check-out log "VzTrans.log" through olefile and prints its
"Details" stream and the sum of each entry's "FIDs<id>" stream (exit 77
without olefile):

    version V next N count C
    <check-out> <name>@<path> <name>@<path> <field map> <oid> <chg> <version> <date> ids <M> sum <S>

The name objects are the tests' data set names: CLSID, u32 1, then the name
and the workspace path as strings (u32 length and UTF-16 units)."""
import struct
import sys

try:
    import olefile
except ImportError:
    sys.exit(77)


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("stream ends early at %d" % self.at)
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def string(self):
        n = self.u32()
        return self.take(2 * n).decode("utf-16-le")

    def record(self):
        self.take(16)
        if self.u32() != 1:
            raise ValueError("record version")
        name = self.string()
        return name + "@" + self.string()


ole = olefile.OleFileIO(sys.argv[1])
r = Reader(ole.openstream("Details").read())
version = r.u16()
following = r.i32()
count = r.u32()
out = ["version %d next %d count %d" % (version, following, count)]
for _ in range(count):
    ident = r.i32()
    fields = [r.string(), r.record(), r.record(), r.string(), r.string(), r.string()]
    fields.append(r.string() if version > 0 else "")
    fields.append("%g" % r.f64())
    ids = ole.openstream("FIDs%d" % ident).read()
    m = struct.unpack("<I", ids[:4])[0]
    if len(ids) != 4 + 4 * m:
        raise ValueError("FIDs%d: %d bytes for %d ids" % (ident, len(ids), m))
    total = sum(struct.unpack("<%di" % m, ids[4:]))
    out.append(" ".join(fields) + " ids %d sum %d" % (m, total))
ole.close()
sys.stdout.write("".join(line + "\n" for line in out))
