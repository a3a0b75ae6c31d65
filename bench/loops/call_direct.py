# Workload (s): a direct call of a script function, n times.
# Prints the count and the sum the calls make.
import sys


def step(t, i):
    return t + i


def measure(n):

    t = 0
    i = 0
    while i < n:
        t = step(t, i)
        i = i + 1
    return i, t


print("result", *measure(int(sys.argv[1])))
