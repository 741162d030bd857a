#!/usr/bin/env python3
"""Writes the synthetic grid network of the route benchmark as a shapefile.

    grid.py OUT_STEM [--size 300] [--seed 20261228]

SYNTHETIC data, not a real network: size x size junctions 50 m apart in a
metric plane (written with a .prj of a metric projection), every neighbour
pair joined by one street open both ways (oneway 3), so 300 x 300 gives
90,000 junctions, 179,400 streets and 358,800 directed edges. Each street's
length is a seeded weight between 50 and 150: the street bends at its middle
vertex, pushed sideways so far that its planar length is the weight. Fields:
id (from 1), fnode, tnode (junction numbers from 1, row by row), oneway 3,
kmh 50, len_m (the planar length, 3 decimals), weight (the drawn weight).
Writes OUT_STEM.shp/.shx/.dbf/.prj/.cpg and OUT_STEM.txt, a note that says
the data is synthetic and how it was made.
"""
import argparse
import math
import os
import random
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "tests", "engine", "network", "oracle"))
import shapes  # noqa: E402

SPACING = 50.0
PRJ = ('PROJCS["NAD_1983_Canada_Atlas_Lambert",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",'
       'SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],'
       'PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",0.0],PARAMETER["False_Northing",0.0],'
       'PARAMETER["Central_Meridian",-95.0],PARAMETER["Standard_Parallel_1",49.0],'
       'PARAMETER["Standard_Parallel_2",77.0],PARAMETER["Latitude_Of_Origin",49.0],UNIT["Meter",1.0]]')


def street(a, b, weight):
    """Polyline from a to b (SPACING apart) whose planar length is weight."""
    half = weight / 2
    off = math.sqrt(max(half * half - (SPACING / 2) ** 2, 0.0))
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    # sideways: perpendicular to a -> b
    dx, dy = (b[0] - a[0]) / SPACING, (b[1] - a[1]) / SPACING
    mid = (mx - dy * off, my + dx * off)
    return [a, mid, b] if off > 0 else [a, b]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out_stem")
    ap.add_argument("--size", type=int, default=300)
    ap.add_argument("--seed", default="20261228")
    a = ap.parse_args()
    if a.size < 2:
        ap.error("--size must be at least 2")
    rng = random.Random(a.seed)
    n = a.size
    x0, y0 = 1500000.0, 200000.0
    point = lambda i, j: (x0 + i * SPACING, y0 + j * SPACING)
    lines, rows = [], []
    for j in range(n):
        for i in range(n):
            for di, dj in ((1, 0), (0, 1)):
                if i + di >= n or j + dj >= n:
                    continue
                w = round(rng.uniform(50.0, 150.0), 3)
                pts = street(point(i, j), point(i + di, j + dj), w)
                plan = sum(math.hypot(q[0] - p[0], q[1] - p[1]) for p, q in zip(pts, pts[1:]))
                lines.append(pts)
                rows.append({"id": len(rows) + 1, "fnode": j * n + i + 1, "tnode": (j + dj) * n + i + di + 1,
                             "oneway": 3, "kmh": 50, "len_m": round(plan, 3), "weight": w})
    fields = [("id", "N", 9, 0), ("fnode", "N", 9, 0), ("tnode", "N", 9, 0), ("oneway", "N", 1, 0),
              ("kmh", "N", 4, 0), ("len_m", "N", 12, 3), ("weight", "N", 12, 3)]
    shapes.write_polylines(a.out_stem, lines, fields, rows, prj=PRJ)
    with open(a.out_stem + ".cpg", "w") as f:
        f.write("UTF-8")
    with open(a.out_stem + ".txt", "w") as f:
        f.write("SYNTHETIC network written by bench/engine/network/route/grid.py --size %d --seed %s:\n"
                "a %d x %d grid of junctions %g m apart, %d streets open both ways (%d directed edges),\n"
                "lengths drawn uniformly from 50 to 150 m. Not real data.\n"
                % (n, a.seed, n, n, SPACING, len(rows), 2 * len(rows)))
    print("%s: %d junctions, %d streets, %d directed edges (synthetic)" % (a.out_stem, n * n, len(rows), 2 * len(rows)))


if __name__ == "__main__":
    main()
