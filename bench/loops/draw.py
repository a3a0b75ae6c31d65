# Loop (d): the counting loop plus pad.addstr on a 200x200 curses pad. Prints
# the counter and the pad's cursor, which the last write left.
import curses
import sys


def run(n):
    curses.initscr()
    try:
        pad = curses.newpad(200, 200)
        i = 0
        while i < n:
            i = i + 1
            pad.addstr(i % 199, 0, "hello")
        y, x = pad.getyx()
    finally:
        curses.endwin()
    return i, y, x


print("result", *run(int(sys.argv[1])))
