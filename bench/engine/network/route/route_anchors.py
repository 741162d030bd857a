#!/usr/bin/env python3
"""Per-query times of the test router on the synthetic 300 x 300 grid beside
networkx, pgRouting (pgr_dijkstra) and the plain CSR Dijkstra, on the same
seeded pairs, by the build's length (miles).

    route_anchors.py BUILD_DIR [--size 300] [--pairs 20] [--repeat 3] [--cache-size N] [--work DIR]

BUILD_DIR holds bench/route_grid_query, bench/csr_route_bench and
tests/netroute. The network measures its lengths on the ellipsoid, the
shapefile's tools in the projection plane (a few tenths of a percent apart on
this grid), so the checks are: networkx and pgRouting equal per pair, the
router equal per pair to netroute and its cost sum to the CSR Dijkstra's over
the network's own edge values (netroute --dump-edges), and the router within
1 % of networkx per pair; every side routes every pair (exit 0, one answer a
pair), or the script fails (exit 1). Prints each side's median
microseconds per query, its peak memory and the ratios to the router's warm
median. The router's block cache holds --cache-size entries (default
262144: the 300 x 300 grid's 1,024 topology blocks need more than the
reader's default 65536 gives, 328 topology entries, or the warm search
decodes). The generated grid and the network are removed afterwards unless
--work is given.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
ORACLE = os.path.join(ROOT, "tests", "engine", "network", "oracle")
PYTHON = "/usr/bin/python3"  # Debian's, with python3-networkx
SKIPPED = 77


class Failure(Exception):
    pass


def run(name, argv, out_path):
    """Runs a side; returns (its exit status, its peak memory in MiB)."""
    with open(out_path, "w") as out:
        p = subprocess.Popen(argv, stdout=out)
        _, status, usage = os.wait4(p.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, SKIPPED):
        raise Failure("%s failed (exit %d): %s" % (name, code, " ".join(argv)))
    return code, usage.ru_maxrss / 1024.0


def median_us(path):
    for line in open(path):
        f = line.split()
        if "median_us" in f:
            return float(f[f.index("median_us") + 1])
    raise Failure("%s: no median" % path)


def costs_of(path, n):
    out = {}
    for line in open(path):
        if line.startswith(("id,", "#")):
            continue
        f = line.rstrip("\n").split(",")
        out[f[0]] = float(f[1])
    if len(out) != n:
        raise Failure("%s: %d answers for %d pairs" % (path, len(out), n))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--size", type=int, default=300)
    ap.add_argument("--pairs", type=int, default=20)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--cache-size", type=int, default=262144)
    ap.add_argument("--work")
    a = ap.parse_args()
    query = os.path.join(a.build, "bench", "route_grid_query")
    csr = os.path.join(a.build, "bench", "csr_route_bench")
    netroute = os.path.join(a.build, "tests", "netroute")
    work = a.work or tempfile.mkdtemp(prefix="route_anchors.")
    os.makedirs(work, exist_ok=True)
    try:
        stem = os.path.join(work, "grid")
        f = lambda name: os.path.join(work, name)
        subprocess.run([PYTHON, os.path.join(HERE, "grid.py"), stem, "--size", str(a.size)], check=True)
        shp = stem + ".shp"
        code, nx_mib = run("networkx", [PYTHON, os.path.join(ORACLE, "route_oracle.py"), shp, "--weight", "length",
                                        "--seed-pairs", str(a.pairs), "--seed", "grid", "--out-pairs", f("pairs.csv"),
                                        "--out", f("nx.csv"), "--dump-edges", f("edges.csv"), "--dump-nodes",
                                        f("nodes.csv"), "--time-queries", "--repeat", str(a.repeat)], f("nx.txt"))
        if code == SKIPPED:
            print("route_anchors: networkx is not installed", file=sys.stderr)
            return SKIPPED
        code, pgr_mib = run("pgRouting", [PYTHON, os.path.join(ORACLE, "route_pgrouting.py"), shp, "--weight", "length",
                                          "--pairs", f("pairs.csv"), "--out", f("pgr.csv"), "--no-unique",
                                          "--time-queries", "--repeat", str(a.repeat)], f("pgr.txt"))
        have_pgr = code == 0
        if not have_pgr:
            print("route_anchors: PostgreSQL or pgRouting is not installed: no pgRouting column", file=sys.stderr)
        os.makedirs(f("net"), exist_ok=True)
        _, router_mib = run("router", [query, stem, f("net"), f("pairs.csv"), "--repeat", str(a.repeat),
                                       "--cache-size", str(a.cache_size)], f("router.txt"))
        run("netroute", [netroute, f("net/streets.rs"), "--streets", shp, "--pairs", f("pairs.csv"), "--dump-edges",
                         f("router-edges.csv")], f("netroute.csv"))
        # The oracle's edges (junction numbers) with the network's values.
        values = {}
        with open(f("router-edges.csv")) as src:
            next(src)
            for line in src:
                fid, d, cost = line.rstrip("\n").split(",")
                values[fid + d] = cost
        with open(f("edges.csv")) as src, open(f("csr-edges.csv"), "w") as dst:
            dst.write(next(src))
            for line in src:
                u, v, _, fid, d = line.rstrip("\n").split(",")
                if fid + d not in values:
                    raise Failure("edge %s%s is not in the network" % (fid, d))
                dst.write("%s,%s,%s,%s,%s\n" % (u, v, values.pop(fid + d), fid, d))
        if values:
            raise Failure("%d edges of the network are not in the shapefile's graph" % len(values))
        _, csr_mib = run("CSR", [csr, f("csr-edges.csv"), f("nodes.csv"), f("pairs.csv"), "--repeat", str(a.repeat)],
                         f("csr.txt"))

        want = costs_of(f("nx.csv"), a.pairs)
        router = costs_of(f("router.txt"), a.pairs)
        def same(name, got, ref, ref_name, rel):
            worst = 0.0
            for pid, c in ref.items():
                g = got.get(pid, float("nan"))
                if c < 0 or not abs(g - c) <= rel * max(1.0, abs(c)):
                    raise Failure("%s: pair %s costs %r, %s %r" % (name, pid, g, ref_name, c))
                worst = max(worst, abs(g - c) / max(1.0, abs(c)))
            return worst

        if have_pgr:
            same("pgRouting", costs_of(f("pgr.csv"), a.pairs), want, "networkx", 1e-6)
        same("router", router, costs_of(f("netroute.csv"), a.pairs), "netroute", 1e-6)
        measures = same("router", router, want, "networkx", 0.01)
        checksum = None
        for line in open(f("csr.txt")):
            f_ = line.split()
            if "cost_checksum" in f_:
                checksum = float(f_[f_.index("cost_checksum") + 1])
        total = sum(router.values())
        if checksum is None or abs(checksum - total) > 1e-6 * max(1.0, total):
            raise Failure("CSR: cost checksum %r, the router's %r" % (checksum, total))

        warm = cold = None
        for line in open(f("router.txt")):
            if line.startswith("# warm_us"):
                warm = float(line.split()[2])
            if line.startswith("# cold_us"):
                cold = float(line.split()[2])
        rows = [("router warm", warm, router_mib), ("router cold", cold, router_mib),
                ("CSR Dijkstra", median_us(f("csr.txt")), csr_mib), ("networkx", median_us(f("nx.txt")), nx_mib)]
        if have_pgr:
            rows.append(("pgr_dijkstra", median_us(f("pgr.txt")), pgr_mib))
        print("%dx%d grid, %d pairs, %d repetitions, block cache %d entries; router = netroute = CSR (cost sum %.6f "
              "miles), networkx = pgRouting, router within %.3g of networkx" % (a.size, a.size, a.pairs, a.repeat,
                                                                                a.cache_size, total, measures))
        for name, us, mib in rows:
            print("%-14s median %12.1f us per query  %7.2f x the router warm  peak %7.1f MiB" % (name, us, us / warm,
                                                                                             mib))
        print("networkx / router warm %.2f (target >= 15)" % (median_us(f("nx.txt")) / warm))
        if have_pgr:
            print("pgr_dijkstra / router warm %.2f (target >= 10); pgRouting's peak is its client's, not the server's"
                  % (median_us(f("pgr.txt")) / warm))
        return 0
    except (Failure, subprocess.CalledProcessError, OSError) as e:
        print("route_anchors: %s" % e, file=sys.stderr)
        return 1
    finally:
        if not a.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
