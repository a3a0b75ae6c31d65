# Loop (b): the counting loop plus an integer sum. Prints the counter and the sum.
import sys


def run(n):
    i = 0
    x = 0
    while i < n:
        i = i + 1
        x = x + i
    return i, x


print("result", *run(int(sys.argv[1])))
