# Loop (c): the counting loop plus a built-in call, len. Prints the counter and the total.
import sys


def run(n):
    i = 0
    t = 0
    s = "hello"
    while i < n:
        i = i + 1
        t = t + len(s)
    return i, t


print("result", *run(int(sys.argv[1])))
