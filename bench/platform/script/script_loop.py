#!/usr/bin/env python3
"""The benchmark's loop in Python: prints the best of five times in seconds.

The same work as the script control's loop: 333332 rounds of two
statements (999999 statements with the rounds and the function around them).
"""
import time


def loop():
    s = 0
    for i in range(1, 333333):
        s = s + i
        t = i % 7
    return s + t


best = None
for _ in range(5):
    start = time.perf_counter()
    loop()
    took = time.perf_counter() - start
    best = took if best is None or took < best else best
print(f"{best:.6f}")
