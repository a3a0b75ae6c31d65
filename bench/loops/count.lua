-- Loop (a): the empty counting loop. Prints the final counter.
local function run(n)
    local i = 0
    while i < n do i = i + 1 end
    return i
end
print("result " .. run(math.tointeger(tonumber(arg[1]))))
