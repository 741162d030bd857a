"""Scrolling 10^5 rows of an SQLite table in pages of 50, as the explorer
items fetch them: one "IN (...)" query per chunk of at most 200 ids (lists
of at most 2,189 characters) against one "SELECT ... WHERE OBJECTID = ?"
per row. Prints both query counts and times and their ratios."""
import sqlite3
import time

OBJECTS, PAGE, CHUNK, LIMIT = 100_000, 50, 200, 2189


def main():
    con = sqlite3.connect(":memory:")
    con.execute("CREATE TABLE t (OBJECTID INTEGER PRIMARY KEY, CLASS INTEGER)")
    con.executemany("INSERT INTO t VALUES (?, ?)", ((1000 + 3 * i, i % 5) for i in range(OBJECTS)))
    ids = [r[0] for r in con.execute("SELECT OBJECTID FROM t ORDER BY OBJECTID")]

    queries, start = 0, time.perf_counter()
    got = 0
    for first in range(0, len(ids), CHUNK):
        chunk = ids[first:first + CHUNK]
        lists, text = [], ""
        for i in chunk:
            if len(text) >= LIMIT:
                lists.append(text)
                text = ""
            text += ("," if text else "") + str(i)
        lists.append(text)
        for text in lists:
            queries += 1
            got += len(con.execute(f"SELECT OBJECTID, CLASS FROM t WHERE OBJECTID IN ({text})").fetchall())
    chunked = (queries, time.perf_counter() - start)

    # Each object read is a query of its own: no statement kept between them.
    con = sqlite3.connect(":memory:", cached_statements=0)
    con.execute("CREATE TABLE t (OBJECTID INTEGER PRIMARY KEY, CLASS INTEGER)")
    con.executemany("INSERT INTO t VALUES (?, ?)", ((1000 + 3 * i, i % 5) for i in range(OBJECTS)))
    queries, start, one = 0, time.perf_counter(), 0
    for i in ids:
        queries += 1
        one += len(con.execute("SELECT OBJECTID, CLASS FROM t WHERE OBJECTID = ?", (i,)).fetchall())
    per_id = (queries, time.perf_counter() - start)

    assert got == one == OBJECTS
    print(f"pages of {PAGE} over {OBJECTS} rows")
    print(f"chunked IN queries: {chunked[0]} queries, {chunked[1]:.3f} s")
    print(f"one query per id:   {per_id[0]} queries, {per_id[1]:.3f} s")
    print(f"ratios: {per_id[0] / chunked[0]:.1f}x fewer queries, {per_id[1] / chunked[1]:.1f}x faster")


if __name__ == "__main__":
    main()
