-- Loop (b): the counting loop plus an integer sum. Prints the counter and the sum.
local function run(n)
    local i, x = 0, 0
    while i < n do
        i = i + 1
        x = x + i
    end
    return i, x
end
local i, x = run(math.tointeger(tonumber(arg[1])))
print("result " .. i .. " " .. x)
