-- Workload (r): n records of three fields, made by a fixed linear congruential
-- sequence, sorted by a less function on the first field then the second (the
-- third breaks ties, since table.sort is not stable). Prints the count and a
-- checksum of the third fields in the sorted order.
local function less(x, y)
    if x[1] ~= y[1] then return x[1] < y[1] end
    if x[2] ~= y[2] then return x[2] < y[2] end
    return x[3] < y[3]
end
local function measure(n)
    local records = {}
    local s = 12345
    local i = 0
    while i < n do
        s = (s * 1103515245 + 12345) % 2147483648
        records[i + 1] = {s % 1000, s % 7919, i}
        i = i + 1
    end
    table.sort(records, less)
    local sum = 0
    i = 0
    while i < n do
        sum = (sum * 31 + records[i + 1][3]) % 1000000007
        i = i + 1
    end
    return #records, sum
end
local len, sum = measure(math.tointeger(tonumber(arg[1])))
print("result " .. len .. " " .. sum)
