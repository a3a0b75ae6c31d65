# Workload (o): a word count over the file argv[2], read by lines and split on
# white space into a dict keyed by the words. Prints the words and the
# distinct words.
import sys


def run(path):
    counts = {}
    words = 0
    with open(path, "rb") as f:
        for line in f:
            for w in line.split():
                counts[w] = counts.get(w, 0) + 1
                words += 1
    return words, len(counts)


print("result", *run(sys.argv[2]))
