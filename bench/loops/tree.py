# Workload (r): a complete binary tree of n nodes (n one less than a power of
# two), each node a list of three: its two subtrees (None at a leaf) and its
# depth. Prints the nodes counted.
import sys


def make(depth):
    if depth == 0:
        return [None, None, 0]
    return [make(depth - 1), make(depth - 1), depth]


def nodes(t):
    if t[0] is None:
        return 1
    return 1 + nodes(t[0]) + nodes(t[1])


n = int(sys.argv[1])
depth = -1
while (1 << (depth + 1)) - 1 < n:
    depth += 1
print("result", nodes(make(depth)) if n > 0 else 0)
