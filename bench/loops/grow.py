# Workload (g): one string grown by n appends, done `rounds` times over on a new
# string. Prints the count and the length of the last.
import sys


def grow(n):
    s = ""
    i = 0
    while i < n:
        s = s + "x"
        i = i + 1
    return i, len(s)


def run(n, rounds):
    result = None
    while rounds > 0:
        result = grow(n)
        rounds = rounds - 1
    return result


print("result", *run(int(sys.argv[1]), int(sys.argv[2])))
