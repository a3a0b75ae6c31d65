-- Workload (k): n pieces joined by table.concat, `rounds` times over the same
-- table. Prints the count and the length of the last result.
local function run(n, rounds)
    local pieces = {}
    local i = 0
    while i < n do
        pieces[#pieces + 1] = tostring(i)
        i = i + 1
    end
    local joined = ""
    while rounds > 0 do
        joined = table.concat(pieces, ",")
        rounds = rounds - 1
    end
    return #pieces, #joined
end
local count, length = run(math.tointeger(tonumber(arg[1])), math.tointeger(tonumber(arg[2])))
print("result " .. count .. " " .. length)
