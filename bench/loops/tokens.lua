-- Workloads (l) and (m): a tokenizer over n bytes of source, reading a
-- character at a time by s:sub(i, i), skipping comments a character at a time
-- (l) or by string.find (m, given a second argument "index"). Prints the bytes
-- and the tokens: names and numbers, and each other character that is not a space.
local function tokenize(s, finding)
    local n = #s
    local i = 1
    local tokens = 0
    while i <= n do
        local c = s:sub(i, i)
        if c == " " or c == "\n" then
            i = i + 1
        elseif c == "#" then
            if finding then
                i = s:find("\n", i, true) or n + 1
            else
                while i <= n and s:sub(i, i) ~= "\n" do i = i + 1 end
            end
        elseif (c >= "a" and c <= "z") or (c >= "A" and c <= "Z") or c == "_" or (c >= "0" and c <= "9") then
            i = i + 1
            while i <= n do
                c = s:sub(i, i)
                if not ((c >= "a" and c <= "z") or (c >= "A" and c <= "Z") or c == "_" or (c >= "0" and c <= "9")) then
                    break
                end
                i = i + 1
            end
            tokens = tokens + 1
        else
            i = i + 1
            tokens = tokens + 1
        end
    end
    return tokens
end
local line = "let total = count_words(lines, 42) + 7 # the sum\n"
local s = string.rep(line, math.tointeger(tonumber(arg[1])) // #line)
print("result " .. #s .. " " .. tokenize(s, arg[2] ~= nil))
