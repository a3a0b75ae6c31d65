-- Loop (c): the counting loop plus a built-in call, string.len. Prints the counter and the total.
local function run(n)
    local i, t, s = 0, 0, "hello"
    local len = string.len
    while i < n do
        i = i + 1
        t = t + len(s)
    end
    return i, t
end
local i, t = run(math.tointeger(tonumber(arg[1])))
print("result " .. i .. " " .. t)
