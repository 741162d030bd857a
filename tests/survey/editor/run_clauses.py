"""Runs where clauses over one table in SQLite.

usage: run_clauses.py DB TABLE KEY QUERIES OUT
DB is an SQLite file, or "-" for a table read from QUERIES' companion
rows file (QUERIES + ".rows": "id attr" lines) into memory with columns
KEY and CLASS. QUERIES holds one where clause a line (may be empty);
OUT receives, a line each, the ids the clause selects in ascending order.
"""
import sqlite3
import sys


def main():
    db, table, key, queries, out = sys.argv[1:6]
    if db == "-":
        con = sqlite3.connect(":memory:")
        con.execute(f"CREATE TABLE {table} ({key} INTEGER PRIMARY KEY, CLASS INTEGER)")
        with open(queries + ".rows") as f:
            con.executemany(f"INSERT INTO {table} VALUES (?, ?)", (tuple(map(int, line.split())) for line in f if line.strip()))
    else:
        con = sqlite3.connect(db)
    with open(queries) as f, open(out, "w") as o:
        for line in f:
            clause = line.rstrip("\n")
            sql = f"SELECT {key} FROM {table}" + (f" WHERE {clause}" if clause else "") + f" ORDER BY {key}"
            o.write(" ".join(str(r[0]) for r in con.execute(sql)) + "\n")


if __name__ == "__main__":
    main()
