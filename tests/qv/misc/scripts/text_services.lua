-- The string table (loaded by the test with texts 0, 7, 8 and 12), local
-- strings and the file watcher.
local function narrow(w) return T_(w).c_str() end
local st = qv.misc.g_StringTable.Instance()

test.eq(st.GetString(7), "Seven")
test.eq(st.GetString(99), 'String "$99" has not found!')
test.eq(st.GetString(-4), 'String "$-4" has not found!')

-- Text references, through each of the three overloads.
test.cases({
  { "$$7", "$7" },
  { "$7", "Seven" },
  { "$7$8", "SevenEight" },
  { "$", "Zero" },
  { "$x", "Zerox" },
  { "($12)", "(Twelve)" },
  { "$13", 'String "$13" has not found!' },
  { "no references", "no references" },
}, function(c)
  test.eq(narrow(test.expect_no_report(st.FormatByStringsID, c[1])), c[2], "text")
  test.eq(narrow(st.FormatByStringsID(std.string(c[1]))), c[2], "std.string")
  test.eq(narrow(st.FormatByStringsID(_T(c[1]))), c[2], "std.wstring")
end)
test.eq(narrow(st.FormatByStringsID(nil)), "")

-- A table a script makes is empty: every number is the not-found text.
local own = qv.misc.CStringTable()
test.eq(own.GetString(7), 'String "$7" has not found!')
test.eq(narrow(own.FormatByStringsID("$7")), 'String "$7" has not found!')

-- Local strings resolve their references when they are made.
local ls = qv.misc.CLocalString(_T("[$7]"))
test.eq(ls.c_str(), "[Seven]")
test.eq(qv.misc.CLocalString(ls).c_str(), "[Seven]", "the copy")
test.eq(qv.misc.CLocalString().c_str(), "")
test.eq(qv.misc.CLocalString("[$8]").c_str(), "[Eight]", "a plain string through a temporary std.wstring")

-- The file watcher is inert.
local w = qv.misc.CFileWatcher(true, 1000)
test.eq(w.WatchFile("scripts/a.lua", true), true)
test.eq(w.IsFilesChanged(), false)
w.ClearWatches(true)
w.ResetChanges()
local changed = w.GetChangedFiles()
test.eq(type(changed), "table")
test.eq(#changed, 0)

-- CRefCountedObj is a base only.
assert(qv.misc.CRefCountedObj ~= nil)
local ok, made = pcall(function() return qv.misc.CRefCountedObj() end)
test.reports()
assert(not ok or made == nil, "scripts cannot make one")
