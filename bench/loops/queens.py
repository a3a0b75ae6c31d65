# Loop (e): a recursive backtracking search on top-level variables: the eight
# queens, solved n times, marking the board's columns and diagonals in lists.
# Prints the solves and the solutions found.
import sys

SIZE = 8
column = [False] * (2 * SIZE)
rising = [False] * (2 * SIZE)
falling = [False] * (2 * SIZE)
solutions = 0


def place(row):
    global solutions
    if row == SIZE:
        solutions += 1
        return
    c = 0
    while c < SIZE:
        if not column[c] and not rising[row + c] and not falling[row - c + SIZE]:
            column[c] = True
            rising[row + c] = True
            falling[row - c + SIZE] = True
            place(row + 1)
            column[c] = False
            rising[row + c] = False
            falling[row - c + SIZE] = False
        c += 1


n = int(sys.argv[1])
solved = 0
while solved < n:
    place(0)
    solved += 1
print("result", solved, solutions)
