# Workload (k): n pieces joined by str.join, `rounds` times over the same list.
# Prints the count and the length of the last result.
import sys


def run(n, rounds):
    pieces = []
    i = 0
    while i < n:
        pieces.append(str(i))
        i = i + 1
    joined = ""
    while rounds > 0:
        joined = ",".join(pieces)
        rounds = rounds - 1
    return len(pieces), len(joined)


print("result", *run(int(sys.argv[1]), int(sys.argv[2])))
