# f.read(65536) to the end of the file argv[1], argv[2] times over; prints the bytes read.
import sys

total = 0
for _ in range(int(sys.argv[2])):
    with open(sys.argv[1], "rb") as f:
        chunk = f.read(65536)
        while chunk != b"":
            total += len(chunk)
            chunk = f.read(65536)
print(total)
