#!/usr/bin/env python3
"""Shortest routes over a streets shapefile with pgRouting, independent of the engine.

    route_pgrouting.py STREETS.shp (--pairs FILE.csv | --seed-pairs N --seed S --out-pairs FILE.csv)
                       [--out FILE.csv] [--weight ...] [--speed-field kmh] [--length-field len_m] [--time-factor 1]
                       [--oneway-field oneway] [--prohibited FILE.dbf] [--restrictions FILE.dbf]
                       [--dump-edges FILE.csv] [--time-queries [--repeat R]] [--no-unique]

The same network, pairs and output as route_oracle.py (which reads the
shapefile for both), routed by a private PostgreSQL server of this run (a
cluster in a temporary folder, a Unix socket there and no TCP; as root the
server runs as the "postgres" account): `pgr_dijkstra` without turn rules,
`pgr_trsp` with them. Each record is one edge (id = record + 1, cost along
the digitised direction, reverse_cost against it, -1 where closed). Prohibited
turns and restrictions become restrictions of cost 1e9, so a path that costs
1e9 or more has no way round them and counts as no path.

unique: without turn rules the two best simple paths of `pgr_KSP`; with them
the best path again with each of its edges removed in turn (the second-best
path misses one of them, or repeats the best path's edges and costs at least
its cheapest edge more). --no-unique prints 1 without checking.

--time-queries: median microseconds per `pgr_dijkstra` / `pgr_trsp` call in a
PL/pgSQL loop, the edges query run by every call (the graph load excluded).
Exit 77 when PostgreSQL or pgRouting is missing.
"""
import argparse
import csv
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import route_oracle as ro  # noqa: E402
import shapes  # noqa: E402

PG_BIN = "/usr/lib/postgresql/15/bin"
PSQL = "/usr/bin/psql"
EXT_DIR = "/usr/share/postgresql/15/extension"
NO_WAY = 1e9


def missing():
    """What this machine lacks to run the server, or None."""
    for tool in ("initdb", "pg_ctl", "postgres"):
        if not os.path.exists(os.path.join(PG_BIN, tool)):
            return os.path.join(PG_BIN, tool)
    if not os.path.exists(PSQL):
        return PSQL
    for ext in ("postgis", "pgrouting"):
        if not os.path.exists(os.path.join(EXT_DIR, ext + ".control")):
            return os.path.join(EXT_DIR, ext + ".control")
    if os.geteuid() == 0:
        try:
            pwd.getpwnam("postgres")
        except KeyError:
            return "the postgres account (the server refuses to run as root)"
    return None


class Server:
    """A PostgreSQL cluster of this run; stopped and removed on close."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="route_pgr.")
        self.started = False
        self.as_user = []
        if os.geteuid() == 0:
            pw = pwd.getpwnam("postgres")
            os.chown(self.dir, pw.pw_uid, pw.pw_gid)
            os.chmod(self.dir, 0o700)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        data = os.path.join(self.dir, "data")
        log = os.path.join(self.dir, "server.log")
        self._run([os.path.join(PG_BIN, "initdb"), "-D", data, "-U", "oracle", "--auth=trust", "-E", "UTF8",
                   "--no-locale", "--no-sync"], "initdb")
        self._run([os.path.join(PG_BIN, "pg_ctl"), "-D", data, "-l", log, "-w", "-o",
                   "-c listen_addresses='' -k %s -c fsync=off -c synchronous_commit=off" % self.dir, "start"],
                  "pg_ctl start")
        self.started = True
        self.psql("CREATE EXTENSION pgrouting CASCADE;")

    def _run(self, cmd, what):
        r = subprocess.run(self.as_user + cmd, capture_output=True, text=True)
        if r.returncode != 0:
            raise ro.OracleError("%s failed: %s%s" % (what, r.stdout, r.stderr))

    def psql(self, sql, rows=False):
        """Runs SQL text (from stdin); with rows, the unaligned "a|b" lines."""
        cmd = [PSQL, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", self.dir, "-U", "oracle", "-d", "postgres"]
        if rows:
            cmd += ["-At"]
        r = subprocess.run(cmd, input=sql, capture_output=True, text=True)
        if r.returncode != 0:
            raise ro.OracleError("psql failed: %s" % r.stderr.strip())
        return [l for l in r.stdout.splitlines() if l] if rows else None

    def close(self):
        if self.started:
            subprocess.run(self.as_user + [os.path.join(PG_BIN, "pg_ctl"), "-D", os.path.join(self.dir, "data"),
                                           "-m", "immediate", "-w", "stop"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def edge_rows(net):
    """(id, source, target, cost, reverse_cost) per record with an open direction."""
    rec = {}
    for a in net.arcs:
        r = rec.setdefault(a.fid, [a.fid + 1, None, None, -1.0, -1.0])
        if a.d == "+":
            r[1], r[2], r[3] = a.u + 1, a.v + 1, a.cost
        else:
            r[1], r[2], r[4] = a.v + 1, a.u + 1, a.cost
    return [rec[k] for k in sorted(rec)]


def restriction_paths(net, prohibited, restrictions):
    """Edge id sequences of the turn rules."""
    out = set()
    for a, b in prohibited:
        out.add((net.arcs[a].fid + 1, net.arcs[b].fid + 1))
    for seq in restrictions:
        out.add(tuple(f + 1 for f in seq))
    return sorted(out)


EDGES_SQL = "SELECT id, source, target, cost, reverse_cost FROM edges"
RESTR_SQL = "SELECT path, cost FROM restrictions"


def load(server, net, restr):
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        for r in edge_rows(net):
            f.write("%d,%d,%d,%r,%r\n" % tuple(r))
        epath = f.name
    sql = ["CREATE TABLE edges (id bigint PRIMARY KEY, source bigint, target bigint, cost float8, reverse_cost float8);",
           "\\copy edges FROM '%s' CSV" % epath,
           "CREATE TABLE restrictions (id serial, path bigint[], cost float8);"]
    for p in restr:
        sql.append("INSERT INTO restrictions (path, cost) VALUES (ARRAY[%s], %r);" % (",".join(map(str, p)), NO_WAY))
    sql.append("CREATE TABLE pairs (id int PRIMARY KEY, tag text, s bigint, t bigint);")
    try:
        server.psql("\n".join(sql) + "\n")
    finally:
        os.remove(epath)


def load_pairs(server, pairs):
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        w = csv.writer(f, lineterminator="\n")
        for i, (pid, s, t) in enumerate(pairs):
            w.writerow([i, pid, s + 1, t + 1])
        path = f.name
    try:
        server.psql("TRUNCATE pairs;\n\\copy pairs FROM '%s' CSV\n" % path)
    finally:
        os.remove(path)


def call(restricted, edges_sql, s, t):
    """SQL text of one routing call."""
    q = lambda x: "'" + x.replace("'", "''") + "'"
    if restricted:
        return "pgr_trsp(%s, %s, %s, %s, true)" % (q(edges_sql), q(RESTR_SQL), s, t)
    return "pgr_dijkstra(%s, %s, %s, true)" % (q(edges_sql), s, t)


def routes(server, restricted, pairs):
    """Per pair index: (cost, [edge ids]) or None when no path."""
    rows = server.psql("SELECT p.id, r.path_seq, r.edge, r.agg_cost, r.cost FROM pairs p, LATERAL %s r "
                       "WHERE p.s <> p.t ORDER BY p.id, r.path_seq;" % call(restricted, EDGES_SQL, "p.s", "p.t"),
                       rows=True)
    got = {}
    for line in rows:
        i, _seq, edge, agg, cost = line.split("|")
        c = got.setdefault(int(i), [0.0, []])
        if int(edge) != -1:
            c[1].append(int(edge))
            c[0] = float(agg) + float(cost)
    return got


def second_costs_ksp(server):
    rows = server.psql("SELECT p.id, k.path_id, k.agg_cost, k.cost, k.edge FROM pairs p, LATERAL "
                       "pgr_KSP('%s', p.s, p.t, 2, true) k WHERE p.s <> p.t ORDER BY p.id, k.path_id, k.path_seq;"
                       % EDGES_SQL, rows=True)
    paths = {}
    for line in rows:
        i, pid, agg, cost, edge = line.split("|")
        if int(edge) != -1:
            paths.setdefault(int(i), {})[int(pid)] = float(agg) + float(cost)
    return {i: sorted(v.values())[1] if len(v) > 1 else float("inf") for i, v in paths.items()}


def second_costs_removal(server, got, pairs):
    """Per pair index: the cheapest path with one of the best path's edges
    removed (restrictions in force)."""
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        for i, (_pid, s, t) in enumerate(pairs):
            r = got.get(i)
            if s != t and r is not None and r[0] < NO_WAY:
                for e in sorted(set(r[1])):
                    f.write("%d,%d,%d,%d\n" % (i, e, s + 1, t + 1))
        path = f.name
    try:
        rows = server.psql(
            "CREATE TEMP TABLE removals (i int, e bigint, s bigint, t bigint);\n"
            "\\copy removals FROM '%s' CSV\n"
            "SELECT q.i, (SELECT max(r.agg_cost + r.cost) FROM pgr_trsp('%s WHERE id <> ' || q.e, '%s', q.s, q.t, true) r) "
            "FROM removals q;\n" % (path, EDGES_SQL, RESTR_SQL), rows=True)
    finally:
        os.remove(path)
    best = {}
    for line in rows:
        i, v = line.split("|")
        if v and float(v) < NO_WAY:
            best[int(i)] = min(best.get(int(i), float("inf")), float(v))
    return best


def write_routes(server, net, pairs, restricted, out, check_unique):
    load_pairs(server, pairs)
    got = routes(server, restricted, pairs)
    second = {}
    if check_unique:
        second = second_costs_removal(server, got, pairs) if restricted else second_costs_ksp(server)
    cost_of = {}
    for a in net.arcs:
        cost_of[(a.fid, a.u, a.v)] = a.cost
    with open(out, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["id", "cost", "edges", "unique"])
        for i, (pid, s, t) in enumerate(pairs):
            if s == t:
                w.writerow([pid, "0", "", 1])
                continue
            r = got.get(i)
            if r is None or r[0] >= NO_WAY:
                w.writerow([pid, "-1", "", 1])
                continue
            cost, eids = r
            labels, at = [], s
            for e in eids:
                fid = e - 1
                pts = net.lines[fid]
                u, v = net.node_of[pts[0]], net.node_of[pts[-1]]
                if at == u and (fid, u, v) in cost_of:
                    labels.append("%d+" % fid)
                    at = v
                elif at == v and (fid, v, u) in cost_of:
                    labels.append("%d-" % fid)
                    at = u
                else:
                    raise ro.OracleError("pair %s: pgRouting's edge %d does not continue the path" % (pid, e))
            uniq = 1
            if check_unique:
                m = ro.margin(cost)
                if restricted:
                    cheapest = min(cost_of[k] for k in cost_of if k[0] in {e - 1 for e in eids})
                    uniq = 1 if second.get(i, float("inf")) > cost + m and cheapest > m else 0
                else:
                    uniq = 1 if second.get(i, float("inf")) > cost + m else 0
            w.writerow([pid, "%.9g" % cost, " ".join(labels), uniq])


def time_queries(server, restricted, pairs, repeat):
    load_pairs(server, pairs)
    body = call(restricted, EDGES_SQL, "r.s", "r.t")
    sql = """
CREATE TEMP TABLE times (us float8);
DO $$
DECLARE r record; t0 timestamptz; n int;
BEGIN
  FOR k IN 1..%d LOOP
    FOR r IN SELECT s, t FROM pairs WHERE s <> t ORDER BY id LOOP
      t0 := clock_timestamp();
      SELECT count(*) INTO n FROM %s;
      INSERT INTO times VALUES (extract(epoch FROM clock_timestamp() - t0) * 1e6);
    END LOOP;
  END LOOP;
END $$;
SELECT count(*), percentile_cont(0.5) WITHIN GROUP (ORDER BY us) FROM times;
""" % (max(1, repeat), body)
    n, med = server.psql(sql, rows=True)[0].split("|")
    return int(n), float(med or 0)


def main(argv=None):
    ap = argparse.ArgumentParser(description="Shortest routes over a streets shapefile (pgRouting).")
    for opt in ("--pairs", "--out-pairs", "--out", "--prohibited", "--restrictions", "--dump-edges"):
        ap.add_argument(opt)
    ap.add_argument("streets")
    ap.add_argument("--seed-pairs", type=int)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--weight", default="len_m")
    ap.add_argument("--speed-field", default="kmh")
    ap.add_argument("--length-field", default="len_m")
    ap.add_argument("--time-factor", type=float, default=1.0)
    ap.add_argument("--oneway-field", default="oneway")
    ap.add_argument("--time-queries", action="store_true")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--no-unique", action="store_true")
    a = ap.parse_args(sys.argv[1:] if argv is None else argv)
    if (a.pairs is None) == (a.seed_pairs is None):
        ap.error("give exactly one of --pairs and --seed-pairs")
    lack = missing()
    if lack:
        print("route_pgrouting: PostgreSQL with pgRouting is not available here: %s is missing" % lack, file=sys.stderr)
        return 77
    if ro.nx is None and a.seed_pairs is not None:
        print("route_pgrouting: seeded pairs need networkx (python3-networkx)", file=sys.stderr)
        return 77
    server = None
    try:
        net = ro.Network(a.streets, a.weight, a.oneway_field, a.speed_field, a.length_field, a.time_factor)
        prohibited = ro.read_prohibited(net, a.prohibited) if a.prohibited else set()
        restrictions = ro.read_restrictions(net, a.restrictions) if a.restrictions else set()
        restricted = bool(a.prohibited or a.restrictions)
        if a.pairs:
            pairs = ro.read_pairs(net, a.pairs)
        else:
            pairs = ro.seed_pairs(net, a.seed_pairs, a.seed)
            if a.out_pairs:
                ro.write_pairs(net, a.out_pairs, pairs)
        if a.dump_edges:
            ro.write_edges(net, a.dump_edges)
        server = Server()
        load(server, net, restriction_paths(net, prohibited, restrictions))
        if a.time_queries:
            n, med = time_queries(server, restricted, pairs, a.repeat)
            print("queries %d median_us %.3f" % (n, med))
        if a.out:
            write_routes(server, net, pairs, restricted, a.out, not a.no_unique)
    except (ro.OracleError, shapes.ShapeError, OSError) as e:
        print("route_pgrouting: %s" % e, file=sys.stderr)
        return 1
    finally:
        if server is not None:
            server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
