-- qv.gui from scripts: the namespace, margins, the cursor, widget trees built,
-- searched, flagged, re-layered, removed and walked, and the pointer classes.
local gui = qv.gui
local CWidget, CWidgetPtrT = gui.CWidget, gui.CWidgetPtrT

local function id_of(pointer)
  local w = pointer.get()
  return w and w.GetId().c_str() or nil
end

-- The ids of a widget's children, in the order a child cursor gives them.
local function child_ids(widget)
  local ids = {}
  local it = widget.GetWidgets()
  while not it.IsEnd() do
    ids[#ids + 1] = id_of(it.Get())
    it.Next()
  end
  return table.concat(ids, " ")
end

-- root > a (> a1 > deep, a2 > twin), b (> twin), c
local function make_tree()
  local root = CWidget("root", 0, 0)
  local nodes = { root = root }
  local function add(parent, id, layer)
    local w = CWidget(id, layer or 0, 0)
    parent.AddWidget(w)
    nodes[id] = w
    return w
  end
  local a = add(root, "a", 3)
  add(root, "b", 2)
  add(root, "c", 1)
  local a1 = add(a, "a1", 2)
  add(a1, "deep")
  local a2 = add(a, "a2", 1)
  nodes.twin_in_a2 = add(a2, "twin")
  nodes.twin_in_b = add(nodes.b, "twin")
  return root, nodes
end

function test_namespace_constants()
  local expected = {
    JustifyLeft = -1, JustifyCenterH = 0, JustifyRight = 1, JustifyTop = -1, JustifyCenterV = 0, JustifyBottom = 1,
    QV_NONE = 0, QV_LEFT = 10000, QV_RIGHT = 10001, QV_UP = 10002, QV_DOWN = 10003, QV_HOME = 10004, QV_END = 10005,
    QV_PGUP = 10006, QV_PGDOWN = 10007, QV_INSERT = 10008, QV_DELETE = 10009, QV_SPACE = 10010, QV_BACK = 10011,
    QV_RETURN = 10012, QV_TAB = 10013, QV_ESC = 10014, QV_F1 = 10015, QV_F2 = 10016, QV_F3 = 10017, QV_F4 = 10018,
    QV_F5 = 10019, QV_F6 = 10020, QV_F7 = 10021, QV_F8 = 10022, QV_F9 = 10023, QV_F10 = 10024, QV_F11 = 10025,
    QV_F12 = 10026, QV_OEM_2 = 10027,
  }
  local count = 0
  for name, value in pairs(expected) do
    test.eq(gui[name], value, name)
    count = count + 1
  end
  test.eq(count, 35)
  test.eq(gui.NoSuchField, nil, "a missing field of the plain table qv.gui")
  test.eq(type(gui.g_Cursor.Instance), "function")
  test.eq(gui.CBaseWidget.WidgetIteratorT.__QVBIND_LUANAMESPACEDESCRIPTIONTAG, "qv.gui.CBaseWidget.WidgetIteratorT")
  test.eq(gui.CBaseWidget.ConstWidgetIteratorT.__QVBIND_LUANAMESPACEDESCRIPTIONTAG, "qv.gui.CBaseWidget.ConstWidgetIteratorT")
  test.eq(gui.CBaseWidget.FlagDead, 8, "the iterators sit beside the class constants")
  test.eq(gui.CWidgetPtrT.__QVBIND_LUANAMESPACEDESCRIPTIONTAG, "qv.gui.CWidgetPtrT")
  -- Classes without a constructor have no call handler.
  for _, name in ipairs({ "CBaseWidget", "CCursor" }) do
    test.eq(pcall(gui[name]), false, name .. " is not callable")
  end
  test.eq(pcall(gui.CBaseWidget.WidgetIteratorT), false, "an iterator is not made by scripts")
end

function test_insets()
  test.cases({
    { "float, no arguments", gui.FloatInsets(), 0, 0, 0, 0 },
    { "float, left top right bottom", gui.FloatInsets(1, 2, 3, 4), 1, 2, 3, 4 },
    { "float, fractions kept", gui.FloatInsets(0.5, -1.25, 2, 3), 0.5, -1.25, 2, 3 },
    { "int, no arguments", gui.IntInsets(), 0, 0, 0, 0 },
    { "int, truncated and booleans", gui.IntInsets(1.9, -1.9, true, false), 1, -1, 1, 0 },
  }, function(case)
    local insets, left, top, right, bottom = case[2], case[3], case[4], case[5], case[6]
    test.eq(insets.Left, left, "Left")
    test.eq(insets.Top, top, "Top")
    test.eq(insets.Right, right, "Right")
    test.eq(insets.Bottom, bottom, "Bottom")
  end)

  local insets = gui.FloatInsets(1, 2, 3, 4)
  test.expect_report("can't convert a variable to assign", function() insets.Left = "wide" end)
  test.eq(insets.Left, 1, "a refused assignment keeps the value")
  insets.Left = true
  test.eq(insets.Left, 1)
  insets.Bottom = 9
  test.eq(insets.Bottom, 9)

  -- A widget's margins: copied in, read back as a read-only view.
  local w = CWidget("w", 0, 0)
  w.SetInsets(insets)
  insets.Top = 100
  local view = w.GetInsets()
  test.eq(view.Top, 2, "SetInsets copied the margins")
  test.expect_report("of a const object", function() view.Top = 50 end)
  test.eq(w.GetInsets().Top, 2, "the widget's margins stay")
  w.SetInsets(gui.FloatInsets(5, 6, 7, 8))
  test.eq(view.Left .. " " .. view.Top .. " " .. view.Right .. " " .. view.Bottom, "5 6 7 8", "the view follows the widget")
  test.expect_report("no one can be used", function() w.SetInsets(gui.IntInsets(1, 2, 3, 4)) end)
end

function test_cursor()
  local cursor = gui.g_Cursor.Instance()
  test.eq(gui.CCursor.CursorNone, 5)
  test.eq(cursor.CursorNone, 5, "a class constant read through the object")
  test.eq(gui.CCursor.CursorPointer .. gui.CCursor.CursorHand .. gui.CCursor.CursorText .. gui.CCursor.CursorHourglass
          .. gui.CCursor.CursorCustom, "01234")

  local other = gui.g_Cursor.Instance()
  cursor.SetCursor(gui.CCursor.CursorHand)
  test.eq(other.GetCursor(), 1, "both values are the one cursor")
  cursor.SetCursor(17)
  test.eq(other.GetCursor(), 17, "a kind outside the constants is stored unchanged")

  test.eq(cursor.IsHidden(), false)
  cursor.HideCursor(true)
  test.eq(other.IsHidden(), true)
  cursor.HideCursor(false)
  test.eq(cursor.IsCustomCursorsEnabled(), false)

  cursor.SetCursor(0)
  cursor.SetCustomCursor(nil)
  test.eq(cursor.GetCursor(), gui.CCursor.CursorCustom, "no image, still the custom kind")
  local texture = qv.graphics.CTexture()
  cursor.SetCustomCursor(texture)
  texture = nil
  test.collect()
  test.eq(cursor.GetCursor(), 4, "the cursor outlives the script's texture")

  local p = cursor.GetPosition()
  p.X = 999
  test.eq(cursor.GetPosition().X ~= 999, true, "GetPosition gives a copy")
  test.expect_report("no one can be used", function() cursor:GetCursor() end)
end

function test_tree_search()
  local root, nodes = make_tree()
  test.eq(child_ids(root), "a b c")
  test.eq(child_ids(nodes.a), "a1 a2")

  test.eq(id_of(root.GetWidget("b")), "b", "a direct child")
  local miss = root.GetWidget("deep")
  test.eq(miss ~= nil, true, "a miss is a pointer object, not nil")
  test.eq(miss.get(), nil, "the one-argument form searches the direct children only")
  test.eq(root.GetWidget("deep", false).get(), nil)
  test.eq(id_of(root.GetWidget("deep", true)), "deep")
  test.eq(root.GetWidget("nothing", true).get(), nil)

  -- Children first, then each child's subtree in list order: the twin below a2
  -- (inside a, the first child) wins over the twin right below b.
  local twin = root.GetWidget("twin", true).get()
  test.eq(id_of(twin.GetParentWidget().GetWidget("twin")), "twin")
  test.eq(twin.GetParentWidget().GetId().c_str(), "a2")
  nodes.a2.SetOffset(1, 1)
  test.eq(__cast(twin.GetParentWidget(), "qv.gui.CWidget").GetOffset().X, 1)

  test.eq(root.GetParentWidget(), nil, "no parent")
  local parent = nodes.a1.GetParentWidget()
  test.eq(parent.GetId().c_str(), "a")
  test.expect_report("unknown symbol", function() return parent.GetLayer end)
  test.eq(__cast(parent, "qv.gui.CWidget").GetLayer(), 3, "a CWidget again after __cast")
end

function test_positions_and_masks()
  local root = CWidget("root", 0, 1)
  local child = CWidget("child", 0, 0)
  local grandchild = CWidget("grandchild", 0, 32)
  root.AddWidget(child)
  child.AddWidget(grandchild)
  root.SetOffset(100, 200)
  child.SetOffset(5, 5)
  grandchild.SetOffset(10, 20)
  local abs = grandchild.GetAbsPos(false)
  test.eq(abs.X .. " " .. abs.Y, "115 225")
  test.eq(root.GetChildrenBroadcastMask(), 33)
  test.eq(root.GetBroadcastMask(), 1)

  local offset = grandchild.GetOffset()
  grandchild.SetOffset(5, 6)
  test.eq(offset.X .. " " .. offset.Y, "5 6", "a view shows later changes")
  grandchild.SetSize(30, 40)
  test.eq(grandchild.GetSize().Y, 40)
  local poly = grandchild.GetPoly()
  test.eq(poly.Point(2).X .. " " .. poly.Point(2).Y, "35 46")
  local local_point = grandchild.AdaptPos(qv.misc.IntVector(15, 16))
  test.eq(local_point.X .. " " .. local_point.Y, "10 10")

  test.eq(child.GetAnchors(), 5)
  child.SetAnchors(gui.CWidget.AnchorRight + gui.CWidget.AnchorBottom)
  test.eq(child.GetAnchors(), 10)
  test.eq(child.IsFocused(), false)

  -- A view keeps its widget: nothing else holds this one.
  local id = CWidget("gone", 0, 0).GetId()
  local size = CWidget("gone", 0, 0).GetSize()
  test.collect()
  test.eq(id.c_str(), "gone")
  test.eq(size.X, 0)
end

function test_flags()
  test.eq(gui.CWidget.FlagDead, gui.CBaseWidget.FlagDead)
  test.eq(gui.CWidget.FlagDead, 8)
  test.eq(gui.CWidget.LeftButton .. gui.CWidget.RightButton .. gui.CWidget.MiddleButton, "012")
  test.eq(gui.CWidget.ShiftPressed + gui.CWidget.ControlPressed + gui.CWidget.AltPressed, 7)
  test.eq(CWidgetPtrT.FlagHidden, nil, "a pointer class table has no element constants")
  local w = CWidget("w", 0, 0)
  test.eq(CWidgetPtrT(w).FlagHidden, 1, "a pointer object reads them through its element")
  test.eq(w.GetFlags(), 0)
  w.AddFlags(gui.CWidget.FlagHidden + gui.CWidget.FlagClipDraw)
  test.eq(w.GetFlags(), 5)
  w.AddFlags(gui.CWidget.FlagHidden)
  test.eq(w.GetFlags(), 5)
  w.RemFlags(gui.CWidget.FlagHidden + gui.CWidget.FlagDisabled)
  test.eq(w.GetFlags(), 4)
  w.SetFlags(gui.CWidget.FlagDrawFloatRect)
  test.eq(w.GetFlags(), 16)
end

function test_layers()
  test.eq(gui.CWidget.LayerTop, 0)
  test.eq(gui.CWidget.LayerAlwaysOnTop, 4294967295)
  local w = CWidget("w", -1, 0)
  test.eq(w.GetLayer(), 4294967295, "the constructor keeps the low 32 bits")
  w.SetLayer(5)
  w.SetLayer(-1)
  test.eq(w.GetLayer(), 4294967295)

  local root = CWidget("root", 0, 0)
  local first = CWidget("first", 0, 0)
  root.AddWidget(first)
  test.eq(first.GetLayer(), 1, "LayerTop without an ordinary child")
  root.AddWidget(CWidget("on_top", gui.CWidget.LayerAlwaysOnTop, 0))
  local seven = CWidget("seven", 7, 0)
  root.AddWidget(seven)
  local fresh = CWidget("fresh", gui.CWidget.LayerTop, 0)
  root.AddWidget(fresh)
  test.eq(fresh.GetLayer(), 7, "the front-most ordinary layer")
  test.eq(child_ids(root), "on_top fresh seven first")

  root.AddWidget(fresh)
  test.eq(child_ids(root), "on_top fresh seven first", "a present child is not added twice")

  first.LayInFront(seven)
  test.eq(child_ids(root), "on_top fresh first seven")
  test.eq(first.GetLayer(), 7)
  root.LayChildWidgetInFront(seven, fresh)
  test.eq(child_ids(root), "on_top seven fresh first")
  root.LayChildWidgetInFront(seven, seven)
  test.eq(child_ids(root), "on_top seven fresh first", "the same child twice changes nothing")

  seven.SetLayer(0)
  test.eq(child_ids(root), "on_top seven fresh first", "re-sorted at the next Update only")
  root.Update()
  test.eq(child_ids(root), "on_top fresh first seven")

  -- Refused: no parent, or widgets that are not children of the one asked.
  local orphan = CWidget("orphan", 3, 0)
  test.expect_report("has no parent", function() orphan.LayInFront(first) end)
  test.expect_report("must be children", function() root.LayChildWidgetInFront(orphan, first) end)
  test.expect_report("must be children", function() root.LayChildWidgetInFront(first, orphan) end)
  local other_root = CWidget("other_root", 0, 0)
  local stranger = CWidget("stranger", 2, 0)
  other_root.AddWidget(stranger)
  test.expect_report("must be children", function() first.LayInFront(stranger) end)
  test.eq(child_ids(root), "on_top fresh first seven")
  test.eq(first.GetLayer(), 7)
end

function test_add_and_remove()
  local root, nodes = make_tree()
  -- A cycle is refused; a widget of another parent moves.
  test.expect_report("below itself", function() nodes.a.AddWidget(nodes.a) end)
  test.expect_report("below itself", function() nodes.deep.AddWidget(nodes.a) end)
  test.expect_report("below itself", function() nodes.a1.AddWidget(CWidgetPtrT(nodes.a)) end)
  test.eq(child_ids(nodes.deep), "")
  nodes.c.AddWidget(nodes.twin_in_b)
  test.eq(child_ids(nodes.b), "")
  test.eq(child_ids(nodes.c), "twin")
  root.AddWidget(nil)
  root.AddWidget(CWidgetPtrT(nil))
  test.eq(child_ids(root), "a b c", "null pointers are ignored")

  -- Removal marks the child dead; it stays listed and found until Update.
  test.eq(root.RemoveWidget(nodes.b), true)
  test.eq(nodes.b.GetFlags(), gui.CWidget.FlagDead)
  test.eq(id_of(root.GetWidget("b")), "b")
  test.eq(child_ids(root), "a b c")
  test.eq(root.RemoveWidget(nodes.b), true, "a dead child again")
  test.eq(root.RemoveWidget(nil), false)
  test.eq(root.RemoveWidget(nodes.deep), false, "not a child of this widget")
  test.eq(root.RemoveWidget(CWidget("loose", 0, 0)), false)
  test.eq(root.RemoveWidget(root.GetWidget("c")), true, "the counted-pointer form")
  root.Update()
  test.eq(child_ids(root), "a")
  test.eq(root.GetWidget("b").get(), nil)
  test.eq(nodes.b.GetParentWidget(), nil, "a dropped child has no parent")

  nodes.a.RemoveAllWidgets()
  test.eq(child_ids(nodes.a), "")
  test.eq(nodes.a1.GetParentWidget(), nil)
  test.eq(child_ids(nodes.a1), "deep", "the let-go child keeps its own subtree")
end

function test_iteration_ring()
  local root = CWidget("root", 0, 0)
  for i, layer in ipairs({ 1, 3, 2 }) do root.AddWidget(CWidget("w" .. layer, layer, 0)) end
  local it = root.GetWidgets()
  local seen = {}
  for _ = 1, 3 do
    test.eq(it.IsEnd(), false)
    seen[#seen + 1] = id_of(it.Get())
    it.Next()
  end
  test.eq(table.concat(seen, " "), "w3 w2 w1", "front-most (highest layer) first")
  test.eq(it.IsEnd(), true, "after as many Next calls as children")
  test.eq(it.Get().get(), nil, "Get at the end gives an empty pointer")
  it.Next()
  test.eq(it.IsEnd(), false)
  test.eq(id_of(it.Get()), "w3", "the ring: back at the first child")

  local empty = CWidget("empty", 0, 0).GetWidgets()
  test.eq(empty.IsEnd(), true)
  empty.Next()
  test.eq(empty.IsEnd(), true, "the end of an empty list stays the end")

  -- The cursor survives its list shrinking under it and its widget's Lua value.
  local cursor = root.GetWidgets()
  cursor.Next()
  cursor.Next()
  root.RemoveAllWidgets()
  test.eq(cursor.IsEnd(), true)
  test.eq(cursor.Get().get(), nil)
  cursor.Next()
  test.eq(cursor.IsEnd(), true)
  local orphaned = CWidget("holder", 0, 0)
  orphaned.AddWidget(CWidget("kept", 0, 0))
  local walk = orphaned.GetWidgets()
  orphaned = nil
  test.collect()
  test.eq(id_of(walk.Get()), "kept")
end

function test_swap_on_list_elements()
  local root = CWidget("root", 0, 0)
  root.AddWidget(CWidget("x", 2, 0))
  root.AddWidget(CWidget("y", 1, 0))
  local it = root.GetWidgets()
  local element = it.Get()
  local other = CWidgetPtrT(nil)
  element.swap(other)
  test.eq(element.get(), nil)
  test.eq(id_of(other), "x")
  test.eq(child_ids(root), "x y", "swapping what Get gave leaves the child list alone")
  local foreign = CWidgetPtrT(CWidget("foreign", 0, 0))
  it.Get().swap(foreign)
  test.eq(child_ids(root), "x y")
  root.Update()
  test.eq(id_of(it.Get()), "x")
  test.eq(it.Get().get().GetParentWidget().GetId().c_str(), "root")

  -- Elements of a read-only widget are read-only.
  local const_it = __const(root).GetWidgets()
  test.eq(__get_type(const_it), "qv.gui.CBaseWidget.ConstWidgetIteratorT")
  local const_element = const_it.Get()
  test.expect_report("no one can be used", function() const_element.swap(CWidgetPtrT(nil)) end)
  test.expect_report("no one can be used", function() const_element.SetOffset(3, 3) end)
  test.eq(const_element.GetOffset().X, 0)
  test.eq(id_of(const_element), "x")
end

function test_read_only_stays_read_only()
  local root, nodes = make_tree()
  local read_only = __const(root).GetWidget("a1", true)
  test.expect_report("no one can be used", function() read_only.SetOffset(1, 2) end)
  __const(read_only, false)
  test.expect_report("no one can be used", function() read_only.SetOffset(1, 2) end)
  test.expect_report("no one can be used", function() read_only.AddFlags(gui.CWidget.FlagHidden) end)
  test.eq(nodes.a1.GetOffset().X, 0)
  test.eq(nodes.a1.GetFlags(), 0)
  local parent = __const(nodes.a1).GetParentWidget()
  __const(parent, false)
  test.expect_report("no one can be used", function() parent.SetOffset(4, 4) end)
  test.eq(nodes.a.GetOffset().X, 0)
  -- The view of a field stays read-only too.
  local offset = nodes.a.GetOffset()
  __const(offset, false)
  test.expect_report("of a const object", function() offset.X = 8 end)
  test.eq(nodes.a.GetOffset().X, 0)
end

function test_pointer_classes()
  local empty = CWidgetPtrT(nil)
  test.eq(empty.get(), nil)
  test.expect_report("Attempt to use a null", function() return empty.GetLayer() end)

  local w = CWidget("wrapped", 4, 0)
  local p = CWidgetPtrT(w)
  test.eq(p.GetLayer(), 4, "an element method through the pointer object")
  w = nil
  test.collect()
  test.eq(id_of(p), "wrapped", "the pointer keeps the widget")
  local q = gui.CBaseWidgetPtrT(p)
  test.eq(q.get().GetId().c_str(), "wrapped")
  local r = CWidgetPtrT(CWidget("other", 0, 0))
  p.swap(r)
  test.eq(id_of(p) .. " " .. id_of(r), "other wrapped")

  local parent = CWidget("parent", 0, 0)
  parent.AddWidget(r)
  r = nil
  q = nil
  test.collect()
  test.eq(id_of(parent.GetWidget("wrapped")), "wrapped", "the parent's reference keeps it")
end

function test_text_hardening()
  -- nil for a text is the empty text; nothing is dereferenced.
  local unnamed = CWidget(nil, 0, 0)
  test.eq(unnamed.GetId().c_str(), "")
  test.eq(CWidget("p", 0, 0).GetWidget(nil).get(), nil)
  unnamed.AddToolTip(nil)

  -- Text beyond 7-bit ASCII goes through and comes back.
  local name = "Gr\195\188n \226\130\172"
  local w = CWidget(name, 0, 0)
  test.eq(w.GetId().c_str(), name)
  local holder = CWidget("holder", 0, 0)
  holder.AddWidget(w)
  test.eq(id_of(holder.GetWidget(name)), name)
  w.AddToolTip("\255\254 broken bytes \195")
  w.AddToolTip(string.rep("long text ", 100))
  local tips, it = 0, w.GetWidgets()
  while not it.IsEnd() do tips = tips + 1 it.Next() end
  test.eq(tips, 2, "one tool-tip helper per call")
end

function test_colour_and_drawing()
  local w = CWidget("w", 0, 0)
  local colour = w.GetColor()
  test.eq(colour.Red .. " " .. colour.Green .. " " .. colour.Blue .. " " .. colour.Alpha, "255 255 255 255")
  w.SetColor(qv.graphics.Color(10, 20, 30))
  test.eq(colour.Red .. " " .. colour.Blue, "10 30", "a view of the widget's colour")
  test.expect_report("of a const object", function() colour.Red = 99 end)
  test.eq(w.GetColor().Red, 10)
  test.expect_report("no renderer", function() w.Draw(nil) end)
  test.expect_report("no renderer", function() __const(w).Draw(nil) end)
end
