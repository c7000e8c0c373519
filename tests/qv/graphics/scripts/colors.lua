-- Colours and fonts of qv.graphics.
local G = qv.graphics
local Color = G.Color

local function channels(c) return table.concat({ c.Red, c.Green, c.Blue, c.Alpha }, ",") end
local function same(c, expected, label) test.eq(channels(c), table.concat(expected, ","), label) end

function test_namespace()
  test.eq(G.BlendNormal, 2)
  test.eq(G.BlendAdditive, 3)
  test.eq(G.BlendNone, nil, "no constant for the third blend mode")
  for _, name in ipairs({ "Color", "CFont", "CRenderer", "CSurface", "UVRect", "CTexture", "CImage" }) do
    test.eq(type(G[name]), "table", name)
  end
  test.eq(pcall(G.CFont), false, "fonts come from the engine only")
  test.eq(pcall(G.CRenderer), false, "so does the renderer")
end

function test_constructors()
  test.cases({
    { "white", Color(), { 255, 255, 255, 255 } },
    { "0xAARRGGBB", Color(0x80FF0000), { 255, 0, 0, 128 } },
    { "-1 is opaque white", Color(-1), { 255, 255, 255, 255 } },
    { "red, green, blue", Color(10, 20, 30), { 10, 20, 30, 255 } },
    { "alpha first", Color(10, 20, 30, 40), { 20, 30, 40, 10 } },
    { "stored unclamped", Color(300, -5, 0), { 300, -5, 0, 255 } },
    { "low 16 bits", Color(70000, -40000, 1.9), { 4464, 25536, 1, 255 } },
    { "copy", Color(Color(1, 2, 3, 4)), { 2, 3, 4, 1 } },
  }, function(c) same(c[2], c[3]) end)
  test.expect_report("Can't match constructor", function() return Color("red") end)
  test.expect_report("Can't match constructor", function() return Color(1, 2) end)
end

function test_arithmetic_table()
  test.cases({
    { "sum clamps alpha too", Color(200, 100, 50) + Color(100, 100, 100), { 255, 200, 150, 255 } },
    { "difference to transparent", Color(100, 100, 100) - Color(200, 50, 100), { 0, 50, 0, 0 } },
    { "half truncates", Color(200, 200, 200) * 0.5, { 100, 100, 100, 127 } },
    { "product over 255", Color(255, 255, 255) * Color(128, 64, 0), { 128, 64, 0, 255 } },
    { "big factor saturates", Color(200, 200, 200) * 200, { 255, 255, 255, 255 } },
    { "negative factor", Color(200, 200, 200) * -1, { 0, 0, 0, 0 } },
    { "sum past 16 bits saturates", Color(32767, 0, 0) + Color(1, 0, 0), { 255, 0, 0, 255 } },
    { "difference past 16 bits", Color(-32768, 0, 0) - Color(1, 0, 0), { 0, 0, 0, 0 } },
    { "product past 16 bits", Color(32767, 32767, 0) * Color(32767, 1, 0), { 255, 128, 0, 255 } },
    { "number as 0xAARRGGBB", Color(10, 10, 10, 10) + 0x01020304, { 12, 13, 14, 11 } },
  }, function(c) same(c[2], c[3]) end)
  local a = Color(1, 2, 3)
  local b = a + Color(0, 0, 0, 0)
  b.Red = 9
  test.eq(a.Red, 1, "an operator gives a new colour")
end

function test_number_on_the_left()
  test.expect_report("Can't match", function() return 2 * Color() end)
  test.expect_report("Can't match", function() return 0xFFFFFFFF + Color() end)
end

function test_clamp()
  local c = Color(300, -5, 0)
  c.Clamp()
  same(c, { 255, 0, 0, 255 })
  c.Alpha = 1000
  c.Clamp()
  test.eq(c.Alpha, 255)
end

function test_equality()
  test.eq(Color(1, 2, 3) == Color(1, 2, 3), true)
  test.eq(Color(1, 2, 3) == Color(1, 2, 4), false)
  test.eq(Color(1, 2, 3, 4) == Color(4, 2, 3, 1), false)
  test.eq(Color() == 0xFFFFFFFF, false, "a colour never equals a number")
  -- Channels beyond 0..255 are compared as they are, never folded into one word.
  test.eq(Color(1, 0, 0, 0) == Color(0, 256, 0, 0), false)
  test.eq(Color(0, 0, 256) == Color(0, 1, 0), false)
end

function test_channels()
  local c = Color(0, 0, 0, 0)
  c.Red = 5.7
  c.Green = true
  c.Blue = 70000
  c.Alpha = -1.5
  same(c, { 5, 1, 4464, -1 })
  test.expect_report("can't convert a variable to assign", function() c.Red = "x" end)
  test.expect_report("can't convert a variable to assign", function() c.Green = Color() end)
  same(c, { 5, 1, 4464, -1 }, "refused assignments change nothing")
end

function test_font()
  local f = font()
  test.eq(f.GetStringWidth(""), 0)
  test.eq(f.GetStringWidth("A"), 5)
  test.eq(f.GetStringWidth("AB"), 12)
  test.eq(f.GetStringWidth(std.wstring("BB")), 14)
  test.eq(f.PixHeight, 4)
  test.eq(f.SpaceWidth, 3)
  test.eq(f.LineSpacing, 1)
  test.eq(f.Texture, nil, "a font without a picture")
  f.SpaceWidth = 6.9
  test.eq(f.SpaceWidth, 6)
  f.LineSpacing = true
  test.eq(f.LineSpacing, 1)
  test.eq(font().SpaceWidth, 6, "the assignment changed the shared font")
  test.expect_report("can't convert a variable to assign", function() f.PixHeight = "tall" end)
  test.expect_report("can't assign to a const variable", function() f.Texture = strip() end)
  test.eq(f.Texture, nil)
  test.expect_report("Can't match method", function() return f.GetStringWidth(5) end)
end
