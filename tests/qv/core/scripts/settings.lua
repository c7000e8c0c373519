-- The property tree seen from scripts. Each test_ function raises an error on
-- the first check that fails; a report it does not expect fails it too.

local G = qv.core.CSettingsGroup
local Ptr = qv.core.SettingsGroupPtrT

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
    test.eq(settings.LoadXmlDirect(FIXTURE), true, "loaded")
    local root = settings.GetChild("root_group", false)
    test.eq(root.GetId().c_str(), "root_group", "root id")
    test.eq(root.EnumAttributes(), 1, "one value")
    test.eq(root.GetAttribute(0).c_str(), "answer", "its key")
    test.eq(root.GetValue("answer").c_str(), "42", "its value")
    -- The named object made no group: its child joined the enclosing group under the name.
    test.eq(root.GetChildRef("NAMED_OBJECT", true), nil, "no group for the named object")
    local hero = root.GetNamedChild("hero", false)
    test.eq(hero.GetId().c_str(), "inner", "named child")
    test.eq(hero.GetValue("kind").c_str(), "knight", "named child's value")
    test.eq(hero.IsValue("ignored"), false, "the named object's other attributes are ignored")
    test.eq(ids(root), "inner,item,item,box", "children in document order")
    test.eq(root.EnumChildren(""), 4, "all children")
    test.eq(root.EnumChildren("item"), 2, "children with an id")
    -- A second file lands beside the first.
    test.eq(settings.LoadXmlDirect(FIXTURE), true, "loaded again")
    test.eq(settings.EnumChildren("root_group"), 2, "side by side")
end

function test_failed_loads_keep_the_tree()
    local settings = qv.core.CSettings()
    test.eq(settings.LoadXmlDirect(FIXTURE), true, "loaded")
    test.eq(settings.LoadXmlDirect(FIXTURE .. ".missing"), false, "missing file")
    test.eq(settings.LoadXmlDirect(BROKEN), false, "broken file")
    test.eq(settings.LoadXml("no/such/file.xml"), false, "missing pack file")
    test.eq(settings.EnumChildren(""), 1, "nothing added")
    test.eq(settings.GetChild("root_group", false).GetValue("answer").c_str(), "42", "nothing lost")
end

function test_ref_and_plain_lookups()
    local settings = qv.core.CSettings()
    settings.LoadXmlDirect(FIXTURE)
    local root = settings.GetChild("root_group", false)
    test.eq(root.GetChildRef("nothing", false), nil, "Ref form: nil")
    local empty = root.GetChild("nothing", false)
    test.eq(empty ~= nil, true, "plain form: a group")
    test.eq(empty.GetId().empty(), true, "empty id")
    test.eq(empty.EnumChildren(""), 0, "no children")
    test.eq(empty.EnumAttributes(), 0, "no values")
    test.eq(empty.GetValue("answer").c_str(), "", "empty value")
    test.eq(empty.GetAttribute(0).c_str(), "", "no key")
    test.eq(empty.GetFirstChildRef(), nil, "no first child")
    test.eq(empty.GetNextSiblingRef(), nil, "no sibling")
    test.eq(root.GetChild("a", false).GetChild("b", false).GetValue("c").c_str(), "", "a chain ends in an empty text")
    for _, pair in ipairs{
        {root.GetNamedChildRef("nobody", false), root.GetNamedChild("nobody", false)},
        {root.GetChildByAttributeRef("item", "id", "9", true), root.GetChildByAttribute("item", "id", "9", true)},
        {empty.GetFirstChildRef(), empty.GetFirstChild()},
        {empty.GetNextSiblingRef(), empty.GetNextSibling()},
    } do
        test.eq(pair[1], nil, "Ref form")
        test.eq(pair[2].GetId().empty(), true, "plain form")
    end
end

function test_recursive_lookups()
    local settings = qv.core.CSettings()
    settings.LoadXmlDirect(FIXTURE)
    local root = settings.GetChild("root_group", false)
    test.eq(root.GetChildByAttributeRef("item", "id", "deep", false), nil, "a grandchild is not a child")
    local deep = root.GetChildByAttributeRef("item", "id", "deep", true)
    test.eq(deep ~= nil and deep.GetValue("id").c_str(), "deep", "found below")
    -- Depth first, parents before their children: the grandchild under item 2 comes before box's.
    test.eq(root.GetChildByAttribute("item", "id", "deep", 1).GetValue("where").c_str(), "under_item", "the first one reached")
    test.eq(root.GetChildRef("box", false).GetChildByAttribute("item", "id", "deep", false).GetValue("where").c_str(), "under_box", "box's")
    test.eq(root.GetChildRef("item", true).GetValue("id").c_str(), "1", "first match wins")
    test.eq(root.GetChildRef("box", false).GetChildRef("item", 0).GetValue("where").c_str(), "under_box", "a number for the flag")
end

function test_values_sorted_with_duplicates()
    local g = G("values")
    g.AddValue("b", "2")
    g.AddValue("a", "1")
    g.AddValue("ab", "12")
    test.eq(g.EnumAttributes(), 3, "three")
    test.eq(g.GetAttribute(0).c_str() .. "," .. g.GetAttribute(1).c_str() .. "," .. g.GetAttribute(2).c_str(), "a,ab,b", "sorted")
    test.eq(g.GetAttribute(3) ~= nil, true, "out of range: not nil")
    test.eq(g.GetAttribute(3).c_str(), "", "out of range: empty")
    test.eq(g.GetAttribute(-1).c_str(), "", "negative index: empty")
    test.eq(g.GetValue("ab").c_str(), "12", "value")
    test.eq(g.IsValue("c"), false, "missing key")
    local twice = G("twice")
    twice.AddValue("k", "one")
    twice.AddValue(qv.StringA88("k"), std.string("two"))
    test.eq(twice.EnumAttributes(), 2, "both kept")
    test.eq(twice.GetAttribute(0).c_str() .. twice.GetAttribute(1).c_str(), "kk", "one key twice")
    local v = twice.GetValue("k").c_str()
    test.eq(v == "one" or v == "two", true, "one of them")
end

function test_identifiers_are_read_only_fixed_strings()
    local g = G("group_id")
    local id = g.GetId()
    test.eq(id.c_str(), "group_id", "c_str")
    test.eq(tostring(id), "group_id", "tostring")
    test.eq(id.empty(), false, "empty")
    test.eq(id.find("_", 0), 5, "find")
    test.eq((id + "!").c_str(), "group_id!", "+")
    test.eq(id == qv.StringA88("group_id"), true, "==")
    test.eq(G(string.rep("n", 100)).GetId().c_str(), string.rep("n", 87), "an id longer than 87 characters is cut")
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
        test.eq(p.get().GetId().c_str(), "wrapped", "get")
        root.AddChild(p, "")
        local s = qv.core.CSettings()
        s.AddValue("root", "yes")
        root.AddChild(s, "settings")
        local held = G("held")
        root.AddChild(Ptr(held), "held")
    end
    collectgarbage()
    collectgarbage()
    test.eq(root.EnumChildren(""), 4, "all four kept")
    test.eq(ids(root), "unwrapped,wrapped,", "a child with an empty id ends the walk")
    test.eq(root.GetNamedChild("plain", false).GetValue("k").c_str(), "v", "the unwrapped group lives on")
    test.eq(root.GetNamedChild("settings", false).GetValue("root").c_str(), "yes", "a root added as a child")
    test.eq(root.GetNamedChildRef("wrapped", false), nil, "no name, no index entry")
    test.eq(Ptr(nil).get(), nil, "an empty pointer")
    -- Removing: only a direct child, by identity.
    local held = root.GetNamedChildRef("held", false)
    root.RemoveChild(G("held"))
    root.RemoveChild(root.GetNamedChild("plain", false).GetFirstChild())
    test.eq(root.EnumChildren(""), 4, "nothing removed")
    root.RemoveChild(held)
    test.eq(root.EnumChildren(""), 3, "removed")
    test.eq(root.GetNamedChildRef("held", false), nil, "and its name")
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
    test.eq(dst.GetId().c_str(), "src", "id copied")
    test.eq(ids(dst), "keep,a,b", "old children first")
    test.eq(dst.IsValue("old"), false, "old values gone")
    test.eq(dst.GetValue("s").c_str(), "1", "values copied")
    test.eq(dst.GetNamedChild("na", false).GetValue("deep").c_str(), "yes", "names and subtrees copied")
    test.eq(ids(dst.GetNamedChild("na", false)), "a1", "grandchildren copied")
    -- A read-only group copies too.
    local target = G("t")
    dst.GetNamedChild("na", false).CopyTo(target)
    test.eq(target.GetId().c_str(), "a", "from a read-only group")
    test.eq(ids(src), "a,b", "the source is unchanged")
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
    local R = test.expect_report

    R("CSettingsGroup::AddChild: the child pointer is empty", a.AddChild, Ptr(nil), "x")
    R("CSettingsGroup::AddChild: the child pointer is empty", a.AddChild, nil, "x")
    R("CSettingsGroup::AddChild: a group cannot be added below itself", b.AddChild, a, "")
    R("CSettingsGroup::AddChild: a group cannot be added below itself", c.AddChild, a, "")
    R("CSettingsGroup::AddChild: a group cannot be added below itself", a.AddChild, a, "")
    R("CSettingsGroup::CopyTo: the target is the group itself or lies below it", a.CopyTo, a)
    R("CSettingsGroup::CopyTo: the target is the group itself or lies below it", a.CopyTo, c)
    a.AddChild(p, "")
    R("CSettingsGroup::AddChild: the group already belongs to a tree", b.AddChild, p, "")
    R("CSettingsGroup::AddChild: the group is not the script's own to hand over", a.AddChild, loose.get(), "")
    -- A read-only group: no overload matches.
    R("AddValue", a.GetChild("b", false).AddValue, "k", "v")
    -- The shared empty group stays read-only, whatever a script does.
    local empty = a.GetChild("none", false)
    __const(empty, false)
    R("AddValue", empty.AddValue, "k", "v")
    test.eq(a.GetChild("other", false).IsValue("k"), false, "the shared empty group is unchanged")

    test.eq(ids(a), "b,p", "a unchanged")
    test.eq(ids(b), "c", "b unchanged")
    test.eq(ids(c), "", "c unchanged")
    test.eq(b.IsValue("k"), false, "no value added")
    a.AddChild(loose, "")
    test.eq(ids(a), "b,p,loose", "the pointer itself is accepted")
end

-- A group has one owner: the script, a pointer or a tree.
function test_a_group_is_adopted_once()
    local g = G("g")
    local p = Ptr(g)
    local ok, message = pcall(Ptr, g)
    test.eq(ok, false, "a second pointer to one group")
    test.eq(message:find("that Lua does not own", 1, true) ~= nil, true, "reason: " .. tostring(message))
    ok = pcall(Ptr, p.get())
    test.eq(ok, false, "a pointer to a pointer's group")
    local root = G("root")
    root.AddChild(p, "")
    test.eq(test.expect_report("qv.core.SettingsGroupPtrT(qv.core.CSettingsGroup*)", Ptr, root.GetFirstChildRef()), nil,
          "a read-only group matches no constructor")
    test.eq(root.EnumChildren(""), 1, "tree unchanged")
end

-- What a lookup finds keeps the tree it came from alive.
function test_found_groups_keep_their_tree()
    local found, value, ref
    do
        local root = G("root")
        local child = G("child")
        child.AddValue("k", "kept")
        child.AddChild(G("grandchild"), "gc")
        root.AddChild(child, "c")
        found = root.GetNamedChild("c", false)
        ref = root.GetChildRef("child", false).GetNamedChildRef("gc", false)
        value = root.GetFirstChild().GetValue("k")
    end
    test.collect()
    test.eq(found.GetValue("k").c_str(), "kept", "a found group")
    test.eq(ref.GetId().c_str(), "grandchild", "a group found by a Ref lookup")
    test.eq(value.c_str(), "kept", "a found value")
end

-- What a script holds of a tree without owning it (a group found in it, a
-- group of its own handed over, a value text and what is made from one)
-- becomes a destroyed object once that goes: its use is one report, never a
-- read of freed memory.
local GROUP = "Attempt to use a destroyed object of class qv.core.CSettingsGroup"
local TEXT = "Attempt to use a destroyed object of class std.string"

-- Each kind of thing held, used as a script would (reading a destroyed
-- object's method reports and gives nil).
local uses = {
    [GROUP] = function(group) local f = group.GetFirstChildRef return f and f() end,
    [TEXT] = function(text) local f = text.c_str return f and f() end,
}

local function expect_destroyed(message, object)
    local use = uses[message] or function(position) return position.value end
    test.expect_report(message, use, object)
end

-- A tree of the script's own: the loaded document, and beside it a group of
-- the script's own (mine) holding another (own) and a third handed over
-- through a pointer.
local function own_tree()
    local s = qv.core.CSettings()
    test.eq(s.LoadXmlDirect(FIXTURE), true, "loaded")
    local mine = G("mine")
    mine.AddValue("k", string.rep("a value of the script's own ", 200)) -- long: its text is freed once unused
    local own = G("own")
    own.AddValue("k", "another")
    mine.AddChild(own, "own")
    local wrapped = G("wrapped")
    mine.AddChild(Ptr(wrapped), "wrapped")
    s.AddChild(mine, "mine")
    return {s = s, mine = mine, own = own, wrapped = wrapped}
end

-- Each way of taking something: what is held, the report its use gives once
-- it went, and the child of the tree's root it lies in.
local takes = {
    {"a group handed over as it is", function(t) return t.own, GROUP, "mine" end},
    {"a group handed over through a pointer", function(t) return t.wrapped, GROUP, "mine" end},
    {"GetChild", function(t) return t.s.GetChild("root_group", false), GROUP, "root_group" end},
    {"GetChildRef", function(t) return t.s.GetChildRef("root_group", false), GROUP, "root_group" end},
    {"GetFirstChild", function(t) return t.s.GetFirstChild(), GROUP, "root_group" end},
    {"GetFirstChildRef", function(t) return t.s.GetFirstChildRef(), GROUP, "root_group" end},
    {"GetNamedChild", function(t) return t.s.GetChild("root_group", false).GetNamedChild("hero", false), GROUP, "root_group" end},
    {"GetNamedChildRef", function(t) return t.s.GetNamedChildRef("own", true), GROUP, "mine" end},
    {"GetChildByAttribute", function(t) return t.s.GetChildByAttribute("item", "id", "deep", true), GROUP, "root_group" end},
    {"GetChildByAttributeRef", function(t) return t.s.GetChildByAttributeRef("item", "id", "2", true), GROUP, "root_group" end},
    {"GetNextSibling", function(t) return t.s.GetChild("item", true).GetNextSibling(), GROUP, "root_group" end},
    {"GetNextSiblingRef", function(t) return t.s.GetChild("inner", true).GetNextSiblingRef(), GROUP, "root_group" end},
    {"a loaded value", function(t) return t.s.GetChild("root_group", false).GetValue("answer"), TEXT, "root_group" end},
    {"a value below", function(t) return t.s.GetChild("inner", true).GetValue("kind"), TEXT, "root_group" end},
    {"an added value", function(t) return t.own.GetValue("k"), TEXT, "mine" end},
    {"a value's position", function(t) return t.mine.GetValue("k").begin(),
        "Attempt to use a destroyed object of class std.string.const_iterator", "mine" end},
}

function test_removed_groups_are_destroyed_objects()
    test.cases(takes, function(case)
        local t = own_tree()
        local held, message, under = case[2](t)
        test.eq(held ~= nil, true, "taken")
        t.s.RemoveChild(t.s.GetChild(under, false))
        test.collect()
        expect_destroyed(message, held)
    end)
end

function test_groups_of_a_tree_whose_owner_goes_are_destroyed_objects()
    test.cases(takes, function(case)
        local t = own_tree()
        local held, message = case[2](t)
        local owner = Ptr(t.s)
        t = nil
        owner = nil
        test.collect()
        expect_destroyed(message, held)
    end)
    -- A pointer's group, when the pointer goes.
    local got = Ptr(G("alone")).get()
    local adopted = G("adopted")
    local owner = Ptr(adopted)
    owner = nil
    test.collect()
    expect_destroyed(GROUP, got)
    expect_destroyed(GROUP, adopted)
end

-- CopyTo replaces the target's values (the texts held of them go) and keeps
-- its children; loading more into a tree, adding values and removing other
-- children change nothing that is held.
function test_what_stays_is_still_usable()
    local t = own_tree()
    local old, child, childValue = t.mine.GetValue("k"), t.s.GetNamedChildRef("own", true), t.own.GetValue("k")
    local loaded, answer = t.s.GetChild("root_group", false), t.s.GetChild("root_group", false).GetValue("answer")
    G("other").CopyTo(t.mine)
    test.collect()
    expect_destroyed(TEXT, old)
    test.eq(child.GetId().c_str() .. "=" .. childValue.c_str(), "own=another", "the target's children stay")
    test.eq(t.s.LoadXmlDirect(FIXTURE), true, "loaded again")
    test.eq(t.s.LoadXml("no/such/file.xml"), false, "a failed load")
    for i = 1, 40 do
        t.own.AddValue("k" .. i, string.rep("x", i * 10))
    end
    t.s.RemoveChild(t.s.GetChildRef("other", false).GetNextSiblingRef()) -- the second document (mine is "other" now)
    test.collect()
    test.eq(loaded.GetId().c_str() .. "=" .. answer.c_str(), "root_group=42", "the loaded group and its value")
    test.eq(childValue.c_str(), "another", "a value whose table grew")
    test.eq(t.s.EnumChildren("root_group"), 1, "the first document")
end

-- A group's value texts go together (the group removed, its tree's owner
-- gone, CopyTo replacing them): every text held of them is a destroyed
-- object, however many of them a script took.
function test_every_value_text_held_of_a_group_goes_with_it()
    local loaded = function(t) return t.s.GetChildByAttribute("item", "id", "deep", true), {"id", "where"}, "root_group" end
    local own = function(t)
        t.mine.AddValue("k2", string.rep("a second value of the script's own ", 200))
        t.mine.AddValue("k3", string.rep("a third value of the script's own ", 200))
        return t.mine, {"k", "k2", "k3"}, "mine"
    end
    -- Each answers what is left of the tree (nil once its owner went).
    local removed = function(t, group, under) t.s.RemoveChild(t.s.GetChild(under, false)) return t end
    local owner_gone = function(t)
        local owner = Ptr(t.s)
        t, owner = nil, nil
        return nil
    end
    local replaced = function(t, group) G("other").CopyTo(group) return t end
    local cases = {
        {"loaded values, the group removed", loaded, removed},
        {"loaded values, the tree's owner gone", loaded, owner_gone},
        {"values of the script's own, the group removed", own, removed},
        {"values of the script's own, the tree's owner gone", own, owner_gone},
        {"values of the script's own, replaced by CopyTo", own, replaced},
    }
    test.cases(cases, function(case)
        local t = own_tree()
        local group, keys, under = case[2](t)
        local held = {}
        for i, key in ipairs(keys) do
            held[i] = group.GetValue(key)
            test.eq(held[i].c_str() ~= "", true, key .. " taken")
        end
        t = case[3](t, group, under)
        group = nil
        test.collect()
        test.eq(#held, #keys)
        for _, text in ipairs(held) do
            expect_destroyed(TEXT, text)
        end
    end)
end
