-- The list, scroll, slider, table, tab, radio group, progress bar, Lua widget
-- and tool-tip helper classes from scripts; one test function each, run by
-- tests/qv/gui/bind_gui_lists_test.cpp. That test shows `main` (a scripted
-- window with the overload table `win`, 1024 x 768) as the main window and
-- provides: press/release/click/move(x, y) as SDL events through the widget
-- manager, key_down(code), frame() (update and draw), draws() (draw calls
-- recorded since the last frame), advance(ms), test_font() (20 pixels high),
-- xml(text) (the document's root group) and tip_shown().

local gui = qv.gui
local Image = qv.graphics.CImage

-- The actions the window heard, as "action sender-id" texts, taken. The
-- lists' own scroll bars ("list_scroll") pass their moves up as well; they are
-- left out, so the texts show what the lists themselves report.
actions = {}
function win.OnChildAction(w, action, sender)
  local text = action .. " " .. (sender and sender.GetId().c_str() or "-")
  if text ~= "value_changed list_scroll" then actions[#actions + 1] = text end
  return true
end
local function take_actions()
  local taken = actions
  actions = {}
  return table.concat(taken, ", ")
end

local function scroll_bar(id)
  return gui.CScrollWidget(Image("trough"), Image("sthumb"), Image("arrow"), Image("arrow"), true, id, 0, 0)
end

-- Five lines "a" .. "e" 20 high at (100, 100), 200 x 100, with a scroll bar.
local function five_line_list()
  local list = gui.CListWidget(Image("img100x50"), scroll_bar("list_scroll"), test_font(), "list", 0, 0)
  main.AddWidget(list)
  list.SetOffset(100, 100)
  list.SetSize(200, 100)
  for _, text in ipairs({ "a", "b", "c", "d", "e" }) do list.AddLine(text) end
  take_actions()
  return list
end

function test_list_constants_and_construction()
  test.cases({
    { "ListColorTextNormal", 0 }, { "ListColorTextSelected", 1 }, { "ListColorTextOver", 2 }, { "ListColorSelection", 3 },
  }, function(c)
    test.eq(type(gui.CListWidget[c[1]]), "number")
    test.eq(gui.CListWidget[c[1]], c[2])
  end)
  local bare = gui.CListWidget(Image("img100x50"), gui.CScrollWidgetPtrT(nil), nil, "bare", 0, 0)
  test.eq(bare.EnumLines(), 0)
  test.eq(bare.GetSelectedLine(), -1)
  test.eq(bare.GetScrollWidth(), 0, "no scroll widget")
  bare.AddLine("without a font nothing is added")
  test.eq(bare.EnumLines(), 0)
  test.eq(bare.CalcHeightToFitLines(7), 0, "no font: no height")
  test.eq(bare.GetBroadcastMask(), gui.CWidget.BroadcastOnMouseMove + gui.CWidget.BroadcastOnMouseUp)
  local scroll = scroll_bar("s")
  local list = gui.CListWidget(Image("img100x50"), scroll, test_font(), "l", 0, 0)
  test.eq(list.GetScrollWidth(), 8, "the list keeps the scroll widget it was given")
  main.AddWidget(list)
  test.eq(__cast(main.GetWidget("l", true).get(), "qv.gui.CListWidget").EnumLines(), 0, "a child found by id casts back")
  test.eq(__cast(main.GetWidget("s", true).get(), "qv.gui.CListWidget"), nil, "the scroll bar is no list")
end

function test_list_lines_find_and_get()
  local list = five_line_list()
  list.AddLine("c")
  test.cases({
    { "a", 0 }, { "c", 2, "the first of two equal lines" }, { "C", 4294967295, "case counts" },
    { "zz", 4294967295 },
  }, function(c) test.eq(list.FindLine(c[1]), c[2]) end)
  test.eq(gui.CListWidget(Image("img100x50"), nil, test_font(), "e", 0, 0).FindLine("a"), 4294967295, "empty list")
  test.eq(list.GetLine(1).c_str(), "b")
  local past = list.GetLine(list.EnumLines())
  test.eq(past ~= nil, true, "an empty text, not nil")
  test.eq(past.c_str(), "")
  test.eq(list.GetLine(-1).c_str(), "", "-1 is index 4294967295")
  list.SetLine(1, "B")
  list.SetLine(99, "ignored")
  test.eq(list.GetLine(1).c_str(), "B")
  test.eq(list.FindLine(list.GetLine(1)), 1, "a std.wstring result passes back in")
  local long = string.rep("x", 200)
  list.AddLine(long)
  test.eq(#list.GetLine(list.EnumLines() - 1).c_str(), 200, "a Lua string converts whole")
  list.AddLine(std.wstring(long))
  test.eq(#list.GetLine(list.EnumLines() - 1).c_str(), 200, "a std.wstring is added whole")
  test.eq(take_actions(), "")
end

function test_list_heights()
  local list = gui.CListWidget(Image("img100x50"), nil, test_font(), "h", 0, 0)
  list.SetInsets(gui.FloatInsets(0, 3, 0, 4))
  test.eq(list.CalcHeightToFitLines(0), 7, "the margins alone")
  test.eq(list.CalcHeightToFitLines(2), 47)
  test.cases({ { 0, 107 }, { -3, 107 }, { 3, 67 }, { 1, 50, "the background's height at least" } }, function(c)
    list.SetListHeight(c[1])
    test.eq(list.GetPreferredSize().Y, c[2])
  end)
end

function test_list_selection_and_removal()
  local list = five_line_list()
  test.cases({
    { "select the last line", function() list.SelectLine(4, true) end, 4, "line_selected list" },
    { "past the end", function() list.SelectLine(5, true) end, 4, "" },
    { "no notification asked", function() list.SelectLine(3, false) end, 3, "" },
    { "remove before the selection", function() list.RemoveLine(1) end, 2, "line_selected list" },
    { "remove past the end", function() list.RemoveLine(9) end, 2, "" },
    { "remove the selected line", function() list.RemoveLine(2) end, -1, "line_selected list" },
    { "-1 clears", function() list.SelectLine(0, false); list.SelectLine(-1, true) end, -1, "line_selected list" },
  }, function(c)
    c[2]()
    test.eq(list.GetSelectedLine(), c[3])
    test.eq(take_actions(), c[4])
  end)
  list.SelectLine(1, false)
  test.expect_report("below -1", function() list.SelectLine(-3, true) end)
  test.eq(list.GetSelectedLine(), 1, "a negative index below -1 changes nothing")
  test.eq(take_actions(), "")
  list.ClearLines()
  test.eq(list.GetSelectedLine(), -1)
  test.eq(list.EnumLines(), 0)
  test.eq(take_actions(), "", "clearing reports nothing")
  list.AddLine("x")
  list.AddLine("y")
  test.eq(list.GetSelectedLine(), -1, "new lines are not selected")
  list.SetListColors(gui.CListWidget.ListColorSelection, qv.graphics.Color(1, 2, 3))
  list.SetLineJustifications(gui.JustifyLeft, gui.JustifyTop)
  list.OnLineSelected()
  test.eq(take_actions(), "line_selected list")
end

function test_list_click_selects_a_line()
  local list = five_line_list()
  click(150, 100 + 2 * 20 + 5)
  test.eq(list.GetSelectedLine(), 2)
  test.eq(take_actions(), "line_selected list")
  click(150, 100 + 4 * 20 + 1)
  test.eq(list.GetSelectedLine(), 4)
  test.eq(take_actions(), "line_selected list")
end

function test_scroll_values()
  local s = scroll_bar("scroll")
  test.eq(s.GetValue(), 0)
  test.eq(s.GetMaxValue(), 1)
  test.eq(s.GetPageSize(), 1)
  main.AddWidget(s)
  s.SetMaxValue(100)
  s.SetPageSize(10)
  test.eq(take_actions(), "", "neither reports")
  test.cases({ { 95, 90 }, { -3, 0 }, { 0, 0 }, { 40, 40 } }, function(c)
    s.SetValue(c[1])
    test.eq(s.GetValue(), c[2])
    test.eq(take_actions(), "value_changed scroll", "every call reports")
  end)
  s.SetMaxValue(50)
  test.eq(s.GetValue(), 20, "the value is rescaled")
  test.eq(take_actions(), "")
  s.SetButtonValue(-2)
  test.eq(s.GetValue(), 20)
  test.cases({ { 0.5, nil, 1 }, { 20, 50, 20 }, { 20, 0, 1 } }, function(c)
    local t = scroll_bar("t")
    if c[2] then t.SetMaxValue(c[2]) end
    if c[2] then t.SetPageSize(c[1]) else t.SetMaxValue(c[1]) end
    test.eq(c[2] and t.GetPageSize() or t.GetMaxValue(), c[3])
  end)
  local lone = scroll_bar("lone")
  lone.OnValueChanged()
  lone.SetValue(0)
  test.eq(take_actions(), "", "without a parent nothing is heard")
end

function test_scroll_arrows_by_click()
  -- A vertical bar at (600, 100), 200 long: arrows 8 x 8 at both ends.
  local s = scroll_bar("bar")
  main.AddWidget(s)
  s.SetOffset(600, 100)
  s.SetSize(0, 200)
  s.SetMaxValue(100)
  s.SetPageSize(10)
  click(603, 100 + 200 - 4)
  test.eq(s.GetValue(), 1, "the bottom arrow steps down by the button value")
  test.eq(take_actions(), "pressed , value_changed bar", "the arrow button's press passes up too")
  s.SetButtonValue(5)
  click(603, 100 + 200 - 4)
  test.eq(s.GetValue(), 6)
  click(603, 103)
  test.eq(s.GetValue(), 1, "the top arrow steps up")
  s.SetButtonValue(-2)
  click(603, 103)
  test.eq(s.GetValue(), 3, "a negative step turns the arrows round")
  take_actions()
end

function test_slider()
  local sl = gui.CSliderWidget(Image("track"), Image("thumb"), "slider", 0, 0)
  test.eq(sl.GetValue(), 0)
  main.AddWidget(sl)
  sl.SetOffset(400, 400)
  sl.SetSize(24, 0)
  test.cases({ { 1.7, false, 1, "" }, { -0.2, true, 0, "value_changed slider" }, { 0.25, true, 0.25, "value_changed slider" } },
    function(c)
      sl.SetValue(c[1], c[2])
      test.eq(sl.GetValue(), c[3])
      test.eq(take_actions(), c[4])
    end)
  -- The thumb (4 wide) centres under the pointer: x 12 is the middle of 2 .. 22.
  click(400 + 12, 402)
  test.eq(sl.GetValue(), 0.5)
  test.eq(take_actions(), "value_changed slider")
  sl.OnValueChanged()
  test.eq(take_actions(), "value_changed slider")
  test.expect_report("SetValue", function() sl.SetValue(0.5) end)
  test.eq(sl.GetValue(), 0.5, "a call without the notify flag matches nothing and changes nothing")
end

local table_templates = [[<templates/>]]
local function cell(id, w, h)
  return '<cell id="' .. id .. '"><image_widget width="' .. w .. '" height="' .. h .. '"/></cell>'
end
local function rows_xml(widths)
  local text = "<rows>"
  for r, n in ipairs(widths) do
    text = text .. "<row>"
    for c = 1, n do text = text .. cell("r" .. (r - 1) .. "c" .. (c - 1), 40, 20) end
    text = text .. "</row>"
  end
  return text .. "</rows>"
end

function test_table_rows_and_cells()
  local t = gui.CTableWidget("table", 0, 0)
  local counts = t.GetCellsCount()
  test.eq(counts.X, 0)
  test.eq(counts.Y, 0)
  test.eq(t.GetSelectedRow(), -1)
  test.eq(t.GetCell(0, 0), nil)
  main.AddWidget(t)
  local doc = xml("<doc>" .. rows_xml({ 4, 4, 4 }) .. table_templates .. "</doc>")
  local templates = doc.GetChild("templates", false)
  local row = doc.GetChild("rows", false).GetFirstChild()
  for _ = 1, 3 do
    t.LoadRow(row, templates)
    row = row.GetNextSibling()
  end
  t.FitCells()
  counts = t.GetCellsCount()
  test.eq(counts.X, 4)
  test.eq(counts.Y, 3)
  test.eq(t.GetCell(2, 3).GetId().c_str(), "r2c3")
  test.cases({ { 3, 0 }, { 0, 4 } }, function(c)
    test.eq(test.expect_no_report(t.GetCell, c[1], c[2]), nil, "past the end")
  end)
  test.cases({ { -1, 0 }, { 0, -1 } }, function(c)
    test.eq(test.expect_report("negative cell index", t.GetCell, c[1], c[2]), nil)
  end)
  test.cases({
    { 1, 1, "row_selected table" }, { 1, 1, "" }, { 3, 1, "" }, { -1, 1, "" },
  }, function(c)
    t.SelectRow(c[1])
    test.eq(t.GetSelectedRow(), c[2])
    test.eq(take_actions(), c[3])
  end)
  test.expect_report("below -1", t.SelectRow, -2)
  t.ClearTable()
  counts = t.GetCellsCount()
  test.eq(counts.X + counts.Y, 0)
  test.eq(t.GetSelectedRow(), -1)
  test.eq(take_actions(), "")
end

function test_ragged_table()
  local t = gui.CTableWidget("ragged", 0, 0)
  local doc = xml("<doc>" .. rows_xml({ 2, 4 }) .. table_templates .. "</doc>")
  t.LoadRow(doc.GetChild("rows", false).GetFirstChild(), doc.GetChild("templates", false))
  t.LoadRow(doc.GetChild("rows", false).GetFirstChild().GetNextSibling(), doc.GetChild("templates", false))
  local counts = t.GetCellsCount()
  test.eq(counts.X, 4)
  test.eq(counts.Y, 2)
  test.eq(t.GetCell(0, 1).GetId().c_str(), "r0c1")
  test.eq(test.expect_report("holds only 2 cell(s)", t.GetCell, 0, 3), nil)
  test.eq(t.GetCell(1, 3).GetId().c_str(), "r1c3")
end

function test_table_click_and_title()
  local doc = xml([[<doc><table_widget id="clicked" enable_selection="true" has_title="true">]] ..
    rows_xml({ 1, 1, 1 }) .. "</table_widget>" .. table_templates .. "</doc>")
  local t = gui.CTableWidget("clicked", 0, 0)
  main.AddWidget(t)
  t.Load(doc.GetChild("table_widget", false), doc.GetChild("templates", false))
  t.SetOffset(300, 300)
  t.SelectRow(0)
  test.eq(t.GetSelectedRow(), -1, "the title row is never selected")
  click(310, 300 + 20 + 20 + 5)
  test.eq(t.GetSelectedRow(), 2)
  test.eq(take_actions(), "row_selected clicked")
end

local tab_xml = [[<doc><tab_widget id="tabs" tab_template="tabs"><tabs>
    <tab id="first" caption="One"><image_widget id="p0" width="100" height="40"/></tab>
    <tab id="second" caption="Two"><image_widget id="p1" width="100" height="40"/></tab>
    <tab id="third" caption="Three"><image_widget id="p2" width="100" height="40"/></tab>
  </tabs></tab_widget><templates>
    <button_template id="tabbtn" image="tab"/>
    <tab_template id="tabs" button_template="tabbtn"/>
  </templates></doc>]]

function test_tab_panels()
  local empty = gui.CTabWidget("none", 0, 0)
  test.eq(empty.EnumPanels(), 0)
  test.eq(empty.GetSelectedPanel(), -1)
  test.eq(empty.GetPanelContent(0), nil)
  test.eq(empty.GetPanelContent("p0"), nil)
  empty.SelectPanel(0)
  test.eq(empty.GetSelectedPanel(), -1)

  local doc = xml(tab_xml)
  local tabs = gui.CTabWidget("tabs", 0, 0)
  main.AddWidget(tabs)
  tabs.Load(doc.GetChild("tab_widget", false), doc.GetChild("templates", false))
  take_actions()
  test.eq(tabs.EnumPanels(), 3)
  test.eq(tabs.GetPanelContent(1).GetId().c_str(), "second", "a number picks by index")
  test.eq(tabs.GetPanelContent("third").GetId().c_str(), "third", "a text picks by id")
  test.eq(tabs.GetPanelContent(qv.StringA88("first")).GetId().c_str(), "first")
  test.eq(tabs.GetPanelContent(3), nil)
  test.eq(tabs.GetPanelContent("none"), nil)
  test.cases({ { 2, 2, "panel_selected tabs" }, { 2, 2, "" }, { 3, 2, "" } }, function(c)
    tabs.SelectPanel(c[1])
    test.eq(tabs.GetSelectedPanel(), c[2])
    test.eq(take_actions(), c[3])
  end)
  test.eq(test.expect_report("negative panel index", tabs.GetPanelContent, -1), nil)
  test.expect_report("negative panel index", tabs.SelectPanel, -1)
  test.eq(tabs.GetSelectedPanel(), 2)
  -- The tab buttons are 80 x 20 side by side: the second one starts at x 80.
  tabs.SetOffset(0, 500)
  click(80 + 40, 510)
  test.eq(tabs.GetSelectedPanel(), 1, "pressing a tab button selects its panel")
  test.eq(take_actions(), "pressed tabs, panel_selected tabs", "the button's press is heard first")
end

local radio_xml = [[<doc><radio_group_widget id="radio" checkbox_template="t"><buttons>
    <b caption="c0"/><b caption="c1"/><b caption="c2"/></buttons></radio_group_widget>
  <templates><checkbox_template id="t" box_image="box" check_image="check" gray_box_image="graybox"
    gray_check_image="graycheck"/></templates></doc>]]

function test_radio_group()
  local empty = gui.CRadioButtonGroupWidget("text", std.wstring("ignored"), nil, "empty", 0, 0)
  main.AddWidget(empty)
  test.eq(empty.GetChecked(), -1)
  empty.Check(0)
  test.eq(empty.GetChecked(), -1)
  test.eq(take_actions(), "", "no button, nothing checked, nothing heard")

  local doc = xml(radio_xml)
  local radio = gui.CRadioButtonGroupWidget("", "", nil, "radio", 0, 0)
  main.AddWidget(radio)
  radio.Load(doc.GetChild("radio_group_widget", false), doc.GetChild("templates", false))
  take_actions()
  test.cases({
    { 1, 1, "change_checked radio" }, { 1, 1, "change_checked radio" }, { -1, -1, "" }, { 3, -1, "" },
    { 4, 0, "change_checked radio" }, { -2, 2, "change_checked radio" },
  }, function(c)
    radio.Check(c[1])
    test.eq(radio.GetChecked(), c[2])
    test.eq(take_actions(), c[3])
  end)
  -- The boxes are 8 x 8, one below the other: a click on the second box checks it.
  radio.SetOffset(700, 600)
  click(703, 600 + 8 + 3)
  test.eq(radio.GetChecked(), 1)
  test.eq(take_actions(), "change_checked radio")
  radio.OnChangeChecked()
  test.eq(take_actions(), "change_checked radio")
end

function test_progress_bar()
  local bare = gui.CProgressBarWidget()
  test.eq(bare.GetId().c_str(), "")
  local bar = gui.CProgressBarWidget("bar", 0, 0)
  main.AddWidget(bar)
  bar.SetImages(Image("frame"), Image("progress"))
  bar.SetSize(200, 6)
  local function widths()
    local out = {}
    local it = bar.GetWidgets()
    while not it.IsEnd() do
      out[#out + 1] = it.Get().get().GetSize().X
      it.Next()
    end
    table.sort(out)
    return table.concat(out, " ")
  end
  test.cases({ { 0.25, "50 200" }, { 1.5, "200 200" }, { -1, "0 200" } }, function(c)
    bar.SetValue(c[1])
    test.eq(widths(), c[2])
  end)
  test.eq(take_actions(), "", "a progress bar reports nothing")
end

function test_scroll_handler_that_sets_the_value_again()
  local s = scroll_bar("echo")
  main.AddWidget(s)
  s.SetMaxValue(100)
  s.SetPageSize(10)
  local calls = 0
  local saved = win.OnChildAction
  win.OnChildAction = function(w, action, sender)
    calls = calls + 1
    local bar = __cast(sender, "qv.gui.CScrollWidget")
    bar.SetValue(math.floor(bar.GetValue()))
    return true
  end
  -- Every SetValue reports, so this handler calls itself until the host stack is full.
  test.expect_report("host stack overflow", function() s.SetValue(12.5) end)
  win.OnChildAction = saved
  test.eq(s.GetValue(), 12)
  test.eq(calls > 1 and calls < 40, true, "the recursion ends: " .. calls)
end

local function knob_table()
  Knob = { made = 0 }
  function Knob.__CreateInstance()
    Knob.made = Knob.made + 1
    local name = "Knob_" .. Knob.made
    _G[name] = setmetatable({ clicks = {}, keys = {}, draws = 0 }, { __index = Knob })
    return name
  end
  function Knob.DoDraw(w, r)
    local self = _G[w.GetOverloadTable()]
    self.draws = self.draws + 1
    if self.show_children then w.BaseDoDraw(r) end
    return true
  end
  function Knob.OnMouseDown(w, p, button, keys, broadcast)
    if broadcast then return false end
    local self = _G[w.GetOverloadTable()]
    self.clicks[#self.clicks + 1] = p.X .. " " .. p.Y .. " " .. button
    return true
  end
  function Knob.OnKeyDown(w, key, state, extra, broadcast)
    local self = _G[w.GetOverloadTable()]
    self.keys[#self.keys + 1] = key
    return true
  end
  function Knob.DoUpdate(w) end -- no answer: not taken, and no report every frame
end

function test_lua_widget_draws_and_handles_input()
  knob_table()
  local lw = gui.CLuaWidget("knob", 0, gui.CWidget.BroadcastOnKeyDown)
  test.eq(lw.GetOverloadTable(), "")
  lw.SetLua("binding_test")
  lw.SetOverloadTable("Knob")
  test.eq(lw.GetOverloadTable(), "Knob_1", "__CreateInstance named the widget's own table")
  main.AddWidget(lw)
  lw.SetOffset(50, 600)
  lw.SetSize(40, 40)
  local bar = gui.CProgressBarWidget("inner", 0, 0)
  bar.SetImages(Image("frame"), Image("progress"))
  lw.AddWidget(bar)
  bar.SetSize(24, 6)
  bar.SetValue(1)
  test.expect_no_report(frame)
  test.eq(Knob_1.draws, 1)
  test.eq(draws(), 0, "the handler drew instead of the children")
  Knob_1.show_children = true
  test.expect_no_report(frame)
  test.eq(Knob_1.draws, 2)
  test.eq(draws() > 0, true, "BaseDoDraw draws the children")
  local with_base = draws()
  Knob_1.DoDraw = function(w, r) Knob_1.draws = Knob_1.draws + 1 return false end
  frame()
  test.eq(Knob_1.draws, 3, "a handler redefined under the same name is called at once")
  test.eq(draws(), with_base, "declined: the default drawing shows the children")
  click(55, 610)
  click(89, 639)
  test.eq(table.concat(Knob_1.clicks, ", "), "5 10 0, 39 39 0")
  key_down(1073741882) -- F1
  test.eq(table.concat(Knob_1.keys, ", "), tostring(gui.QV_F1))
end

function test_lua_widget_answers()
  Answers = {}
  local lw = gui.CLuaWidget("answers", 0, 0)
  lw.SetLua("binding_test")
  test.expect_no_report(lw.SetOverloadTable, "Answers") -- the hook is optional
  test.eq(lw.GetOverloadTable(), "Answers")
  main.AddWidget(lw)
  -- An answer that takes the action stops it; any other lets it on to the window.
  test.cases({
    { "nothing", function() end, "ping answers" },
    { "nil", function() return nil end, "ping answers" },
    { "true", function() return true end, "" },
    { "a number not 0", function() return 2 end, "" },
    { "0", function() return 0 end, "ping answers" },
    { "false", function() return false end, "ping answers" },
    { "a text", function() return "yes" end, "ping answers", "can't be converted" },
    { "an error", function() error("knob broke") end, "ping answers", "knob broke" },
  }, function(c)
    Answers.OnChildAction = c[2]
    if c[4] then
      test.expect_report(c[4], lw.OnChildAction, "ping", lw)
    else
      test.expect_no_report(lw.OnChildAction, "ping", lw)
    end
    test.eq(take_actions(), c[3])
  end)
  Answers.DoUpdate = function() end
  test.expect_no_report(function() frame() frame() frame() end)
  Answers.DoUpdate = function() return {} end
  test.expect_report("can't be converted", frame)
end

function test_lua_widget_lookup_cache_and_instances()
  Late = {}
  local lw = gui.CLuaWidget("late", 0, 0)
  lw.SetLua("binding_test")
  lw.SetOverloadTable("Late")
  main.AddWidget(lw)
  lw.OnChildAction("first", lw)
  test.eq(take_actions(), "first late", "no handler: passed on")
  Late.OnChildAction = function() return true end
  lw.OnChildAction("second", lw)
  test.eq(take_actions(), "second late", "found absent once, absent until the cache is reset")
  lw.SetOverloadTable("Late")
  lw.OnChildAction("third", lw)
  test.eq(take_actions(), "")
  Late.OnChildAction = function() return false end
  lw.OnChildAction("fourth", lw)
  test.eq(take_actions(), "fourth late", "a present handler is called by name every time")

  Second = { OnChildAction = function() return true end }
  Factory = { __CreateInstance = function() return "Second" end }
  lw.SetOverloadTable("Factory")
  test.eq(lw.GetOverloadTable(), "Second")
  lw.OnChildAction("fifth", lw)
  test.eq(take_actions(), "", "the second table's handlers run")
  Blank = { __CreateInstance = function() return "" end }
  lw.SetOverloadTable("Blank")
  test.eq(lw.GetOverloadTable(), "Blank", "an empty answer keeps the name given")

  local stateless = gui.CLuaWidget("stateless", 0, 0)
  test.expect_no_report(stateless.SetOverloadTable, "Factory")
  test.eq(stateless.GetOverloadTable(), "Factory", "without a state nothing is called")
  stateless.SetLua("binding_test")
  test.eq(stateless.GetOverloadTable(), "Factory", "a state set later calls nothing either")

  test.expect_report("no renderer", lw.BaseDoDraw, nil)
  lw.BaseDoUpdate()
end

function test_tool_tip_helper()
  local h = gui.CToolTipHelperWidget()
  test.eq(h.GetId().c_str(), "ToolTipHelperWidget")
  test.eq(h.GetFlags(), gui.CWidget.FlagHidden)
  test.eq(h.GetSize().X + h.GetSize().Y, 0)
  test.eq(h.GetBroadcastMask(), gui.CWidget.BroadcastOnMouseMove)
  test.eq(gui.CToolTipHelperWidgetPtrT(h).get().GetId().c_str(), "ToolTipHelperWidget")

  local btn = gui.CWidget("btn", 0, 0)
  main.AddWidget(btn)
  btn.SetOffset(100, 700)
  btn.SetSize(50, 20)
  btn.AddToolTip("Hello")
  local helper = __cast(btn.GetWidget("ToolTipHelperWidget", false).get(), "qv.gui.CToolTipHelperWidget")
  test.eq(helper ~= nil, true, "the helper AddToolTip made casts to its class")
  move(110, 705)
  advance(200)
  frame()
  helper.StopShowToolTip()
  advance(400)
  frame()
  test.eq(tip_shown(), false, "a cancelled wait shows nothing")
  move(112, 706)
  advance(500)
  frame()
  test.eq(tip_shown(), false, "500 ms are not enough")
  advance(1)
  frame()
  test.eq(tip_shown(), true)
  move(10, 10)
  test.eq(tip_shown(), false, "leaving the helper hides the tip")
end

function test_tool_tip_only_in_the_top_window()
  local btn = gui.CWidget("btn", 0, 0)
  main.AddWidget(btn)
  btn.SetOffset(100, 700)
  btn.SetSize(50, 20)
  btn.AddToolTip("Below")
  move(110, 705)
  local dialog = gui.CWindow()
  main.AddChildWindow(dialog)
  advance(600)
  frame()
  test.eq(tip_shown(), false, "the main window lies below a child window")
  main.RemoveChildWindow()
  advance(600)
  frame()
  test.eq(tip_shown(), false, "that wait is over")
  move(10, 10)
  move(110, 705)
  advance(501)
  frame()
  test.eq(tip_shown(), true, "a new rest in the top window shows the tip")
end
