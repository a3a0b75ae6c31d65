-- Workload (w): n calls of a function returning its two updated arguments,
-- as Lua says what a script's two & arguments do. Prints the two variables.
local function step(a, b)
    a = a + 1
    return a, b + a
end

local function run(n)
    local x, y = 0, 0
    local i = 0
    while i < n do
        x, y = step(x, y)
        i = i + 1
    end
    return x, y
end
local x, y = run(math.tointeger(tonumber(arg[1])))
print("result " .. x .. " " .. y)
