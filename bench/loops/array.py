# Workload (e): n appends, then n reads by index, done `rounds` times over on a
# new array. Prints the length and the sum of the last.
import sys


def fill_and_read(n):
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


def run(n, rounds):
    result = None
    while rounds > 0:
        result = fill_and_read(n)
        rounds = rounds - 1
    return result


print("result", *run(int(sys.argv[1]), int(sys.argv[2])))
