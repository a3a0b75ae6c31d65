-- Workload (e): n appends, then n reads by index. Prints the length and the sum.
local function run(n)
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
local len, t = run(math.tointeger(tonumber(arg[1])))
print("result " .. len .. " " .. t)
