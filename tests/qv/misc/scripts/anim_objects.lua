-- Clip objects that scripts make: image and clip-view objects, their flags,
-- flips, states and the rows that read a description they do not have.
local anim = qv.misc.anim
local V = qv.misc.FloatVector

local function xy(v) return string.format("%g,%g", v.X, v.Y) end
local function near(a, b, label) test.eq(math.abs(a - b) < 1e-4, true, (label or "") .. ": " .. a .. " ~ " .. b) end

function test_tables_and_constants()
  test.cases({
    { "CClipObject.AnimationStatePlaying", 0 }, { "CClipObject.AnimationStatePaused", 1 },
    { "CClipObject.AnimationStateStopped", 2 }, { "CClipObject.AnimationTypeOnce", 0 },
    { "CClipObject.AnimationTypeLoop", 1 }, { "CClipObject.AnimationTypePingPong", 2 },
    { "CClipObject.AnimationDirectionForward", 0 }, { "CClipObject.AnimationDirectionBackward", 1 },
    { "CClipObject.FlipHorizontal", 1 }, { "CClipObject.FlipVertical", 2 },
    -- the kinds' tables carry their base's constants
    { "CImageObject.FlipVertical", 2 }, { "CClipViewObject.AnimationStateStopped", 2 },
    { "CClip.FlipHorizontal", 1 }, { "CClip.FlipVertical", 2 },
  }, function(c)
    local v = anim
    for part in string.gmatch(c[1], "[^.]+") do v = v[part] end
    test.eq(v, c[2], c[1])
  end)
  test.eq(type(anim.CClipObject.LoadPathHelper), "table")
  test.eq(anim.CImageObject.GetClassType(), "image")
  test.eq(anim.CClipViewObject.GetClassType(), "clip")
  -- neither class can be built by a script: their tables take no call
  test.eq(pcall(anim.CClipObject), false)
  test.eq(pcall(anim.CClipObject.LoadPathHelper), false)
end

function test_fresh_image_object()
  local o = anim.CImageObject()
  test.eq(o.GetType(), "image")
  test.eq(o.GetImageId().c_str(), "")
  test.eq(o.GetResourceId().c_str(), "")
  test.eq(o.IsVisible(), true)
  test.eq(o.GetAnimationState(), anim.CClipObject.AnimationStateStopped)
  test.eq(o.GetAnimationDirection(), 0)
  test.eq(o.GetFlipFlags(), 0)
  o.SetCustomFlags(5)
  o.AddCustomFlags(2)
  test.eq(o.GetCustomFlags(), 0)
  o.SetUserFlags(12)
  test.eq(o.GetUserFlags(), 12)
  o.SetVisible(false)
  test.eq(o.IsVisible(), false)
  o.SetAdditiveBlend(true)
  test.eq(o.IsAdditiveBlend(), true)
end

function test_flip_flags()
  local o = anim.CImageObject("red")
  o.AddFlipFlags(anim.CClipObject.FlipHorizontal)
  o.AddFlipFlags(anim.CClipObject.FlipVertical)
  test.eq(o.GetFlipFlags(), 3)
  o.RemFlipFlags(anim.CClipObject.FlipHorizontal)
  test.eq(o.GetFlipFlags(), 2)
  o.SetFlipFlags(1)
  test.eq(o.GetFlipFlags(), 1)
  -- a clip view flips the clip it shows
  local view = anim.CClipViewObject("badge")
  view.AddFlipFlags(anim.CClip.FlipHorizontal)
  test.eq(view.GetFlipFlags(), 1)
end

function test_animation_type_and_direction_ranges()
  local o = anim.CImageObject()
  test.expect_no_report(function() o.SetAnimationType(3) o.SetAnimationType(-1) end)
  test.cases({
    { anim.CClipObject.AnimationDirectionBackward, 1 },
    { 2, 1 },   -- above the range: kept
    { 2.9, 1 }, -- 2 after truncation: kept
    { 0, 0 },
    { 1.9, 1 }, -- 1 after truncation
    { -3, 1 },  -- below the range: kept
    { true, 1 },
  }, function(c)
    o.SetAnimationDirection(c[1])
    test.eq(o.GetAnimationDirection(), c[2], tostring(c[1]))
  end)
  -- the enumerations read as their type names in a no-match report
  test.expect_report("N2qv4misc4anim11CClipObject14AnimationTypesE", function() o.SetAnimationType("loop") end)
  test.expect_report("N2qv4misc4anim11CClipObject19AnimationDirectionsE", function() o.SetAnimationDirection({}) end)
end

function test_object_without_description()
  local o = anim.CImageObject("red")
  test.eq(o.GetImageId().c_str(), "red")
  test.eq(o.GetResourceId().c_str(), "red")
  -- the texture's size around the origin
  local p = o.GetPoly()
  near(p.Point(0).X, -2, "x0") near(p.Point(0).Y, -2, "y0")
  near(p.Point(2).X, 2, "x2") near(p.Point(2).Y, 2, "y2")
  test.expect_no_report(function()
    o.SetPos(V(5, 6))
    test.eq(o.GetId().c_str(), "")
    test.eq(o.IsSnapToPath(), false)
    o.SnapToPath(true)
    test.eq(o.IsSnapToPath(), false)
    test.eq(o.GetPeriodTime(), 0)
    o.Play()
    o.SetTime(100, true)
    test.eq(o.GetTime(), 0)
    o.Pause()
    o.Stop()
    test.eq(o.GetSound(0).c_str(), "")
    test.eq(o.GetPath(), nil)
    o.SetPath(nil)
    o.Update()
    o.Reload()
    o.DisableSounds(true)
    o.StopAllSounds()
  end)
  local pos = o.GetPos()
  test.eq(pos.X, 5) test.eq(pos.Y, 6)
  -- an image of an unknown texture
  local x = anim.CImageObject("x")
  test.expect_no_report(function() x.SetPos(V(1, 2)) end)
  test.eq(xy(x.GetPos()), "1,2")
  test.eq(x.GetImageId().c_str(), "")
  o.SetAngle(0.5)
  near(o.GetAngle(), 0.5, "angle")
  local loc = o.GetLocation()
  near(loc.Angle, 0.5, "location angle")
  test.eq(o.IsContains(V(5, 6)), true)
  test.eq(o.IsContains(V(50, 6)), false)
end

function test_rows_without_a_class_for_their_values()
  local o = anim.CImageObject("red")
  -- the key point has no Lua class: reported, nil
  test.eq(test.expect_report("CreateCustomLuaVariable<ByVal> can't find GenericClass", function() return o.GetState() end), nil)
  -- only nil reaches SetPath (the path class is bound nowhere, which matching
  -- reports on the way); nothing reaches Load
  test.reports()
  o.SetPath(o)
  local got = test.reports()
  test.eq(string.find(got[1], "can't find generic class", 1, true) ~= nil, true, got[1])
  test.eq(string.find(got[#got], "Can't match method to call 'qv.misc.anim.CClipObject.SetPath'", 1, true) ~= nil, true, got[#got])
  test.expect_report("Can't match method", function() o.Load(nil, nil) end)
end

function test_images_without_texture()
  test.cases({ { nil }, { "" }, { "no such texture" } }, function(c)
    local o = anim.CImageObject("red")
    o.SetPoly(qv.misc.Poly4FromRect(qv.misc.FloatRect(0, 0, 10, 10)))
    o.SetImage(c[1])
    test.eq(o.GetImageId().c_str(), "")
    o.ResetPoly() -- without texture the quadrilateral stays
    near(o.GetPoly().Point(2).X, 10, "kept")
  end)
  local fresh = anim.CImageObject(nil)
  test.eq(fresh.GetImageId().c_str(), "")
  local o = anim.CImageObject()
  o.SetImage("grey")
  test.eq(o.GetImageId().c_str(), "grey")
end

function test_clip_views()
  local v = anim.CClipViewObject()
  test.eq(v.GetClipId().c_str(), "")
  test.eq(v.GetType(), "clip")
  local unknown = anim.CClipViewObject("nothing")
  test.eq(unknown.GetClipId().c_str(), "nothing")
  local badge = anim.CClipViewObject(qv.StringA88("badge"))
  test.eq(badge.GetClipId().c_str(), "badge")
  test.eq(badge.GetResourceId().c_str(), "badge")
  badge.SetClip("walker")
  test.eq(badge.GetClipId().c_str(), "walker")
  test.eq(badge.GetCustomFlags(), 0)
end

function test_values_read_by_reference_keep_their_object()
  local id = anim.CImageObject("red").GetImageId()
  local clip = anim.CClipViewObject("badge").GetClipId()
  test.collect()
  test.eq(id.c_str(), "red")
  test.eq(clip.c_str(), "badge")
end
