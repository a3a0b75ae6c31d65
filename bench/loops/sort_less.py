# Workload (r): n records of three fields, made by a fixed linear congruential
# sequence, sorted by a comparison on the first field then the second.
# Prints the count and a checksum of the third fields in the sorted order.
import functools
import sys


def cmp(x, y):
    if x[0] != y[0]:
        return -1 if x[0] < y[0] else 1
    return -1 if x[1] < y[1] else (1 if x[1] > y[1] else 0)


def measure(n):
    records = []
    s = 12345
    i = 0
    while i < n:
        s = (s * 1103515245 + 12345) % 2147483648
        records.append([s % 1000, s % 7919, i])
        i = i + 1
    records.sort(key=functools.cmp_to_key(cmp))
    total = 0
    i = 0
    while i < n:
        total = (total * 31 + records[i][2]) % 1000000007
        i = i + 1
    return len(records), total


print("result", *measure(int(sys.argv[1])))
