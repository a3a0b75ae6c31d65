-- Workload (r): a complete binary tree of n nodes (n one less than a power of
-- two), each node a table of three: its two subtrees (false at a leaf) and its
-- depth. Prints the nodes counted.
local function make(depth)
    if depth == 0 then
        return {false, false, 0}
    end
    return {make(depth - 1), make(depth - 1), depth}
end

local function nodes(t)
    if not t[1] then
        return 1
    end
    return 1 + nodes(t[1]) + nodes(t[2])
end

local n = math.tointeger(tonumber(arg[1]))
local depth = -1
while (1 << (depth + 1)) - 1 < n do
    depth = depth + 1
end
local count = 0
if n > 0 then
    count = nodes(make(depth))
end
print("result " .. count)
