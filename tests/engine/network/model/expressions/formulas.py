#!/usr/bin/env python3
"""Evaluates the service formulas of the real-data expression test on the
.dbf values, read here by a dBASE reader of its own:

    formulas.py STREETS.dbf SPEEDS.dbf

One line a record: miles, minutes and the restriction flag, as repr floats.
  miles       len_m / 1609.344
  minutes     miles / speed * 60, speed from SPEEDS by the record's type
  restricted  1 where car = 0 or oneway = 1, else 0
"""
import struct
import sys


def read_dbf(path):
    data = open(path, 'rb').read()
    count, header, size = struct.unpack('<IHH', data[4:12])
    fields, at = [], 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b'\0')[0].decode('ascii').lower()
        fields.append((name, chr(data[at + 11]), data[at + 16]))
        at += 32
    rows = []
    for r in range(count):
        off = header + r * size + 1
        row = {}
        for name, kind, length in fields:
            raw = data[off:off + length].decode('utf-8', 'replace').strip()
            off += length
            if kind in 'NF':
                row[name] = float(raw) if raw else None
            else:
                row[name] = raw
        rows.append(row)
    return rows


def main():
    streets = read_dbf(sys.argv[1])
    speeds = {row['type']: float(row['speed']) for row in read_dbf(sys.argv[2])}
    for row in streets:
        miles = row['len_m'] / 1609.344
        minutes = miles / speeds[row['type']] * 60
        car = row['car'] or 0
        oneway = row['oneway'] or 0
        restricted = 1.0 if car == 0 or oneway == 1 else 0.0
        print(repr(miles), repr(minutes), repr(restricted))


if __name__ == '__main__':
    main()
