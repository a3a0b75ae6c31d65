# Workload (f): n log lines built by + and str(). Prints the count and their total length.
import sys


def run(n):
    i = 0
    t = 0
    level = "warn"
    message = "disk almost full"
    while i < n:
        line = "[" + str(i) + "] level=" + level + " user=" + str(i % 97) + " " + message
        t = t + len(line)
        i = i + 1
    return i, t


print("result", *run(int(sys.argv[1])))
