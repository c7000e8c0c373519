-- The utility functions of qv.misc seen from scripts. The test sets `tmp` (a
-- fresh folder) and `src` (the source tree). Each test_ function raises an
-- error on the first check that fails; a report it does not expect fails it too.

local m = qv.misc
local FV = m.FloatVector

local function v2(v) return v.X .. "," .. v.Y end
local function near(a, b, label)
    if math.abs(a - b) > 1e-5 then error((label or "") .. ": expected " .. b .. ", got " .. a, 2) end
end
local function write(path, text)
    local f = assert(io.open(path, "wb"))
    f:write(text)
    f:close()
end
local function read(path)
    local f = io.open(path, "rb")
    if not f then return nil end
    local text = f:read("*a")
    f:close()
    return text
end

function test_bits_and_texts()
    test.cases({
        {"and", m.BitwiseAnd, 6, 3, 2}, {"or", m.BitwiseOr, 6, 3, 7}, {"xor", m.BitwiseXor, 6, 3, 5},
        {"or of the ends", m.BitwiseOr, 2147483647, -2147483648, -1}, {"xor truncates", m.BitwiseXor, 2.9, 0, 2},
        {"and keeps the sign", m.BitwiseAnd, -1, -8, -8},
    }, function(c) test.eq(c[2](c[3], c[4]), c[5]) end)
    test.cases({
        {"equal", "abc", "abc", true}, {"prefix first", "ab", "abc", true}, {"longer first", "abc", "ab", false},
        {"empty first", "", "a", true}, {"greater", "b", "a", false},
    }, function(c) test.eq(m.StringCompare(c[2], c[3]), c[4]) end)
    test.cases({
        {"saves", "a.xml", "saves/a.xml"}, {"saves/", "a.xml", "saves/a.xml"}, {"s", "a.xml", "sa.xml"},
        {"", "a.xml", "a.xml"}, {"saves\\", "a.xml", "saves\\a.xml"},
    }, function(c) test.eq(m.AppendPath(c[1], c[2]).c_str(), c[3]) end)
    -- Long parts are joined whole: no fixed buffer cuts them.
    local long = string.rep("d", 300)
    local joined = m.AppendPath(std.wstring(long), std.wstring(long))
    test.eq(joined.size(), 601, "two 300-character parts")
end

function test_files_and_checksums()
    test.eq(m.CalcFileCRC(src .. "/tests/qv/misc/scripts/crc_fixture.txt"), -289954012, "fixture checksum (top bit set)")
    write(tmp .. "/abc.txt", "abc")
    test.eq(m.CalcFileCRC(tmp .. "/abc.txt"), -899311408, "abc")
    test.eq(m.CalcFileCRC(tmp .. "/missing"), -1, "unreadable")
    test.eq(m.CalcFileCRC(""), -1, "empty path")
    test.eq(m.CalcFileCRC(nil), -1, "nil path")
    test.eq(m.CheckExistPath(tmp .. "/abc.txt"), true, "exists")
    test.eq(m.CheckExistPath(tmp), true, "folder exists")
    test.eq(m.CheckExistPath(tmp .. "/missing"), false, "missing")
    test.expect_report("", function() return m.CalcFileCRC(std.wstring("x")) end)
    test.eq(m.SetNamedFullAccess(tmp .. "/abc.txt", true), nil, "no effect")
end

function test_gzip_round_trip()
    local text = string.rep("round trip through gzip\n", 500) .. "\0\1\2\255"
    write(tmp .. "/plain.bin", text)
    test.eq(m.Compress(tmp .. "/plain.bin", tmp .. "/packed.gz"), true, "compress")
    local packed = read(tmp .. "/packed.gz")
    test.eq(packed:sub(1, 2), "\31\139", "gzip magic")
    test.eq(#packed < #text, true, "smaller")
    test.eq(m.Uncompress(tmp .. "/packed.gz", tmp .. "/back.bin"), true, "uncompress")
    test.eq(read(tmp .. "/back.bin") == text, true, "same bytes back")
    test.eq(m.Compress(tmp .. "/missing", tmp .. "/x.gz"), false, "missing source")
    test.eq(read(tmp .. "/x.gz"), nil, "nothing written")
    -- The same file as source and target is refused and kept as it was.
    test.eq(m.Compress(tmp .. "/plain.bin", tmp .. "/plain.bin"), false, "compress onto itself")
    test.eq(m.Compress(tmp .. "/plain.bin", tmp .. "/./plain.bin"), false, "compress onto itself by another name")
    test.eq(m.Uncompress(tmp .. "/packed.gz", tmp .. "/packed.gz"), false, "uncompress onto itself")
    test.eq(read(tmp .. "/plain.bin") == text, true, "source intact")
    test.eq(read(tmp .. "/packed.gz") == packed, true, "packed intact")
    write(tmp .. "/cut.gz", packed:sub(1, #packed - 20))
    test.eq(m.Uncompress(tmp .. "/cut.gz", tmp .. "/cut.bin"), false, "truncated data")
    test.eq(read(tmp .. "/cut.bin"), nil, "no partial target")
end

function test_working_directory()
    local before = m.GetCurrentDirectory().c_str()
    m.SetCurrentDirectory(tmp)
    test.eq(m.GetCurrentDirectory().c_str(), tmp, "changed")
    write("here.txt", "x")
    test.eq(read(tmp .. "/here.txt"), "x", "relative paths follow")
    m.SetCurrentDirectory(before)
    test.eq(m.GetCurrentDirectory().c_str(), before, "back")
    m.SetCurrentDirectory((tmp:gsub("/", "\\")))
    test.eq(m.GetCurrentDirectory().c_str(), tmp, "backslashes read as slashes")
    m.SetCurrentDirectory(nil)
    m.SetCurrentDirectory(tmp .. "/missing")
    test.eq(m.GetCurrentDirectory().c_str(), tmp, "failures change nothing")
    m.SetCurrentDirectory(before)
end

function test_geometry_helpers()
    local o = FV(0, 0)
    test.eq(v2(m.GetOrthogonalPos(o, FV(0, 10), FV(5, 3))), "0,3", "vertical")
    test.eq(v2(m.GetOrthogonalPos(o, FV(10, 0), FV(5, 3))), "5,0", "horizontal")
    test.eq(v2(m.GetOrthogonalPos(o, FV(10, 10), FV(0, 10))), "5,5", "diagonal")
    local out = FV(9, 9)
    test.eq(m.GetLinesIntersect(o, FV(10, 0), FV(5, -5), FV(5, 5), out), true, "crossing")
    test.eq(v2(out), "5,0", "crossing point")
    out = FV(9, 9)
    test.eq(m.GetLinesIntersect(o, FV(10, 0), FV(0, 1), FV(10, 1), out), false, "parallel")
    test.eq(v2(out), "9,9", "out kept")
    test.eq(m.GetLinesIntersect(o, FV(10, 0), FV(5, -5), FV(5, 5), m.IntVector(0, 0)), true, "temporary out")
    local s, e, c1, c2 = FV(1, 2), FV(7, 8), FV(3, 9), FV(-4, 0)
    test.eq(v2(m.GetBezierPos(s, e, c1, c2, 0)), "1,2", "t = 0")
    test.eq(v2(m.GetBezierPos(s, e, c1, c2, 1)), "7,8", "t = 1 is the second argument")
    local a = m.GetAngle(o, FV(1, 0), FV(0, 1))
    test.eq(a.first, true)
    near(a.second, -math.pi / 2, "quarter turn")
    near(m.GetAngle(o, FV(1, 0), FV(0, -1)).second, math.pi / 2, "other side")
    local none = m.GetAngle(o, o, FV(0, 1))
    test.eq(none.first, false)
    test.eq(none.second, 0)
    local p = m.BoolFloatPair()
    test.eq(p.first, false, "new pair")
    test.eq(p.second, 0, "new pair")
    p.first = 1
    p.second = true
    test.eq(p.first, true)
    test.eq(p.second, 1)
    test.expect_report("can't convert a variable to assign", function() p.second = "x" end)
end

-- Called by the test, which checks the boxes shown.
function show_boxes()
    m.MessageBox("the text", "the caption", 0)
    m.MessageBox(nil, nil, 0)
    m.MessageBoxW("wide text", 0)
    test.expect_report("const char*, const char*, unsigned", function() m.MessageBox("t", "c") end)
    test.expect_report("", function() m.MessageBoxW("t") end)
end
