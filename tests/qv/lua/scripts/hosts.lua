-- Hosts that scripts make through qv.lua.
local CLua = qv.lua.CLua

local tmp = CLua("tmp", false)
assert(CLua.GetLua("tmp") ~= nil, "a host is found by its identifier")
test.eq(CLua.GetLua("tmp").GetId().c_str(), "tmp")
test.eq(tmp.GetId().c_str(), "tmp")

-- A new host has the standard libraries and no engine API until BindQV.
assert(tmp.Run(std.string("assert(qv == nil and _T == nil and string ~= nil and lfs ~= nil) marker = 'first'")))
qv.lua.BindQV(tmp)
assert(tmp.Run(std.string("assert(qv.diag.LogA and qv.lua.CLua and _T and FormatString)")))
test.expect_report("already bound", qv.lua.BindQV, tmp)
assert(tmp.Run(std.string("assert(qv.lua.CLua.GetLua('tmp').GetId().c_str() == 'tmp')")), "the API still works once")

-- Run: a plain string fits both overloads through a temporary (ambiguous);
-- a std.string object takes the narrow one, a std.wstring the wide one.
test.eq(select("#", test.expect_report("ambiguity", tmp.Run, "marker = 'plain'")), 0)
assert(tmp.Run(std.string("assert(marker == 'first') marker = 'narrow'")))
assert(tmp.Run(_T("assert(marker == 'narrow') marker = 'wide'")))
-- A failing chunk is reported by that host and gives false.
test.eq(test.expect_report("boom", tmp.Run, std.string("error('boom')")), false)

-- Identifiers: the first host keeps its identifier; an empty one is never entered.
local second = CLua("tmp", false)
assert(CLua.GetLua("tmp").Run(std.string("assert(marker == 'wide')")), "the first host keeps 'tmp'")
second = nil
test.collect()
assert(CLua.GetLua("tmp") ~= nil and CLua.GetLua("tmp").Run(std.string("assert(marker == 'wide')")),
  "a collected second host leaves the first one's entry")
local anonymous = CLua("", false)
test.eq(CLua.GetLua(""), nil)
test.eq(CLua.GetLua("unknown"), nil)
anonymous = nil

-- A namesake of this very test host, collected, leaves this host's entry.
local namesake = CLua("binding_test", false)
namesake = nil
test.collect()

-- What GetLua gives of a host this state made is the object that owns it:
-- kept, it keeps the host alive after the first reference went.
local kept = CLua("kept", false)
local found = CLua.GetLua("kept")
kept = nil
test.collect()
assert(found.Run(std.string("alive = true")), "the host is still there")
test.eq(CLua.GetLua("kept").GetId().c_str(), "kept")
found = nil
test.collect()
test.eq(CLua.GetLua("kept"), nil)

-- The script's host is Lua's: collected, it is gone with its identifier.
-- Its identifier, taken before, is a read-only copy that stays readable.
local id = tmp.GetId()
tmp = nil
test.collect()
test.eq(CLua.GetLua("tmp"), nil)
test.eq(id.c_str(), "tmp")
test.expect_report("no one can be used", id.append, std.string("x")) -- read-only: no non-const method
