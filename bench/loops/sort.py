# Workload (p): n strings sorted by list.sort(), `rounds` times over a copy of
# the same unsorted list. Prints the count and how many neighbours are in order.
import sys


def run(n, rounds):
    words = []
    i = 0
    while i < n:
        words.append("w" + str((i * 7919 + 13) % 1000003))
        i = i + 1
    s = []
    while rounds > 0:
        s = list(words)
        s.sort()
        rounds = rounds - 1
    ordered = 0
    i = 1
    while i < n:
        if s[i - 1] <= s[i]:
            ordered = ordered + 1
        i = i + 1
    return len(s), ordered


print("result", *run(int(sys.argv[1]), int(sys.argv[2])))
