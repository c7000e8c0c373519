-- Argument conversions of the bindings: each case is a bound test function,
-- the value given and the value the function received.
test.cases({
  { "bool 0.5 is truncated first", conv.bool, 0.5, false },
  { "bool -2", conv.bool, -2, true },
  { "bool 1.9", conv.bool, 1.9, true },
  { "bool true", conv.bool, true, true },
  { "unsigned long -1", conv.ulong, -1, 4294967295 },
  { "unsigned long 3.9", conv.ulong, 3.9, 3 },
  { "unsigned long 2^32 + 5 keeps the low 32 bits", conv.ulong, 4294967296 + 5, 5 },
  { "int 3.9", conv.int, 3.9, 3 },
  { "int -3.9", conv.int, -3.9, -3 },
  { "int true", conv.int, true, 1 },
  { "int false", conv.int, false, 0 },
  { "float 0.1 at single precision", conv.float, 0.1, 0.100000001490116119384765625 },
}, function(c)
  test.eq(test.expect_no_report(c[2], c[3]), c[4], c[1])
end)

-- Values of the wrong kind, or the wrong number of them, match no overload:
-- the call is reported and gives nothing.
test.cases({
  { "a string for a number", conv.int, "5" },
  { "a number for a bool is fine, a string is not", conv.bool, "true" },
  { "a table", conv.ulong, {} },
  { "no argument", conv.int },
  { "one too many", conv.int, 1, 2 },
}, function(c)
  test.eq(select("#", test.expect_report("no one can be used", c[2], unpack(c, 3))), 0, c[1])
end)

-- Two overloads at the same lowest cost: a plain string builds a temporary
-- std.string and a std.wstring alike (cost 3 each).
test.eq(select("#", test.expect_report("ambiguity", T_, "x")), 0, "an ambiguous call gives nothing")
