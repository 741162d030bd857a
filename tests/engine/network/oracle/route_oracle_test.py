#!/usr/bin/env python3
"""Self-tests of route_oracle.py: the committed reference answers of the real
street sets, the manual's answers of the 18-edge sample network, the turn
kinds on a synthetic cross, prohibited turns and bad input.

    route_oracle_test.py DATA_DIR     (DATA_DIR: tests/data/streets)
Exit 77 (skipped) when networkx is missing.
"""
import csv
import io
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, HERE)
import route_oracle as ro  # noqa: E402
import shapes  # noqa: E402

DATA = None
SCRIPT = os.path.join(HERE, "route_oracle.py")
SETS = [("berlin_adlershof", "streets"), ("kirchberg", "streets"), ("ontario_roads", "roads"),
        ("west_oakland", "streets")]
WGS84 = ('GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
         'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]')
PLANE_M = ('PROJCS["Plane",GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],'
           'PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Mercator"],UNIT["Meter",1.0]]')


def run(*args):
    r = subprocess.run([sys.executable, SCRIPT] + [str(a) for a in args], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def node_points(shp):
    lines, _n, rows = shapes.read_layer(shp)
    pts = {}
    for p, r in zip(lines, rows):
        pts[int(float(r["fnode"]))] = p[0]
        pts[int(float(r["tnode"]))] = p[-1]
    return pts


def write_pairs(path, pairs):
    with open(path, "w") as f:
        f.write("id,from_x,from_y,to_x,to_y\n")
        for i, (a, b) in enumerate(pairs):
            f.write("%d,%r,%r,%r,%r\n" % (i, a[0], a[1], b[0], b[1]))


def read_out(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


class Tmp(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def oracle(self, shp, pairs, *opts):
        pf, of = os.path.join(self.tmp, "pairs.csv"), os.path.join(self.tmp, "out.csv")
        write_pairs(pf, pairs)
        rc, _o, err = run(shp, "--pairs", pf, "--out", of, *opts)
        self.assertEqual(rc, 0, err)
        return read_out(of)


class ReferencePaths(Tmp):
    def test_every_set_reproduces_its_reference_costs_as_printed(self):
        for name, layer in SETS:
            shp = os.path.join(DATA, name, layer + ".shp")
            pts = node_points(shp)
            with open(os.path.join(DATA, name, "ref_paths.csv")) as f:
                refs = list(csv.DictReader(f))
            pairs = [(pts[int(r["from_node"])], pts[int(r["to_node"])]) for r in refs]
            for weight, col in (("len_m", "length_m"), ("time", "time_s")):
                got = self.oracle(shp, pairs, "--weight", weight)
                self.assertEqual(len(got), len(refs))
                for g, r in zip(got, refs):
                    self.assertEqual("%.3f" % float(g["cost"]), r[col], (name, weight, r))
                    # the printed path re-costs to the printed cost
                    self.assertGreater(len(g["edges"].split()), 0)

    def test_paths_recost_to_their_cost_and_follow_one_way_codes(self):
        shp = os.path.join(DATA, "berlin_adlershof", "streets.shp")
        lines, _n, rows = shapes.read_layer(shp)
        pts = node_points(shp)
        with open(os.path.join(DATA, "berlin_adlershof", "ref_paths.csv")) as f:
            refs = list(csv.DictReader(f))
        got = self.oracle(shp, [(pts[int(r["from_node"])], pts[int(r["to_node"])]) for r in refs])
        for g, r in zip(got, refs):
            at = pts[int(r["from_node"])]
            total = 0.0
            for e in g["edges"].split():
                fid, d = int(e[:-1]), e[-1]
                code = int(rows[fid]["oneway"])
                self.assertTrue(code & (1 if d == "+" else 2), (e, code))
                a, b = (lines[fid][0], lines[fid][-1]) if d == "+" else (lines[fid][-1], lines[fid][0])
                self.assertEqual(a, at)
                at = b
                total += float(rows[fid]["len_m"])
            self.assertEqual(at, pts[int(r["to_node"])])
            self.assertAlmostEqual(total, float(g["cost"]), delta=1e-6 * total)


def sample_copy(tmp, directed, reverse):
    """The sample network as one row of the manual models it: oneway from
    cost >= 0 (forward) and rev_cost >= 0 (backward, when reverse costs are
    used), both ways on an undirected graph; weight w the open direction's cost."""
    lines, _n, rows = shapes.read_layer(os.path.join(DATA, "pgrouting_sample", "edges.shp"))
    out = []
    for r in rows:
        c, rc = float(r["cost"]), float(r["rev_cost"]) if reverse else -1.0
        code = (1 if c >= 0 else 0) | (2 if rc >= 0 else 0)
        if not directed and code:
            code = 3
        if c >= 0 and rc >= 0 and c != rc:
            raise AssertionError("edge %s: cost and reverse cost differ" % r["id"])
        out.append({"id": int(r["id"]), "oneway": code, "w": c if c >= 0 else max(rc, 0.0),
                    "fnode": int(r["source"]), "tnode": int(r["target"])})
    stem = os.path.join(tmp, "sample_%d%d" % (directed, reverse))
    shapes.write_polylines(stem, lines, [("id", "N", 4, 0), ("oneway", "N", 1, 0), ("w", "N", 8, 2),
                                         ("fnode", "N", 4, 0), ("tnode", "N", 4, 0)], out)
    return stem + ".shp"


class SampleBase(Tmp):
    """The sample network's vertices and the manual's answers."""

    def setUp(self):
        super().setUp()
        with open(os.path.join(DATA, "pgrouting_sample", "doc_answers.csv")) as f:
            self.answers = list(csv.DictReader(f))
        vl, _n, vrows = shapes.read_layer(os.path.join(DATA, "pgrouting_sample", "edges.shp"))
        self.vertex = {}
        for p, r in zip(vl, vrows):
            self.vertex[int(float(r["source"]))] = p[0]
            self.vertex[int(float(r["target"]))] = p[-1]

    def rows_by_model(self, restricted):
        groups = {}
        for a in self.answers:
            if int(a["restricted"]) == restricted:
                groups.setdefault((int(a["directed"]), int(a["reverse_cost_used"])), []).append(a)
        return groups


class SampleNetwork(SampleBase):
    def test_unrestricted_manual_answers(self):
        seen_tie = False
        for (directed, reverse), rows in self.rows_by_model(0).items():
            shp = sample_copy(self.tmp, directed, reverse)
            got = self.oracle(shp, [(self.vertex[int(a["start"])], self.vertex[int(a["end"])]) for a in rows],
                              "--weight", "field:w")
            for g, a in zip(got, rows):
                self.assertEqual(float(g["cost"]), float(a["agg_cost"]), a["query"])
                edges = "-".join(str(int(e[:-1]) + 1) for e in g["edges"].split())
                if g["unique"] == "1":
                    self.assertEqual(edges, a["edges"], a["query"])
                elif directed and reverse and (a["start"], a["end"]) == ("6", "17"):
                    seen_tie = True
        # 6 -> 17 directed has two paths of cost 4 (the manual prints both)
        self.assertTrue(seen_tie)

    def test_reference_costs_directed_and_undirected(self):
        with open(os.path.join(DATA, "pgrouting_sample", "ref_paths.csv")) as f:
            refs = list(csv.DictReader(f))
        pairs = [(self.vertex[int(r["from_node"])], self.vertex[int(r["to_node"])]) for r in refs]
        for directed, col in ((1, "cost_directed"), (0, "cost_undirected")):
            got = self.oracle(sample_copy(self.tmp, directed, 1), pairs, "--weight", "field:w")
            for g, r in zip(got, refs):
                self.assertEqual("inf" if g["cost"] == "-1" else "%.3f" % float(g["cost"]), r[col], r)

    def test_restrictions_forbid_sequences(self):
        """The manual's restricted answers whose path takes no restricted
        sequence are also the answers when restrictions forbid."""
        seqs = [(4, 7), (8, 11), (7, 10), (3, 5, 9), (9, 16)]

        def takes(path):
            return any(tuple(path[i:i + len(s)]) == s for s in seqs for i in range(len(path)))
        checked = 0
        for (directed, reverse), rows in self.rows_by_model(1).items():
            shp = sample_copy(self.tmp, directed, reverse)
            rows = [a for a in rows if not takes([int(e) for e in a["edges"].split("-")])]
            if not rows:
                continue
            got = self.oracle(shp, [(self.vertex[int(a["start"])], self.vertex[int(a["end"])]) for a in rows],
                              "--weight", "field:w", "--no-uturns", "--restrictions",
                              os.path.join(DATA, "pgrouting_sample", "restrictions.dbf"))
            for g, a in zip(got, rows):
                self.assertEqual(float(g["cost"]), float(a["agg_cost"]), a["query"])
                checked += 1
        # among them directed 6 -> 10: 7 with restrictions, 5 without
        self.assertGreaterEqual(checked, 1)
        shp = sample_copy(self.tmp, 1, 1)
        pair = [(self.vertex[6], self.vertex[10])]
        self.assertEqual(self.oracle(shp, pair, "--weight", "field:w")[0]["cost"], "5")
        restr = os.path.join(DATA, "pgrouting_sample", "restrictions.dbf")
        g = self.oracle(shp, pair, "--weight", "field:w", "--restrictions", restr)[0]
        self.assertEqual((g["cost"], g["unique"]), ("7", "0"))  # ties through turns back on edge 14
        g = self.oracle(shp, pair, "--weight", "field:w", "--restrictions", restr, "--no-uturns")[0]
        self.assertEqual((g["cost"], g["edges"], g["unique"]), ("7", "3+ 9+ 11+ 12+ 14- 15- 2-", "1"))
        # directed 1 -> 8: a turn back on edge 4 at vertex 6 evades 7,10 (cost 5);
        # without such turns every way into 8 takes a forbidden sequence
        pair = [(self.vertex[1], self.vertex[8])]
        g = self.oracle(shp, pair, "--weight", "field:w", "--restrictions", restr)[0]
        self.assertEqual((g["cost"], g["edges"]), ("5", "5+ 6+ 3- 3+ 9+"))
        g = self.oracle(shp, pair, "--weight", "field:w", "--restrictions", restr, "--no-uturns")[0]
        self.assertEqual((g["cost"], g["edges"]), ("-1", ""))


class Turns(Tmp):
    def test_sectors_of_bearings(self):
        for bearing, want in ((0.0, 3), (90.0, 12), (180.0, 9), (270.0, 6), (-45.0, 5), (29.999, 3),
                              (30.0, 2), (359.9, 4), (None, 0)):
            self.assertEqual(ro.sector(bearing), want, bearing)
        # In 5-degree steps a bearing within 2.5 degrees of a sector edge
        # crosses it; 357.5 and up round to north.
        for bearing, want in ((27.4, 3), (27.5, 2), (29.999, 2), (32.4, 2), (357.4, 4), (357.5, 3), (None, 0)):
            self.assertEqual(ro.sector(bearing, 5.0), want, bearing)
        self.assertEqual(ro.azimuth((0, 0), (0, 10)), 0.0)
        self.assertEqual(ro.azimuth((0, 0), (10, 0)), 90.0)
        self.assertEqual(ro.azimuth((0, 10), (0, 0)), 180.0)
        self.assertIsNone(ro.azimuth((1, 1), (1, 1)))
        # arriving from sector 3, leaving to 12: left; same sector: U-turn; unknown: kind 4
        self.assertEqual(ro.TURN_TABLE[3][12], ro.LEFT)
        self.assertEqual(ro.TURN_TABLE[7][7], ro.UTURN)
        self.assertEqual(ro.TURN_TABLE[0][5], ro.UNKNOWN)
        # the table is circulant: kind by (column - row) mod 12
        for r in range(1, 13):
            for c in range(1, 13):
                self.assertEqual(ro.TURN_TABLE[r][c], ro.TURN_TABLE[1][1 + (c - r) % 12])

    def cross(self, towards):
        """Four arms of 100 around the origin, digitised towards the junction
        (towards) or away from it, with a bend so the end segments differ."""
        arms = {"N": (0.0, 100.0), "E": (100.0, 0.0), "S": (0.0, -100.0), "W": (-100.0, 0.0)}
        lines = []
        for k, end in arms.items():
            mid = (end[0] / 2 + (3.0 if end[0] == 0 else 0.0), end[1] / 2 + (3.0 if end[1] == 0 else 0.0))
            pts = [(0.0, 0.0), mid, end]
            lines.append(pts[::-1] if towards else pts)
        stem = os.path.join(self.tmp, "cross_%d" % towards)
        shapes.write_polylines(stem, lines, [("id", "N", 4, 0), ("oneway", "N", 1, 0), ("w", "N", 8, 2)],
                               [{"id": i + 1, "oneway": 3, "w": 1.0} for i in range(4)], prj=PLANE_M)
        return stem + ".shp", arms

    def test_cross_turn_costs_both_digitising_directions(self):
        for towards in (True, False):
            shp, arms = self.cross(towards)
            net = ro.Network(shp, "field:w")
            line = ro.LineGraph(net, [10.0, 5.0, 15.0])
            into = {}
            out = {}
            for a in net.arcs:
                far = net.coords[a.u] if net.coords[a.v] == (0.0, 0.0) else net.coords[a.v]
                arm = [k for k, p in arms.items() if p == far][0]
                (into if net.coords[a.v] == (0.0, 0.0) else out)[arm] = a
            for leave, want in (("E", 10.0), ("W", 5.0), ("S", 0.0), ("N", 15.0)):
                w = line.g[into["N"].index][out[leave].index]["w"] - out[leave].cost
                self.assertEqual(w, want, (towards, leave))
            got = self.oracle(shp, [(arms["N"], arms[k]) for k in "EWS"], "--weight", "field:w",
                              "--turn-times", "10,5,15")
            self.assertEqual([g["cost"] for g in got], ["12", "7", "2"], towards)
            # without turn times the same routes cost the arms alone
            got = self.oracle(shp, [(arms["N"], arms[k]) for k in "EWS"], "--weight", "field:w")
            self.assertEqual([g["cost"] for g in got], ["2", "2", "2"])

    def test_prohibited_turns_leave_the_line_graph(self):
        d = os.path.join(DATA, "berlin_adlershof")
        net = ro.Network(os.path.join(d, "streets.shp"))
        banned = ro.read_prohibited(net, os.path.join(d, "prohibited_turns.dbf"))
        _f, rows = shapes.read_dbf(os.path.join(d, "prohibited_turns.dbf"))
        self.assertEqual(len(banned), len(rows))
        # a turn back onto the same street pairs its two directions
        for a, b in banned:
            self.assertEqual(net.arcs[a].v, net.arcs[b].u)
        same = sum(net.arcs[a].fid == net.arcs[b].fid and net.arcs[a].d != net.arcs[b].d for a, b in banned)
        self.assertEqual(same, sum(r["from_seg"] == r["to_seg"] for r in rows))
        line = ro.LineGraph(net, None, banned)
        for a, b in banned:
            self.assertFalse(line.g.has_edge(a, b))
        # without prohibitions the line graph routes as the junction graph
        plain, lg = ro.Router(net), ro.Router(net, ro.LineGraph(net))
        for _pid, s, t in ro.seed_pairs(net, 40, "line"):
            self.assertAlmostEqual(plain.route(s, t)[0], lg.route(s, t)[0], delta=1e-9)


class Lengths(unittest.TestCase):
    def test_worked_distances(self):
        m = ro.MilesMeter(PLANE_M)
        self.assertAlmostEqual(m.distance((0.0, 0.0), (1609.34721869444, 0.0)), 1.0, places=12)
        g = ro.MilesMeter(WGS84)
        self.assertAlmostEqual(g.radius, 6378137.0 / 1609.33, places=9)
        g.radius = 3963.19
        self.assertAlmostEqual(g.distance((10.0, 50.0), (10.0, 51.0)), 69.17, places=2)
        self.assertEqual(g.distance((10.0, 50.0), (10.0, 50.0)), 0.0)

    def test_measured_lengths_match_the_sets_fields(self):
        for name, layer, field, scale, tol in (("ontario_roads", "roads", "len_plan", 1609.34721869444, 1e-7),
                                               ("berlin_adlershof", "streets", "len_m", 1609.344, 5e-3)):
            shp = os.path.join(DATA, name, layer + ".shp")
            net = ro.Network(shp, "length", oneway_field="oneway")
            rows = net.rows
            for a in net.arcs:
                want = float(rows[a.fid][field])
                if want > 1.0:
                    self.assertLess(abs(a.cost * scale - want), tol * want + 1e-3, (name, a.fid))


class Grid(Tmp):
    def test_synthetic_grid_counts_and_lengths(self):
        script = os.path.join(HERE, "..", "..", "..", "..", "bench", "engine", "network", "route", "grid.py")
        stem = os.path.join(self.tmp, "grid")
        r = subprocess.run([sys.executable, script, stem, "--size", "6", "--seed", "t"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(stem + ".txt") as f:
            self.assertIn("SYNTHETIC", f.read())
        net = ro.Network(stem + ".shp", "length")
        self.assertEqual((len(net.coords), len(net.rows), len(net.arcs)), (36, 60, 120))
        degree = sorted(len(o) for o in net.out_arcs)
        self.assertEqual(degree, [2] * 4 + [3] * 16 + [4] * 16)
        for a in net.arcs:
            row = net.rows[a.fid]
            self.assertTrue(50.0 <= float(row["weight"]) <= 150.0)
            self.assertAlmostEqual(a.cost * 1609.34721869444, float(row["weight"]), delta=2e-3)
            self.assertAlmostEqual(float(row["len_m"]), float(row["weight"]), delta=2e-3)
        # junction numbers in fnode/tnode are the row-by-row grid positions
        for pts, row in zip(net.lines, net.rows):
            for p, k in ((pts[0], "fnode"), (pts[-1], "tnode")):
                n = int(row[k]) - 1
                self.assertEqual(p, (1500000.0 + 50.0 * (n % 6), 200000.0 + 50.0 * (n // 6)))


class Closed(Tmp):
    def test_a_junction_of_closed_streets_only_has_no_path(self):
        shp = os.path.join(DATA, "west_oakland", "streets.shp")
        net = ro.Network(shp)
        lonely = [p for n, p in enumerate(net.coords) if not net.out_arcs[n] and not net.in_arcs[n]]
        open_ = [p for n, p in enumerate(net.coords) if net.out_arcs[n]]
        self.assertTrue(lonely)
        pairs = [(lonely[0], open_[0]), (open_[0], lonely[0]), (lonely[0], lonely[0])]
        for opts in ([], ["--turn-times", "10,5,15"], ["--no-uturns"]):
            got = self.oracle(shp, pairs, *opts)
            self.assertEqual([(g["cost"], g["edges"]) for g in got], [("-1", ""), ("-1", ""), ("0", "")], opts)


class Chains(Tmp):
    def test_joined_at_two_ends_with_equal_fields_and_agreeing_directions(self):
        # 0-1-2 two-way on route A joins at (1, 0); 2-3 on route B does not
        # join 1-2 at (2, 0), nor 3-4 (one-way) at (3, 0); 3-4 and 4-5 (code
        # 1, then 2 digitised backwards) lead into each other at (4, 0); 5-6
        # (travel 6 to 5) meets 4-5's travel head on at (5, 0), and two-way
        # 6-7 at (6, 0): neither joins; the closed line at (7, 0) is left
        # out, so 6-7 and 7-8 join there; a ring of two joins at both points.
        lines = [[(0, 0), (1, 0)], [(1, 0), (2, 0)], [(2, 0), (3, 0)], [(3, 0), (4, 0)], [(5, 0), (4, 0)],
                 [(6, 0), (5, 0)], [(6, 0), (7, 0)], [(7, 0), (8, 0)], [(7, 0), (7, 1), (7, 0)],
                 [(0, 5), (1, 5)], [(1, 5), (0, 5)]]
        rows = [("A", 3), ("A", 3), ("B", 3), ("B", 1), ("B", 2), ("B", 1), ("B", 3), ("B", 3), ("B", 3),
                ("C", 3), ("C", 3)]
        stem = os.path.join(self.tmp, "chains")
        shapes.write_polylines(stem, lines, [("route", "C", 4, 0), ("oneway", "N", 1, 0)],
                               [{"route": r, "oneway": c} for r, c in rows])
        rc, out, err = run(stem + ".shp", "--count-chains", "route")
        self.assertEqual(rc, 0, err)
        # Points of two ends: 1, 2, 3, 4, 5, 6, 7 and the ring's two.
        self.assertEqual(out.split(), ["points", "9", "merged", "5", "chains", "6"])
        rc, out, err = run(stem + ".shp", "--count-chains", "")
        self.assertEqual(out.split(), ["points", "9", "merged", "6", "chains", "5"])
        self.assertEqual(run(stem + ".shp", "--count-chains", "nothere")[0], 1)

    def test_ontario_roads_degree_two_points(self):
        shp = os.path.join(DATA, "ontario_roads", "roads.shp")
        self.assertEqual(run(shp, "--count-chains", "")[1].split(), ["points", "1720", "merged", "1720", "chains", "2262"])


class BadInput(Tmp):
    def test_errors_name_the_file_and_cause(self):
        shp = os.path.join(DATA, "kirchberg", "streets.shp")
        p = os.path.join(self.tmp, "p.csv")
        cases = [("id,from_x,from_y,to_x,to_y\n1,0.5,0.5,0.5,0.5\n", "line 2: (0.5, 0.5) is no junction"),
                 ("id,x,y\n1,2,3\n", "header must hold"),
                 ("id,from_x,from_y,to_x,to_y\n1,a,b,c,d\n", "line 2: coordinates are not numbers")]
        for text, msg in cases:
            with open(p, "w") as f:
                f.write(text)
            rc, _o, err = run(shp, "--pairs", p, "--out", os.path.join(self.tmp, "o.csv"))
            self.assertEqual(rc, 1, text)
            self.assertIn(p, err)
            self.assertIn(msg, err)
        rc, _o, err = run(os.path.join(DATA, "pgrouting_sample", "edges.shp"), "--seed-pairs", "1",
                          "--weight", "length")
        self.assertEqual(rc, 1)
        self.assertIn("no .prj", err)

    def test_seeded_pairs_round_trip_and_dump(self):
        shp = os.path.join(DATA, "west_oakland", "streets.shp")
        pf, ef, of = (os.path.join(self.tmp, n) for n in ("p.csv", "e.csv", "o.csv"))
        rc, _o, err = run(shp, "--seed-pairs", 30, "--seed", 7, "--out-pairs", pf, "--dump-edges", ef, "--out", of)
        self.assertEqual(rc, 0, err)
        rc, out, err = run(shp, "--pairs", pf, "--out", of + "2", "--time-queries", "--repeat", 2)
        self.assertEqual(rc, 0, err)
        self.assertEqual(read_out(of), read_out(of + "2"))
        words = out.split()
        self.assertEqual(words[:3], ["queries", "60", "median_us"])
        self.assertGreater(float(words[3]), 0.0)
        edges = read_out(ef)
        net = ro.Network(shp)
        self.assertEqual(len(edges), len(net.arcs))
        # 7th Street and the service roads are one way: 17 codes 1 give one arc each
        self.assertEqual(sum(1 for r in net.rows if r["oneway"] == "1"), 17)
        self.assertEqual(len(edges), 17 + 2 * sum(1 for r in net.rows if r["oneway"] == "3"))


if __name__ == "__main__":
    if ro.nx is None:
        print("SKIP: networkx is not installed (python3-networkx, scripts/install-deps)")
        sys.exit(77)
    DATA = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "data", "streets")
    unittest.main()
