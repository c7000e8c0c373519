-- Surfaces, texture rectangles and textures of qv.graphics. strip() is a
-- texture of two 2 x 2 frames side by side on a 4 x 2 surface without a GL
-- texture; loop() and once() play the sequence 0, 1, 2 at 100 ms a frame.
local G = qv.graphics

local function uv(r) return table.concat({ r.u1, r.v1, r.u2, r.v2 }, ",") end

function test_surfaces()
  local s = strip().GetSurface()
  test.eq(s.IsValid(), false, "no GL texture yet")
  test.eq(s.GetWidth() .. "x" .. s.GetHeight(), "4x2", "the size without a GL texture")
  test.eq(huge().GetSurface().GetWidth(), 65535, "widths read unsigned")
  local fixed = G.CImage(strip()).GetTexture()
  local view = fixed.GetSurface()
  test.eq(view.GetWidth(), 4, "a read-only texture gives a read-only surface")
  test.eq(pcall(G.CSurface), false, "surfaces come from textures only")
  test.expect_report("Can't match method", function() return s.GetWidth(1) end)
end

function test_rectangles()
  local t = strip()
  test.cases({
    { "surface rectangle", t.GetSurfaceRect(), "0,0,0.5,1" },
    { "frame 1", t.GetFrameSurfaceRect(1), "0.5,0,1,1" },
    { "frame past the count", t.GetFrameSurfaceRect(5), "0,0,0.5,1" },
    { "frame -1", t.GetFrameSurfaceRect(-1), "0,0,0.5,1" },
    { "no rectangles", no_frames().GetSurfaceRect(), "0,0,0,0" },
    { "no rectangles, any frame", no_frames().GetFrameSurfaceRect(3), "0,0,0,0" },
  }, function(c) test.eq(uv(c[2]), c[3]) end)
  local r = t.GetSurfaceRect()
  test.expect_report("of a const object", function() r.u1 = 0.25 end)
  test.eq(r.u1, 0, "a handed-out rectangle cannot be assigned")
  test.eq(uv(t.GetSurfaceRect()), "0,0,0.5,1")
  test.eq(pcall(G.UVRect), false, "rectangles come from textures only")
end

function test_pixels()
  local t = strip()
  test.eq(t.SurfaceIsBuffer(), false)
  test.eq(t.Pixel(0, 0, 0), 0, "no CPU copy")
  t.CreateBuffer()
  test.eq(t.SurfaceIsBuffer(), true)
  test.eq(t.Pixel(1, 1, 1), 0, "a new copy is zeroed")
  fill_strip(0, 0, 0xFFFFFFFF)
  fill_strip(1, 1, 0xAABBCCDD)
  fill_strip(2, 0, 0xFFFF0000)
  fill_strip(3, 1, 0x12345678)
  test.cases({
    { "opaque white", 0, 0, 0, 4294967295 },
    { "opaque red in frame 1", 0, 0, 1, 4294901760 },
    { "frame -1 is the first", 0, 0, -1, 4294967295 },
    { "a frame past the count is the first", 0, 0, 9, 4294967295 },
    { "last pixel of frame 0", 1, 1, 0, 0xAABBCCDD },
    { "last pixel of frame 1", 1, 1, 1, 0x12345678 },
    { "x -1", -1, 0, 0, 0 },
    { "x at the width", 2, 0, 0, 0 },
    { "y at the height", 0, 2, 1, 0 },
  }, function(c) test.eq(t.Pixel(c[2], c[3], c[4]), c[5]) end)
  t.DropBuffer()
  test.eq(t.SurfaceIsBuffer(), false)
  test.eq(t.Pixel(0, 0, 0), 0)
end

function test_buffer_lifecycle()
  local t = strip()
  t.CreateBuffer()
  fill_strip(0, 0, 7)
  t.CreateBuffer()
  test.eq(t.Pixel(0, 0, 0), 7, "a second CreateBuffer keeps the copy")
  t.LoadBuffer()
  t.CommitBits()
  test.eq(t.Pixel(0, 0, 0), 7, "without a GL texture there is nothing to load or commit")
  local fixed = G.CImage(strip()).GetTexture()
  test.eq(fixed.SurfaceIsBuffer(), true, "the copy belongs to the surface")
  test.expect_no_report(function() fixed.DropBuffer() fixed.CreateBuffer() fixed.LoadBuffer() end)
  test.expect_report("Can't match method", function() fixed.CommitBits() end)
  test.eq(t.Pixel(0, 0, 0), 0, "dropped and made anew through the other texture")
  t.DropBuffer()
end

function test_frame_timing()
  local l, o = loop(), once()
  test.eq(l.IsAnimated(), true)
  test.eq(l.EnumFrames(), 3)
  test.eq(l.GetAnimTime(), 300)
  test.eq(l.GetWidth() .. "x" .. l.GetHeight(), "10x10")
  test.cases({
    { 0, 0, 0 }, { 150, 1, 1 }, { 300, 0, 2 }, { 350, 0, 2 }, { 1000, 1, 2 }, { -5, 0, 0 },
  }, function(c)
    test.eq(l.GetFrameByTime(c[1]), c[2], "looping at " .. c[1])
    test.eq(o.GetFrameByTime(c[1]), c[3], "once at " .. c[1])
  end)
  test.cases({ { 0, 0 }, { 1, 100 }, { 2, 200 }, { 3, 0 }, { -1, 0 } }, function(c)
    test.eq(l.GetTimeByFrame(c[1]), c[2], "position " .. c[1])
  end)
  test.eq(strip().IsAnimated(), false)
  test.eq(strip().EnumFrames(), 1)
end

function test_texture_without_frames()
  local t = G.CTexture()
  test.expect_no_report(function()
    test.eq(t.GetSurface(), nil)
    test.eq(t.GetWidth() .. "x" .. t.GetHeight(), "0x0")
    test.eq(t.IsAnimated(), false)
    test.eq(t.EnumFrames(), 0)
    test.eq(t.GetAnimTime(), 0)
    test.eq(t.GetFrameByTime(100), -1)
    test.eq(t.GetTimeByFrame(0), 0)
    test.eq(uv(t.GetSurfaceRect()), "0,0,0,0")
    test.eq(uv(t.GetFrameSurfaceRect(2)), "0,0,0,0")
    test.eq(t.SurfaceIsBuffer(), false)
    test.eq(t.Pixel(0, 0, 0), 0)
    t.CreateBuffer() t.LoadBuffer() t.CommitBits() t.DropBuffer()
  end)
  t = nil
  test.collect()
end
