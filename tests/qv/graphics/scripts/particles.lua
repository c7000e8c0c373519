-- Particle systems on a clock moved by frame(ms). game: a timer group of the
-- engine; engine_timer: a timer the engine holds in it. The helpers read what
-- scripts cannot: timer_of(s), same_timer(a, b), timer_attached(t),
-- timer_in_game(t), capacity(s), within(s, x, y, r) (live particles that
-- close to a point), timer_count() (timers the time manager runs),
-- logged(text).
local G = qv.graphics
local PS = G.CParticleSystem

local function system(id)
  local s = PS(game.AttachTimer())
  test.eq(s.LoadById(id), true, "LoadById " .. id)
  return s
end

local function step(s, ms)
  frame(ms)
  s.Update()
  return s.GetLifeParticlesCount()
end

local function with_flag(flags, bit)
  return flags % (2 * bit) >= bit and flags or flags + bit
end

function test_constants()
  test.eq(PS.IsStopEmit, 32768)
  test.eq(PS.IsContinuous, 2048)
  test.eq(type(PS.IsStopEmit), "number")
  local s = PS(nil)
  test.eq(s.IsStopEmit, 32768, "through an object")
  test.eq(s.IsContinuous, 2048, "through an object")
end

function test_loading()
  local s = PS(game.AttachTimer())
  test.eq(s.GetFlags(), 0, "an empty system")
  test.eq(s.GetEmission(), 0)
  test.eq(s.LoadById(""), false, "an empty id")
  test.eq(s.LoadById("nothing"), false, "an unknown id")
  test.eq(logged("cannot load particle: nothing"), true, "the unknown id is logged")
  test.eq(s.GetFlags(), 0, "a failed load changes nothing")
  test.eq(s.LoadById(qv.StringA88("rain")), true, "a StringA88 id")
  test.eq(s.GetFlags(), PS.IsContinuous)
  test.eq(s.GetEmission(), 10)
  test.eq(s.IsDead(), false)
end

function test_emission_on_a_manual_clock()
  local s = system("rain")
  test.eq(s.GetLifeParticlesCount(), 0)
  test.eq(step(s, 250), 2, "10 a second: 2 after 250 ms")
  test.eq(step(s, 250), 5, "the remainder is kept")
  frame(1000) -- not updated: the system sees only its timer's last frame
  frame(100)
  test.eq((function() s.Update() return s.GetLifeParticlesCount() end)(), 6)
  -- The group's pause stops the effect.
  game.Pause(true)
  test.eq(step(s, 500), 6, "paused")
  game.Pause(false)
  test.eq(step(s, 500), 11, "running again")
end

function test_stop_emit()
  local s = system("rain")
  test.eq(step(s, 500), 5)
  s.SetFlags(with_flag(s.GetFlags(), PS.IsStopEmit))
  test.eq(s.GetFlags(), PS.IsContinuous + PS.IsStopEmit)
  local last = s.GetLifeParticlesCount()
  for i = 1, 12 do
    local now = step(s, 250)
    test.eq(now <= last, true, "frame " .. i .. ": the count only falls")
    last = now
  end
  test.eq(last, 0, "the live particles died")
  s.SetFlags(PS.IsContinuous)
  test.eq(step(s, 500), 5, "emitting again")
end

function test_dead_and_reset()
  local short = system("short")
  for i = 1, 5 do step(short, 100) end
  test.eq(short.GetLifeParticlesCount(), 0)
  test.eq(short.IsDead(), false, "not past its life time yet")
  step(short, 1)
  test.eq(short.IsDead(), true, "past its life time, nothing alive")
  local burst = system("burst")
  test.eq(step(burst, 16), 20, "the burst")
  test.eq(step(burst, 16), 20, "once")
  test.eq(burst.IsDead(), false)
  test.eq(step(burst, 300), 0)
  test.eq(burst.IsDead(), true)
  burst.Reset()
  test.eq(timer_of(burst).GetTime(), 0, "Reset puts the timer back")
  test.eq(step(burst, 1), 20, "armed again")
end

function test_drop_old_pos()
  local jumped, moved = system("still"), system("still")
  -- One second in two frames (the time manager moves at most 500 ms a frame).
  local function second(s)
    step(s, 500)
    return step(s, 500)
  end
  for _, s in ipairs({ jumped, moved }) do
    s.SetLocation(0, 0)
    second(s)
  end
  test.eq(within(jumped, 0, 0, 1), 10)
  jumped.DropOldPos()
  jumped.SetLocation(100, 0)
  moved.SetLocation(100, 0)
  second(jumped)
  second(moved)
  test.eq(jumped.GetLifeParticlesCount(), 20)
  test.eq(within(jumped, 100, 0, 1), 10, "the new ones at the new point")
  test.eq(within(jumped, 50, 0, 45), 0, "none along the way")
  test.eq(within(moved, 50, 0, 45) > 0, true, "without DropOldPos they spread along the way")
end

function test_emission_and_emitter_size()
  local s = system("cap300")
  test.cases({ { "zero", 0 }, { "negative", -3 } }, function(c)
    s.SetEmission(25)
    test.eq(s.GetEmission(), 25)
    s.SetEmission(c[2])
    test.eq(s.GetEmission(), 0)
  end)
  test.eq(capacity(s), 300)
  s.SetEmission(200)
  test.eq(capacity(s), 512, "grown to the most a system holds")
  s.SetEmission(5000)
  test.eq(capacity(s), 512, "never beyond")
  s.SetEmiterSize(qv.misc.FloatVector(5, 6))
  local size = s.GetEmiterSize()
  test.eq(size.X .. " x " .. size.Y, "5 x 6")
  size.X = 1
  test.eq(s.GetEmiterSize().X, 5, "a copy")
end

function test_copy_runs_on_its_own_timer()
  local a = system("rain")
  step(a, 500)
  local b = PS(a)
  test.eq(b.GetLifeParticlesCount(), 5, "the particles are copied")
  test.eq(b.GetFlags(), a.GetFlags(), "the description is copied")
  test.eq(same_timer(a, b), false, "a timer of its own")
  test.eq(timer_in_game(timer_of(b)), true, "in the same group")
  local old = timer_of(a)
  a.SetTimer(game.AttachTimer())
  test.eq(timer_attached(old), false, "SetTimer removed a's old timer")
  test.eq(timer_attached(timer_of(b)), true, "b's timer lives on")
  game.Pause(true)
  frame(500)
  a.Update()
  b.Update()
  test.eq(a.GetLifeParticlesCount() .. "/" .. b.GetLifeParticlesCount(), "5/5", "the group's pause pauses both")
  game.Pause(false)
end

function test_the_script_timer_is_taken_over()
  local before = timer_count()
  local t = game.AttachTimer()
  local s = test.expect_no_report(PS, t)
  test.eq(timer_count(), before + 1, "the system runs on the script's timer")
  test.expect_no_report(s.SetTimer, t)
  test.eq(timer_attached(t), true, "giving it its own timer again changes nothing")
  s.SetTimer(nil)
  test.eq(timer_attached(t), false, "SetTimer(nil) removes it")
  test.eq(timer_count(), before)
  s.LoadById("rain")
  test.eq(step(s, 500), 0, "no timer: no time passes")
  s.SetTimer(game.AttachTimer())
  test.eq(timer_count(), before + 1)
  s = nil
  test.collect()
  test.eq(timer_count(), before, "collecting the system removes its timer")
end

function test_timers_that_are_not_the_scripts_to_give()
  local before = timer_count()
  local s = test.expect_report("not a script's own", PS, engine_timer)
  test.eq(same_timer(s, PS(nil)), false)
  test.eq(timer_in_game(timer_of(s)), true, "a copy in the engine timer's group")
  s.LoadById("rain")
  test.eq(step(s, 500), 5, "and it runs")
  -- A timer a wrapper holds, and a script's timer already given to a system.
  local w = qv.core.CTimerWrapper(game.AttachTimer())
  local taken = game.AttachTimer()
  local first = PS(taken)
  local others = {
    test.expect_report("not a script's own", PS, w.Get()),
    test.expect_report("not a script's own", PS, taken),
  }
  test.expect_report("not a script's own", first.SetTimer, engine_timer)
  test.eq(timer_attached(taken), false, "first let its own timer go for a copy")
  s, first, others = nil, nil, nil
  test.collect()
  test.eq(timer_attached(engine_timer), true, "the engine's timer stays")
  test.eq(timer_attached(w.Get()), true, "the wrapper's timer stays")
  w = nil
  test.collect()
  test.eq(timer_count(), before, "every timer made here is gone, each once")
end

function test_drawing()
  local r = renderer()
  local s = system("burst")
  s.SetLocation(32, 24)
  s.Render(r)
  test.eq(lit_pixels(), 0, "nothing alive, nothing drawn")
  step(s, 100)
  test.expect_report("the renderer is nil", s.Render, nil)
  test.eq(lit_pixels(), 0)
  s.Render(r)
  test.eq(lit_pixels() > 0, true, "the particles are drawn")
  step(s, 350)
  test.eq(s.IsDead(), true)
  clear_screen()
  s.Render(r)
  test.eq(lit_pixels(), 0, "dead particles are not drawn")
end
