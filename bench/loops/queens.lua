-- Loop (e): a recursive backtracking search on top-level variables: the eight
-- queens, solved n times, marking the board's columns and diagonals in tables.
-- Prints the solves and the solutions found.
local SIZE = 8
local column, rising, falling = {}, {}, {}
local solutions = 0

for i = 1, 2 * SIZE do
    column[i], rising[i], falling[i] = false, false, false
end

local function place(row)
    if row == SIZE then
        solutions = solutions + 1
        return
    end
    local c = 0
    while c < SIZE do
        if not column[c + 1] and not rising[row + c + 1] and not falling[row - c + SIZE] then
            column[c + 1] = true
            rising[row + c + 1] = true
            falling[row - c + SIZE] = true
            place(row + 1)
            column[c + 1] = false
            rising[row + c + 1] = false
            falling[row - c + SIZE] = false
        end
        c = c + 1
    end
end

local n = math.tointeger(tonumber(arg[1]))
local solved = 0
while solved < n do
    place(0)
    solved = solved + 1
end
print("result " .. solved .. " " .. solutions)
