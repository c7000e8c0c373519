-- The property tree seen from scripts. Each test_ function raises an error on
-- the first check that fails; the C++ side counts the reports.

local G = qv.core.CSettingsGroup
local Ptr = qv.core.SettingsGroupPtrT

local function check(value, wanted, what)
    if value ~= wanted then
        error(what .. ": got " .. tostring(value) .. ", wanted " .. tostring(wanted), 2)
    end
end

local function ids(group)
    local list = {}
    local child = group.GetFirstChildRef()
    while child ~= nil do
        list[#list + 1] = child.GetId().c_str()
        child = child.GetNextSiblingRef()
    end
    return table.concat(list, ",")
end

-- FIXTURE: the path of tests/qv/core/data/bind_settings.xml.
function test_load_with_named_object()
    local settings = qv.core.CSettings()
    check(settings.LoadXmlDirect(FIXTURE), true, "loaded")
    local root = settings.GetChild("root_group", false)
    check(root.GetId().c_str(), "root_group", "root id")
    check(root.EnumAttributes(), 1, "one value")
    check(root.GetAttribute(0).c_str(), "answer", "its key")
    check(root.GetValue("answer").c_str(), "42", "its value")
    -- The named object made no group: its child joined the enclosing group under the name.
    check(root.GetChildRef("NAMED_OBJECT", true), nil, "no group for the named object")
    local hero = root.GetNamedChild("hero", false)
    check(hero.GetId().c_str(), "inner", "named child")
    check(hero.GetValue("kind").c_str(), "knight", "named child's value")
    check(hero.IsValue("ignored"), false, "the named object's other attributes are ignored")
    check(ids(root), "inner,item,item,box", "children in document order")
    check(root.EnumChildren(""), 4, "all children")
    check(root.EnumChildren("item"), 2, "children with an id")
    -- A second file lands beside the first.
    check(settings.LoadXmlDirect(FIXTURE), true, "loaded again")
    check(settings.EnumChildren("root_group"), 2, "side by side")
end

function test_failed_loads_keep_the_tree()
    local settings = qv.core.CSettings()
    check(settings.LoadXmlDirect(FIXTURE), true, "loaded")
    check(settings.LoadXmlDirect(FIXTURE .. ".missing"), false, "missing file")
    check(settings.LoadXmlDirect(BROKEN), false, "broken file")
    check(settings.LoadXml("no/such/file.xml"), false, "missing pack file")
    check(settings.EnumChildren(""), 1, "nothing added")
    check(settings.GetChild("root_group", false).GetValue("answer").c_str(), "42", "nothing lost")
end

function test_ref_and_plain_lookups()
    local settings = qv.core.CSettings()
    settings.LoadXmlDirect(FIXTURE)
    local root = settings.GetChild("root_group", false)
    check(root.GetChildRef("nothing", false), nil, "Ref form: nil")
    local empty = root.GetChild("nothing", false)
    check(empty ~= nil, true, "plain form: a group")
    check(empty.GetId().empty(), true, "empty id")
    check(empty.EnumChildren(""), 0, "no children")
    check(empty.EnumAttributes(), 0, "no values")
    check(empty.GetValue("answer").c_str(), "", "empty value")
    check(empty.GetAttribute(0).c_str(), "", "no key")
    check(empty.GetFirstChildRef(), nil, "no first child")
    check(empty.GetNextSiblingRef(), nil, "no sibling")
    check(root.GetChild("a", false).GetChild("b", false).GetValue("c").c_str(), "", "a chain ends in an empty text")
    for _, pair in ipairs{
        {root.GetNamedChildRef("nobody", false), root.GetNamedChild("nobody", false)},
        {root.GetChildByAttributeRef("item", "id", "9", true), root.GetChildByAttribute("item", "id", "9", true)},
        {empty.GetFirstChildRef(), empty.GetFirstChild()},
        {empty.GetNextSiblingRef(), empty.GetNextSibling()},
    } do
        check(pair[1], nil, "Ref form")
        check(pair[2].GetId().empty(), true, "plain form")
    end
end

function test_recursive_lookups()
    local settings = qv.core.CSettings()
    settings.LoadXmlDirect(FIXTURE)
    local root = settings.GetChild("root_group", false)
    check(root.GetChildByAttributeRef("item", "id", "deep", false), nil, "a grandchild is not a child")
    local deep = root.GetChildByAttributeRef("item", "id", "deep", true)
    check(deep ~= nil and deep.GetValue("id").c_str(), "deep", "found below")
    -- Depth first, parents before their children: the grandchild under item 2 comes before box's.
    check(root.GetChildByAttribute("item", "id", "deep", 1).GetValue("where").c_str(), "under_item", "the first one reached")
    check(root.GetChildRef("box", false).GetChildByAttribute("item", "id", "deep", false).GetValue("where").c_str(), "under_box", "box's")
    check(root.GetChildRef("item", true).GetValue("id").c_str(), "1", "first match wins")
    check(root.GetChildRef("box", false).GetChildRef("item", 0).GetValue("where").c_str(), "under_box", "a number for the flag")
end

function test_values_sorted_with_duplicates()
    local g = G("values")
    g.AddValue("b", "2")
    g.AddValue("a", "1")
    g.AddValue("ab", "12")
    check(g.EnumAttributes(), 3, "three")
    check(g.GetAttribute(0).c_str() .. "," .. g.GetAttribute(1).c_str() .. "," .. g.GetAttribute(2).c_str(), "a,ab,b", "sorted")
    check(g.GetAttribute(3) ~= nil, true, "out of range: not nil")
    check(g.GetAttribute(3).c_str(), "", "out of range: empty")
    check(g.GetAttribute(-1).c_str(), "", "negative index: empty")
    check(g.GetValue("ab").c_str(), "12", "value")
    check(g.IsValue("c"), false, "missing key")
    local twice = G("twice")
    twice.AddValue("k", "one")
    twice.AddValue(qv.StringA88("k"), std.string("two"))
    check(twice.EnumAttributes(), 2, "both kept")
    check(twice.GetAttribute(0).c_str() .. twice.GetAttribute(1).c_str(), "kk", "one key twice")
    local v = twice.GetValue("k").c_str()
    check(v == "one" or v == "two", true, "one of them")
end

function test_identifiers_are_read_only_fixed_strings()
    local g = G("group_id")
    local id = g.GetId()
    check(id.c_str(), "group_id", "c_str")
    check(tostring(id), "group_id", "tostring")
    check(id.empty(), false, "empty")
    check(id.find("_", 0), 5, "find")
    check((id + "!").c_str(), "group_id!", "+")
    check(id == qv.StringA88("group_id"), true, "==")
    check(G(string.rep("n", 100)).GetId().c_str(), string.rep("n", 87), "an id longer than 87 characters is cut")
end

-- Groups a script builds become part of a tree and outlive the script's values.
function test_adding_children()
    local root = G("root")
    do
        local g = G("unwrapped")
        g.AddValue("k", "v")
        root.AddChild(g, "plain")
        local w = G("wrapped")
        local p = Ptr(w)
        check(p.get().GetId().c_str(), "wrapped", "get")
        root.AddChild(p, "")
        local s = qv.core.CSettings()
        s.AddValue("root", "yes")
        root.AddChild(s, "settings")
        local held = G("held")
        root.AddChild(Ptr(held), "held")
    end
    collectgarbage()
    collectgarbage()
    check(root.EnumChildren(""), 4, "all four kept")
    check(ids(root), "unwrapped,wrapped,", "a child with an empty id ends the walk")
    check(root.GetNamedChild("plain", false).GetValue("k").c_str(), "v", "the unwrapped group lives on")
    check(root.GetNamedChild("settings", false).GetValue("root").c_str(), "yes", "a root added as a child")
    check(root.GetNamedChildRef("wrapped", false), nil, "no name, no index entry")
    check(Ptr(nil).get(), nil, "an empty pointer")
    -- Removing: only a direct child, by identity.
    local held = root.GetNamedChildRef("held", false)
    root.RemoveChild(G("held"))
    root.RemoveChild(root.GetNamedChild("plain", false).GetFirstChild())
    check(root.EnumChildren(""), 4, "nothing removed")
    root.RemoveChild(held)
    check(root.EnumChildren(""), 3, "removed")
    check(root.GetNamedChildRef("held", false), nil, "and its name")
    collectgarbage()
end

function test_copy_keeps_old_children_in_front()
    local src = G("src")
    src.AddValue("s", "1")
    local a = G("a")
    a.AddValue("deep", "yes")
    a.AddChild(G("a1"), "")
    src.AddChild(a, "na")
    src.AddChild(G("b"), "")
    local dst = G("dst")
    dst.AddValue("old", "x")
    dst.AddChild(G("keep"), "")
    src.CopyTo(dst)
    check(dst.GetId().c_str(), "src", "id copied")
    check(ids(dst), "keep,a,b", "old children first")
    check(dst.IsValue("old"), false, "old values gone")
    check(dst.GetValue("s").c_str(), "1", "values copied")
    check(dst.GetNamedChild("na", false).GetValue("deep").c_str(), "yes", "names and subtrees copied")
    check(ids(dst.GetNamedChild("na", false)), "a1", "grandchildren copied")
    -- A read-only group copies too.
    local target = G("t")
    dst.GetNamedChild("na", false).CopyTo(target)
    check(target.GetId().c_str(), "a", "from a read-only group")
    check(ids(src), "a,b", "the source is unchanged")
end

-- Each of these is refused with one report and changes nothing.
function test_refusals()
    local a = G("a")
    local b = G("b")
    a.AddChild(b, "")
    local c = G("c")
    b.AddChild(c, "")
    local p = Ptr(G("p"))
    local loose = Ptr(G("loose"))

    a.AddChild(Ptr(nil), "x")      -- 1 empty pointer
    a.AddChild(nil, "x")           -- 2 nil
    b.AddChild(a, "")              -- 3 a cycle through the parent
    c.AddChild(a, "")              -- 4 a cycle further down
    a.AddChild(a, "")              -- 5 itself
    a.CopyTo(a)                    -- 6 a copy onto itself
    a.CopyTo(c)                    -- 7 a copy into its own subtree
    a.AddChild(p, "")
    b.AddChild(p, "")              -- 8 a group of a tree
    a.AddChild(loose.get(), "")    -- 9 a group the script does not own
    a.GetChild("b", false).AddValue("k", "v") -- 10 a read-only group: no overload
    local empty = a.GetChild("none", false)
    __const(empty, false)
    empty.AddValue("k", "v")       -- 11 the shared empty group stays read-only
    check(a.GetChild("other", false).IsValue("k"), false, "the shared empty group is unchanged")
    check(ids(a), "b,p", "a unchanged")
    check(ids(b), "c", "b unchanged")
    check(ids(c), "", "c unchanged")
    check(b.IsValue("k"), false, "no value added")
    a.AddChild(loose, "")
    check(ids(a), "b,p,loose", "the pointer itself is accepted")
end

function test_a_group_is_adopted_once()
    local g = G("g")
    local p = Ptr(g)
    local ok, message = pcall(function() return Ptr(g) end)
    check(ok, false, "a second pointer to one group")
    check(message:find("that Lua does not own", 1, true) ~= nil, true, "reason: " .. tostring(message))
    ok = pcall(function() return Ptr(p.get()) end)
    check(ok, false, "a pointer to a pointer's group")
    local root = G("root")
    root.AddChild(p, "")
    ok = pcall(function() return Ptr(root.GetFirstChildRef()) end)
    check(ok, true, "a read-only group matches no constructor (reported, not raised)")
    check(root.EnumChildren(""), 1, "tree unchanged")
end
