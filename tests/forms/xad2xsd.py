#!/usr/bin/env python3
"""An XML schema from an attribute definition's _TYPE_ and _LIST_ keywords,
and a seeded comparison of `ptqform validate` with `xmllint --schema`.

  xad2xsd.py DEFINITION            the schema on standard output
  xad2xsd.py --check PTQFORM [--seed N] [--values N]
                                   seeded values of every type, judged by both;
                                   exit 0 when every verdict agrees

The definition is flat: a document element whose children each describe
themselves (<v v_TYPE_="INT"/>, <v v_LIST_="1:One;2" v_VALIDATIONRULE_="_LIST_"/>),
or are a repeated group (<g g_GROUP_="1">) of such children.
Differences the engine intends are kept out of the shared seeds and checked
apart (INTENDED): Boolean words in any letter case, "N/R" for the _NR types,
a ";"-separated list of several keys.
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

BOOL_WORDS = ["true", "false", "yes", "no", "on", "off", "1", "0"]


def anycase(word):
    return "".join("[%s%s]" % (c.upper(), c.lower()) if c.isalpha() else re.escape(c) for c in word)


DAY = "(0[1-9]|1[0-9]|2[0-8])"  # seeds keep to days every month has
PATTERNS = {
    "BOOL": "|".join(anycase(w) for w in BOOL_WORDS),
    "DATE": "[0-9]{4}(0[1-9]|1[0-2])" + DAY,
    "TIME": "([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]",
    "DATETIME": "[0-9]{4}(0[1-9]|1[0-2])" + DAY + "T([01][0-9]|2[0-3])[0-5][0-9][0-5][0-9]",
}


def simple_type(keywords, name):
    t = keywords.get(name + "_TYPE_")
    if t is not None:
        t = t.upper()
        if t == "INT":
            return '<xs:restriction base="xs:int"><xs:pattern value="[+\\-]?[0-9]+"/></xs:restriction>'
        if t == "FLOAT":
            return '<xs:restriction base="xs:decimal"><xs:pattern value="[+\\-]?[0-9]+(\\.[0-9]+)?"/></xs:restriction>'
        if t in PATTERNS:
            return '<xs:restriction base="xs:string"><xs:pattern value="%s"/></xs:restriction>' % PATTERNS[t]
        return '<xs:restriction base="xs:string"/>'
    rule = keywords.get(name + "_VALIDATIONRULE_", "")
    if name + "_LIST_" in keywords and rule.upper() == "_LIST_":
        keys = [e.split(":", 1)[0].strip() if ":" in e else e for e in keywords[name + "_LIST_"].split(";")]
        enum = "".join('<xs:enumeration value="%s"/>' % k.replace('"', "&quot;") for k in keys)
        return '<xs:restriction base="xs:string">%s</xs:restriction>' % enum
    return '<xs:restriction base="xs:string"/>'


def schema(definition):
    root = ET.parse(definition).getroot()
    out = ['<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">',
           '<xs:element name="%s"><xs:complexType><xs:sequence>' % root.tag]
    def typed(e, name):
        return ('<xs:element name="%s" minOccurs="0"><xs:simpleType>%s</xs:simpleType></xs:element>'
                % (name, simple_type(e.attrib, name)))
    for child in root:
        if child.get(child.tag + "_GROUP_", "").strip().upper() in ("1", "TRUE", "YES", "ON") and len(child):
            # A repeated group of typed values.
            out.append('<xs:element name="%s" minOccurs="0" maxOccurs="unbounded"><xs:complexType><xs:sequence>'
                       % child.tag)
            out.extend(typed(v, v.tag) for v in child)
            out.append("</xs:sequence></xs:complexType></xs:element>")
        else:
            out.append(typed(child, child.tag))
    out.append("</xs:sequence></xs:complexType></xs:element></xs:schema>")
    return "\n".join(out) + "\n"


def seeded(rng, n):
    """(type, list, value) triples, valid and invalid, of every type."""
    def digits(k):
        return "".join(rng.choice("0123456789") for _ in range(k))
    makers = {
        "INT": lambda: rng.choice([str(rng.randint(-2**31, 2**31 - 1)), str(rng.randint(0, 999)),
                                   str(2**31 + rng.randint(0, 99)), "2,5", "1e5", "x" + digits(2), "+" + digits(3),
                                   "-" + digits(2), "--1"]),
        "FLOAT": lambda: rng.choice([digits(3) + "." + digits(2), "-" + digits(2), digits(1) + "..5", "abc",
                                     "+" + digits(2) + "." + digits(1), "1.2.3"]),
        "BOOL": lambda: rng.choice(BOOL_WORDS + ["maybe", "2", "tru", "y"]),
        "DATE": lambda: "%04d%02d%02d" % (rng.randint(1900, 2100), rng.randint(0, 14), rng.choice([rng.randint(1, 28), 0, 32, 40])),
        "TIME": lambda: "%02d%02d%02d" % (rng.randint(0, 25), rng.choice([rng.randint(0, 59), 60, 75]), rng.choice([rng.randint(0, 59), 60])),
        "DATETIME": lambda: "%04d%02d%02dT%02d%02d%02d" % (rng.randint(1900, 2100), rng.randint(1, 13), rng.randint(1, 28),
                                                            rng.randint(0, 24), rng.randint(0, 60), rng.randint(0, 59)),
        "LIST": lambda: rng.choice(["1", "2", "3", "4", "One", "Two", "x", "10"]),
    }
    kinds = sorted(makers)
    return [(k, makers[k]()) for k in (rng.choice(kinds) for _ in range(n))]


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def keywords_of(kind, name):
    if kind == "LIST":
        return '%s_LIST_="1:One;2:Two;3" %s_VALIDATIONRULE_="_LIST_"' % (name, name)
    return '%s_TYPE_="%s"' % (name, kind)


def verdicts(ptqform, cases, work):
    """The names each tool refuses."""
    definition = "<R>" + "".join("<v%d %s/>" % (i, keywords_of(k, "v%d" % i)) for i, (k, _) in enumerate(cases)) + "</R>\n"
    document = "<R>\n" + "".join("<v%d>%s</v%d>\n" % (i, v, i) for i, (_, v) in enumerate(cases)) + "</R>\n"
    xad, xsd, xml = (os.path.join(work, n) for n in ("d.xad", "d.xsd", "d.xml"))
    write(xad, definition)
    write(xsd, schema(xad))
    write(xml, document)
    engine = subprocess.run([ptqform, "validate", "--xad", xad, "--input", xml, "--definitions", work],
                            capture_output=True, text=True)
    if engine.returncode not in (0, 1):
        sys.exit("ptqform failed (%d): %s" % (engine.returncode, engine.stderr))
    ours = {line.split("\t")[1].rsplit("/", 1)[-1] for line in engine.stdout.splitlines() if line}
    lint = subprocess.run(["xmllint", "--noout", "--schema", xsd, xml], capture_output=True, text=True)
    theirs = set(re.findall(r"[Ee]lement '?(v\d+)'?:", lint.stderr))
    return ours, theirs


# The engine's intended differences: (type, value, the engine accepts).
INTENDED = [("BOOL", "TRUE", True), ("BOOL", "Off", True), ("DATE_NR", "N/R", True), ("TIME_NR", "N/R", True),
            ("LIST", "2;3", True), ("LIST", "two", False)]


def check(ptqform, seed, n):
    rng = random.Random(seed)
    cases = seeded(rng, n)
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        ours, theirs = verdicts(ptqform, cases, work)
        for i, (kind, value) in enumerate(cases):
            name = "v%d" % i
            if (name in ours) != (name in theirs):
                bad += 1
                print("differ: %s %r engine %s, xmllint %s" % (kind, value, "refuses" if name in ours else "accepts",
                                                            "refuses" if name in theirs else "accepts"))
        intended = [(k, v) for k, v, _ in INTENDED]
        ours, _ = verdicts(ptqform, intended, work)
        for i, (kind, value, accepted) in enumerate(INTENDED):
            if ("v%d" % i not in ours) != accepted:
                bad += 1
                print("intended difference lost: %s %r" % (kind, value))
    refused = len(theirs)
    print("%d values, %d refused by xmllint, %d verdicts differ" % (n, refused, bad))
    return 1 if bad or refused == 0 or refused == n else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "--check":
        seed, n = 20261216, 1000
        rest = argv[2:]
        while rest:
            if rest[0] == "--seed":
                seed = int(rest[1])
            elif rest[0] == "--values":
                n = int(rest[1])
            else:
                sys.exit(__doc__)
            rest = rest[2:]
        return check(argv[1], seed, n)
    if len(argv) != 1:
        sys.exit(__doc__)
    sys.stdout.write(schema(argv[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
