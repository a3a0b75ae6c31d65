# Workloads (l) and (m): a tokenizer over n bytes of source, reading a
# character at a time by s[i], skipping comments a character at a time (l) or
# by find() (m, given a second argument "index"). Prints the bytes and the
# tokens: names and numbers, and each other character that is not a space.
import sys


def tokenize(s, finding):
    n = len(s)
    i = 0
    tokens = 0
    while i < n:
        c = s[i]
        if c == " " or c == "\n":
            i = i + 1
        elif c == "#":
            if finding:
                i = s.find("\n", i)
                if i < 0:
                    i = n
            else:
                while i < n and s[i] != "\n":
                    i = i + 1
        elif (c >= "a" and c <= "z") or (c >= "A" and c <= "Z") or c == "_" or (c >= "0" and c <= "9"):
            i = i + 1
            while i < n:
                c = s[i]
                if not ((c >= "a" and c <= "z") or (c >= "A" and c <= "Z") or c == "_" or (c >= "0" and c <= "9")):
                    break
                i = i + 1
            tokens = tokens + 1
        else:
            i = i + 1
            tokens = tokens + 1
    return tokens


line = "let total = count_words(lines, 42) + 7 # the sum\n"
s = line * (int(sys.argv[1]) // len(line))
print("result", len(s), tokenize(s, len(sys.argv) > 2))
