-- Vectors, rectangles, polygons, matrices and locations seen from scripts.
-- Each test_ function raises an error on the first check that fails; a report
-- it does not expect fails it too.

local m = qv.misc
local FV, IV = m.FloatVector, m.IntVector

local function v2(v) return v.X .. "," .. v.Y end
local function r4(r) return r.X .. "," .. r.Y .. "," .. r.Width .. "," .. r.Height end
local function near(a, b, label, tolerance)
    if math.abs(a - b) > (tolerance or 1e-5) then error((label or "") .. ": expected " .. b .. ", got " .. a, 2) end
end
local function near_v(v, x, y, label)
    near(v.X, x, (label or "") .. " x")
    near(v.Y, y, (label or "") .. " y")
end
local function poly(p) local t = {} for i = 0, 3 do t[#t + 1] = v2(p.Point(i)) end return table.concat(t, " ") end
local function square(x0, y0, x1, y1)
    return m.Poly4FromPoints(FV(x0, y0), FV(x1, y0), FV(x1, y1), FV(x0, y1))
end

function test_vector_basics()
    local v = FV(3, 4)
    test.eq(v.ModSqr(), 25, "ModSqr")
    test.eq(m.CalculateFloatVectorModule(v), 5, "module")
    test.eq(v.Dot(v), 25, "Dot with itself")
    test.eq(v2(-v), "-3,-4", "unary minus")
    test.eq(v2(-IV(3, -4)), "-3,4", "int unary minus")
    test.eq(v2(FV(1, 1) * 2), "2,2", "times a number")
    test.eq(m.CalculateFloatVectorModule(IV(6, 8)), 10, "module of an IntVector through conversion")
    test.eq(v2(IV(FV(-1.7, 2.7))), "-1,2", "IntVector from FloatVector truncates")
    test.eq(v2(FV(IV(1, 2))), "1,2", "FloatVector from IntVector")
    test.eq(FV(0.1, 0).X, 0.10000000149011612, "single precision")
    test.eq(IV(1, 2).Dot(FV(0.5, 0.5)), 1, "int Dot with float truncates 1.5")
    test.eq(FV(1, 2).Dot(IV(3, 4)), 11, "float Dot with int")
end

-- Mixed int/float sums and differences, and the integer scalar operators.
function test_vector_arithmetic_table()
    test.cases({
        {"int + float 0.5", function() return IV(1, 1) + FV(0.5, 0.5) end, "1,1"},
        {"int + float -1.5", function() return IV(1, 1) + FV(-1.5, 0) end, "0,1"},
        {"int - float truncates first", function() return IV(1, 1) - FV(0.5, 0.5) end, "1,1"},
        {"zero - float", function() return IV(0, 0) - FV(1.5, -1.5) end, "-1,1"},
        {"float + int stays float", function() return FV(1, 2) + IV(3, 4) end, "4,6"},
        {"int + float gives int", function() return IV(3, 4) + FV(1.5, 2.5) end, "4,6"},
        {"float - int", function() return FV(1.5, 2) - IV(1, 1) end, "0.5,1"},
        {"int / 2", function() return IV(7, -7) / 2 end, "3,-3"},
        {"int * 2.9", function() return IV(3, 3) * 2.9 end, "6,6"},
        {"int / 2.5", function() return IV(7, 7) / 2.5 end, "3,3"},
        {"float / 2", function() return FV(1, 3) / 2 end, "0.5,1.5"},
        {"int + int", function() return IV(1, 2) + IV(3, 4) end, "4,6"},
        {"int - int", function() return IV(1, 2) - IV(3, 5) end, "-2,-3"},
        {"int wraps", function() return IV(2147483647, 0) + IV(1, 0) end, "-2147483648,0"},
    }, function(c)
        test.eq(v2(test.expect_no_report(c[2])), c[3])
    end)
    -- Objects of two classes are never equal, so these tell the result's class.
    test.eq(IV(3, 4) + FV(1.5, 2.5) == IV(4, 6), true, "int plus float is an IntVector")
    test.eq(FV(1, 2) + IV(3, 4) == FV(4, 6), true, "float plus int is a FloatVector")
end

-- Dividing an IntVector by a divisor that truncates to 0 (or the smallest
-- integer by -1) is reported and gives nil; the process goes on.
function test_int_division_is_reported()
    test.cases({{0}, {0.5}, {-0.9}}, function(c)
        local r = test.expect_report("can't divide", function() return IV(1, 1) / c[1] end)
        test.eq(r, nil, "no result")
    end)
    test.eq(test.expect_report("can't divide", function() return IV(-2147483648, 4) / -1 end), nil, "min / -1")
    test.eq(v2(IV(-2147483647, 4) / -1), "2147483647,-4", "-1 otherwise fine")
    near_v(FV(1, -1) / 0, math.huge, -math.huge, "float by zero is IEEE")
end

function test_vector_equality_and_number_on_the_left()
    test.eq(FV(1, 2) == FV(1, 2), true, "float equal")
    test.eq(FV(1, 2) == FV(1, 3), false, "float unequal")
    test.eq(IV(1, 2) == IV(1, 2), true, "int equal")
    test.eq(test.expect_no_report(function() return FV(1, 2) == IV(1, 2) end), false, "mixed classes never equal")
    test.eq(test.expect_report("", function() return 2 * FV(1, 1) end), nil, "number on the left of *")
    test.eq(test.expect_report("", function() return 1 - IV(1, 1) end), nil, "number on the left of -")
    test.expect_report("", function() return FV() end)
end

function test_vector_properties()
    local v = FV(1, 2)
    v.X = true
    test.eq(v.X, 1, "true assigns 1")
    test.expect_report("can't convert a variable to assign", function() v.Y = "5" end)
    test.eq(v.Y, 2, "kept after a refused assignment")
    local n = IV(0, 0)
    n.X = -3.9
    test.eq(n.X, -3, "int property truncates")
end

function test_vector_matrix_transform()
    local t = m.FloatMatrix(1, 0, 0, 0, 1, 0, 10, 20, 1)
    test.eq(v2(FV(1, 0) * t), "11,20", "float vector")
    local i = IV(1, 0) * t
    test.eq(v2(i), "11,20", "int vector")
    test.eq(i == IV(11, 20), true, "stays an IntVector")
end

-- `read_only_vector` (declared by the test) hands out a read-only FloatVector (3, 4).
function test_read_only_vector()
    local ro = read_only_vector()
    test.eq(ro.ModSqr(), 25, "ModSqr")
    test.eq(ro.Dot(FV(1, 1)), 7, "Dot")
    test.eq(v2(ro), "3,4", "X and Y")
    test.eq(v2(-ro), "-3,-4", "unary minus")
    test.eq(v2(ro + FV(1, 1)), "4,5", "plus")
    test.eq(v2(ro - m.IntVector(1, 1)), "2,3", "minus")
    test.eq(v2(ro * 2), "6,8", "times")
    test.eq(v2(ro / 2), "1.5,2", "divided")
    test.eq(v2(ro * m.MatrixTranslation(1, 1)), "4,5", "times a matrix")
    test.eq(test.expect_no_report(function() return ro == FV(3, 4) end), true, "equal")
    test.expect_report("const", function() ro.X = 1 end)
    test.eq(ro.X, 3, "unchanged")
end

function test_rectangle_table()
    local a = m.FloatRect(0, 0, 10, 10)
    local b = m.FloatRect(10, 0, 5, 5)
    test.eq(a.IsIntersects(b), false, "edge-touching does not intersect")
    test.eq(r4(a.GetIntersection(b)), "10,0,0,5", "edge intersection")
    test.eq(r4(a.GetUnion(b)), "0,0,15,10", "union")
    test.eq(r4(a.GetIntersection(m.FloatRect(20, 20, 5, 5))), "0,0,0,0", "apart")
    test.cases({
        {0, 0, true}, {10, 5, false}, {9.5, 9.99, true}, {-0.01, 5, false}, {5, 10, false},
    }, function(c) test.eq(a.IsContains(c[1], c[2]), c[3]) end)
    test.eq(a.IsContains(a), true, "contains itself")
    test.eq(a.IsContains(m.FloatRect(2, 2, 8, 8)), true, "inner")
    test.eq(a.IsContains(m.FloatRect(2, 2, 9, 8)), false, "sticking out")
    local thin = m.FloatRect(5, 0, 0, 10)
    test.eq(thin.IsIntersects(a), true, "zero width inside intersects")
    test.eq(thin.IsContains(5, 5), false, "zero width holds no point")
    test.eq(r4(m.IntRect(5, 5, 1, 1).GetUnion(m.IntRect(0, 0, 0, 0))), "0,0,6,6", "union with the empty rectangle")
    test.eq(r4(m.FloatRect(FV(5, 1), FV(2, 7))), "2,1,3,6", "two float corners")
    test.eq(r4(m.IntRect(IV(3, 3), IV(3, 3))), "3,3,0,0", "two int corners")
    test.eq(r4(m.IntRect(m.FloatRect(1.9, -1.9, 3.5, 0.5))), "1,-1,3,0", "IntRect from FloatRect")
    test.eq(r4(m.FloatRect(m.IntRect(1, 2, 3, 4))), "1,2,3,4", "FloatRect from IntRect")
    test.eq(a.IsIntersects(m.IntRect(5, 5, 1, 1)), true, "IntRect argument converts")
    test.expect_report("", function() return a.IsIntersects(m.ShortRect(5, 5, 1, 1)) end)
    test.expect_report("", function() return m.FloatRect() end)
    test.expect_report("", function() return a.IsContains(1) end)
end

function test_short_rectangles_wrap()
    test.eq(r4(m.ShortRect(m.IntRect(70000, -40000, 1, 1))), "4464,25536,1,1", "low 16 bits")
    test.eq(r4(m.ShortRect(m.FloatRect(70000.7, -1.5, 1, 1))), "4464,-1,1,1", "float truncated, then low 16 bits")
    test.eq(r4(m.ShortRect(70000, 0, 1, 1)), "4464,0,1,1", "numbers to short")
    local s = m.ShortRect(0, 0, 1, 1)
    s.Width = 40000
    test.eq(s.Width, -25536, "assigned 40000")
    -- Tests compare at full width; intersection and union wrap in 16 bits.
    local big = m.ShortRect(32000, 0, 1000, 10)
    test.eq(big.IsContains(32500, 5), true, "point beyond 32767 on the right edge sum")
    test.eq(big.IsIntersects(m.ShortRect(32500, 0, 10, 10)), true, "overlap near the top of the range")
    -- The right edge 33000 wraps to -32536, so the other rectangle's edge wins.
    test.eq(r4(big.GetUnion(m.ShortRect(0, 0, 1, 1))), "0,0,1,10", "union wraps")
    local missing = test.reports()
    local r = m.ShortRect(FV(1, 1), FV(2, 2))
    test.eq(r, nil, "two corners never construct")
    local got = test.reports()
    test.eq(#got >= 2, true, "class missing, then no match")
    test.eq(string.find(got[1], "can't find generic class", 1, true) ~= nil, true, got[1])
    test.eq(#missing, 0)
end

function test_rectangle_equality()
    test.eq(m.FloatRect(1, 2, 3, 4) == m.FloatRect(1, 2, 3, 4), true, "equal")
    test.eq(m.FloatRect(1, 2, 3, 4) == m.FloatRect(1, 2, 3, 5), false, "unequal")
    test.eq(m.FloatRect(1, 2, 3, 4) == m.IntRect(1, 2, 3, 4), false, "other class")
    test.eq(m.ShortRect(1, 2, 3, 4) == m.ShortRect(1, 2, 3, 4), true, "short equal")
    test.eq(m.IntRect(1, 2, 3, 4) == m.IntRect(1, 2, 3, 4), true, "int equal")
end

-- `read_only_rect` (declared by the test) hands out a read-only FloatRect (1, 2, 3, 4).
function test_read_only_rectangle()
    local ro = read_only_rect()
    test.eq(test.expect_no_report(function() return ro == m.FloatRect(1, 2, 3, 4) end), true, "on the left")
    test.eq(test.expect_no_report(function() return m.FloatRect(1, 2, 3, 4) == ro end), true, "on the right")
    test.eq(ro == m.FloatRect(1, 2, 3, 5), false, "unequal")
    test.eq(ro.IsContains(1, 2), true, "methods work")
    test.eq(r4(ro.GetUnion(m.FloatRect(0, 0, 1, 1))), "0,0,4,6", "union")
    test.expect_report("const", function() ro.X = 5 end)
    test.eq(ro.X, 1, "unchanged")
end

function test_polygons()
    local p = m.Poly4FromRect(m.FloatRect(10, 20, 30, 40))
    test.eq(poly(p), "10,20 40,20 40,60 10,60", "corners in order")
    test.eq(r4(p.GetBoundingRect()), "10,20,30,40", "bounding rectangle")
    local sq = square(0, 0, 2, 2)
    test.cases({{0, 0, false}, {1, 0, false}, {1, 1, true}, {2, 1, false}}, function(c)
        test.eq(sq.IsContains(c[1], c[2]), c[3], "square")
        test.eq(square(2, 2, 0, 0).IsContains(c[1], c[2]), c[3], "reversed")
    end)
    local q = m.Poly4()
    q.Point(0).X = 5
    test.eq(poly(q), "5,0 0,0 0,0 0,0", "Point is a reference")
    local ones = m.Poly4FromPoints(FV(1, 1), FV(1, 1), FV(1, 1), FV(1, 1))
    ones.Scale(2, 3)
    test.eq(poly(ones), "2,3 2,3 2,3 2,3", "Scale about the origin")
    test.eq(poly(sq * 2), "0,0 4,0 4,4 0,4", "times a number")
    test.eq(poly(sq + FV(1, 2)), "1,2 3,2 3,4 1,4", "plus a float vector")
    test.eq(poly(sq + IV(1, 2)), "1,2 3,2 3,4 1,4", "plus an int vector")
    test.eq(poly(sq - IV(1, 2)), "-1,-2 1,-2 1,0 -1,0", "minus a vector")
    test.eq(poly(sq), "0,0 2,0 2,2 0,2", "operand unchanged")
    test.eq(sq == square(0, 0, 2, 2.001), true, "within 0.001")
    test.eq(sq == square(0, 0, 2, 2.002), false, "0.002 apart")
    test.eq(sq == m.Poly4FromPoints(FV(2, 0), FV(2, 2), FV(0, 2), FV(0, 0)), false, "other start")
    test.eq(square(0, 0, 10, 10).IsIntersects(square(2, 2, 4, 4)), true, "inner square")
    test.eq(square(2, 2, 4, 4).IsIntersects(square(0, 0, 10, 10)), true, "outer square")
    test.eq(square(0, 0, 2, 2).IsIntersects(square(2, 0, 4, 2)), false, "shared edge")
    test.eq(square(0, 0, 2, 2).IsIntersects(square(1, 1, 3, 3)), true, "crossing")
    local turned = m.Poly4FromPoints(FV(1, 0), FV(1, 0), FV(1, 0), FV(1, 0)) * m.MatrixRotation(math.pi / 2)
    near_v(turned.Point(3), 0, 1, "rotated a quarter")
    test.expect_report("", function() return 2 * sq end)
    test.expect_report("", function() return FV(1, 1) + sq end)
    near_v(m.Poly4ConvertToAbsPos(sq, FV(1, 1)), 2, 2, "absolute of (1, 1)")
    near_v(m.Poly4ConvertToLocalPos(sq, FV(1, 0.5)), 0.5, 0.25, "local")
end

-- `read_only_poly` (declared by the test) hands out the read-only square (0, 0)-(2, 2).
function test_read_only_polygon()
    local ro = read_only_poly()
    test.eq(poly(ro), "0,0 2,0 2,2 0,2", "corners readable")
    test.eq(ro.IsContains(1, 1), true, "const methods work")
    test.eq(r4(ro.GetBoundingRect()), "0,0,2,2", "bounding rectangle")
    test.expect_report("const", function() ro.Point(0).X = 5 end)
    test.expect_report("", function() ro.Scale(2, 2) end)
    test.eq(test.expect_report("", function() return ro + FV(1, 1) end), nil, "no operator on the left")
    test.eq(test.expect_report("", function() return ro * 2 end), nil, "no product on the left")
    test.eq(poly(ro), "0,0 2,0 2,2 0,2", "unchanged")
    test.eq(poly(m.Poly4(ro) + FV(1, 1)), "1,1 3,1 3,3 1,3", "a copy computes")
end

-- A corner handed out by Point keeps its polygon alive; indices are checked.
function test_point_references()
    local pt = m.Poly4FromRect(m.FloatRect(1, 2, 3, 4)).Point(0)
    test.collect()
    test.eq(v2(pt), "1,2", "kept after the polygon's collection")
    pt.X = 7
    test.eq(pt.X, 7, "still writable")
    local p = m.Poly4()
    test.eq(test.expect_report("out of range", function() return p.Point(4) end), nil, "index 4")
    test.eq(test.expect_report("out of range", function() return p.Point(-1) end), nil, "index -1")
    local l = m.Location(square(0, 0, 2, 2))
    local pos = l.Pos
    local contour = l.Contour
    l = nil
    test.collect()
    test.eq(v2(pos), "1,1", "Pos kept alive")
    test.eq(v2(contour.Point(2)), "1,1", "Contour kept alive")
end

function test_matrices()
    local id = m.FloatMatrix()
    test.eq(id.Elem(0, 0) .. id.Elem(1, 1) .. id.Elem(2, 2) .. id.Elem(0, 1) .. id.Elem(2, 0), "11100", "new matrix is the identity")
    local t = m.MatrixTranslation(5, 7)
    test.eq(t.Elem(2, 0), 5, "translation x")
    test.eq(t.Elem(2, 1), 7, "translation y")
    test.eq(m.MatrixScale(2, 3).Elem(1, 1), 3, "scale")
    test.cases({m.MatrixIdentity(), m.MatrixRotation(0.3), m.MatrixRotation(0.3, 1, 2), m.MatrixTranslation(1, 2),
                m.MatrixScale(2, 3), m.MatrixScale(2, 3, 4, 5)}, function(c) test.eq(c.Elem(2, 2), 1) end)
    test.eq(test.expect_report("out of range", function() return id.Elem(3, 0) end), 0, "row 3")
    test.eq(test.expect_report("out of range", function() return id.Elem(0, 3) end), 0, "column 3")
    -- The product of two matrices: left acts first.
    local a = m.FloatMatrix(1, 2, 0, 3, 4, 0, 5, 6, 1)
    local b = m.FloatMatrix(0, 1, 0, 1, 0, 0, 2, 3, 1)
    local ab = a * b
    local expected = {2, 1, 0, 4, 3, 0, 8, 8, 1}
    for k = 0, 8 do test.eq(ab.Elem(math.floor(k / 3), k % 3), expected[k + 1], "product element " .. k) end
    local sq = square(0, 0, 2, 1)
    test.eq(sq * ab == (sq * a) * b, true, "polygon times product")
    test.eq((a + b).Elem(2, 1), 9, "sum")
    test.eq((a - b).Elem(0, 1), 1, "difference")
    test.eq((-a).Elem(1, 0), -3, "negation")
    test.eq((a * 2).Elem(1, 1), 8, "times number")
    test.eq((a / 2).Elem(0, 1), 1, "divided")
    local inv = m.MatrixInvert(a) * a
    for k = 0, 8 do near(inv.Elem(math.floor(k / 3), k % 3), (k % 4 == 0) and 1 or 0, "inverse element " .. k, 1e-4) end
    local z = m.MatrixInvert(m.FloatMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0))
    test.eq(z.Elem(0, 0) ~= z.Elem(0, 0), true, "zeros invert to NaN")
    -- A rotation or a scale about a point keeps that point.
    near_v(FV(3, -2) * m.MatrixRotation(1.1, 3, -2), 3, -2, "rotation keeps its centre", 1e-4)
    near_v(FV(3, -2) * m.MatrixScale(4, 5, 3, -2), 3, -2, "scale keeps its centre")
    test.expect_report("", function() return 2 * a end)
end

function test_locations()
    local l = m.Location(square(0, 0, 2, 2))
    test.eq(v2(l.Pos), "1,1", "square -> Pos (1, 1)")
    test.eq(poly(l.Contour), "-1,-1 1,-1 1,1 -1,1", "contour")
    test.eq(l.Angle, 0, "angle")
    test.eq(l.GetPoly() == square(0, 0, 2, 2), true, "placed polygon is the square")
    test.eq(l.IsContains(FV(1, 1)), true, "centre inside")
    local same = m.Location(m.Poly4FromPoints(FV(3, 4), FV(3, 4), FV(3, 4), FV(3, 4)))
    test.eq(v2(same.Pos), "0,0", "parallel diagonals")
    test.eq(poly(same.Contour), "3,4 3,4 3,4 3,4", "contour equals the points")
    local turned = m.Location(FV(10, 10), m.Poly4FromPoints(FV(1, 0), FV(1, 0), FV(1, 0), FV(1, 0)), math.pi / 2)
    near_v(turned.GetPoly().Point(0), 10, 11, "turned point")
    l.Scale(2, 2)
    test.eq(poly(l.Contour), "-2,-2 2,-2 2,2 -2,2", "scaled contour")
    test.eq(v2(l.Pos), "1,1", "Pos kept")
    l.Pos = FV(11, 1)
    test.eq(poly(l.GetPoly()), "9,-1 13,-1 13,3 9,3", "moved by the change of Pos")
    l.Pos.X = 1
    test.eq(v2(l.Pos), "1,1", "a reference changes the location")
    local g = l.GetPoly()
    near_v(l.GetAbsPos(FV(0, 0)), g.Point(0).X, g.Point(0).Y, "abs of (0, 0)")
    near_v(l.GetAbsPos(FV(1, 1)), g.Point(2).X, g.Point(2).Y, "abs of (1, 1)")
    test.eq(v2(l.GetPolyPos(g.Point(1))), "1,0", "corner snaps")
    l.Contour = square(0, 0, 1, 1)
    test.eq(poly(l.Contour), "0,0 1,0 1,1 0,1", "assigned contour")
    test.expect_report("can't convert a variable to assign", function() l.Angle = "x" end)
    test.expect_report("can't convert a variable to assign", function() l.Pos = 5 end)
    l.Angle = true
    test.eq(l.Angle, 1, "boolean angle")
end
