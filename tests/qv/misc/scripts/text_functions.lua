-- _T and T_ convert between Lua strings, std.string and std.wstring objects.
local function narrow(w) return T_(w).c_str() end

test.eq(_T("").size(), 0, "_T of an empty string")
local abc = _T("abc")
test.eq(abc.size(), 3)
test.eq(narrow(abc), "abc")
test.eq(narrow(_T(nil)), "", "nil is the empty text")
test.eq(narrow(_T(std.string("narrow"))), "narrow", "_T of a std.string")
test.eq(narrow(_T("gr\195\188n")), "gr\195\188n", "UTF-8 survives the round trip")
test.eq(_T("gr\195\188n").size(), 4, "one wide character per code point")

-- _T of a std.wstring is an equal, separate object.
local copy = _T(abc)
copy.append(_T("d"))
test.eq(narrow(abc), "abc")
test.eq(narrow(copy), "abcd")

-- T_ of a std.string is a separate copy too.
local s = std.string("xy")
local t = T_(s)
t.append(std.string("z"))
test.eq(s.c_str(), "xy")
test.eq(t.c_str(), "xyz")

-- T_ of a plain string fits both overloads at the same cost: reported, nothing returned.
test.eq(select("#", test.expect_report("ambiguity", T_, "x")), 0)
test.eq(select("#", test.expect_report("ambiguity", T_, nil)), 0)
