#!/usr/bin/env python3
"""Makes the geodesy oracle tables of the cadastral tests with the
geographiclib-tools (GeodSolve, TransverseMercatorProj, ConicProj) and
proj-bin (geod) programs. The tests read the tables only.

    python3 make_tables.py        # in this folder
    python3 make_tables.py fabric # only fabric56.txt
    python3 make_tables.py truemid # only truemid56.txt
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


TM = ('PROJCS["{n}_Zone_{z}",GEOGCS["{g}",DATUM["{d}",SPHEROID[{s}]],PRIMEM["Greenwich",0],UNIT["Degree",'
      '0.017453292519943295]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000],'
      'PARAMETER["False_Northing",10000000],PARAMETER["Central_Meridian",{cm}],PARAMETER["Scale_Factor",0.9996],'
      'PARAMETER["Latitude_Of_Origin",0],UNIT["Meter",1]]')
TEMPLATES = [
    ("AGD66 Zone_55", TM.format(n="AGD_1966_AMG", z=55, g="GCS_Australian_1966", d="D_Australian_1966",
                                s='"Australian",6378160,298.25', cm=147)),
    ("AGD_1984 Zone_50", TM.format(n="AGD_1984_AMG", z=50, g="GCS_Australian_1984", d="D_Australian_1984",
                                   s='"Australian",6378160,298.25', cm=117)),
    ("GDA94 Zone_56", TM.format(n="GDA_1994_MGA", z=56, g="GCS_GDA_1994", d="D_GDA_1994",
                                s='"GRS_1980",6378137,298.257222101', cm=153)),
    ("NAD_1983 Florida_West_902",
     'PROJCS["NAD_1983_StatePlane_Florida_West_FIPS_0902",GEOGCS["GCS_North_American_1983",DATUM["D_North_'
     'American_1983",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",'
     '0.0174532925199432955]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",200000],'
     'PARAMETER["False_Northing",0],PARAMETER["Central_Meridian",-82],PARAMETER["Scale_Factor",0.9999411764705882],'
     'PARAMETER["Latitude_Of_Origin",24.33333333333333],UNIT["Meter",1]]'),
    ("NAD_1983 Florida_North_903",
     'PROJCS["NAD_1983_StatePlane_Florida_North_FIPS_0903_Meter",GEOGCS["GCS_North_American_1983",DATUM["D_North_'
     'American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",'
     '0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic"],PARAMETER["False_Easting",600000.0],'
     'PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-84.5],PARAMETER["Standard_Parallel_1",'
     '29.58333333333333],PARAMETER["Standard_Parallel_2",30.75],PARAMETER["Latitude_Of_Origin",29.0],'
     'UNIT["Meter",1.0]]'),
]


def identify_table():
    # The job projection templates as projinfo --identify finds them.
    with open("identify.txt", "w") as f:
        f.write("# datum zone | template | projinfo --identify: best match\n")
        for key, wkt in TEMPLATES:
            out = subprocess.run(["projinfo", "--identify", "-o", "PROJ", wkt], capture_output=True, text=True).stdout
            best = [l for l in out.splitlines() if "%" in l][:1]
            f.write("%s\n%s\n%s\n" % (key, wkt, best[0] if best else "none"))


def fabric_table(rnd):
    # A projected fabric in zone 56: grid lines of 20 m to 2 km at heights up
    # to 800 m, with the ground distance each would have been measured as
    # (the geodesic between the ends lifted to the height, R = 6378160).
    rows = []
    for _ in range(300):
        e1, n1 = rnd.uniform(300000, 700000), rnd.uniform(6200000, 6300000)
        length, azi = rnd.uniform(20.0, 2000.0), rnd.uniform(0, 6.283185307179586)
        import math
        e2, n2 = e1 + length * math.sin(azi), n1 + length * math.cos(azi)
        rows.append((round(e1, 4), round(n1, 4), round(e2, 4), round(n2, 4), round(rnd.uniform(0.0, 800.0), 2)))
    geo = run(["TransverseMercatorProj", "-r", "-l", "153", "-k", "0.9996", "-p", "12"] + GRS80,
              ["%.4f %.4f" % (r[i] - 500000.0, r[i + 1] - 10000000.0) for r in rows for i in (0, 2)])
    pairs = ["%s %s %s %s" % (geo[2 * k][0], geo[2 * k][1], geo[2 * k + 1][0], geo[2 * k + 1][1])
             for k in range(len(rows))]
    inv = run(["GeodSolve", "-i", "-p", "12"] + GRS80, pairs)
    with open("fabric56.txt", "w") as f:
        f.write("# E1 N1 E2 N2 height | ground distance (GeodSolve s12 * (R + h) / R, R = 6378160)\n")
        for r, a in zip(rows, inv):
            f.write("%.4f %.4f %.4f %.4f %.2f %.6f\n" % (r + (float(a[2]) * (6378160.0 + r[4]) / 6378160.0,)))


def truemid_table(rnd):
    # Triangles in zone 56 whose first two sides carry the true-mid bearing
    # (the mean of the geodesic's azimuths at its two ends) and the grid
    # length; the third side is the one to solve.
    import math
    rows = []
    for _ in range(40):
        e1, n1 = rnd.uniform(250000, 750000), rnd.uniform(6200000, 6300000)
        pts = [(e1, n1)]
        for _ in range(2):
            length, azi = rnd.uniform(100.0, 2000.0), rnd.uniform(0, 2 * math.pi)
            e, n = pts[-1]
            pts.append((round(e + length * math.sin(azi), 4), round(n + length * math.cos(azi), 4)))
        pts[0] = (round(e1, 4), round(n1, 4))
        rows.append(pts)
    geo = run(["TransverseMercatorProj", "-r", "-l", "153", "-k", "0.9996", "-p", "12"] + GRS80,
              ["%.4f %.4f" % (p[0] - 500000.0, p[1] - 10000000.0) for r in rows for p in r])
    pairs = []
    for k in range(len(rows)):
        a, b, c = geo[3 * k], geo[3 * k + 1], geo[3 * k + 2]
        pairs += ["%s %s %s %s" % (a[0], a[1], b[0], b[1]), "%s %s %s %s" % (b[0], b[1], c[0], c[1])]
    inv = run(["GeodSolve", "-i", "-p", "12"] + GRS80, pairs)

    def mean_azimuth(a1, a2):
        if abs(a1 - a2) > 180.0:
            if a1 < a2:
                a1 += 360.0
            else:
                a2 += 360.0
        return ((a1 + a2) * 0.5) % 360.0

    with open("truemid56.txt", "w") as f:
        f.write("# E1 N1 E2 N2 E3 N3 | true-mid bearings 1-2 and 2-3 (GeodSolve -i: (azi1 + azi2) / 2, degrees)\n")
        for k, r in enumerate(rows):
            t = [mean_azimuth(float(inv[2 * k + j][0]), float(inv[2 * k + j][1])) for j in (0, 1)]
            f.write("%.4f %.4f %.4f %.4f %.4f %.4f %.12f %.12f\n" % (r[0] + r[1] + r[2] + tuple(t)))


def main():
    import sys
    if sys.argv[1:] == ["fabric"]:
        fabric_table(random.Random(54))
        return
    if sys.argv[1:] == ["truemid"]:
        truemid_table(random.Random(55))
        return
    rnd = random.Random(53)
    geodesic_table(rnd)
    tm_table(rnd)
    conic_table(rnd)
    identify_table()


if __name__ == "__main__":
    main()
