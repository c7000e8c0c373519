-- Script threads of a level.
--
-- The game starts a global function as a thread with CreateScript(name, ...)
-- and lets the threads run on with ManageThreads() once per level frame. A
-- thread pauses itself with Wait(ms) and goes on once that many milliseconds
-- of the "script_timer" group have passed (Wait(0), or a negative time: the
-- next frame; NaN or an infinite time is refused with an error that ends the
-- thread). A thread that is started runs until its first Wait and no further.
--
-- Level and brick scripts come from campaigns and run restricted: each gets
-- its own CreateScript (made by MakeScriptStarter), which finds functions by
-- name in that script's own environment only, never among the state's globals.
--
-- An error ends the thread that raised it and is reported at once, on its
-- own, through ReportScriptError (which the game gives the level's state):
-- one report per error, whatever else happens in the same frame. Once the
-- frame's script budget is spent, ReportScriptError raises the stop instead
-- (the stop has its one report), and the threads not yet run this frame wait
-- for the next. The errors of CreateScript's own arguments are raised in the
-- caller.
--
-- A level holds at most MaxThreads threads at once: CreateScript past that
-- refuses with an error and starts nothing, so scripts that park threads
-- without end cannot fill the script memory the level's other scripts need.
-- A thread that ends in its first turn is let go at once, the others once
-- they end (by the next ManageThreads).

local create, resume, status, yield = coroutine.create, coroutine.resume, coroutine.status, coroutine.yield
local report = ReportScriptError

-- Far above what the scripts of any real level keep waiting at once (about
-- one per scripted brick), and a small part of the script memory.
local MaxThreads = 5000

local threads = {}

local function Now()
    if GetElapsedTime then
        return GetElapsedTime()
    end
    return 0
end

-- A wait that never ends (NaN or an infinite time) is refused: the thread
-- would stay parked for good and count against MaxThreads.
local function IsFinite(ms)
    return ms == ms and ms ~= math.huge and ms ~= -math.huge
end

-- Runs the thread up to its next Wait (or its end). The names of the states
-- it compares with are constants of this function, so they stay interned:
-- status answers them without taking memory.
local function Step(thread, ...)
    if status(thread.co) == "dead" then
        thread.done = true
        return
    end
    local ok, wait = resume(thread.co, ...)
    if not ok then
        thread.done = true
        report(tostring(wait))
    elseif status(thread.co) == "suspended" then
        local ms = tonumber(wait) or 0
        if IsFinite(ms) then
            thread.wake = Now() + ms
        else
            thread.done = true
            report("Wait: " .. tostring(ms) .. " is not a time the thread can wake from; the thread ends")
        end
    else
        thread.done = true -- it returned
    end
end

local function Start(f, name, ...)
    if type(f) ~= "function" then
        error("CreateScript: there is no function " .. tostring(name), 3)
    end
    local count = #threads
    if count >= MaxThreads then
        error("CreateScript: the level already holds " .. MaxThreads .. " script threads; "
            .. tostring(name) .. " is not started", 3)
    end
    -- Every field it will have, so that changing one later takes no memory.
    local thread = { co = create(f), wake = 0, done = false }
    threads[count + 1] = thread
    Step(thread, ...)
    -- Threads it started itself come after it and keep their places.
    if thread.done and threads[#threads] == thread then
        threads[#threads] = nil
    end
end

function CreateScript(name, ...)
    Start(type(name) == "function" and name or _G[name], name, ...)
end

function MakeScriptStarter(env)
    return function(name, ...)
        Start(type(name) == "function" and name or env[name], name, ...)
    end
end

function Wait(ms)
    local time = tonumber(ms) or 0
    if not IsFinite(time) then
        error("Wait: " .. tostring(time) .. " is not a time the thread can wake from", 2)
    end
    yield(time)
end

function ManageThreads()
    local now = Now()
    -- Threads started during the walk had their first turn already.
    local count = #threads
    for i = 1, count do
        local thread = threads[i]
        if not thread.done and now >= thread.wake then
            Step(thread)
        end
    end
    -- The threads that go on keep their order, in place: a frame's thread
    -- management takes no memory, so the threads of scripts that hold all
    -- they may still run.
    local kept, total = 0, #threads
    for i = 1, total do
        local thread = threads[i]
        if not thread.done then
            kept = kept + 1
            threads[kept] = thread
        end
    end
    for i = total, kept + 1, -1 do
        threads[i] = nil
    end
end
