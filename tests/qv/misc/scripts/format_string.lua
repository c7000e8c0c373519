-- FormatString: a wide format with one or two values, integers or wide texts.
local function narrow(w) return T_(w).c_str() end

test.cases({
  { "%i%%", { 50 }, "50%" },
  { "%i/%i", { 3, 7 }, "3/7" },
  { "%ls: %i", { "Level", 4 }, "Level: 4" },
  { "%i: %ls", { 4, "Level" }, "4: Level" },
  { "%ls%ls", { _T("ab"), _T("cd") }, "abcd" },
  { "%i", { 2.9 }, "2" },
  { "%i", { -2.9 }, "-2" },
  { "%i", { true }, "1" },
  { "%d", { -17 }, "-17" },
  { "%03i|%-4i", { 7, 8 }, "007|8   " },
  { "%+d", { 9 }, "+9" },
  { "no conversions", { 1, 2 }, "no conversions" },
  { "no conversions", { "a" }, "no conversions" },
  { "%5ls|%-3ls", { "ab", "c" }, "   ab|c  " },
  { "gr\195\188n %ls", { "\226\130\172" }, "gr\195\188n \226\130\172" },
}, function(c)
  test.eq(narrow(test.expect_no_report(FormatString, c[1], unpack(c[2]))), c[3], c[1])
end)

-- Conversions that do not fit their values stay in the text and are reported:
-- the format never reads a value that was not given.
test.cases({
  { "%ls", { 4 }, "%ls", "meets value 1, an integer" },
  { "%i", { "four" }, "%i", "meets value 1, a wide text" },
  { "%i %i", { 1 }, "1 %i", "has no value left" },
  { "%s|%i", { 5 }, "%s|5", "is not one of %i, %d and %ls" },
  { "%n%i", { 5 }, "%n5", "is not one of" },
  { "%x", { 255 }, "%x", "is not one of" },
  { "%*i", { 3, 4 }, "%*i", "is not one of" },
  { "%99999i", { 1 }, "%99999i", "asks for a width or precision above 32767" },
  { "%ls %ls", { "a", 2 }, "a %ls", "meets value 2, an integer" },
  { "50%", { 1 }, "50%", "is not one of" },
}, function(c)
  test.eq(narrow(test.expect_report(c[4], FormatString, c[1], unpack(c[2]))), c[3], c[1])
end)

-- The result is cut at 32767 characters.
local long = FormatString("%32767i", 1)
test.eq(long.size(), 32767)
test.eq(FormatString(_T(string.rep("a", 40000)), 1).size(), 32767)
