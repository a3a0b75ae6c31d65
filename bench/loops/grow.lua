-- Workload (g): one string grown by n appends. Prints the count and its length.
local function run(n)
    local s = ""
    local i = 0
    while i < n do
        s = s .. "x"
        i = i + 1
    end
    return i, #s
end
local i, len = run(math.tointeger(tonumber(arg[1])))
print("result " .. i .. " " .. len)
