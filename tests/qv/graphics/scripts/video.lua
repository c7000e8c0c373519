-- Video objects. clip(name): the path of "plain" (32 x 32, 10 frames at 10 a
-- second, frame i a flat grey getting brighter: frame 0 black), "sound" (the
-- same with a sound stream), "alpha" (left half luma 16, right half 235),
-- "wide" (48 x 32). frame(ms): a game frame; wait(ms), wall_ms(): real time.
-- renderer(), clear_screen(), lit(x, y, w, h): the 64 x 48 window and how
-- many of its pixels in a rectangle are not black. sound_of(video): the
-- channel of its attached sound; sound_pauses(id): that sound's pause
-- count, -1 once it is gone. surface_count(): surfaces of the texture manager.
local G = qv.graphics

local function fails_to_draw(video, ...)
  clear_screen()
  test.expect_report("the renderer is nil", video.Draw, nil, 0, 0)
  video.Draw(renderer(), ...)
  return lit(0, 0, 64, 48)
end

-- Game frames of `ms` with the worker given real time, until done() or a
-- minute (a hang guard: a busy machine may give the worker little time).
local function play(player, ms, done)
  local until_ms = wall_ms() + 60000
  while wall_ms() < until_ms do
    wait(10)
    frame(ms)
    player.Update()
    if done() then return true end
  end
  return false
end

-- Decoder frames of 100 ms, each updated and drawn (a decoder uploads the
-- picture that is due when it is drawn, so what shows lags one frame).
local function run(video, frames)
  for _ = 1, frames do
    frame(100)
    video.Update()
    clear_screen()
    video.Draw(renderer(), 0, 0)
  end
end

-- An opaque video of "plain" with the sound "loop" attached, and the sound's channel.
local function with_sound()
  local v = G.COpaqueVideo()
  test.eq(v.LoadFromFile(clip("plain")), true)
  test.eq(v.AttachSound("loop"), true)
  return v, sound_of(v)
end

function test_nothing_loaded()
  local p = G.CVideoPlayer(nil)
  test.eq(p.GetWidth() .. "x" .. p.GetHeight(), "0x0")
  test.eq(p.GetTime() + p.GetDuration(), 0)
  test.eq(p.IsTransparent(0, 0), false)
  p.Update()
  test.eq(fails_to_draw(p, 0, 0), 0, "a player without clip draws nothing")
  test.cases({
    { "a missing file", function() return p.LoadFromFile(clip("none.ogv")) end },
    { "nil", function() return p.LoadFromFile(nil) end },
    { "a missing stacked file", function() return p.LoadFromFileAlpha(clip("none.ogv")) end },
    { "a missing alpha file", function() return p.LoadFromFile(clip("plain"), clip("none.ogv")) end },
  }, function(c)
    test.eq(c[2](), false)
    test.eq(p.GetWidth(), 0, "nothing kept")
  end)
  for _, v in ipairs({ G.COpaqueVideo(), G.CTranslucentVideo() }) do
    test.eq(v.GetWidth() .. "x" .. v.GetHeight(), "0x0")
    test.eq(v.GetTime() + v.GetDuration(), 0)
    test.eq(v.AttachSound("loop"), false, "no sound without a video")
    test.eq(v.GetTexture().GetWidth(), 0, "an empty texture")
    v.Update()
    test.eq(fails_to_draw(v, 0, 0), 0, "nothing to draw")
    v.Release()
  end
  local o = G.COpaqueVideo()
  test.eq(o.LoadFromFile(clip("none.ogv")), false)
  test.eq(o.LoadFromFile(nil), false)
  test.eq(o.GetDuration(), 0, "no video open")
  local t = G.CTranslucentVideo()
  test.eq(t.LoadFromFile(clip("plain"), clip("none.ogv")), false)
  test.eq(t.LoadFromFile(clip("plain"), nil), false)
  test.eq(t.GetDuration(), 0, "no video open")
end

function test_player_plays_to_its_end()
  local p = G.CVideoPlayer(nil)
  test.eq(p.LoadFromFile(clip("plain")), true)
  test.eq(p.GetWidth() .. "x" .. p.GetHeight(), "32x32")
  test.eq(p.GetDuration(), 1000)
  test.eq(play(p, 50, function() return p.GetTime() >= 900 end), true, "the last frame's time is reached")
  test.eq(p.IsTransparent(5, 5), false, "one file: opaque")
  clear_screen()
  p.Draw(renderer(), 0, 0)
  test.eq(lit(0, 0, 32, 32), 32 * 32, "the picture at its own size")
  test.eq(lit(32, 0, 32, 48) + lit(0, 32, 32, 16), 0, "nothing beside it")
  p.Draw(renderer(), 40, 8, 16, 8)
  test.eq(lit(40, 8, 16, 8), 16 * 8, "in a given rectangle")
  test.eq(lit(0, 0, 64, 48), 32 * 32 + 16 * 8)
end

function test_player_with_sound_plays_to_its_end()
  local p = G.CVideoPlayer(nil)
  test.eq(p.LoadFromFile(clip("sound")), true)
  test.eq(p.GetDuration(), 1000)
  -- The sound stream is the clip's clock; the dummy driver plays it in real time.
  test.eq(play(p, 20, function() return p.GetTime() >= 900 end), true, "the sound plays to the end")
end

function test_current_player()
  local a = G.CVideoPlayer(nil)
  test.eq(is_current_player(a), true)
  local b = G.CVideoPlayer(nil)
  test.eq(is_current_player(b), true, "the newest player")
  test.eq(is_current_player(a), false)
  b = nil
  test.collect()
  test.eq(has_current_player(), false, "none after the current one went")
  test.eq(a.LoadFromFile(clip("plain")), true, "the first one still works")
end

function test_collecting_playing_players()
  local before = surface_count()
  for i = 1, 6 do
    local p = G.CVideoPlayer(nil)
    test.eq(p.LoadFromFile(clip(i % 2 == 0 and "sound" or "plain")), true)
    for _ = 1, i do
      frame(50)
      p.Update()
    end
    p = nil
    collectgarbage("collect") -- while its worker may be decoding
  end
  test.collect()
  test.eq(has_current_player(), false)
  test.eq(surface_count(), before, "every player's surface went with it")
end

function test_decoder_plays_to_its_end()
  local v, id = with_sound()
  test.eq(v.GetWidth() .. "x" .. v.GetHeight(), "32x32")
  test.eq(v.GetDuration(), 1000)
  test.eq(sound_pauses(id), 0, "the sound plays")
  run(v, 9)
  test.eq(v.GetTime(), 900)
  test.eq(lit(0, 0, 32, 32), 32 * 32, "a late picture")
  run(v, 3)
  test.eq(v.GetDuration(), 0, "ended")
  test.eq(v.GetTime(), 0)
  test.eq(sound_pauses(id), -1, "its sound stopped")
  clear_screen()
  v.Draw(renderer(), 0, 0)
  test.eq(lit(0, 0, 64, 48), 0, "an ended video draws nothing")
  local picture = v.GetTexture()
  test.eq(picture.GetWidth(), 32, "the texture keeps the last picture")
  renderer().RenderTexture(picture, 0, 0, 0, G.Color())
  test.eq(lit(0, 0, 32, 32), 32 * 32)
end

function test_decoder_draws_at_its_own_size()
  local v = G.COpaqueVideo()
  v.LoadFromFile(clip("plain"))
  run(v, 6)
  test.eq(fails_to_draw(v, 4, 4), 32 * 32, "at its own size")
  test.eq(lit(4, 4, 32, 32), 32 * 32)
  clear_screen()
  v.Draw(renderer(), 4, 4, -1, -1)
  test.eq(lit(4, 4, 32, 32), 32 * 32, "-1 is the surface's size")
  test.eq(lit(0, 0, 64, 48), 32 * 32)
  v.Draw(renderer(), 40, 10, 8, 8)
  test.eq(lit(40, 10, 8, 8), 64, "in a given size")
end

function test_looping()
  local v, id = with_sound()
  v.CycleAfterEnd(true)
  local wrapped, last = false, 0
  for _ = 1, 25 do
    run(v, 1)
    wrapped = wrapped or v.GetTime() < last
    last = v.GetTime()
  end
  test.eq(wrapped, true, "back to the start")
  test.eq(v.GetDuration(), 1000, "still open")
  test.eq(sound_pauses(id), 0, "the sound goes on")
end

function test_pause_counting()
  local v, id = with_sound()
  local function advanced()
    local t = v.GetTime()
    frame(100)
    v.Update()
    return v.GetTime() - t
  end
  test.eq(advanced(), 100)
  v.Pause()
  v.Pause()
  v.Resume()
  test.eq(advanced(), 0, "Pause, Pause, Resume: still paused")
  test.eq(sound_pauses(id), 1, "the sound paused once")
  v.Resume()
  test.eq(advanced(), 100, "the second Resume lets it run")
  test.eq(sound_pauses(id), 0)
  v.Resume()
  test.eq(advanced(), 100, "a Resume without Pause changes nothing")
  v.Pause()
  test.eq(advanced(), 0, "one Pause stops it")
  test.eq(sound_pauses(id), 1)
  v.Resume()
  test.eq(advanced(), 100)
  local t = G.CTranslucentVideo()
  t.LoadFromFile(clip("plain"), clip("alpha"))
  t.Resume()
  t.Pause()
  frame(100)
  t.Update()
  test.eq(t.GetTime(), 0, "the translucent video counts the same way")
  t.Resume()
  frame(100)
  t.Update()
  test.eq(t.GetTime(), 100)
end

function test_move_to_time()
  local v = G.COpaqueVideo()
  v.LoadFromFile(clip("plain"))
  test.cases({
    { "beyond the duration: nothing", 5000, 0 },
    { "forward", 500, 500 },
    { "back", 200, 200 },
    { "the duration itself", 1000, 1000 },
    { "the start", 0, 0 },
  }, function(c)
    v.MoveToTime(c[2])
    test.eq(v.GetTime(), c[3])
  end)
  v.MoveToTime(300)
  frame(100)
  v.Update()
  test.eq(v.GetTime(), 400, "plays on from there")
end

function test_reload_lets_the_first_go()
  local before = surface_count()
  local v, id = with_sound()
  test.eq(v.LoadFromFile(clip("wide")), true, "a second load without Release")
  test.eq(v.GetWidth(), 48)
  test.eq(v.GetTime(), 0)
  test.eq(surface_count(), before + 1, "one surface, the new video's")
  frame(0)
  test.eq(sound_pauses(id), -1, "the first video's sound stopped")
  v.Release()
  test.eq(surface_count(), before)
  test.eq(v.GetWidth() .. "x" .. v.GetDuration(), "0x0")
  test.eq(v.LoadFromFile(clip("plain")), true, "loads again after Release")
end

function test_texture_keeps_its_video()
  local before = surface_count()
  local v = G.COpaqueVideo()
  v.LoadFromFile(clip("plain"))
  run(v, 6)
  local image = G.CImage(v.GetTexture())
  v = nil
  test.collect()
  clear_screen()
  image.Draw(renderer(), 0, 0)
  test.eq(lit(0, 0, 32, 32), 32 * 32, "the image still shows the video's picture")
  test.eq(surface_count(), before + 1)
  image = nil
  test.collect()
  test.eq(surface_count(), before, "the video went with the last holder of its texture")
end

function test_translucent()
  local t = G.CTranslucentVideo()
  test.eq(t.LoadFromFile(clip("plain"), clip("alpha")), true)
  test.eq(t.GetWidth() .. "x" .. t.GetHeight(), "32x32")
  test.eq(t.GetDuration(), 1000)
  run(t, 6)
  test.eq(fails_to_draw(t, 0, 0), 16 * 32, "the left half is transparent")
  test.eq(lit(16, 0, 16, 32), 16 * 32, "the right half is opaque")
  t.Release()
  test.eq(t.GetWidth(), 0)
end

function test_a_surface_goes_with_its_video()
  -- The surface of a video's texture goes when the video lets it go
  -- (Release, the video collected): what a script holds of it is then a
  -- destroyed object.
  local destroyed = "Attempt to use a destroyed object of class qv.graphics.CSurface"
  local function width(s) local f = s.GetWidth return f and f() end
  local released = G.COpaqueVideo()
  test.eq(released.LoadFromFile(clip("plain")), true)
  local s = released.GetTexture().GetSurface()
  test.eq(s.GetWidth() > 0, true, "the video's surface")
  released.Release()
  test.expect_report(destroyed, width, s)
  local collected = G.COpaqueVideo()
  collected.LoadFromFile(clip("plain"))
  s = collected.GetTexture().GetSurface()
  collected = nil
  test.collect()
  test.expect_report(destroyed, width, s)
end
