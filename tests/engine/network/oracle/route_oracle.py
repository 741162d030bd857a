#!/usr/bin/env python3
"""Shortest routes over a streets shapefile with networkx, independent of the engine.

    route_oracle.py STREETS.shp (--pairs FILE.csv | --seed-pairs N --seed S --out-pairs FILE.csv)
                    [--out FILE.csv] [--weight len_m|length|stored-length|time|field:NAME] [--speed-field kmh]
                    [--length-field len_m] [--time-factor 1] [--oneway-field oneway] [--turn-times L,R,U]
                    [--prohibited FILE.dbf] [--restrictions FILE.dbf] [--no-uturns] [--dump-edges FILE.csv]
                    [--dump-nodes FILE.csv]
                    [--time-queries [--repeat R]]

Junctions are the polylines' end points, equal when their coordinates are
exactly equal. The one-way code gives the directed arcs: 0 closed, 1 from the
first end to the last (along the digitised direction, "+"), 2 from the last
end to the first ("-"), 3 both.

Weights of a record (the same in both directions):
  len_m       the field of that name (metres);
  length      the distance the routing build measures: the set's .prj selects
              a planar distance of the linear unit, in survey miles, or the
              great-circle distance over the spheroid's semi-major axis, in miles;
  stored-length  the network's stored "Length": that distance in whole metres of
              1/1609.33 mile (rounded half up, at least 1), in miles;
  time        LENGTH / (SPEED / 3.6) x FACTOR with LENGTH the --length-field
              ("length" for the measured distance), SPEED the --speed-field in
              km/h and FACTOR the --time-factor (default 1: seconds from
              metres; 60 / 3.6 gives LENGTH / SPEED x 60, the build's "Time"
              when SPEED is its road group value); a record with speed <= 0
              is closed;
  field:NAME  the value of field NAME.

With --turn-times, --prohibited or --restrictions the route runs on the line
graph of directed arcs: each transition from arc a onto arc b at junction J
costs the turn weight of its kind. The kind comes from the clock sectors of the
two arcs' bearings pointing away from J (bearing of the end segment, clockwise
from north, planar in the data's coordinates) through the fixed 13 x 13 turn
table; sector 0 (coinciding points) is an unknown kind that costs nothing.
--azimuth-step DEG: each bearing is rounded to the nearest multiple of DEG
degrees before its sector is taken (5 models the network's stored end
azimuths); 0, the default, takes the exact bearing.
--prohibited: a dBASE table with from_seg, to_seg (streets `id`) and node (the
junction's number in the streets' fnode/tnode fields): the turn is removed.
--restrictions: a dBASE table with e1, e2, e3 (edge `id`s, e3 = 0 for two):
the sequence is forbidden in either direction of travel; a state then is the
last two arcs. --no-uturns: no transition from a record straight back onto
the same record (the model of pgRouting's turn-restricted search).

Pairs CSV: id,from_x,from_y,to_x,to_y with junction coordinates exactly as
stored. Output CSV: id,cost,edges,unique: cost %.9g (-1 no path, 0 source =
target); edges "<record><+|->" separated by spaces, record 0-based; unique 1
when the best path beats every other path by more than 1e-6 (relative for
costs above 1), computed from the second-best walk (the cheapest walk through
an arc not on the best path).
--dump-edges: from_node,to_node,cost,fid,d of every arc routed on (junctions
numbered from 0, cost as repr); --dump-nodes: node,x,y of every junction.
--time-queries: median microseconds per query (graph build excluded) on stdout.

--count-chains FIELDS (no pairs needed): the chains of the network's
generalized level over every record: at a junction where exactly two record
ends meet, the two records join when each of the comma-separated FIELDS
(compared as texts; "" for none) is equal on both and their one-way codes
agree: both 3, both 0, or both one-way with one leading into the other.
Records whose line closes on itself are left out first. Prints "points P
merged M chains C" (junctions of two ends, those joined, and the records
left once joined records count as one).
"""
import argparse
import csv
import math
import os
import random
import statistics
import sys
import time

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shapes  # noqa: E402

try:
    import networkx as nx
except ImportError:  # the caller decides whether this is a skip
    nx = None

# Turn kinds by (arriving sector, leaving sector), sectors 0-12; sector 0 is unknown.
TURN_ROWS = [
    "3 2 2 2 2 0 0 0 1 1 1 1",
    "1 3 2 2 2 2 0 0 0 1 1 1",
    "1 1 3 2 2 2 2 0 0 0 1 1",
    "1 1 1 3 2 2 2 2 0 0 0 1",
    "1 1 1 1 3 2 2 2 2 0 0 0",
    "0 1 1 1 1 3 2 2 2 2 0 0",
    "0 0 1 1 1 1 3 2 2 2 2 0",
    "0 0 0 1 1 1 1 3 2 2 2 2",
    "2 0 0 0 1 1 1 1 3 2 2 2",
    "2 2 0 0 0 1 1 1 1 3 2 2",
    "2 2 2 0 0 0 1 1 1 1 3 2",
    "2 2 2 2 0 0 0 1 1 1 1 3",
]
TURN_TABLE = [[4] * 13] + [[4] + [int(v) for v in r.split()] for r in TURN_ROWS]
STRAIGHT, LEFT, RIGHT, UTURN, UNKNOWN = 0, 1, 2, 3, 4

MILES_PER_METRE_LINEAR = 0.0006213699494949485
MILES_PER_METRE_RADIUS = 0.0006213765977145769
DEGREES_PER_RADIAN = 57.29577951308232
RADIANS_PER_DEGREE = 0.017453292519943295


class OracleError(Exception):
    pass


# ----------------------------------------------------------------- geometry
def azimuth(p, q):
    """Bearing from p to q in degrees [0, 360), clockwise from +y; None when p == q."""
    if p[0] == q[0] and p[1] == q[1]:
        return None
    a = math.atan2(q[0] - p[0], q[1] - p[1])
    if a < 0:
        a += 2 * math.pi
    return a * (360.0 / (2 * math.pi))


def sector(az, step=0.0):
    """Clock sector 1-12 of a bearing (sector numbers rise counter-clockwise), 0 for None.
    With step > 0 the bearing is first rounded to the nearest multiple of step
    degrees (the network stores its end azimuths in 5-degree steps)."""
    if az is None:
        return 0
    if step > 0:
        a = int(int(az / step + 0.5) * step) % 360
    else:
        a = int(az)
    if a < 0:
        a += 360
    h = a // 30
    return 3 - h if h < 3 else 15 - h


def turn_kind(arrive_bearing, leave_bearing, step=0.0):
    """Kind of the turn onto a leaving arc; both bearings point away from the junction."""
    return TURN_TABLE[sector(arrive_bearing, step)][sector(leave_bearing, step)]


def parse_prj(text):
    """(unit kind, unit factor, semi-major axis): kind 1 linear (PROJCS), 0 angular."""
    t = text.strip()

    def units(s):
        out = []
        i = 0
        while True:
            i = s.upper().find("UNIT[", i)
            if i < 0:
                return out
            j = s.index("]", i)
            out.append(float(s[i + 5:j].split(",")[1]))
            i = j
    sph = t.upper().find("SPHEROID[")
    axis = float(t[sph + 9:t.index("]", sph)].split(",")[1]) if sph >= 0 else None
    u = units(t)
    if not u:
        raise OracleError("no UNIT in the projection file")
    if t.upper().startswith("PROJCS"):
        return 1, u[-1], axis
    if t.upper().startswith("GEOGCS"):
        return 0, u[-1], axis
    raise OracleError("projection file is neither PROJCS nor GEOGCS")


class MilesMeter:
    """The build's distance between two points, in miles."""

    def __init__(self, prj_text):
        self.kind, self.factor, axis = parse_prj(prj_text)
        if self.kind == 0 and axis is None:
            raise OracleError("geographic projection file without a spheroid")
        self.radius = axis * MILES_PER_METRE_RADIUS if axis is not None else None

    def distance(self, a, b):
        if a[0] == b[0] and a[1] == b[1]:
            return 0.0
        if self.kind == 1:
            f = self.factor
            return math.hypot(b[0] * f * MILES_PER_METRE_LINEAR - a[0] * f * MILES_PER_METRE_LINEAR,
                              b[1] * f * MILES_PER_METRE_LINEAR - a[1] * f * MILES_PER_METRE_LINEAR)
        f = self.factor
        d = f * DEGREES_PER_RADIAN
        k = RADIANS_PER_DEGREE
        x1, y1, x2, y2 = k * (a[0] * d), k * (a[1] * d), k * (b[0] * d), k * (b[1] * d)
        # Haversine: the arccosine form loses most digits on short segments.
        sy, sx = math.sin((y2 - y1) / 2), math.sin((x2 - x1) / 2)
        h = sy * sy + math.cos(y1) * math.cos(y2) * sx * sx
        return 2 * math.asin(math.sqrt(min(1.0, h))) * self.radius

    def polyline(self, pts):
        return sum(self.distance(pts[i], pts[i + 1]) for i in range(len(pts) - 1))


def stored_length(miles):
    """The network's "Length" of a measured length: whole metres of 1/1609.33
    mile, rounded half up, at least 1, read back in miles."""
    m = math.trunc(miles * 16093.3 * 0.1 + 0.5)
    return max(1, m) * MILES_PER_METRE_RADIUS


# ------------------------------------------------------------------ network
class Arc:
    __slots__ = ("u", "v", "cost", "fid", "d", "index")

    def __init__(self, u, v, cost, fid, d, index):
        self.u, self.v, self.cost, self.fid, self.d, self.index = u, v, cost, fid, d, index

    def label(self):
        return "%d%s" % (self.fid, self.d)


def number(row, name, where):
    if name not in row:
        raise OracleError("%s: no field %r" % (where, name))
    try:
        return float(row[name])
    except ValueError:
        raise OracleError("%s: field %r value %r is not a number" % (where, name, row[name]))


class Network:
    def __init__(self, shp, weight="len_m", oneway_field="oneway", speed_field="kmh", length_field="len_m",
                 time_factor=1.0):
        self.path = shp
        self.lines, self.fields, self.rows = shapes.read_layer(shp)
        self.node_of = {}
        self.coords = []
        self.arcs = []
        meter = None
        if weight in ("length", "stored-length") or (weight == "time" and length_field == "length"):
            prj = os.path.splitext(shp)[0] + ".prj"
            if not os.path.exists(prj):
                raise OracleError("%s: no .prj beside it to measure lengths" % shp)
            with open(prj) as f:
                try:
                    meter = MilesMeter(f.read())
                except (OracleError, ValueError, IndexError) as e:
                    raise OracleError("%s: %s" % (prj, e))
        for fid, (pts, row) in enumerate(zip(self.lines, self.rows)):
            where = "%s: record %d" % (shp, fid)
            if len(pts) < 2:
                continue
            u, v = self.node(pts[0]), self.node(pts[-1])
            code = number(row, oneway_field, where)
            if code not in (0, 1, 2, 3):
                raise OracleError("%s: one-way code %r outside 0-3" % (where, row[oneway_field]))
            code = int(code)
            if code == 0:
                continue
            if weight == "len_m":
                w = number(row, "len_m", where)
            elif weight == "length":
                w = meter.polyline(pts)
            elif weight == "stored-length":
                w = stored_length(meter.polyline(pts))
            elif weight == "time":
                ln = meter.polyline(pts) if length_field == "length" else number(row, length_field, where)
                sp = number(row, speed_field, where)
                if sp <= 0:
                    continue
                w = ln / (sp / 3.6) * time_factor
            elif weight.startswith("field:"):
                w = number(row, weight[6:], where)
            else:
                raise OracleError("unknown weight %r" % weight)
            if w < 0:
                raise OracleError("%s: negative weight %r" % (where, w))
            if code & 1:
                self.arcs.append(Arc(u, v, w, fid, "+", len(self.arcs)))
            if code & 2:
                self.arcs.append(Arc(v, u, w, fid, "-", len(self.arcs)))
        self.out_arcs = [[] for _ in self.coords]
        self.in_arcs = [[] for _ in self.coords]
        for a in self.arcs:
            self.out_arcs[a.u].append(a)
            self.in_arcs[a.v].append(a)

    def node(self, p):
        n = self.node_of.get(p)
        if n is None:
            n = self.node_of[p] = len(self.coords)
            self.coords.append(p)
        return n

    def bearing_away(self, arc, at_end):
        """Bearing of arc's end segment pointing away from the junction at
        its end (at_end) or at its start."""
        pts = self.lines[arc.fid]
        at_last = (arc.d == "+") == at_end
        return azimuth(pts[-1], pts[-2]) if at_last else azimuth(pts[0], pts[1])

    def junction_graph(self):
        g = nx.MultiDiGraph()
        g.add_nodes_from(range(len(self.coords)))
        for a in self.arcs:
            g.add_edge(a.u, a.v, key=a.index, w=a.cost)
        return g

    def largest_scc(self):
        g = nx.DiGraph()
        g.add_nodes_from(range(len(self.coords)))
        g.add_edges_from((a.u, a.v) for a in self.arcs)
        best = max(nx.strongly_connected_components(g), key=lambda c: (len(c), -min(c)))
        return sorted(best)


# ------------------------------------------------------- turns and prohibitions
def read_prohibited(net, path):
    """Forbidden (arriving arc index, leaving arc index) pairs."""
    _f, rows = shapes.read_dbf(path)
    by_id = {}
    for fid, r in enumerate(net.rows):
        if "id" in r:
            by_id[int(float(r["id"]))] = fid
    arcs_of = {}
    for a in net.arcs:
        arcs_of.setdefault((a.fid, a.d), a)
    pairs = set()
    for i, r in enumerate(rows):
        where = "%s: row %d" % (path, i)
        fs, ts, node = (int(number(r, k, where)) for k in ("from_seg", "to_seg", "node"))
        if fs not in by_id or ts not in by_id:
            raise OracleError("%s: street %d or %d not in %s" % (where, fs, ts, net.path))
        fr, tr = net.rows[by_id[fs]], net.rows[by_id[ts]]
        ins = [d for d, end in (("+", "tnode"), ("-", "fnode")) if int(float(fr[end])) == node]
        outs = [d for d, end in (("+", "fnode"), ("-", "tnode")) if int(float(tr[end])) == node]
        if not ins or not outs:
            raise OracleError("%s: streets %d and %d do not meet at junction %d" % (where, fs, ts, node))
        for di in ins:
            for do in outs:
                a, b = arcs_of.get((by_id[fs], di)), arcs_of.get((by_id[ts], do))
                if a is not None and b is not None:
                    pairs.add((a.index, b.index))
    return pairs


def read_restrictions(net, path):
    """Forbidden sequences as tuples of record numbers (2 or 3 long)."""
    _f, rows = shapes.read_dbf(path)
    by_id = {}
    for fid, r in enumerate(net.rows):
        by_id[int(float(r["id"])) if "id" in r else fid + 1] = fid
    seqs = set()
    for i, r in enumerate(rows):
        where = "%s: row %d" % (path, i)
        ids = [int(number(r, k, where)) for k in ("e1", "e2", "e3")]
        ids = ids[:2] if ids[2] == 0 else ids
        if any(e not in by_id for e in ids):
            raise OracleError("%s: edge of %s not in %s" % (where, ids, net.path))
        seqs.add(tuple(by_id[e] for e in ids))
    return seqs


class LineGraph:
    """States are arcs (or arc pairs with restrictions); a transition costs the
    turn weight plus the cost of the arc entered."""

    def __init__(self, net, turn_times=None, prohibited=(), restrictions=(), no_uturns=False, azimuth_step=0.0):
        self.net = net
        self.pairs_state = bool(restrictions)
        g = nx.DiGraph()
        two = {s for s in restrictions if len(s) == 2}
        three = {s for s in restrictions if len(s) == 3}

        def turn(a, b):
            if not turn_times:
                return 0.0
            k = turn_kind(net.bearing_away(a, True), net.bearing_away(b, False), azimuth_step)
            return {LEFT: turn_times[0], RIGHT: turn_times[1], UTURN: turn_times[2]}.get(k, 0.0)

        if not self.pairs_state:
            for a in net.arcs:
                g.add_node(a.index)
                for b in net.out_arcs[a.v]:
                    if (a.index, b.index) not in prohibited and not (no_uturns and a.fid == b.fid):
                        g.add_edge(a.index, b.index, w=turn(a, b) + b.cost)
        else:
            starts = [(None, a.index) for a in net.arcs]
            seen = set(starts)
            todo = list(starts)
            g.add_nodes_from(starts)
            while todo:
                st = todo.pop()
                p = net.arcs[st[0]] if st[0] is not None else None
                a = net.arcs[st[1]]
                for b in net.out_arcs[a.v]:
                    if (a.index, b.index) in prohibited or (a.fid, b.fid) in two or (no_uturns and a.fid == b.fid):
                        continue
                    if p is not None and (p.fid, a.fid, b.fid) in three:
                        continue
                    nst = (a.index, b.index)
                    g.add_edge(st, nst, w=turn(a, b) + b.cost)
                    if nst not in seen:
                        seen.add(nst)
                        todo.append(nst)
        self.g = g
        self.ending = {}
        for st in g.nodes:
            self.ending.setdefault(net.arcs[self.arc_of(st)].v, []).append(st)

    def arc_of(self, state):
        return state[1] if self.pairs_state else state

    def starts(self, s):
        return [((None, a.index) if self.pairs_state else a.index, a.cost) for a in self.net.out_arcs[s]]


# -------------------------------------------------------------------- search
SRC, DST = ("source",), ("target",)


def margin(c):
    return 1e-6 * max(1.0, abs(c))


class Router:
    def __init__(self, net, line=None):
        self.net = net
        self.line = line
        self.g = line.g if line is not None else net.junction_graph()
        self.rev = self.g.reverse(copy=False)

    def _attach(self, s, t):
        """Adds the query's source and target states to the line graph."""
        g = self.line.g
        g.add_nodes_from((SRC, DST))
        for st, c in self.line.starts(s):
            g.add_edge(SRC, st, w=c)
        for st in self.line.ending.get(t, ()):
            g.add_edge(st, DST, w=0.0)

    def _detach(self):
        g = self.line.g
        for n in (SRC, DST):
            if n in g:
                g.remove_node(n)

    def route(self, s, t, unique=True):
        """(cost, [arcs], unique flag); cost -1 when t cannot be reached."""
        if s == t:
            return 0.0, [], 1
        if self.line is None:
            return self._route(s, t, unique)
        self._attach(s, t)
        try:
            return self._route(SRC, DST, unique)
        finally:
            self._detach()

    def _route(self, s, t, unique):
        try:
            cost, nodes = nx.single_source_dijkstra(self.g, s, target=t, weight="w")
        except nx.NetworkXNoPath:
            return -1.0, [], 1
        if self.line is None:
            arcs = []
            for u, v in zip(nodes, nodes[1:]):
                best = min(self.g[u][v].items(), key=lambda kv: (kv[1]["w"], kv[0]))
                arcs.append(self.net.arcs[best[0]])
            path_edges = {(a.u, a.v, a.index) for a in arcs}
        else:
            arcs = [self.net.arcs[self.line.arc_of(st)] for st in nodes[1:-1]]
            path_edges = set(zip(nodes, nodes[1:]))
        flag = 1
        if unique:
            flag = 1 if self._second(s, t, cost, path_edges) > cost + margin(cost) else 0
        return cost, arcs, flag

    def _second(self, s, t, cost, path_edges):
        """Cost of the cheapest s-t walk that uses an edge off the best path."""
        cut = cost + 2 * margin(cost)
        ds = nx.single_source_dijkstra_path_length(self.g, s, cutoff=cut, weight="w")
        dt = nx.single_source_dijkstra_path_length(self.rev, t, cutoff=cut, weight="w")
        best = math.inf
        multi = self.line is None
        for u, du in ds.items():
            if multi:
                for v, keys in self.g[u].items():
                    if v not in dt:
                        continue
                    for k, attr in keys.items():
                        if (u, v, k) not in path_edges:
                            best = min(best, du + attr["w"] + dt[v])
            else:
                for v, attr in self.g[u].items():
                    if v in dt and (u, v) not in path_edges:
                        best = min(best, du + attr["w"] + dt[v])
        return best

    def cost_only(self, s, t):
        """Cost (or -1) of one query, for timing."""
        if s == t:
            return 0.0
        if self.line is None:
            try:
                return nx.dijkstra_path_length(self.g, s, t, weight="w")
            except nx.NetworkXNoPath:
                return -1.0
        self._attach(s, t)
        try:
            return nx.dijkstra_path_length(self.g, SRC, DST, weight="w")
        except nx.NetworkXNoPath:
            return -1.0
        finally:
            self._detach()


# ---------------------------------------------------------------------- I/O
def read_pairs(net, path):
    out = []
    with open(path, newline="") as f:
        rd = csv.DictReader(f)
        need = ["id", "from_x", "from_y", "to_x", "to_y"]
        if rd.fieldnames is None or any(k not in rd.fieldnames for k in need):
            raise OracleError("%s: header must hold %s" % (path, ",".join(need)))
        for line, r in enumerate(rd, 2):
            try:
                a = (float(r["from_x"]), float(r["from_y"]))
                b = (float(r["to_x"]), float(r["to_y"]))
            except (TypeError, ValueError):
                raise OracleError("%s: line %d: coordinates are not numbers" % (path, line))
            for p in (a, b):
                if p not in net.node_of:
                    raise OracleError("%s: line %d: (%r, %r) is no junction of %s" % (path, line, p[0], p[1], net.path))
            out.append((r["id"], net.node_of[a], net.node_of[b]))
    return out


def write_pairs(net, path, pairs):
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["id", "from_x", "from_y", "to_x", "to_y"])
        for pid, s, t in pairs:
            w.writerow([pid, repr(net.coords[s][0]), repr(net.coords[s][1]), repr(net.coords[t][0]), repr(net.coords[t][1])])


def seed_pairs(net, n, seed):
    nodes = net.largest_scc()
    rng = random.Random(seed)
    return [(str(i + 1), rng.choice(nodes), rng.choice(nodes)) for i in range(n)]


def write_edges(net, path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["from_node", "to_node", "cost", "fid", "d"])
        for a in net.arcs:
            w.writerow([a.u, a.v, repr(a.cost), a.fid, a.d])


def write_nodes(net, path):
    with open(path, "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["node", "x", "y"])
        for n, p in enumerate(net.coords):
            w.writerow([n, repr(p[0]), repr(p[1])])


def count_chains(path, fields, oneway_field):
    lines, names, rows = shapes.read_layer(path)
    for f in fields + [oneway_field]:
        if f not in names:
            raise OracleError("%s: no field %r" % (path, f))
    ends = {}
    kept = []
    for fid, pts in enumerate(lines):
        if len(pts) < 2 or pts[0] == pts[-1]:
            continue
        kept.append(fid)
        ends.setdefault(pts[0], []).append((fid, 0))
        ends.setdefault(pts[-1], []).append((fid, 1))
    parent = {fid: fid for fid in kept}

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    def code(fid):
        c = number(rows[fid], oneway_field, "%s: record %d" % (path, fid))
        if c not in (0, 1, 2, 3):
            raise OracleError("%s: record %d: one-way code %r outside 0-3" % (path, fid, c))
        return int(c)

    points = merged = 0
    for at in ends.values():
        if len(at) != 2:
            continue
        points += 1
        (a, ea), (b, eb) = at
        if any(rows[a][f].strip() != rows[b][f].strip() for f in fields):
            continue
        ca, cb = code(a), code(b)
        if ca in (0, 3) or cb in (0, 3):
            if ca != cb:
                continue
        else:
            # Travel on a arrives at this end, or leaves from it.
            a_in = (ca == 1) == (ea == 1)
            b_in = (cb == 1) == (eb == 1)
            if a_in == b_in:
                continue
        merged += 1
        x, y = root(a), root(b)
        if x != y:
            parent[x] = y
    chains = sum(1 for fid in kept if root(fid) == fid)
    return points, merged, chains


def parse_args(argv):
    ap = argparse.ArgumentParser(description="Shortest routes over a streets shapefile (networkx).")
    ap.add_argument("streets")
    ap.add_argument("--pairs")
    ap.add_argument("--seed-pairs", type=int)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--out-pairs")
    ap.add_argument("--out")
    ap.add_argument("--weight", default="len_m")
    ap.add_argument("--speed-field", default="kmh")
    ap.add_argument("--length-field", default="len_m")
    ap.add_argument("--time-factor", type=float, default=1.0)
    ap.add_argument("--oneway-field", default="oneway")
    ap.add_argument("--turn-times")
    ap.add_argument("--azimuth-step", type=float, default=0.0)
    ap.add_argument("--prohibited")
    ap.add_argument("--restrictions")
    ap.add_argument("--no-uturns", action="store_true")
    ap.add_argument("--dump-edges")
    ap.add_argument("--dump-nodes")
    ap.add_argument("--time-queries", action="store_true")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--count-chains")
    a = ap.parse_args(argv)
    if a.count_chains is not None:
        return a
    if (a.pairs is None) == (a.seed_pairs is None):
        ap.error("give exactly one of --pairs and --seed-pairs")
    if a.seed_pairs is not None and a.seed_pairs < 0:
        ap.error("--seed-pairs must not be negative")
    if a.weight not in ("len_m", "length", "stored-length", "time") and not a.weight.startswith("field:"):
        ap.error("--weight must be len_m, length, stored-length, time or field:NAME")
    if a.turn_times is not None:
        try:
            a.turn_times = [float(v) for v in a.turn_times.split(",")]
        except ValueError:
            a.turn_times = []
        if len(a.turn_times) != 3:
            ap.error("--turn-times takes L,R,U")
    if not (0 <= a.azimuth_step < 360):
        ap.error("--azimuth-step takes degrees from 0 to below 360")
    return a


def main(argv=None):
    a = parse_args(sys.argv[1:] if argv is None else argv)
    if a.count_chains is not None:
        try:
            fields = [f for f in a.count_chains.split(",") if f]
            print("points %d merged %d chains %d" % count_chains(a.streets, fields, a.oneway_field))
        except (OracleError, shapes.ShapeError, OSError) as e:
            print("route_oracle: %s" % e, file=sys.stderr)
            return 1
        return 0
    if nx is None:
        print("route_oracle: networkx is not installed (python3-networkx)", file=sys.stderr)
        return 77
    try:
        net = Network(a.streets, a.weight, a.oneway_field, a.speed_field, a.length_field, a.time_factor)
        line = None
        if a.turn_times or a.prohibited or a.restrictions or a.no_uturns:
            prohibited = read_prohibited(net, a.prohibited) if a.prohibited else set()
            restrictions = read_restrictions(net, a.restrictions) if a.restrictions else set()
            line = LineGraph(net, a.turn_times, prohibited, restrictions, a.no_uturns, a.azimuth_step)
        if a.pairs:
            pairs = read_pairs(net, a.pairs)
        else:
            pairs = seed_pairs(net, a.seed_pairs, a.seed)
            if a.out_pairs:
                write_pairs(net, a.out_pairs, pairs)
        if a.dump_edges:
            write_edges(net, a.dump_edges)
        if a.dump_nodes:
            write_nodes(net, a.dump_nodes)
        router = Router(net, line)
        if a.time_queries:
            times = []
            for _ in range(max(1, a.repeat)):
                for _pid, s, t in pairs:
                    t0 = time.perf_counter()
                    router.cost_only(s, t)
                    times.append((time.perf_counter() - t0) * 1e6)
            print("queries %d median_us %.3f" % (len(times), statistics.median(times) if times else 0.0))
        if a.out:
            with open(a.out, "w", newline="") as f:
                w = csv.writer(f, lineterminator="\n")
                w.writerow(["id", "cost", "edges", "unique"])
                for pid, s, t in pairs:
                    cost, arcs, uniq = router.route(s, t)
                    w.writerow([pid, "%.9g" % cost, " ".join(x.label() for x in arcs), uniq])
    except (OracleError, shapes.ShapeError, OSError) as e:
        print("route_oracle: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
