#!/usr/bin/env python3
"""Expected results of the script built-ins, computed by Python.

Prints one case per line: a script expression, a tab, and the text of the
value Python gives for it. Usage: builtins_oracle.py SEED
"""
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
ALPHABET = "abcAB xyz,;-.\u00e9\u00fc\u00c4"


def lit(s):
    """A string literal of the dialect."""
    return '"' + s.replace('"', '""') + '"'


def text(lo=0, hi=12):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(lo, hi)))


def out(expr, value):
    if isinstance(value, bool):
        value = "True" if value else "False"
    print(f"{expr}\t{value}")


# CInt of halves: both round to even.
for _ in range(10000):
    x = rng.randint(-16000, 16000) + 0.5
    out(f"CInt({x!r})", round(x))

for _ in range(400):
    s, t = text(), text(0, 3)
    start = rng.randint(1, 14)
    n = rng.randint(0, 14)
    out(f"Mid({lit(s)}, {start}, {n})", s[start - 1:start - 1 + n])
    out(f"Mid({lit(s)}, {start})", s[start - 1:])
    out(f"Len({lit(s)})", len(s))
    out(f"Left({lit(s)}, {n})", s[:n])
    out(f"Right({lit(s)}, {n})", s[len(s) - min(n, len(s)):])

    def instr(st, s, t):
        if not s or st > len(s):
            return 0
        if not t:
            return st
        return s.find(t, st - 1) + 1

    out(f"InStr({lit(s)}, {lit(t)})", instr(1, s, t))
    out(f"InStr({start}, {lit(s)}, {lit(t)})", instr(start, s, t))
    out(f"InStr(1, {lit(s)}, {lit(t)}, 1)", instr(1, s.upper(), t.upper()))

    def instrrev(s, t, st=-1):
        if not s:
            return 0
        if st == -1:
            st = len(s)
        if st > len(s):
            return 0
        if not t:
            return st
        return s.rfind(t, 0, st) + 1

    out(f"InStrRev({lit(s)}, {lit(t)})", instrrev(s, t))
    out(f"InStrRev({lit(s)}, {lit(t)}, {start})", instrrev(s, t, start))

    f = text(1, 2)
    r = text(0, 3)
    out(f"Replace({lit(s)}, {lit(f)}, {lit(r)})", s.replace(f, r))
    count = rng.randint(1, 3)
    out(f"Replace({lit(s)}, {lit(f)}, {lit(r)}, 1, {count})", s.replace(f, r, count))
    out(f"Replace({lit(s)}, {lit(f)}, {lit(r)}, {start})", s[start - 1:].replace(f, r))

    d = rng.choice([",", " ", ";", "ab", "-"])
    joined = "|".join(s.split(d)) if s else ""
    out(f"Join(Split({lit(s)}, {lit(d)}), \"|\")", joined)
    out(f"UBound(Split({lit(s)}, {lit(d)}))", len(s.split(d)) - 1 if s else -1)
    limit = rng.randint(1, 3)
    out(f"Join(Split({lit(s)}, {lit(d)}, {limit}), \"|\")", "|".join(s.split(d, limit - 1)) if s else "")

    a, b = text(0, 4), text(0, 4)
    if rng.random() < 0.2:
        b = a
    out(f"StrComp({lit(a)}, {lit(b)})", (a > b) - (a < b))
    out(f"StrComp({lit(a)}, {lit(b)}, 1)", (a.upper() > b.upper()) - (a.upper() < b.upper()))
    padded = " " * rng.randint(0, 3) + s + " " * rng.randint(0, 3)
    out(f"Trim({lit(padded)})", padded.strip(" "))
    out(f"UCase({lit(s)})", s.upper())
