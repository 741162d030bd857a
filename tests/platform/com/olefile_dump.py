#!/usr/bin/python3
"""Lists a compound file through olefile: "d <path>" for each storage and
"f <path> <size> <crc32>" for each stream, sorted (exit 77 without olefile).

The tree is walked through olefile's own directory (its entries' kids) and
each stream read by its entry, since olefile finds a path by a linear search
of each storage."""
import sys
import zlib

try:
    import olefile
except ImportError:
    sys.exit(77)



def check_duplicate_stream(self, first_sect, minifat=False):
    """olefile's own check of a stream's first sector used twice, over a set
    in place of its list (which makes opening 10^5 streams quadratic)."""
    if not minifat and first_sect in (olefile.DIFSECT, olefile.FATSECT, olefile.ENDOFCHAIN, olefile.FREESECT):
        return
    seen = self.__dict__.setdefault("_seen_minifat" if minifat else "_seen_fat", set())
    if first_sect in seen:
        self._raise_defect(olefile.DEFECT_INCORRECT, "Stream referenced twice")
    seen.add(first_sect)


olefile.OleFileIO._check_duplicate_stream = check_duplicate_stream
ole = olefile.OleFileIO(sys.argv[1])
lines = []


def walk(entry, prefix):
    for kid in entry.kids:
        path = prefix + kid.name
        if kid.entry_type == olefile.STGTY_STORAGE:
            lines.append("d " + path)
            walk(kid, path + "/")
        else:
            data = ole._open(kid.isectStart, kid.size).read()
            lines.append("f %s %d %08x" % (path, len(data), zlib.crc32(data) & 0xFFFFFFFF))


walk(ole.root, "")
ole.close()
sys.stdout.write("".join(line + "\n" for line in sorted(lines)))
