#!/usr/bin/env python3
"""Self-tests of route_pgrouting.py: pgRouting and the networkx oracle agree
on seeded Berlin-Adlershof pairs (with and without its prohibited turns), and
pgRouting gives the manual's answers on the 18-edge sample network.

    route_pgrouting_test.py DATA_DIR     (DATA_DIR: tests/data/streets)
Exit 77 (skipped) when PostgreSQL, pgRouting or networkx is missing.
"""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, HERE)
import route_oracle as ro  # noqa: E402
import route_oracle_test as rot  # noqa: E402
import route_pgrouting as rp  # noqa: E402

NX = os.path.join(HERE, "route_oracle.py")
PGR = os.path.join(HERE, "route_pgrouting.py")


def run(script, *args):
    r = subprocess.run([sys.executable, script] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (os.path.basename(script), r.returncode, r.stderr))
    return r.stdout


def agree(test, nx_rows, pg_rows):
    """The comparison rule: costs within 1e-6 relative, the same edges where
    the networkx path is unique, source = target 0 on both."""
    test.assertEqual([r["id"] for r in nx_rows], [r["id"] for r in pg_rows])
    for a, b in zip(nx_rows, pg_rows):
        ca, cb = float(a["cost"]), float(b["cost"])
        test.assertLessEqual(abs(ca - cb), 1e-6 * max(1.0, abs(ca)), (a, b))
        if a["unique"] == "1":
            test.assertEqual(a["edges"], b["edges"], a["id"])


class Berlin(rot.Tmp):
    def test_seeded_pairs_agree_with_networkx(self):
        d = os.path.join(rot.DATA, "berlin_adlershof")
        shp = os.path.join(d, "streets.shp")
        pairs = os.path.join(self.tmp, "pairs.csv")
        run(NX, shp, "--seed-pairs", 1000, "--seed", "20261228/berlin", "--out-pairs", pairs)
        for extra in ([], ["--prohibited", os.path.join(d, "prohibited_turns.dbf")]):
            a, b = os.path.join(self.tmp, "nx.csv"), os.path.join(self.tmp, "pg.csv")
            run(NX, shp, "--pairs", pairs, "--out", a, *extra)
            run(PGR, shp, "--pairs", pairs, "--out", b, *extra)
            nx_rows, pg_rows = rot.read_out(a), rot.read_out(b)
            self.assertEqual(len(nx_rows), 1000)
            agree(self, nx_rows, pg_rows)
            # source = target pairs occur and cost 0 on both sides
            self.assertTrue(any(r["cost"] == "0" and r["edges"] == "" for r in pg_rows))
            self.assertEqual(sum(r["cost"] == "-1" for r in nx_rows), 0)


    def test_timing_counts_the_queries_with_distinct_ends(self):
        shp = os.path.join(rot.DATA, "kirchberg", "streets.shp")
        pairs = os.path.join(self.tmp, "pairs.csv")
        run(NX, shp, "--seed-pairs", 40, "--seed", 3, "--out-pairs", pairs)
        distinct = sum(r["from_x"] != r["to_x"] or r["from_y"] != r["to_y"] for r in rot.read_out(pairs))
        words = run(PGR, shp, "--pairs", pairs, "--time-queries", "--repeat", 2).split()
        self.assertEqual(words[:3], ["queries", str(2 * distinct), "median_us"])
        self.assertGreater(float(words[3]), 0.0)


class Sample(rot.SampleBase):
    def pg(self, shp, rows, *opts):
        pf, of = os.path.join(self.tmp, "p.csv"), os.path.join(self.tmp, "o.csv")
        rot.write_pairs(pf, [(self.vertex[int(a["start"])], self.vertex[int(a["end"])]) for a in rows])
        run(PGR, shp, "--pairs", pf, "--out", of, "--weight", "field:w", *opts)
        return rot.read_out(of)

    def test_unrestricted_manual_answers(self):
        ties = 0
        for (directed, reverse), rows in self.rows_by_model(0).items():
            shp = rot.sample_copy(self.tmp, directed, reverse)
            for g, a in zip(self.pg(shp, rows), rows):
                self.assertEqual(float(g["cost"]), float(a["agg_cost"]), a["query"])
                if g["unique"] == "1":
                    self.assertEqual("-".join(str(int(e[:-1]) + 1) for e in g["edges"].split()), a["edges"])
                else:
                    ties += 1
        self.assertGreater(ties, 0)  # 6 -> 17 directed has two paths of cost 4

    def test_forbidding_restrictions(self):
        restr = os.path.join(rot.DATA, "pgrouting_sample", "restrictions.dbf")
        seqs = [(4, 7), (8, 11), (7, 10), (3, 5, 9), (9, 16)]

        def takes(path):
            return any(tuple(path[i:i + len(s)]) == s for s in seqs for i in range(len(path)))
        checked = 0
        for (directed, reverse), rows in self.rows_by_model(1).items():
            shp = rot.sample_copy(self.tmp, directed, reverse)
            for g, a in zip(self.pg(shp, rows, "--restrictions", restr), rows):
                path = [int(e) for e in a["edges"].split("-")]
                if not takes(path):
                    self.assertEqual(float(g["cost"]), float(a["agg_cost"]), a["query"])
                    checked += 1
                elif (directed, reverse, a["start"], a["end"]) == (1, 1, "1", "8"):
                    # the manual's 103 pays the penalty of 7,10: forbidden, no way round it
                    self.assertEqual(g["cost"], "-1")
                    checked += 1
        self.assertGreaterEqual(checked, 5)


if __name__ == "__main__":
    lack = rp.missing()
    if lack or ro.nx is None:
        print("SKIP: %s is missing (scripts/install-deps)" % (lack or "python3-networkx"))
        sys.exit(77)
    rot.DATA = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "data", "streets")
    unittest.main()
