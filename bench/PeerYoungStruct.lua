-- The peer figure for BM_YoungStructChurn (CoreGCBench.cpp): the same script, a struct holding a
-- string and a two-element array made and dropped young in frames of 10,000, run by Lua 5.4 with
-- its own collector. Lua interns the literal, so its string costs a lookup, not an allocation.
-- Usage: lua5.4 bench/PeerYoungStruct.lua [incremental|generational] [frames]
local mode = arg[1] or "incremental"
collectgarbage(mode)
local frames = tonumber(arg[2] or "400")
local sink
local function run(n)
  for _ = 1, n do
    for _ = 1, 10000 do
      sink = { name = "a short name", list = { 1, 2 } }
    end
  end
end
run(50)  -- warm-up: the heap and the collector settle
local start = os.clock()
run(frames)
local elapsed = os.clock() - start
print(string.format("%s: %.1f ns per struct", mode, elapsed * 1e9 / (frames * 10000)))
