-- Workload (p): n strings sorted by table.sort, `rounds` times over a copy of
-- the same unsorted table. Prints the count and how many neighbours are in order.
local function run(n, rounds)
    local words = {}
    local i = 0
    while i < n do
        words[#words + 1] = "w" .. tostring((i * 7919 + 13) % 1000003)
        i = i + 1
    end
    local s = {}
    while rounds > 0 do
        s = table.move(words, 1, n, 1, {})
        table.sort(s)
        rounds = rounds - 1
    end
    local ordered = 0
    i = 2
    while i <= n do
        if s[i - 1] <= s[i] then ordered = ordered + 1 end
        i = i + 1
    end
    return #s, ordered
end
local count, ordered = run(math.tointeger(tonumber(arg[1])), math.tointeger(tonumber(arg[2])))
print("result " .. count .. " " .. ordered)
