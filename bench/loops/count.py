# Loop (a): the empty counting loop. Prints the final counter.
import sys


def run(n):
    i = 0
    while i < n:
        i = i + 1
    return i


print("result", run(int(sys.argv[1])))
