# Workload (e): n appends, then n reads by index. Prints the length and the sum.
import sys


def run(n):
    a = []
    i = 0
    while i < n:
        a.append(i)
        i = i + 1
    t = 0
    i = 0
    while i < n:
        t = t + a[i]
        i = i + 1
    return len(a), t


print("result", *run(int(sys.argv[1])))
