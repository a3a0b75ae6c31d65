-- Workloads (i) and (j): n lines of a report made by string.format; with a
-- second argument "print" each is printed (the benchmark sends standard output
-- to a file), else only their lengths are summed. Writes the count and the
-- total length to standard error.
local function run(n, printing)
    local names = {"alpha", "beta", "gamma", "delta"}
    local flags = {"yes", "no", "no"}
    local i = 0
    local t = 0
    while i < n do
        local line = string.format("%-10s %8d %10.2f %5s|", names[i % 4 + 1], i, i * 0.25, flags[i % 3 + 1])
        if printing then print(line) end
        t = t + #line
        i = i + 1
    end
    return i, t
end
local i, t = run(math.tointeger(tonumber(arg[1])), arg[2] ~= nil)
io.stderr:write("result " .. i .. " " .. t .. "\n")
