-- Clips loaded from the fixture clips, played on the hand-moved clock
-- (advance), and what they hand out: copies, live references and their
-- objects, which go with every load.
local anim = qv.misc.anim
local V = qv.misc.FloatVector

local function xy(v) return string.format("%g,%g", v.X, v.Y) end
local function rgba(c) return string.format("%d,%d,%d,%d", c.Red, c.Green, c.Blue, c.Alpha) end

function test_new_clip()
  local c = anim.CClip()
  test.eq(xy(c.GetViewSize()), "0,0")
  test.eq(xy(c.GetPos()), "0,0")
  test.eq(xy(c.GetSize()), "0,0")
  test.eq(c.GetAngle(), 0)
  test.eq(c.FindObject("box"), nil)
  test.eq(c.FindObject(nil), nil)
  test.expect_no_report(function() c.Play() c.Stop() c.Update() c.SetTime(10) c.MoveTime(20) c.Pause() end)
  anim.CClip.ReloadClips()
end

function test_load_plays_and_resets()
  local c = anim.CClip()
  test.eq(c.Load("walker", true), true)
  test.eq(xy(c.GetViewSize()), "32,24")
  test.eq(xy(c.GetSize()), xy(c.GetViewSize()))
  test.eq(xy(c.GetPos()), "0,0")
  test.eq(c.FindObject("box").GetAnimationState(), anim.CClipObject.AnimationStatePlaying)
  -- a still object (no key points) has no animation to play
  test.eq(c.FindObject("mark").GetAnimationState(), anim.CClipObject.AnimationStateStopped)
  test.eq(c.FindObject("box").GetType(), "image")
  test.eq(c.FindObject("box").GetId().c_str(), "box")
  test.eq(c.FindObject("box").GetResourceId().c_str(), "red")
  test.eq(c.FindObject("nope"), nil)
  test.eq(c.FindObject("Box"), nil) -- exact comparison
  -- without reset the transform stays
  c.SetPos(V(7, 8))
  c.SetAngle(0.25)
  test.eq(c.Load("walker", false), true)
  test.eq(xy(c.GetPos()), "7,8")
  test.eq(c.GetAngle(), 0.25)
  -- the one-argument form resets and answers nothing
  test.eq(select("#", c.Load("walker")), 0)
  test.eq(xy(c.GetPos()), "0,0")
end

function test_play_on_the_manual_clock()
  local c = anim.CClip()
  c.Load("walker")
  local box = c.FindObject("box")
  test.eq(box.GetPeriodTime(), 1000)
  c.Update()
  test.eq(xy(box.GetPos()), "8,12")
  advance(250) advance(250)
  c.Update()
  test.eq(box.GetTime(), 500)
  test.eq(xy(box.GetPos()), "16,12")
  c.Pause()
  advance(300)
  c.Update()
  test.eq(box.GetAnimationState(), anim.CClipObject.AnimationStatePaused)
  test.eq(xy(box.GetPos()), "16,12")
  c.Play()
  c.SetTime(750)
  test.eq(xy(box.GetPos()), "20,12")
  c.Stop()
  test.eq(box.GetAnimationState(), anim.CClipObject.AnimationStateStopped)
  test.eq(box.GetTime(), 0)
end

function test_load_of_an_unknown_id_keeps_the_clip()
  local c = anim.CClip()
  c.Load("walker")
  c.SetPos(V(3, 4))
  local box = c.FindObject("box")
  test.eq(select("#", c.Load("missing")), 0)
  test.eq(c.Load("missing", true), false)
  test.eq(xy(c.GetPos()), "3,4")
  test.eq(xy(c.GetViewSize()), "32,24")
  test.eq(c.FindObject("mark").GetId().c_str(), "mark")
  test.eq(xy(box.GetPos()), "8,12") -- what it handed out stays valid too
end

function test_pos_is_a_read_only_copy_size_and_colour_live_references()
  local c = anim.CClip()
  c.Load("walker")
  local pos, view, size = c.GetPos(), c.GetViewSize(), c.GetSize()
  c.SetPos(V(9, 9))
  test.eq(xy(pos), "0,0")
  test.expect_report("const object", function() pos.X = 1 end)
  test.eq(pos.X, 0)
  view.X = 5 -- a writable copy
  test.eq(xy(view), "5,24")
  test.eq(xy(c.GetViewSize()), "32,24")
  c.SetSize(V(64, 48))
  test.eq(xy(size), "64,48")
  test.expect_report("const object", function() size.X = 1 end)
  -- the reference keeps the clip alive
  c = nil
  test.collect()
  test.eq(xy(size), "64,48")
end

function test_objects_go_with_a_reload()
  local c = anim.CClip()
  c.Load("walker")
  local box, mark = c.FindObject("box"), c.FindObject("mark")
  local resource = box.GetResourceId()
  -- read-only: only const methods
  test.expect_report("Can't match method", function() box.Play() end)
  test.eq(box.GetAnimationState(), anim.CClipObject.AnimationStatePlaying)
  anim.CClip.ReloadClips() -- changes nothing
  test.eq(resource.c_str(), "red")
  local state = box.GetAnimationState -- a method already looked up
  test.eq(c.Load("walker", true), true)
  -- a method looked up after the load, or one held from before: reported, nothing runs
  test.eq(test.expect_report("Attempt to use a destroyed object of class qv.misc.anim.CClipObject", function() return box.GetPos end), nil)
  test.eq(test.expect_report("Attempt to use a destroyed object", function() return state() end), nil)
  test.expect_report("Attempt to use a destroyed object", function() return mark.GetType end)
  test.expect_report("Attempt to use a destroyed object of class qv.StringA88", function() return resource.c_str end)
  -- found again after the load
  local again = c.FindObject("box")
  test.eq(xy(again.GetPos()), "8,12")
  c.Load("badge")
  test.expect_report("Attempt to use a destroyed object", function() return again.GetType end)
  test.eq(c.FindObject("b").GetType(), "image")
end

function test_objects_keep_their_clip_alive()
  local c = anim.CClip()
  c.Load("walker")
  local box = c.FindObject("box")
  local id = box.GetId()
  c = nil
  test.collect()
  test.eq(xy(box.GetPos()), "8,12")
  test.eq(id.c_str(), "box")
end

function test_copy_is_independent()
  local c = anim.CClip()
  c.Load("walker")
  c.SetPos(V(5, 6))
  local d = anim.CClip(c)
  test.eq(xy(d.GetPos()), "5,6")
  test.eq(d.FindObject("box").GetId().c_str(), "box")
  d.Stop()
  test.eq(d.FindObject("box").GetAnimationState(), anim.CClipObject.AnimationStateStopped)
  test.eq(c.FindObject("box").GetAnimationState(), anim.CClipObject.AnimationStatePlaying)
  c.Load("badge")
  test.eq(d.FindObject("mark").GetId().c_str(), "mark")
end

function test_objects_on_a_path()
  local c = anim.CClip()
  test.eq(c.Load("road", true), true)
  local rider = c.FindObject("rider")
  test.eq(rider.IsSnapToPath(), true)
  -- the path object has no Lua class: reported, nil
  test.eq(test.expect_report("CreateCustomLuaVariable<ByPtr> can't find GenericClass", function() return rider.GetPath() end), nil)
  test.eq(c.FindObject("way"), nil) -- paths are not among the objects
end

function test_colour_is_a_live_reference()
  local c = anim.CClip()
  local colour = c.GetColor()
  test.eq(rgba(colour), "255,255,255,255")
  c.SetColor(qv.graphics.Color(40, 10, 20, 30))
  test.eq(rgba(colour), "10,20,30,40")
  test.expect_report("const object", function() colour.Red = 1 end)
  c.Load("walker") -- a reset load: the same colour, white again
  test.eq(rgba(colour), "255,255,255,255")
  c.SetColor(qv.graphics.Color(4, 1, 2, 3))
  c = nil
  test.collect()
  test.eq(rgba(colour), "1,2,3,4")
  -- an object's colour is a copy (Color takes alpha first)
  local o = anim.CImageObject("red")
  o.SetColor(qv.graphics.Color(8, 5, 6, 7))
  local copy = o.GetColor()
  copy.Red = 9
  test.eq(rgba(o.GetColor()), "5,6,7,8")
end

function test_draw_with_nil_is_refused()
  local c = anim.CClip() -- even an empty clip
  test.expect_report("CClip.Draw: the renderer is nil", function() c.Draw(nil) end)
  c.Load("walker")
  test.expect_report("CClip.Draw: the renderer is nil", function() c.Draw(nil) end)
  test.expect_report("CClipObject.Draw: the renderer is nil", function() c.FindObject("box").Draw(nil) end)
  local o = anim.CImageObject("red")
  test.expect_report("CClipObject.Draw: the renderer is nil", function() o.Draw(nil) end)
end
