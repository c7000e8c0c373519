-- The renderer of qv.graphics over a recording device; the window is 320 x 240
-- and the virtual screen maps onto it one to one.
local G = qv.graphics
local M = qv.misc
local Color = G.Color

local function box(r) return table.concat({ r.X, r.Y, r.Width, r.Height }, ",") end
local function expect_box(i, expected, label) test.eq(box(draw_box(i)), table.concat(expected, ","), label) end
local function expect_uv(i, expected, label) test.eq(box(draw_uv(i)), table.concat(expected, ","), label) end

function test_window_info()
  local r = renderer()
  test.eq(r.GetWidth(), 320)
  test.eq(r.GetHeight(), 240)
  test.eq(r.Is32BPP(), true)
  test.eq(r.IsFullscreen(), false)
  test.eq(r.InitWindow(false, true, 320, 240), true, "unchanged mode")
  set_window_size(640, 480)
  test.eq(r.GetWidth(), 320, "the stored size until it is read again")
  r.UpdateWindowInfo()
  test.eq(r.GetWidth(), 640)
  test.eq(r.GetHeight(), 480)
  local source = r.GetSourceResolution()
  test.eq(source.X .. "x" .. source.Y, "320x240")
  r.SetSourceResolution(160, 120)
  test.eq(r.GetSourceResolution().X, 160)
  source.X = 1
  test.eq(r.GetSourceResolution().X, 160, "the resolution is a copy")
  test.eq(type(r.GetActiveRect().Width), "number")
  local scale = r.GetScale()
  test.expect_report("of a const object", function() scale.X = 3 end)
end

function test_render_texture_forms()
  local r = renderer()
  local white = Color()
  local square = M.FloatRect(0, 0, 8, 8)
  local quad = M.Poly4FromRect(M.FloatRect(0, 0, 8, 8))
  test.cases({
    { "position, frame", function() r.RenderTexture(strip(), 10, 20, 1, white) end, { 10, 20, 2, 2 }, { 0.5, 0, 0.5, 1 } },
    { "position, source", function() r.RenderTexture(strip(), 10, 20, M.ShortRect(1, 0, 1, 2), white) end, { 10, 20, 1, 2 }, { 0.25, 0, 0.25, 1 } },
    { "rectangle, frame", function() r.RenderTexture(strip(), square, 1, white) end, { 0, 0, 8, 8 }, { 0.5, 0, 0.5, 1 } },
    { "rectangle, source", function() r.RenderTexture(strip(), square, M.ShortRect(0, 0, 1, 2), white) end, { 0, 0, 8, 8 }, { 0, 0, 0.25, 1 } },
    { "quadrilateral, frame", function() r.RenderTexture(strip(), quad, 1, white) end, { 0, 0, 8, 8 }, { 0.5, 0, 0.5, 1 } },
    { "quadrilateral, source", function() r.RenderTexture(strip(), quad, M.ShortRect(2, 0, 2, 2), white) end, { 0, 0, 8, 8 }, { 0.5, 0, 0.5, 1 } },
    { "frame past the count", function() r.RenderTexture(strip(), 10, 20, 7, white) end, { 10, 20, 2, 2 }, { 0, 0, 0.5, 1 } },
    { "frame -1", function() r.RenderTexture(strip(), square, -1, white) end, { 0, 0, 8, 8 }, { 0, 0, 0.5, 1 } },
    { "an IntRect for the destination", function() r.RenderTexture(strip(), M.IntRect(1, 2, 3, 4), 0, white) end, { 1, 2, 3, 4 }, { 0, 0, 0.5, 1 } },
    { "a FloatRect for the source", function() r.RenderTexture(strip(), square, M.FloatRect(2, 0, 2, 2), white) end, { 0, 0, 8, 8 }, { 0.5, 0, 0.5, 1 } },
    { "an IntRect for the source at a position", function() r.RenderTexture(strip(), 3, 4, M.IntRect(0, 0, 2, 2), white) end, { 3, 4, 2, 2 }, { 0, 0, 0.5, 1 } },
    { "a number for the colour", function() r.RenderTexture(strip(), 0, 0, 0, 0xFFFFFFFF) end, { 0, 0, 2, 2 }, { 0, 0, 0.5, 1 } },
  }, function(c)
    clear_calls()
    test.expect_no_report(c[2])
    test.eq(draw_count(), 1, "one draw")
    expect_box(0, c[3], "where")
    expect_uv(0, c[4], "what")
  end)
  clear_calls()
  test.expect_no_report(function() r.RenderTexture(nil, 0, 0, 0, white) end)
  test.expect_no_report(function() r.RenderTexture(nil, square, M.ShortRect(0, 0, 1, 1), white) end)
  test.eq(draw_count(), 0, "nil textures draw nothing")
  test.expect_report("Can't match method", function() r.RenderTexture(strip(), 1, 2) end)
  test.expect_report("Can't match method", function() r.RenderTexture(strip(), square, "frame", white) end)
  test.eq(draw_count(), 0)
end

function test_texture_box_forms()
  local r = renderer()
  local dest = M.FloatRect(0, 0, 40, 40)
  clear_calls()
  r.RenderTextureBox(strip(), dest, 1, Color())
  local framed = draw_count()
  test.eq(framed > 0, true, "the frame form draws")
  test.eq(box(drawn_box()), "0,0,40,40")
  clear_calls()
  r.RenderTextureBox(strip(), dest, M.ShortRect(0, 0, 2, 2), Color())
  test.eq(draw_count(), framed, "the source form draws the same box")
  test.eq(box(drawn_box()), "0,0,40,40")
  clear_calls()
  r.RenderTextureBox(nil, dest, 0, Color())
  test.eq(draw_count(), 0)
end

function test_primitives()
  local r = renderer()
  clear_calls()
  r.RenderLine(M.FloatVector(1, 2), M.FloatVector(11, 2), Color(255, 0, 0))
  expect_box(0, { 1, 2, 10, 0 })
  test.eq(draw_color(0), 0xFFFF0000)
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(5, 5, 10, 20)), 0x8000FF00)
  expect_box(1, { 5, 5, 10, 20 })
  test.eq(draw_color(1), 0x8000FF00)
  local before = draw_count()
  r.RenderRect(M.FloatRect(0, 0, 30, 30), Color())
  test.eq(draw_count() > before, true, "the outline draws")
  -- the current colour multiplies every drawing colour
  clear_calls()
  r.SetColor(Color(128, 255, 255, 255))
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 1, 1)), Color(255, 0, 255))
  test.eq(draw_color(0), 0x80FF00FF, "alpha 128 from the current colour")
end

function test_alpha_zero_draws_nothing()
  local r = renderer()
  local clear = Color(0, 255, 255, 255)
  clear_calls()
  r.RenderLine(M.FloatVector(0, 0), M.FloatVector(5, 5), clear)
  r.RenderRect(M.FloatRect(0, 0, 5, 5), clear)
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 5, 5)), clear)
  r.RenderTexture(strip(), 0, 0, 0, clear)
  test.eq(draw_count(), 0, "alpha 0 in the call")
  r.SetColor(clear)
  local opaque = Color()
  r.RenderLine(M.FloatVector(0, 0), M.FloatVector(5, 5), opaque)
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 5, 5)), opaque)
  r.RenderTexture(strip(), M.FloatRect(0, 0, 5, 5), 0, opaque)
  test.eq(draw_count(), 0, "alpha 0 in the current colour")
end

function test_current_color_view()
  local r = renderer()
  local current = r.GetColor()
  r.SetColor(Color(1, 2, 3))
  test.eq(current.Red .. "," .. current.Green .. "," .. current.Blue, "1,2,3", "the view shows the new colour")
  test.expect_report("of a const object", function() current.Red = 9 end)
  test.eq(current.Red, 1, "a read-only view")
  test.expect_report("Can't match", function() return current == Color(1, 2, 3) end)
  test.eq(Color(1, 2, 3) == current, true, "the read-only colour on the right")
  test.expect_report("Can't match method", function() current.Clamp() end)
  local m = r.GetMatrix()
  r.ApplyMatrix(M.MatrixTranslation(5, 6))
  test.eq(m.Elem(2, 0) == 5 or m.Elem(0, 2) == 5, true, "the matrix view shows the new top")
  clear_calls()
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 1, 1)), Color())
  expect_box(0, { 5, 6, 1, 1 }, "the matrix moves the drawing")
end

function test_read_only_renderer()
  local r = const_renderer()
  clear_calls()
  test.expect_no_report(function()
    r.RenderLine(M.FloatVector(0, 0), M.FloatVector(4, 0), Color())
    r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(0, 0, 2, 2)), Color())
    r.RenderTexture(strip(), 0, 0, 0, Color())
    r.RenderTextureBox(strip(), M.FloatRect(0, 0, 8, 8), 0, Color())
    return r.GetWidth(), r.GetColor(), r.GetMatrix(), r.GetScale(), r.GetActiveRect()
  end)
  test.eq(draw_count() >= 4, true, "a read-only renderer draws")
  for _, call in ipairs({
    function() r.SetColor(Color()) end,
    function() r.PushState() end,
    function() r.PopState() end,
    function() r.SetBlendMode(G.BlendAdditive) end,
    function() r.RenderRect(M.FloatRect(0, 0, 1, 1), Color()) end,
    function() r.BeginScene() end,
    function() r.InitWindow(false, true, 320, 240) end,
  }) do
    test.expect_report("Can't match method", call)
  end
end

function test_unbalanced_pops()
  local r = renderer()
  r.SetColor(Color(10, 20, 30))
  local logged = log_count("pop below its first entry")
  for _ = 1, 1000 do r.PopState() end
  test.eq(log_count("pop below its first entry") - logged >= 1000, true, "every extra pop is reported")
  test.eq(r.GetColor().Red, 10, "the bottom entry stays")
  -- still usable: a push, a change and a pop come back to the same state
  r.PushState()
  r.SetColor(Color(0, 0, 0, 0))
  r.ApplyMatrix(M.MatrixTranslation(100, 100))
  r.PopState()
  test.eq(r.GetColor().Red, 10)
  clear_calls()
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(1, 1, 2, 2)), Color())
  expect_box(0, { 1, 1, 2, 2 })
end

function test_deep_pushes()
  local r = renderer()
  r.SetColor(Color(7, 7, 7))
  for i = 1, 100 do
    r.PushState()
    r.SetColor(Color(i, 0, 0))
  end
  test.eq(log_count("push ignored") > 0, true, "pushes past the depth are reported")
  for _ = 1, 100 do r.PopState() end
  test.eq(r.GetColor().Red, 7, "as many pops come back to the first state")
  test.eq(log_count("pop below"), 0, "the ignored pushes' pops are ignored silently")
end

function test_state_calls()
  local r = renderer()
  r.SetBlendMode(G.BlendAdditive)
  r.SetBlendMode(1)
  r.SetBlendMode(7)
  test.eq(log_count("unknown blend mode 7"), 1, "a mode outside 1..3 is logged and ignored")
  test.expect_report("Can't match method", function() r.SetBlendMode("normal") end)
  r.SetClipPoly(M.Poly4FromRect(M.FloatRect(0, 0, 10, 10)))
  clear_calls()
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(5, 5, 20, 20)), Color())
  expect_box(0, { 5, 5, 5, 5 }, "clipped")
  test.eq(r.BeginScene(), true)
  clear_calls()
  r.RenderFilledPoly4(M.Poly4FromRect(M.FloatRect(5, 5, 20, 20)), Color())
  expect_box(0, { 5, 5, 20, 20 }, "a new frame has no clip")
  test.eq(r.GetColor() == nil, false)
  test.eq(Color() == r.GetColor(), true, "a new frame draws in white")
  test.eq(r.EndScene(), true)
end

function test_strings()
  local r = renderer()
  local back = Color(255, 0, 0)
  local function drawn(seventh)
    clear_calls()
    r.RenderString(font(), "AB", 100, 50, 2, 2, seventh, Color(), back)
    return draw_count() .. ":" .. box(draw_box(0))
  end
  local plain = drawn(0)
  test.eq(plain ~= "0:-1,-1,-1,-1", true, "the line background draws")
  test.eq(drawn(123.5), plain, "the seventh argument changes nothing")
  clear_calls()
  r.RenderString(font(), "", 100, 50, 2, 2, 0, Color(), back)
  r.RenderString(nil, "AB", 100, 50, 2, 2, 0, Color(), back)
  test.eq(draw_count(), 0, "an empty text or a nil font draws nothing")
  clear_calls()
  r.RenderString(font(), "AB", 100, 50, 1, 2, 0, Color(), back)
  local right = draw_box(0)
  test.eq(right.X + right.Width, 100, "alignment 1 ends the text at x")
end

function test_text()
  local r = renderer()
  local back = Color(255, 0, 0)
  local function width(count)
    clear_calls()
    r.RenderText(font(), "AB", M.IntRect(10, 10, 100, 20), 0, count, Color(), back)
    return draw_box(0).Width
  end
  test.eq(width(0), 12, "count 0 lays out the whole text")
  test.eq(width(1), 5, "count 1 lays out one character")
  test.eq(width(1000), 12, "a count past the text is cut to the text")
  test.expect_report("Can't match method", function()
    r.RenderText(nil, "AB", M.IntRect(0, 0, 10, 10), 0, 0, Color(), back)
  end)
end
