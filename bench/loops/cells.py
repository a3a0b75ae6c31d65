# Workload (i): n frames of the whole 80x24 screen, drawn cell by cell with
# addch and shown by refresh (the cursor runs on from each line to the next);
# each frame another letter, so every cell changes. Prints the count and the
# letter in the last cell.
import curses
import sys


def run(n):
    screen = curses.initscr()
    try:
        f = 0
        while f < n:
            ch = 65 + f % 26
            screen.move(0, 0)
            cell = 0
            while cell < 1920:
                try:
                    screen.addch(ch)
                except curses.error:  # the last cell: written, but the cursor cannot move on
                    pass
                cell = cell + 1
            screen.refresh()
            f = f + 1
        last = screen.inch(23, 79) & 255
    finally:
        curses.endwin()
    return f, last


print("result", *run(int(sys.argv[1])))
