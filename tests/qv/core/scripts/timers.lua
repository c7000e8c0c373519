-- The timer tree seen from scripts. `tm` is a time manager on a clock the
-- test moves: tick(ms) moves it and runs one frame; counts() answers the
-- manager's numbers of timers and groups; engine_timer is a timer of the
-- engine's group "game". Each test_ function raises an error on the first
-- check that fails; a report it does not expect fails it too.

local W = qv.core.CTimerWrapper
local GW = qv.core.CGroupTimerWrapper

local function near(value, wanted, what)
    if math.abs(value - wanted) > 1e-4 then
        error(what .. ": got " .. tostring(value) .. ", wanted " .. tostring(wanted), 2)
    end
end

function test_rates()
    local t = tm.AttachTimer(nil)
    near(t.GetK(), 1, "a new timer runs at real speed")
    for _, case in ipairs{{0.5, 0.5}, {0.0015, 0.001}, {2, 2}, {40, 32.767}, {-40, -32.768}, {100000, 32.767}, {-1, -1}} do
        t.SetK(case[1])
        near(t.GetK(), case[2], "SetK(" .. case[1] .. ")")
    end
    -- Running backwards at -1: the time falls by the frame's step.
    t.SetTime(500)
    tick(100)
    near(t.GetTime(), 400, "counted down")
    near(t.GetFrameDelta(), -100, "a negative step")
    -- 40 is as fast as a timer goes, never backwards.
    t.SetK(40)
    t.SetTime(0)
    tick(10)
    near(t.GetTime(), 327.67, "clamped speed")
    t.Destroy()
end

function test_groups_scale_and_freeze_their_timers()
    local g = tm.AttachGroupTimer("fast", nil)
    g.SetK(2)
    local t = g.AttachTimer()
    tick(50)
    near(t.GetTime(), 100, "twice as fast")
    near(g.GetTime(), 100, "the group's own time")
    near(g.GetFrameDelta(), 100, "the group's step")
    g.Pause(true)
    tick(50)
    near(t.GetTime(), 100, "frozen")
    near(t.GetFrameDelta(), 0, "no step while the group is paused")
    test.eq(t.IsPaused(), false, "the timer itself is not paused")
    test.eq(g.IsPaused(), true, "the group is")
    g.Pause(false)
    local inner = g.AttachGroupTimer("")
    local slow = inner.AttachTimer()
    inner.SetK(0.5)
    tick(10)
    near(slow.GetTime(), 10, "speeds multiply")
    test.eq(inner.GetId().empty(), true, "an unnamed group")
    test.eq(g.GetChildGroupTimer(""), nil, "an empty id finds nothing")
    g.SetTime(7)
    near(g.GetTime(), 7, "the group's time set")
    near(t.GetTime(), 120, "its timers keep theirs")
    g.Destroy()
    tick(10)
    near(t.GetTime(), 120, "a timer of a removed group stands still")
    near(slow.GetTime(), 10, "so does one further down")
    test.eq(tm.GetTimer("fast"), nil, "the name went with the group")
end

function test_pause_counts_nest()
    for _, subject in ipairs{tm.AttachTimer(nil), tm.AttachGroupTimer("", nil)} do
        subject.Pause(true)
        subject.Pause(true)
        subject.Pause(false)
        test.eq(subject.IsPaused(), true, "still paused after one resume of two pauses")
        subject.Pause(false)
        test.eq(subject.IsPaused(), false, "running again")
        subject.Pause(false)
        test.eq(subject.IsPaused(), false, "an extra resume does nothing")
        subject.Pause(true)
        test.eq(subject.IsPaused(), true, "and one pause pauses again")
        subject.Pause(false)
        subject.Destroy()
    end
    local t = tm.AttachTimer(nil)
    local app = tm.GetAppTime()
    tm.Pause(true)
    tm.Pause(true)
    tick(100)
    tm.Pause(false)
    tick(100)
    near(tm.GetAppTime(), app, "the manager stays paused")
    tm.Pause(false)
    tick(30)
    near(tm.GetAppTime(), app + 30, "after resuming only the time since counts")
    near(t.GetTime(), 30, "its timers too")
    t.Destroy()
end

function test_finding_groups()
    test.eq(tm.GetTimer(""), nil, "an empty name")
    test.eq(tm.GetTimer("never_attached_name"), nil, "a name never attached")
    local first = tm.AttachGroupTimer("dup", nil)
    first.SetTime(1)
    local second = tm.AttachGroupTimer("dup", nil)
    second.SetTime(2)
    near(tm.GetTimer("dup").GetTime(), 2, "the last one attached")
    tm.RemoveGroupTimer(first)
    test.eq(tm.GetTimer("dup") ~= nil, true, "removing the older one keeps the name with the newer")
    near(tm.GetTimer("dup").GetTime(), 2, "the newer one")
    tm.RemoveGroupTimer(second)
    test.eq(tm.GetTimer("dup"), nil, "gone with the newer one")
    local parent = tm.AttachGroupTimer("parent", nil)
    local child = parent.AttachGroupTimer("kid")
    child.AttachGroupTimer("grandkid")
    test.eq(parent.GetChildGroupTimer("kid").GetId().c_str(), "kid", "a direct child")
    test.eq(parent.GetChildGroupTimer("grandkid"), nil, "not a grandchild")
    test.eq(tm.GetTimer("grandkid").GetId().c_str(), "grandkid", "the manager finds every named group")
    test.eq(tm.GetTimer(qv.StringA24("kid")).GetId() == qv.StringA24("kid"), true, "a fixed string as the name")
    tm.RemoveGroupTimer(parent)
    test.eq(tm.GetTimer("grandkid"), nil, "removed with its parent")
    tm.RemoveGroupTimer(nil)
    tm.RemoveTimer(nil)
    tm.RemoveGroupTimer(parent)
end

function test_wrappers_own_their_timers()
    local timers, groups = counts()
    local t = tm.AttachTimer(nil)
    do
        local w = W(t)
        test.eq(w.Get() ~= nil, true, "wraps")
        w.Get().SetTime(5)
    end
    collectgarbage()
    collectgarbage()
    test.eq(counts(), timers, "collecting the wrapper removed its timer")
    tick(10)
    near(t.GetTime(), 5, "the removed timer stands still and stays readable")
    -- An empty wrapper.
    do
        local empty = W(nil)
        test.eq(empty.Get(), nil, "empty")
        test.eq(W(empty).Get(), nil, "a copy of an empty wrapper is empty")
    end
    collectgarbage()
    -- Copies are independent timers in the same group.
    local g = tm.AttachGroupTimer("", nil)
    local original = W(g.AttachTimer())
    original.Get().SetTime(123)
    original.Get().SetK(2)
    original.Get().Pause(true)
    local copy = W(original)
    local c = copy.Get()
    near(c.GetTime(), 123, "time copied")
    near(c.GetK(), 2, "speed copied")
    test.eq(c.IsPaused(), true, "pause copied")
    c.Pause(false)
    tick(10)
    near(c.GetTime(), 143, "the copy runs on its own")
    near(original.Get().GetTime(), 123, "the original stays paused")
    g.Pause(true)
    tick(10)
    near(c.GetTime(), 143, "the copy is in the original's group")
    g.Pause(false)
    original = nil
    copy = nil
    collectgarbage()
    collectgarbage()
    test.eq(counts(), timers, "both copies removed")
    g.Destroy()
    test.eq(select(2, counts()), groups, "groups as before")
end

function test_group_wrappers_own_their_subtree()
    local timers, groups = counts()
    local g = tm.AttachGroupTimer("named_original", nil)
    g.AttachTimer()
    g.AttachGroupTimer("sub").AttachTimer()
    g.SetK(3)
    local w = GW(g)
    local copy = GW(w)
    local c = copy.Get()
    test.eq(c.GetId().empty(), true, "the copy is unnamed")
    near(c.GetK(), 3, "its speed copied")
    test.eq(c.GetChildGroupTimer("sub"), nil, "its child groups are unnamed too")
    test.eq(tm.GetTimer("named_original").GetId().c_str(), "named_original", "the name stays with the original")
    local t2, g2 = counts()
    test.eq(t2, timers + 4, "two timers and their clones")
    test.eq(g2, groups + 4, "two groups and their clones")
    w = nil
    collectgarbage()
    test.eq(tm.GetTimer("named_original"), nil, "collecting the wrapper removed the group")
    test.eq(tm.GetTimer("sub"), nil, "and the groups below it")
    copy = nil
    collectgarbage()
    local t3, g3 = counts()
    test.eq(t3, timers, "every timer removed")
    test.eq(g3, groups, "every group removed")
    near(g.GetK(), 3, "a removed group stays readable")
end

-- Each of these is refused with one report; the wrapper holds nothing and the
-- timer or group lives on.
function test_wrapper_refusals()
    local game = tm.GetTimer("game")
    local before = game.GetTime()
    local timer_refusal = "CTimerWrapper: only a timer a script attached, and no other wrapper holds"
    do
        local w = test.expect_report("CGroupTimerWrapper: only a group a script attached", GW, game)
        test.eq(w.Get(), nil, "the engine's group")
        local e = test.expect_report(timer_refusal, W, engine_timer)
        test.eq(e.Get(), nil, "the engine's timer")
        local t = tm.AttachTimer(nil)
        local first = W(t)
        local second = test.expect_report(timer_refusal, W, t)
        test.eq(second.Get(), nil, "a timer another wrapper holds")
        local removed = tm.AttachTimer(nil)
        removed.Destroy()
        local late = test.expect_report(timer_refusal, W, removed)
        test.eq(late.Get(), nil, "a timer already removed")
        test.eq(first.Get() ~= nil, true, "the first wrapper keeps its timer")
    end
    test.collect()
    tick(10)
    test.eq(tm.GetTimer("game") ~= nil, true, "the engine's group is still there")
    near(game.GetTime(), before + 10, "and still runs")
    near(engine_timer.GetTime(), before + 10, "so does the engine's timer")
end

-- A read-only timer answers only its const methods.
function test_read_only_values()
    local w = W(tm.AttachTimer(nil))
    local ro = __const(w).Get()
    test.eq(ro.GetK(), 1, "read")
    test.eq(ro.IsPaused(), false, "read")
    test.expect_report("SetK", ro.SetK, 2)
    test.eq(ro.GetK(), 1, "unchanged")
    local timers = counts()
    tm.RemoveTimer(ro)
    test.eq(counts(), timers - 1, "a read-only timer can be named for removal")
end

-- An id keeps its group alive, a removed group stays safe to read.
function test_ids_keep_their_group()
    local id
    do
        local g = tm.AttachGroupTimer("short_lived", nil)
        id = g.GetId()
        g.Destroy()
    end
    test.collect()
    test.eq(id.c_str(), "short_lived", "the id of a removed group")
end
