-- Workload (g): one string grown by n appends, done `rounds` times over on a new
-- string. Prints the count and the length of the last.
local function grow(n)
    local s = ""
    local i = 0
    while i < n do
        s = s .. "x"
        i = i + 1
    end
    return i, #s
end
local function run(n, rounds)
    local i, len
    while rounds > 0 do
        i, len = grow(n)
        rounds = rounds - 1
    end
    return i, len
end
local i, len = run(math.tointeger(tonumber(arg[1])), math.tointeger(tonumber(arg[2])))
print("result " .. i .. " " .. len)
