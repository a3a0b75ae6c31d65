# os.listdir and sort of the directory argv[1], argv[2] times; prints the names of the last listing.
import os
import sys

names = []
for _ in range(int(sys.argv[2])):
    names = sorted(os.listdir(sys.argv[1]))
print(len(names))
