# Workloads (i) and (j): n lines of a report made by % formatting; with a second
# argument "print" each is printed (the benchmark sends standard output to a
# file), else only their lengths are summed. Writes the count and the total
# length to standard error.
import sys


def run(n, printing):
    names = ["alpha", "beta", "gamma", "delta"]
    flags = ["yes", "no", "no"]
    i = 0
    t = 0
    while i < n:
        line = "%-10s %8d %10.2f %5s|" % (names[i % 4], i, i * 0.25, flags[i % 3])
        if printing:
            print(line)
        t = t + len(line)
        i = i + 1
    return i, t


print("result", *run(int(sys.argv[1]), len(sys.argv) > 2), file=sys.stderr)
