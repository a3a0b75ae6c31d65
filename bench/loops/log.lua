-- Workload (f): n log lines built by .. and tostring(). Prints the count and their total length.
local function run(n)
    local i, t = 0, 0
    local level = "warn"
    local message = "disk almost full"
    while i < n do
        local line = "[" .. tostring(i) .. "] level=" .. level .. " user=" .. tostring(i % 97)
            .. " " .. message
        t = t + #line
        i = i + 1
    end
    return i, t
end
local i, t = run(math.tointeger(tonumber(arg[1])))
print("result " .. i .. " " .. t)
