-- Workload (e): n appends, then n reads by index, done `rounds` times over on a
-- new array. Prints the length and the sum of the last.
local function fill_and_read(n)
    local a = {}
    local i = 0
    while i < n do
        a[i + 1] = i
        i = i + 1
    end
    local t = 0
    i = 0
    while i < n do
        t = t + a[i + 1]
        i = i + 1
    end
    return #a, t
end
local function run(n, rounds)
    local len, t
    while rounds > 0 do
        len, t = fill_and_read(n)
        rounds = rounds - 1
    end
    return len, t
end
local len, t = run(math.tointeger(tonumber(arg[1])), math.tointeger(tonumber(arg[2])))
print("result " .. len .. " " .. t)
