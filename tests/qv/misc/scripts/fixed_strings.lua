-- Fixed strings seen from scripts. Each test_ function raises an error on the
-- first check that fails; the C++ side counts the reports.

local classes = {
    {qv.StringA24, 23}, {qv.StringA32, 31}, {qv.StringA40, 39}, {qv.StringA56, 55},
    {qv.StringA88, 87}, {qv.StringA120, 119}, {qv.StringW28, 27}, {qv.StringW60, 59},
    {qv.StringW124, 123},
}

local function check(value, wanted, what)
    if value ~= wanted then
        error(what .. ": got " .. tostring(value) .. ", wanted " .. tostring(wanted), 2)
    end
end

function test_empty_and_longest()
    for _, c in ipairs(classes) do
        local class, longest = c[1], c[2]
        local e = class()
        check(e.empty(), true, "empty")
        check(e.c_str(), "", "empty c_str")
        check(tostring(e), "", "empty tostring")
        local full = string.rep("q", longest)
        local s = class(full)
        check(s.empty(), false, "full empty")
        check(s.c_str(), full, "longest text kept")
        check(tostring(s), full, "longest tostring")
    end
    check(#qv.StringA24(string.rep("x", 23)).c_str(), 23, "StringA24 holds 23")
end

-- Texts longer than a class holds are cut to it, also when joined.
function test_long_texts_are_cut()
    local hundred = string.rep("abcdefghij", 10)
    check(qv.StringA24(hundred).c_str(), hundred:sub(1, 23), "100 characters in a StringA24")
    check(qv.StringA88(hundred).c_str(), hundred:sub(1, 87), "100 characters in a StringA88")
    check(qv.StringW60(hundred).c_str(), hundred:sub(1, 59), "100 characters in a StringW60")
    local long = string.rep("abcdefghij", 13) -- longer than every class holds
    for _, c in ipairs(classes) do
        local class, longest = c[1], c[2]
        check(class(long).c_str(), long:sub(1, longest), "constructed")
        check((class("AB") + long).c_str(), ("AB" .. long):sub(1, longest), "joined")
        check((class(long) + class(long)).c_str(), long:sub(1, longest), "joined two full")
        local last = long:sub(longest, longest)
        check(class(long).find(last, longest - 1), longest - 1, "the last character kept")
        check(class(long).find("a", longest + 1), 4294967295, "nothing past the cut")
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
            check(s.find(case[1], case[2]), case[3], "find '" .. case[1] .. "' from " .. case[2])
        end
        check(class("").find("", 0), 0, "empty in empty")
        check(class("").find("a", 0), miss, "a in empty")
    end
end

function test_zero_bytes_end_the_text()
    local s = qv.StringA24("ab\0cd")
    check(s.c_str(), "ab", "text before the zero byte")
    check(s.find("b\0zz", 0), 1, "pattern before the zero byte")
    check(s == qv.StringA24("ab"), true, "equal to the text before the zero byte")
end

function test_join()
    for _, class in ipairs{qv.StringA24, qv.StringW60} do
        local a, b = class("left"), class("right")
        local sum = a + b
        check(sum.c_str(), "leftright", "object + object")
        check(sum == class("leftright"), true, "result of the same class")
        check(a.c_str() .. b.c_str(), "leftright", "operands unchanged")
        check((a + "x").c_str(), "leftx", "object + text")
        check(("x" + a).c_str(), "xleft", "text + object")
        check(((a + "x") + "y").c_str(), "leftxy", "chained")
        check((a + nil).c_str(), "left", "object + nil")
    end
end

function test_equality()
    check(qv.StringA88("same") == qv.StringA88("same"), true, "same text")
    check(qv.StringA88("same") == qv.StringA88("other"), false, "different text")
    check(qv.StringA88("same") ~= qv.StringA88("sam"), true, "prefix")
    check(qv.StringA88("a") == "a", false, "object and Lua string")
    check(qv.StringA24("a") == qv.StringA32("a"), false, "two classes")
    check(qv.StringW28("wide") == qv.StringW28("wide"), true, "wide")
end

function test_concat_operator_raises()
    local ok, message = pcall(function() return qv.StringA24("a") .. "x" end)
    check(ok, false, "'..' fails")
    check(message:find("attempt to concatenate a userdata value", 1, true) ~= nil, true, "Lua's own error: " .. tostring(message))
end

-- Each of these is reported once by the binding and yields nothing.
function test_unmatched_operands()
    check(qv.StringA24("a") + 5, nil, "object + number")
    check(qv.StringA24("a") + true, nil, "object + boolean")
    check(qv.StringA24("a") + qv.StringA32("b"), nil, "two classes")
    check(qv.StringA24(5), nil, "number to the constructor")
end

function test_nil_text()
    check(qv.StringA24(nil).empty(), true, "nil constructs the empty string")
    check(qv.StringA24("abc").find(nil, 1), 1, "nil pattern is the empty one")
end
