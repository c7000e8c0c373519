-- Drawing into the offscreen GL window (64 x 48, one virtual unit a pixel).
-- strip(): a red 2 x 2 frame beside a blue one; font(): "A" and "B" are
-- 4 x 4 opaque white glyphs, 5 and 7 pixels apart.
local G = qv.graphics
local M = qv.misc
local Color = G.Color

local RED, GREEN, BLUE = 0xFFFF0000, 0xFF00FF00, 0xFF0000FF

local function expect_pixels(list)
  test.cases(list, function(c) test.eq(string.format("%08X", pixel(c[2], c[3])), string.format("%08X", c[4])) end)
end

function test_textured_quad()
  local r = renderer()
  test.eq(r.BeginScene(), true)
  r.RenderTexture(strip(), M.FloatRect(0, 0, 32, 24), 0, Color())
  r.RenderTexture(strip(), M.FloatRect(32, 0, 32, 24), 1, 0xFFFFFFFF)
  r.RenderTexture(strip(), M.Poly4FromRect(M.FloatRect(0, 24, 64, 24)), M.ShortRect(1, 0, 2, 2), Color())
  expect_pixels({
    { "frame 0", 8, 12, RED },
    { "frame 1", 48, 12, BLUE },
    { "source rectangle, left", 4, 36, RED },
    { "source rectangle, right", 60, 36, BLUE },
  })
  r.EndScene()
end

function test_text()
  local r = renderer()
  r.BeginScene()
  r.RenderString(font(), "A", 10, 10, 2, 2, 0, Color(0, 255, 0), 0)
  r.RenderText(font(), "AB", M.IntRect(30, 20, 30, 10), 0, 1, Color(0, 0, 255), 0)
  expect_pixels({
    { "the glyph of RenderString", 11, 11, GREEN },
    { "the glyph of RenderText", 31, 21, BLUE },
  })
  test.eq(pixel(20, 11) ~= GREEN, true, "nothing after the one glyph")
  test.eq(pixel(37, 21) ~= BLUE, true, "a count of 1 draws one glyph")
  local picture = font().Texture
  test.eq(picture.GetWidth() .. "x" .. picture.GetSurface().GetHeight(), "4x4", "the font's picture")
  test.expect_report("Can't match method", function() picture.CommitBits() end)
  r.EndScene()
end

function test_image()
  local r = renderer()
  r.BeginScene()
  local img = G.CImage(strip())
  img.SetScale(4)
  img.Draw(r, 40, 30)
  local part = G.CImage(strip())
  part.SetSourceRect(M.IntRect(2, 0, 2, 2))
  part.SetScale(4)
  part.Draw(r, 0, 0)
  expect_pixels({
    { "the image", 44, 34, RED },
    { "its source rectangle", 4, 4, BLUE },
  })
  test.eq(pixel(30, 34) ~= RED, true, "nothing beside it")
  r.EndScene()
end

function test_blend_and_color()
  local r = renderer()
  r.BeginScene()
  local square = M.Poly4FromRect(M.FloatRect(0, 0, 16, 16))
  r.PushState()
  r.SetColor(Color(0, 255, 0))
  r.RenderFilledPoly4(square, Color())
  r.PopState()
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(16, 0, 16, 16)), Color())
  r.SetBlendMode(G.BlendAdditive)
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 8, 8)), Color(255, 0, 0))
  expect_pixels({
    { "the pushed colour", 12, 12, GREEN },
    { "after the pop, white", 20, 4, 0xFFFFFFFF },
    { "red added to green", 4, 4, 0xFFFFFF00 },
  })
  r.EndScene()
end
