-- Workload (s): a direct call of a script function, n times.
-- Prints the count and the sum the calls make.
local function step(t, i) return t + i end
local function measure(n)

    local t = 0
    local i = 0
    while i < n do
        t = step(t, i)
        i = i + 1
    end
    return i, t
end
local i, t = measure(math.tointeger(tonumber(arg[1])))
print("result " .. i .. " " .. t)
