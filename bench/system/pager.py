# The pager example's twin for its first screen: a file a screen at a time,
# read only where it is shown; q quits.
import curses
import sys

CHUNK = 65536


def lines_at(f, offset, count):
    f.seek(offset)
    out, rest = [], b""
    while len(out) < count:
        chunk = f.read(CHUNK)
        if not chunk:
            if rest:
                out.append(rest)
            return out
        parts = (rest + chunk).split(b"\n")
        rest = parts.pop()
        out.extend(parts[: count - len(out)])
    return out


def main(screen):
    with open(sys.argv[1], "rb") as f:
        top = 0
        while True:
            rows, cols = screen.getmaxyx()
            screen.erase()
            for row, text in enumerate(lines_at(f, top, max(1, rows - 1))):
                screen.addnstr(row, 0, text, cols)
            screen.addnstr(rows - 1, 0, "byte %d -- q quits" % top, cols - 1, curses.A_REVERSE)
            screen.refresh()
            if screen.getch() in (-1, ord("q")):
                return


curses.wrapper(main)
