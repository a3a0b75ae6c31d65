-- Workload (o): a word count over the file arg[2], read by lines and split on
-- white space into a table keyed by the words. Prints the words and the
-- distinct words.
local function run(path)
    local counts = {}
    local words, distinct = 0, 0
    for line in io.lines(path) do
        for w in line:gmatch("%S+") do
            local c = counts[w]
            if c then counts[w] = c + 1 else counts[w] = 1; distinct = distinct + 1 end
            words = words + 1
        end
    end
    return words, distinct
end
local words, distinct = run(arg[2])
print("result " .. words .. " " .. distinct)
