-- Fixed strings seen from scripts. Each test_ function raises an error on the
-- first check that fails; a report it does not expect fails it too.

local classes = {
    {qv.StringA24, 23}, {qv.StringA32, 31}, {qv.StringA40, 39}, {qv.StringA56, 55},
    {qv.StringA88, 87}, {qv.StringA120, 119}, {qv.StringW28, 27}, {qv.StringW60, 59},
    {qv.StringW124, 123},
}

function test_empty_and_longest()
    for _, c in ipairs(classes) do
        local class, longest = c[1], c[2]
        local e = class()
        test.eq(e.empty(), true, "empty")
        test.eq(e.c_str(), "", "empty c_str")
        test.eq(tostring(e), "", "empty tostring")
        local full = string.rep("q", longest)
        local s = class(full)
        test.eq(s.empty(), false, "full empty")
        test.eq(s.c_str(), full, "longest text kept")
        test.eq(tostring(s), full, "longest tostring")
    end
    test.eq(#qv.StringA24(string.rep("x", 23)).c_str(), 23, "StringA24 holds 23")
end

-- Texts longer than a class holds are cut to it, also when joined.
function test_long_texts_are_cut()
    local hundred = string.rep("abcdefghij", 10)
    test.eq(qv.StringA24(hundred).c_str(), hundred:sub(1, 23), "100 characters in a StringA24")
    test.eq(qv.StringA88(hundred).c_str(), hundred:sub(1, 87), "100 characters in a StringA88")
    test.eq(qv.StringW60(hundred).c_str(), hundred:sub(1, 59), "100 characters in a StringW60")
    local long = string.rep("abcdefghij", 13) -- longer than every class holds
    for _, c in ipairs(classes) do
        local class, longest = c[1], c[2]
        test.eq(class(long).c_str(), long:sub(1, longest), "constructed")
        test.eq((class("AB") + long).c_str(), ("AB" .. long):sub(1, longest), "joined")
        test.eq((class(long) + class(long)).c_str(), long:sub(1, longest), "joined two full")
        local last = long:sub(longest, longest)
        test.eq(class(long).find(last, longest - 1), longest - 1, "the last character kept")
        test.eq(class(long).find("a", longest + 1), 4294967295, "nothing past the cut")
    end
end

function test_find()
    local miss = 4294967295
    for _, class in ipairs{qv.StringA24, qv.StringA88, qv.StringW28, qv.StringW124} do
        local s = class("abcb")
        local cases = {
            {"b", 0, 1}, {"b", 2, 3}, {"b", 4, miss}, {"zz", 0, miss}, {"", 2, 2},
            {"cb", 0, 2}, {"abcbx", 0, miss}, {"b", 5, miss}, {"b", -1, miss}, {"", 4, 4},
        }
        for _, case in ipairs(cases) do
            test.eq(s.find(case[1], case[2]), case[3], "find '" .. case[1] .. "' from " .. case[2])
        end
        test.eq(class("").find("", 0), 0, "empty in empty")
        test.eq(class("").find("a", 0), miss, "a in empty")
    end
end

function test_zero_bytes_end_the_text()
    local s = qv.StringA24("ab\0cd")
    test.eq(s.c_str(), "ab", "text before the zero byte")
    test.eq(s.find("b\0zz", 0), 1, "pattern before the zero byte")
    test.eq(s == qv.StringA24("ab"), true, "equal to the text before the zero byte")
end

function test_join()
    for _, class in ipairs{qv.StringA24, qv.StringW60} do
        local a, b = class("left"), class("right")
        local sum = a + b
        test.eq(sum.c_str(), "leftright", "object + object")
        test.eq(sum == class("leftright"), true, "result of the same class")
        test.eq(a.c_str() .. b.c_str(), "leftright", "operands unchanged")
        test.eq((a + "x").c_str(), "leftx", "object + text")
        test.eq(("x" + a).c_str(), "xleft", "text + object")
        test.eq(((a + "x") + "y").c_str(), "leftxy", "chained")
        test.eq((a + nil).c_str(), "left", "object + nil")
    end
end

function test_equality()
    test.eq(qv.StringA88("same") == qv.StringA88("same"), true, "same text")
    test.eq(qv.StringA88("same") == qv.StringA88("other"), false, "different text")
    test.eq(qv.StringA88("same") ~= qv.StringA88("sam"), true, "prefix")
    test.eq(qv.StringA88("a") == "a", false, "object and Lua string")
    test.eq(qv.StringA24("a") == qv.StringA32("a"), false, "two classes")
    test.eq(qv.StringW28("wide") == qv.StringW28("wide"), true, "wide")
end

function test_concat_operator_raises()
    local ok, message = pcall(function() return qv.StringA24("a") .. "x" end)
    test.eq(ok, false, "'..' fails")
    test.eq(message:find("attempt to concatenate a userdata value", 1, true) ~= nil, true, "Lua's own error: " .. tostring(message))
end

-- Each of these is reported once by the binding and yields nothing.
function test_unmatched_operands()
    local a = qv.StringA24("a")
    local operands = "const qv.StringA24&, const qv.StringA24&"
    test.eq(test.expect_report(operands, function() return a + 5 end), nil, "object + number")
    test.eq(test.expect_report(operands, function() return a + true end), nil, "object + boolean")
    test.eq(test.expect_report(operands, function() return a + qv.StringA32("b") end), nil, "two classes")
    test.eq(test.expect_report("qv.StringA24(const char*)", qv.StringA24, 5), nil, "number to the constructor")
    test.eq(a.c_str(), "a", "the operand is unchanged")
end

function test_nil_text()
    test.eq(qv.StringA24(nil).empty(), true, "nil constructs the empty string")
    test.eq(qv.StringA24("abc").find(nil, 1), 1, "nil pattern is the empty one")
end
