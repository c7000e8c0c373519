-- Display modes: renderer() lists the modes of SDL's offscreen display;
-- mode_count() and mode_size(i, height) read the renderer's own list from
-- C++, display_has(w, h) asks SDL itself.
local G = qv.graphics
local R = G.CRenderer.ResolutionsT

local function sizes(list)
  local out = {}
  local it = list.begin()
  while not (it == list._end()) do
    out[#out + 1] = it.value.Width .. "x" .. it.value.Height .. (it.value.Bpp32 and "" or "/16")
    it.inc()
  end
  return table.concat(out, " ")
end

-- Three modes 640 x 480, 800 x 600 and 1024 x 768 (32-bit).
local function three()
  local l = R(3)
  local w = 640
  local it = l.begin()
  while not (it == l._end()) do
    it.value.Width, it.value.Height, it.value.Bpp32 = w, w * 3 / 4, true
    w = w == 640 and 800 or 1024
    it.inc()
  end
  return l
end

local function fails(part, f, ...)
  local ok, err = pcall(f, ...)
  test.eq(ok, false, "a script error")
  test.eq(string.find(tostring(err), part, 1, true) ~= nil, true, "the error names " .. part .. ": " .. tostring(err))
end

function test_paths()
  test.eq(type(R), "table")
  test.eq(type(R.iterator), "table")
  test.eq(type(R.const_iterator), "table")
  test.eq(type(R.reverse_iterator), "table")
  test.eq(__get_type(R()), "qv.graphics.CRenderer.ResolutionsT")
  test.eq(__get_type(R(1).front()), "qv.graphics.Resolution")
  test.eq(__get_type(R(1).rbegin()), "qv.graphics.CRenderer.ResolutionsT.reverse_iterator")
  -- No constructor: a script gets modes from lists only.
  test.eq(pcall(G.Resolution), false, "Resolution cannot be called")
end

function test_modes_of_the_display()
  local r = renderer()
  test.eq(mode_count() > 0, true, "the offscreen display lists a mode")
  local l = three()
  local first, second = l.front(), l.begin()
  second.inc()
  r.GetAvailableResolutions(l)
  test.eq(l.size(), mode_count(), "the previous modes are gone")
  -- and so is what the script took of them
  test.expect_report("destroyed object", function() return first.Width end)
  fails("its element was erased", function() return second.value end)
  local it, i = l.begin(), 0
  while not (it == l._end()) do
    local m = it.value
    test.eq(m.Width, mode_size(i, false), "width of mode " .. i)
    test.eq(m.Height, mode_size(i, true), "height of mode " .. i)
    test.eq(m.Bpp32, true, "mode " .. i .. " is a 32-bit mode")
    test.eq(display_has(m.Width, m.Height), true, "SDL lists " .. m.Width .. " x " .. m.Height)
    it.inc()
    i = i + 1
  end
  -- The script's list is a copy: changing it leaves the renderer's alone.
  l.front().Width = 1
  l.clear()
  local again = R()
  r.GetAvailableResolutions(again)
  test.eq(again.size(), mode_count())
  test.eq(again.front().Width, mode_size(0, false))
end

function test_constructors()
  local empty = R()
  test.eq(empty.size(), 0)
  test.eq(empty.empty(), true)
  test.eq(empty.begin() == empty._end(), true, "begin equals _end")
  test.eq(empty.max_size(), 357913941)
  local zeros = R(3)
  test.eq(sizes(zeros), "0x0/16 0x0/16 0x0/16", "a zero mode is 0 x 0, not 32-bit")
  test.eq(zeros.max_size(), 357913941)
  local modes = three()
  local copies = R(2, modes.back())
  test.eq(sizes(copies), "1024x768 1024x768")
  local copy = R(modes)
  copy.front().Width = 1
  test.eq(sizes(modes), "640x480 800x600 1024x768", "a copy is independent")
  test.eq(sizes(copy), "1x480 800x600 1024x768")
end

function test_member_conversions()
  local m = R(1).front()
  test.cases({
    { "Width -1", "Width", -1, 4294967295 },
    { "Width 2^32 + 5 keeps the low 32 bits", "Width", 4294967296 + 5, 5 },
    { "Width 7.9 truncates", "Width", 7.9, 7 },
    { "Height true", "Height", true, 1 },
    { "Bpp32 0.5 truncates to 0", "Bpp32", 0.5, false },
    { "Bpp32 2", "Bpp32", 2, true },
    { "Bpp32 false", "Bpp32", false, false },
  }, function(c)
    m[c[2]] = c[3]
    test.eq(m[c[2]], c[4])
  end)
  m.Width = 10
  test.expect_report("can't convert", function() m.Width = "wide" end)
  test.eq(m.Width, 10, "a refused value leaves the field")
  -- Through a read-only list the modes are read-only.
  local l = three()
  local fixed = __const(l).front()
  test.expect_report("const", function() fixed.Width = 5 end)
  test.eq(l.front().Width, 640)
  local cit = __const(l).begin()
  test.eq(__get_type(cit), "qv.graphics.CRenderer.ResolutionsT.const_iterator")
  test.expect_report("no setter", function() cit.value = l.back() end)
  test.eq(cit.value.Width, 640)
end

function test_elements_are_views()
  local l = three()
  local second = l.begin()
  second.inc()
  local same = l.rbegin()
  same.inc()
  second.value.Width = 99
  test.eq(same.value.Width, 99, "another holder of the position sees it")
  l.front().Height = 7
  test.eq(l.begin().value.Height, 7, "front is the element itself")
  l.back().Bpp32 = false
  test.eq(l.rbegin().value.Bpp32, false, "back is the element itself")
  -- Writing value copies a whole mode into the element.
  second.value = l.back()
  test.eq(sizes(l), "640x7 1024x768/16 1024x768/16")
  -- An element taken from a list keeps the list alive.
  local kept = R(1).front()
  test.collect()
  kept.Width = 3
  test.eq(kept.Width, 3)
end

function test_walks_and_edits()
  local l = three()
  local back = {}
  local it = l.rbegin()
  while not (it == l.rend()) do
    back[#back + 1] = it.value.Width
    it.inc()
  end
  test.eq(table.concat(back, " "), "1024 800 640", "reverse walk")
  it.dec()
  test.eq(it.value.Width, 640, "dec on a reverse position moves back towards the end")
  local last = l.begin()
  last.inc()
  last.inc()
  test.eq(l.erase(last) == l._end(), true, "erasing the last element gives _end")
  local first = l.begin()
  local after = l.erase(first)
  test.eq(after == l.begin() and after.value.Width == 800, true, "erase gives the position after")
  local new = l.insert(l.begin(), three().back())
  test.eq(new.value.Width, 1024, "insert gives the new element's position")
  new.inc()
  test.eq(new.value.Width, 800, "the element that stood there follows")
  l.insert(l._end(), 2, l.front())
  test.eq(sizes(l), "1024x768 800x600 1024x768 1024x768")
  l.pop_front()
  l.pop_back()
  l.push_front(three().front())
  test.eq(sizes(l), "640x480 800x600 1024x768")
  l.reverse()
  test.eq(sizes(l), "1024x768 800x600 640x480")
  local other = R(1)
  l.swap(other)
  test.eq(l.size() .. "/" .. other.size(), "1/3")
end

function test_resize_table()
  test.cases({
    { "to 1 keeps the first", 3, 1, nil, "640x480" },
    { "to the size changes nothing", 3, 3, nil, "640x480 800x600 1024x768" },
    { "to 4 appends zero modes", 1, 4, nil, "640x480 0x0/16 0x0/16 0x0/16" },
    { "to 4 with a mode appends copies", 1, 4, "back", "640x480 1024x768 1024x768 1024x768" },
    { "to 0 empties", 3, 0, nil, "" },
  }, function(c)
    local l = three()
    l.resize(c[2])
    if c[4] then
      l.resize(c[3], three()[c[4]]())
    else
      l.resize(c[3])
    end
    test.eq(sizes(l), c[5])
  end)
end

function test_equal_modes()
  -- Modes are equal when width, height and flag agree: remove takes them all.
  local l = three()
  l.push_back(three().front())
  local probe = three().front()
  l.remove(probe)
  test.eq(sizes(l), "800x600 1024x768")
  probe.Bpp32 = false
  l.push_back(three().back())
  l.remove(three().back())
  test.eq(sizes(l), "800x600", "both 1024 x 768 modes go")
  l.remove(probe)
  test.eq(sizes(l), "800x600", "a 16-bit 640 x 480 is another mode")
  -- Removing with an element of the list itself.
  local m = three()
  m.remove(m.front())
  test.eq(sizes(m), "800x600 1024x768")
  -- Modes have no order: merge appends the other list and empties it.
  local a, b = three(), three()
  b.reverse()
  a.merge(b)
  test.eq(sizes(a), "640x480 800x600 1024x768 1024x768 800x600 640x480")
  test.eq(b.size(), 0)
  a.merge(a)
  test.eq(a.size(), 6, "merging a list into itself changes nothing")
end

function test_ranges()
  local l = three()
  local c = R()
  test.expect_no_report(function() c.assign(l.rbegin(), l.rend()) end)
  test.eq(sizes(c), "1024x768 800x600 640x480")
  local ro = __const(l)
  test.expect_no_report(function() c.assign(ro.begin(), ro._end()) end)
  test.eq(sizes(c), "640x480 800x600 1024x768", "const positions")
  test.expect_no_report(function() c.assign(ro.rbegin(), ro.rend()) end)
  test.eq(sizes(c), "1024x768 800x600 640x480", "const reverse positions")
  test.expect_no_report(function() c.insert(c.begin(), ro.rbegin(), ro.rend()) end)
  test.eq(c.size(), 6)
  c.assign(1, l.back())
  test.eq(sizes(c), "1024x768")
  c.insert(c._end(), l.begin(), l._end())
  test.eq(sizes(c), "1024x768 640x480 800x600 1024x768")
  local from = c.begin()
  from.inc()
  test.eq(c.erase(from, c._end()) == c._end(), true, "erasing a range gives its end")
  test.eq(sizes(c), "1024x768")
end

function test_misuse_is_a_script_error()
  local empty = R()
  fails("empty", function() return empty.front() end)
  fails("empty", function() return empty.back() end)
  fails("empty", function() empty.pop_front() end)
  fails("empty", function() empty.pop_back() end)
  local l = three()
  fails("end", function() return l._end().value end)
  fails("end", function() l.erase(l._end()) end)
  fails("before the first", function() return l.rend().value end)
  fails("past the end", function() l._end().inc() end)
  fails("another list", function() l.erase(three().begin()) end)
  local gone = l.begin()
  l.pop_front()
  fails("its element was erased", function() return gone.value end)
  fails("max_size", function() R(-1) end)
  fails("max_size", function() l.resize(-1) end)
  test.eq(sizes(l), "800x600 1024x768", "the list is unchanged")
end

function test_a_number_is_no_list()
  -- A count is never taken for a list (it would build that many modes).
  test.expect_report("Can't match method", function() renderer().GetAvailableResolutions(3) end)
  test.expect_report("Can't match method", function() renderer().GetAvailableResolutions(-1) end)
  -- Only swap and merge take a count for a list: that many default modes.
  local l = three()
  l.swap(2)
  test.eq(sizes(l), "0x0/16 0x0/16")
  l.merge(1)
  test.eq(l.size(), 3)
end
