# os.stat of the file argv[1], argv[2] times; prints its size.
import os
import sys

s = None
for _ in range(int(sys.argv[2])):
    s = os.stat(sys.argv[1])
print(s.st_size if s else 0)
