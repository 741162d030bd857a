#!/usr/bin/env python3
"""Makes the geodesy oracle tables of the cadastral tests with the
geographiclib-tools (GeodSolve, TransverseMercatorProj, ConicProj) and
proj-bin (geod) programs. The tests read the tables only.

    python3 make_tables.py        # in this folder
"""
import random
import subprocess

GRS80 = ["-e", "6378137", "1/298.257222101"]


def run(cmd, lines):
    out = subprocess.run(cmd, input="\n".join(lines) + "\n", capture_output=True, text=True, check=True).stdout
    return [l.split() for l in out.strip().split("\n")]


def geodesic_table(rnd):
    # Lines up to 10 km in and around MGA zone 56, and a few across the
    # antimeridian and on one meridian.
    starts = []
    for i in range(10000):
        lat = rnd.uniform(-34.5, -27.0)
        lon = rnd.uniform(149.5, 156.5)
        if i % 500 == 0:
            lon = 179.99
        azi = rnd.uniform(0, 360) if i % 250 else rnd.choice([0.0, 180.0])
        s = rnd.uniform(1.0, 10000.0)
        starts.append((lat, lon, azi, s))
    direct = run(["GeodSolve", "-p", "12", "-f"] + GRS80, ["%.12f %.12f %.12f %.6f" % t for t in starts])
    ends = [(float(d[3]), float(d[4])) for d in direct]
    pairs = [(s[0], s[1], e[0], e[1]) for s, e in zip(starts, ends)]
    inv = run(["GeodSolve", "-i", "-p", "12"] + GRS80, ["%.12f %.12f %.12f %.12f" % p for p in pairs])
    geod = run(["geod", "-I", "+ellps=GRS80", "-f", "%.12f", "-F", "%.6f"],
               ["%.12f %.12f %.12f %.12f" % p for p in pairs])
    with open("geodesic.txt", "w") as f:
        f.write("# lat1 lon1 lat2 lon2 | GeodSolve -i: azi1 azi2 s12 | geod -I: az12 az21 s (degrees, metres)\n")
        for p, a, g in zip(pairs, inv, geod):
            f.write("%.12f %.12f %.12f %.12f %s %s %s %s %s %s\n" % (p + (a[0], a[1], a[2], g[0], g[1], g[2])))


def tm_table(rnd):
    # Zone 56 (central meridian 153): geographic, grid, convergence and scale.
    pts = [(rnd.uniform(-34.5, -27.0), rnd.uniform(150.0, 156.0)) for _ in range(1000)]
    tm = run(["TransverseMercatorProj", "-l", "153", "-k", "0.9996", "-p", "9"] + GRS80,
             ["%.12f %.12f" % p for p in pts])
    with open("tm56.txt", "w") as f:
        f.write("# lat lon E N gamma k (zone 56: E + 500000, N + 10000000)\n")
        for p, t in zip(pts, tm):
            f.write("%.12f %.12f %.6f %.6f %s %s\n" % (p[0], p[1], float(t[0]) + 500000.0,
                                                      float(t[1]) + 10000000.0, t[2], t[3]))


def conic_table(rnd):
    # nybb.prj: Lambert conformal conic, two standard parallels, US feet.
    ft = 0.3048006096012192
    pts = [(rnd.uniform(40.45, 40.95), rnd.uniform(-74.3, -73.65)) for _ in range(500)]
    origin = run(["ConicProj", "-c", "40.66666666666666", "41.03333333333333", "-l", "-74", "-p", "9"] + GRS80,
                 ["40.16666666666666 -74"])[0]
    y0 = float(origin[1])
    cp = run(["ConicProj", "-c", "40.66666666666666", "41.03333333333333", "-l", "-74", "-p", "9"] + GRS80,
             ["%.12f %.12f" % p for p in pts])
    with open("nybb_conic.txt", "w") as f:
        f.write("# lat lon E N in US feet (false easting 984250, origin latitude 40.1666...)\n")
        for p, c in zip(pts, cp):
            f.write("%.12f %.12f %.6f %.6f\n" % (p[0], p[1], float(c[0]) / ft + 984250.0,
                                                (float(c[1]) - y0) / ft))


def main():
    rnd = random.Random(53)
    geodesic_table(rnd)
    tm_table(rnd)
    conic_table(rnd)


if __name__ == "__main__":
    main()
