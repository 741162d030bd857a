#!/usr/bin/env python3
"""Writes a street shapefile as OSM XML, for an external router's build.

    streets_to_osm.py STREETS.shp OUT.osm [--ends]

Each record becomes one way. Its end points are shared nodes, keyed by their
exact coordinates, so that streets meet where their ends coincide and
nowhere else; interior vertices are nodes of their own way (--ends leaves
them out: one segment per street). The projected metres are placed on the
sphere by the inverse sinusoidal mapping (lat = y / R, lon = x / (R cos lat)),
which keeps lengths along the streets close to the projected ones. The
highway tag comes from the "rclass" field (1 trunk, 2 primary, 3 secondary,
4 and others tertiary); no one-way tags. Prints "ways nodes segments".
The shapefile is read through ogr2ogr (gdal-bin).
"""
import csv
import math
import os
import subprocess
import sys

METRES_PER_DEGREE = 6371008.8 * math.pi / 180.0
HIGHWAY = {"1": "trunk", "2": "primary", "3": "secondary"}


def points(wkt):
    body = wkt[wkt.index("(") + 1 : wkt.rindex(")")]
    return [tuple(p.split()) for p in body.split(",")]


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: streets_to_osm.py STREETS.shp OUT.osm [--ends]")
    source, target = sys.argv[1], sys.argv[2]
    ends_only = "--ends" in sys.argv[3:]
    ogr = subprocess.Popen(
        ["ogr2ogr", "-f", "CSV", "/vsistdout/", source, "-lco", "GEOMETRY=AS_WKT", "-select", "rclass"],
        stdout=subprocess.PIPE,
        text=True,
    )
    shared = {}
    ways = []  # (highway, node ids)
    nodes = segments = 0
    with open(target + ".nodes", "w") as out:

        def node(x, y):
            nonlocal nodes
            nodes += 1
            lat = float(y) / METRES_PER_DEGREE
            lon = float(x) / (METRES_PER_DEGREE * math.cos(math.radians(lat)))
            out.write('<node id="%d" lat="%.7f" lon="%.7f" version="1"/>\n' % (nodes, lat, lon))
            return nodes

        def end(p):
            n = shared.get(p)
            if n is None:
                n = shared[p] = node(*p)
            return n

        for row in csv.DictReader(ogr.stdout):
            pts = points(row["WKT"])
            ids = [end(pts[0])]
            if not ends_only:
                ids += [node(*p) for p in pts[1:-1]]
            ids.append(end(pts[-1]))
            segments += len(ids) - 1
            ways.append((HIGHWAY.get(row["rclass"].strip(), "tertiary"), ids))
    if ogr.wait() != 0:
        sys.exit("ogr2ogr failed on " + source)
    with open(target, "w") as out:
        out.write("<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"streets_to_osm\">\n")
        with open(target + ".nodes") as body:
            while chunk := body.read(1 << 20):
                out.write(chunk)
        for k, (highway, ids) in enumerate(ways, 1):
            out.write('<way id="%d" version="1">\n' % k)
            out.write("".join('<nd ref="%d"/>' % n for n in ids))
            out.write('\n<tag k="highway" v="%s"/>\n</way>\n' % highway)
        out.write("</osm>\n")
    os.remove(target + ".nodes")
    print(len(ways), nodes, segments)


if __name__ == "__main__":
    main()
