#!/usr/bin/env python3
"""Compares netinfo's JSON with the network descriptor (".rs") it describes.

    netinfo_check.py NET.rs INFO.json

The descriptor is read with Python's own XML parser and the JSON with its
own JSON parser: sources and tables with their paths resolved beside the
descriptor, levels with their parameters and fields, time domains, road
groups and the build parameters element by element must be equal. Prints
one line per level, "level ORDER RECORDS JUNCTIONS DIRECTED PASSABLE TURNS",
for the caller to check the counts against its own. Exit 1 with the first
difference.
"""
import json
import os
import sys
import xml.etree.ElementTree as ET


def load(path):
    """The root element, with every tag as "prefix:Local"."""
    prefixes = {}
    root = None
    for event, item in ET.iterparse(path, events=("start-ns", "start")):
        if event == "start-ns":
            prefix, uri = item
            prefixes.setdefault(uri, prefix)
        elif root is None:
            root = item
    for e in root.iter():
        if e.tag.startswith("{"):
            uri, local = e.tag[1:].split("}", 1)
            e.tag = prefixes[uri] + ":" + local
    return root


def child(e, tag):
    for c in e:
        if c.tag == tag:
            return c
    return None


def resolve(rs, href):
    return os.path.normpath(os.path.join(os.path.dirname(rs), href.replace("\\", "/")))


def element(e):
    return {
        "element": e.tag,
        "attributes": dict(e.attrib),
        "children": [element(c) for c in e],
    }


def expected(rs):
    root = load(rs)
    net = child(root, "net:Network")
    out = {"network": rs}
    for key, tag in (("sources", "net:Sources"), ("tables", "net:Tables")):
        section = child(net, tag)
        rows = [] if section is None else list(section)
        out[key] = [{"id": t.get("id"), "path": resolve(rs, t.get("href"))} for t in rows]
    levels = []
    for level in child(net, "net:Hierarchy"):
        params = child(level, "net:Params")
        fields = child(child(level, "net:Attributes"), "kvo:Fields")
        levels.append({
            "order": int(level.get("order")),
            "path": resolve(rs, level.get("href")),
            "params": [{"name": p.get("name"), "value": p.get("value")} for p in params],
            "fields": [{
                "name": f.get("name"),
                "type": f.get("type").lower(),
                "units": (f.get("units") or "").lower(),
                "usage": (f.get("usagetype") or "").lower(),
                "value": f.get("value"),
            } for f in fields],
        })
    out["levels"] = levels
    domains = child(net, "net:TimeDomains")
    out["timeDomains"] = [] if domains is None else [{
        "attribute": d.get("attribute"),
        "elementType": d.get("elementtype").lower(),
        "path": resolve(rs, d.get("href")),
    } for d in domains if d.tag == "net:TimeDomain"]
    dd = child(root, "dd:DrivingDirections")
    groups = None if dd is None else child(dd, "dd:RoadGroups")
    out["roadGroups"] = [] if groups is None else [
        {"id": g.get("groupid"), "filter": g.get("filter")} for g in groups]
    build = child(root, "build:BuildParameters")
    out["buildParameters"] = None if build is None else element(build)
    return out


def main():
    rs, info = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(info, encoding="utf-8") as f:
        got = json.load(f)
    want = expected(rs)
    counts = []
    for level in got.get("levels", []):
        counts.append("level %d %d %d %d %d %d" % (level["order"], level["records"], level["junctions"],
                                                   level["directedEdges"], level["passableEdges"], level["turns"]))
        for key in ("records", "junctions", "directedEdges", "passableEdges", "turns", "groups"):
            level.pop(key)
    # The reader's block cache is no part of the descriptor: a number.
    if not isinstance(got.pop("blockCache", None), int):
        print("netinfo has no block cache size")
        return 1
    for key, value in want.items():
        if got.get(key) != value:
            print("%s differs:\n  netinfo:    %r\n  descriptor: %r" % (key, got.get(key), value))
            return 1
    extra = set(got) - set(want)
    if extra:
        print("netinfo has more: %s" % sorted(extra))
        return 1
    print("\n".join(counts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
