#pragma once
// A level script that takes all the memory level scripts may hold of the
// script pool, played by a test and by the hostile-level benchmark: it fills
// the share with tables until three allocations in a row are refused, takes
// 195,000 references to the element of a list on top (blocks bound calls
// make), then kills bricks b2 to b81, one a frame. Each death has the engine
// push the brick's record for its destroy hook and start the hook on a state
// with no room left for scripts. It runs for about 600 frames.
namespace qvtest {

constexpr const char* FilledShareScript =
    "Wait(0)\n"
    "refs = {} for f = 1, 20 do for i = (f - 1) * 10000 + 1, f * 10000 do refs[i] = false end Wait(0) end\n"
    "local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1'))\n"
    "local victims = {} for j = 1, 80 do victims[j] = g_Level.GetBrick('b' .. (j + 1)) end\n"
    "hog = {} local hn = 0\n"
    "local take = function(from, to) for i = from, to do refs[i] = l.front() end end\n"
    "local fill = function() for i = 1, 2000 do hn = hn + 1 hog[hn] = {i} end end\n"
    "local kill = function(j) victims[j].SetDead(true) end\n"
    "local fails, k = 0, 0\n"
    "for f = 1, 400 do if not pcall(fill) then fails = fails + 1 if fails > 2 then break end end Wait(0) end\n"
    "for f = 1, 130 do pcall(take, k + 1, k + 1500) k = k + 1500 Wait(0) end\n"
    "for j = 1, 80 do pcall(kill, j) Wait(0) end\n"
    "hog, refs = nil, nil\n";

} // namespace qvtest
