#!/usr/bin/python3
"""Lists a compound file through olefile: "d <path>" for each storage and
"f <path> <size> <crc32>" for each stream, sorted (exit 77 without olefile)."""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.exit(77)

ole = olefile.OleFileIO(sys.argv[1])
lines = []
for entry in ole.listdir(streams=True, storages=True):
    path = "/".join(entry)
    if ole.get_type(entry) == olefile.STGTY_STORAGE:
        lines.append("d " + path)
    else:
        data = ole.openstream(entry).read()
        lines.append("f %s %d %08x" % (path, len(data), zlib.crc32(data) & 0xFFFFFFFF))
ole.close()
sys.stdout.write("".join(line + "\n" for line in sorted(lines)))
