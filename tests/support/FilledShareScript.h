#pragma once
// A level script that takes all the memory level scripts may hold of the
// script pool, played by a test and by the hostile-level benchmark. First it
// makes the slots it will fill and fetches what its kills need (the bricks'
// SetDead, bound to each brick, and the list's front), so that none of it
// needs memory once the share is full. Then it fills the share with tables of
// 32 numbers, 400 a frame, until three frames in a row had an allocation
// refused; takes 40,000 references to the element of a list on top, 500 a
// frame (blocks bound calls make); then kills bricks b2 to b81, one a frame.
// Each death has the engine push the brick's record for its destroy hook and
// start the hook on a state with no room left for scripts. Every frame's work
// is a small part of the frame's script budget, so that the budget never
// stops it on a busy machine. It runs for about 320 frames.
namespace qvtest {

constexpr const char* FilledShareScript =
    "Wait(0)\n"
    "refs, hog = {}, {}\n"
    "for f = 1, 20 do\n"
    "  for i = (f - 1) * 2000 + 1, f * 2000 do refs[i] = false end\n"
    "  for i = (f - 1) * 3000 + 1, f * 3000 do hog[i] = false end\n"
    "  Wait(0)\n"
    "end\n"
    "local l = SafeBrickVectorT() l.push_back(g_Level.GetBrick('b1'))\n"
    "local front = l.front\n"
    "local kills = {} for j = 1, 80 do kills[j] = g_Level.GetBrick('b' .. (j + 1)).SetDead end\n"
    "local hn = 0\n"
    "local take = function(from, to) for i = from, to do refs[i] = front() end end\n"
    "local fill = function() for i = 1, 400 do hn = hn + 1 hog[hn] = {0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0} end end\n"
    "local fails, k = 0, 0\n"
    "for f = 1, 400 do\n"
    "  if pcall(fill) then fails = 0 else fails = fails + 1 if fails > 2 then break end end\n"
    "  Wait(0)\n"
    "end\n"
    "while k < 40000 do pcall(take, k + 1, k + 500) k = k + 500 Wait(0) end\n"
    "for j = 1, 80 do pcall(kills[j], true) Wait(0) end\n"
    "hog, refs = nil, nil\n";

} // namespace qvtest
