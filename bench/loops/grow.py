# Workload (g): one string grown by n appends. Prints the count and its length.
import sys


def run(n):
    s = ""
    i = 0
    while i < n:
        s = s + "x"
        i = i + 1
    return i, len(s)


print("result", *run(int(sys.argv[1])))
