# Workload (w): n calls of a function returning its two updated arguments,
# as Python says what a script's two & arguments do. Prints the two variables.
import sys


def step(a, b):
    a = a + 1
    return a, b + a


def run(n):
    x = 0
    y = 0
    i = 0
    while i < n:
        x, y = step(x, y)
        i = i + 1
    return x, y


print("result", *run(int(sys.argv[1])))
