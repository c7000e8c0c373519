-- The common controls from scripts; one test function each, run by
-- tests/qv/gui/bind_gui_controls_test.cpp, which gives main_window(),
-- test_font(), load_combo(combo) and synthetic SDL input (mouse_move,
-- mouse_down, mouse_up, click, type_text, press_key).

local gui = qv.gui
local BitwiseAnd = qv.misc.BitwiseAnd
local SDLK_BACKSPACE = 8

-- The main window's handler table: every action is recorded as
-- "action:sender id"; `reaction`, when set, runs after the record.
actions = {}
reaction = nil
win = {}
function win.OnChildAction(w, action, sender)
  local id = sender and sender.GetId().c_str() or "nil"
  actions[#actions + 1] = action .. ":" .. id
  if reaction then reaction(action, id) end
end

-- The recorded actions since the last take, in order, joined by spaces;
-- `name` keeps only the actions of that name.
local function take(name)
  local kept = {}
  for _, a in ipairs(actions) do
    if not name or a:sub(1, #name + 1) == name .. ":" then kept[#kept + 1] = a end
  end
  actions = {}
  return table.concat(kept, " ")
end

local function near(actual, expected, label)
  if math.abs(actual - expected) > 1e-4 then
    error((label or "") .. ": expected " .. expected .. ", got " .. actual, 2)
  end
end

local function has_flag(flags, flag) return BitwiseAnd(flags, flag) == flag end

local function placed(widget, x, y)
  widget.SetOffset(x, y)
  main_window().AddWidget(widget)
  return widget
end

local function new_button(id, label)
  return gui.CButtonWidget(qv.graphics.CImage("button20x24"), label, id, 0, 0)
end

local function new_checkbox(id)
  return gui.CCheckboxWidget(qv.graphics.CImage("box"), qv.graphics.CImage("check"), test_font(), "Sound", id, 0, 0)
end

local function new_edit(id, text)
  local e = gui.CEditWidget(qv.graphics.CImage("frame"), qv.graphics.CImage("thumb"), text or "", test_font(),
                            gui.FloatInsets(2, 2, 2, 2), id, 0, 0)
  e.SetSize(200, 24)
  return e
end

-- Its template names it "combo".
local function loaded_combo()
  local c = gui.CComboBoxWidget("", 0, 0)
  load_combo(c)
  return c
end

-- image widget --------------------------------------------------------------

function test_image_widget()
  local w = gui.CImageWidget("img100x50", "pic", 0, 0)
  test.eq(w.GetStretchType(), gui.CImageWidget.StretchMaximum)
  test.eq(has_flag(w.GetFlags(), gui.CBaseWidget.FlagDisabled), true, "an image widget takes no input")
  test.eq(w.GetSize().X, 100)
  test.eq(w.GetSize().Y, 50)
  test.eq(w.GetId().c_str(), "pic")
  test.cases({ { "StretchMaximum", 0 }, { "StretchProportional", 1 }, { "StretchOnlyDecrease", 2 }, { "StretchNo", 3 } },
    function(c)
      test.eq(gui.CImageWidget[c[1]], c[2], "on the class table")
      test.eq(w[c[1]], c[2], "through an object")
    end)
  local copy = gui.CImageWidget(qv.graphics.CImage("img300x100"), "copy", 0, 0)
  test.eq(copy.GetSize().X, 300)
  test.eq(copy.GetSize().Y, 100)
  test.eq(gui.CWidget.LayerTop, 0)
  local as_widget = gui.CWidgetPtrT(copy).get()
  test.eq(__cast(as_widget, "qv.gui.CImageWidget").GetStretchType(), 0, "back from CWidget to its kind")
end

function test_image_widget_views_and_stretch()
  local w = gui.CImageWidget("img100x50", "pic", 0, 0)
  local pref = w.GetPreferredSize()
  test.eq(pref.X, 0, "no preferred size unless StretchNo")
  w.SetStretchType(gui.CImageWidget.StretchNo)
  pref = w.GetPreferredSize()
  test.eq(pref.X, 100)
  test.eq(pref.Y, 50)
  test.expect_report("CImageWidget::SetStretchType: the stretch type must be 0 to 3", function() w.SetStretchType(7) end)
  test.eq(w.GetStretchType(), gui.CImageWidget.StretchNo, "an unknown type changes nothing")
  w.SetStretchType(gui.CImageWidget.StretchMaximum)
  test.eq(w.GetPreferredSize().X, 0)
  -- The writable view is the widget's own image.
  local tint = qv.graphics.Color(10, 20, 30, 40)
  w.GetImage().SetColor(tint)
  test.eq(w.GetImage().GetColor().Red, tint.Red)
  test.eq(w.GetImage().GetColor().Alpha, tint.Alpha)
  -- A read-only widget gives only the read-only view.
  local read_only = __const(gui.CWidgetPtrT(w).get())
  local const_view = __cast(read_only, "qv.gui.CImageWidget").GetImage()
  test.eq(const_view.GetColor().Red, tint.Red)
  test.expect_report("no one can be used", function() const_view.SetColor(qv.graphics.Color()) end)
  test.eq(w.GetImage().GetColor().Red, tint.Red)
  local view = w.GetImage()
  w.SetStretchType(gui.CImageWidget.StretchNo)
  w.SetImage(qv.graphics.CImage("img300x100"))
  test.eq(w.GetPreferredSize().X, 300, "SetImage with an image copies it in")
  w.SetImage("img100x50")
  w = nil
  test.collect()
  test.eq(view.GetColor().Red, 255, "a view keeps its widget alive and shows the reset image")
end

function test_image_widget_keeps_a_texture_the_script_dropped()
  -- Textures of the script's own, given with an image to the constructor
  -- and to SetImage, go with the script's values: the widgets show on. The
  -- texture a script takes from such a widget's image lives as long as what
  -- it took it from, after the widget left its parent. (Each step runs in a
  -- coroutine of its own, so no register of this function keeps what the
  -- step let go of.)
  local function step(f) coroutine.wrap(f)() test.collect() end
  step(function()
    placed(gui.CImageWidget(qv.graphics.CImage(qv.graphics.CTexture()), "made", 0, 0), 0, 0)
    placed(gui.CImageWidget("img100x50", "set", 0, 0), 0, 60).SetImage(qv.graphics.CImage(qv.graphics.CTexture()))
  end)
  for _, id in ipairs({ "made", "set" }) do
    local function widget() return __cast(main_window().GetWidget(id, true).get(), "qv.gui.CImageWidget") end
    test.eq(widget().GetImage().GetTextureSize().X, 0, id)
    step(function()
      taken = widget().GetImage().GetTexture()
      main_window().RemoveWidget(widget())
      main_window().Update()
    end)
    test.eq(taken.GetWidth(), 0, id .. ": the texture taken")
    taken = nil
  end
  -- A texture set through the view of a widget's image, both then let go of:
  -- the widget's image shows none once the texture goes.
  step(function()
    placed(gui.CImageWidget("img100x50", "viewed", 0, 0), 0, 120).GetImage().SetTexture(qv.graphics.CTexture(), false)
  end)
  local viewed = __cast(main_window().GetWidget("viewed", true).get(), "qv.gui.CImageWidget")
  test.eq(viewed.GetImage().GetTexture(), nil, "the texture set through the view went")
  test.eq(viewed.GetImage().GetTextureSize().X, 0)
  main_window().Update()
  main_window().RemoveWidget(viewed)
end

-- label widget --------------------------------------------------------------

function test_label_widget()
  local l = gui.CLabelWidget(test_font(), "Hello", "lbl", 0, 0)
  local view = l.GetText()
  test.eq(view.c_str(), "Hello")
  l.SetText("World")
  test.eq(view.c_str(), "World", "an earlier view shows the new text")
  test.eq(l.GetText().c_str(), "World")
  l.SetText(std.wstring("wide"))
  test.eq(view.c_str(), "wide")
  local plain = gui.CLabelWidget()
  test.eq(plain.GetText().c_str(), "")
  test.eq(plain.GetId().c_str(), "")
  test.eq(plain.GetLayer(), 0)
  local without_font = gui.CLabelWidget(nil, "text", "nofont", 0, 0)
  test.eq(without_font.GetPreferredSize().X, 0, "a label without a font has no preferred size")
  test.eq(without_font.GetPreferredSize().Y, 0)
  l.SetJustifications(gui.JustifyRight, gui.JustifyBottom)
end

function test_label_font_scale_and_fit()
  local l = gui.CLabelWidget(test_font(), "Hello", "lbl", 0, 0)
  test.cases({ { 0.05, 0.1 }, { 250, 100 }, { 1.5, 1.5 }, { 1, 1 } }, function(c)
    l.SetFontScale(c[1])
    l.SetRotation(qv.misc.FloatMatrix())
    l.Update()
    near(l.GetRotation().Elem(0, 0), c[2], "scale x")
    near(l.GetRotation().Elem(1, 1), c[2], "scale y")
  end)
  -- Five characters of 8 pixels, 20 pixels high.
  l.SetSize(200, 100)
  l.ResizeToFitText(false)
  test.eq(l.GetSize().X, 200, "never shrinks")
  test.eq(l.GetSize().Y, 100)
  l.ResizeToFitText(true)
  test.eq(l.GetSize().X, 40, "exactly the text")
  test.eq(l.GetSize().Y, l.GetPreferredSize().Y)
  l.SetText("one two three")
  l.SetWordBreak(true)
  l.SetSize(48, 10)
  l.ResizeToFitText(true)
  test.eq(l.GetSize().X, 48, "word break keeps the width")
  test.eq(l.GetSize().Y > 20, true, "and grows to the wrapped lines")
end

-- clip widget ---------------------------------------------------------------

function test_clip_widget()
  local c = gui.CClipWidget("clip", 0, 0)
  test.eq(c.GetId().c_str(), "clip")
  c.GetClip().SetAngle(30)
  test.eq(c.GetClip().GetAngle(), 30, "every call gives the widget's own clip")
  local clip = c.GetClip()
  c = nil
  test.collect()
  test.eq(clip.GetAngle(), 30, "the view keeps its widget alive")
end

-- button --------------------------------------------------------------------

function test_button_by_mouse()
  local b = placed(new_button("ok"), 100, 100)
  test.eq(b.GetButtonState(), gui.CButtonWidget.StateNormal)
  mouse_move(110, 110)
  test.eq(take(), "overed:ok")
  test.eq(b.GetButtonState(), gui.CButtonWidget.StateOver)
  mouse_move(112, 112)
  test.eq(take(), "", "no second overed")
  mouse_down(110, 110)
  test.eq(b.GetButtonState(), gui.CButtonWidget.StatePressed)
  mouse_up(110, 110)
  test.eq(take("pressed"), "pressed:ok")
  mouse_move(500, 500)
  test.eq(take("lost_over"), "lost_over:ok")
  test.eq(b.GetButtonState(), gui.CButtonWidget.StateNormal)
  b.DisableButton(true)
  click(110, 110)
  test.eq(take(), "", "a disabled button reports nothing")
  test.eq(b.GetButtonStateInt(), 3)
end

function test_button_direct_calls()
  local b = placed(new_button("b"), 0, 0)
  test.eq(b.GetButtonState(), 0)
  test.eq(b.GetButtonStateInt(), 0)
  test.eq(b.GetBroadcastMask(), gui.CWidget.BroadcastOnMouseMove + gui.CWidget.BroadcastOnMouseUp)
  local IntVector = qv.misc.IntVector
  test.eq(b.OnMouseMove(IntVector(5, 5), 0, false), true)
  test.eq(b.GetButtonState(), 1)
  test.eq(b.OnMouseMove(IntVector(5, 5), 0, false), true)
  test.eq(take(), "overed:b", "overed once")
  test.eq(b.OnMouseMove(IntVector(-1, 5), 0, true), false)
  test.eq(b.GetButtonState(), 0)
  test.eq(take(), "lost_over:b")
  b.OnMouseMove(IntVector(5, 5), 0, false)
  b.DisableButton(false)
  test.eq(b.GetButtonState(), 0, "enabling an over button makes it normal")
  b.DisableButton(true)
  b.DisableButton(true)
  test.eq(b.GetButtonState(), gui.CButtonWidget.StateDisabled)
  test.eq(b.OnMouseMove(IntVector(5, 5), 0, false), false)
  test.eq(b.GetButtonState(), 3)
  b.DisableButton(false)
  take()
  mouse_move(5, 5)
  mouse_down(5, 5)
  test.eq(b.OnMouseMove(IntVector(500, 5), 0, true), false)
  test.eq(b.GetButtonState(), gui.CButtonWidget.StatePressed, "a pressed button stays pressed")
  mouse_up(500, 5)
  take()
  b.OnButtonPressed()
  test.eq(take(), "pressed:b")
  -- Without a label: no text, SetText ignored; without a parent: nothing called.
  test.eq(b.GetText().c_str(), "")
  b.SetText("ignored")
  test.eq(b.GetText().c_str(), "")
  local lone = new_button("lone")
  lone.OnButtonPressed()
  test.eq(lone.OnMouseMove(IntVector(1, 1), 0, false), true)
  test.eq(take(), "")
end

function test_button_keeps_the_label_it_adopted()
  local label = gui.CLabelWidget(test_font(), "Play", "caption", 0, 0)
  local b = placed(new_button("play", label), 0, 0)
  test.eq(b.GetText().c_str(), "Play")
  label.SetText("Shared")
  test.eq(b.GetText().c_str(), "Shared", "the button holds the very label")
  local over = qv.graphics.Color(255, 200, 100, 50)
  b.SetLabelColor(gui.CButtonWidget.StateOver, over)
  test.eq(label.GetColor().Green, 255, "a state colour shows at the next state change only")
  b.OnMouseMove(qv.misc.IntVector(1, 1), 0, false)
  b.Update()
  test.eq(label.GetColor().Green, over.Green, "the over colour once the pointer is over")
  test.eq(label.GetColor().Blue, over.Blue)
  label = nil
  test.collect()
  b.SetText("Stop")
  test.eq(b.GetText().c_str(), "Stop")
  test.eq(b.GetWidget("caption", false).get().GetId().c_str(), "caption", "the label is the button's child")
  local by_pointer = new_button("p", gui.CLabelWidgetPtrT(gui.CLabelWidget(test_font(), "Ptr", "c2", 0, 0)))
  test.collect()
  test.eq(by_pointer.GetText().c_str(), "Ptr")
end

-- checkbox ------------------------------------------------------------------

function test_checkbox_by_mouse()
  local cb = placed(new_checkbox("snd"), 200, 200)
  test.eq(has_flag(cb.GetBroadcastMask(), gui.CWidget.BroadcastOnMouseMove), true)
  test.eq(cb.IsChecked(), false)
  click(202, 202)
  test.eq(cb.IsChecked(), true)
  test.eq(take("check_changed"), "check_changed:snd")
  click(202, 202)
  test.eq(cb.IsChecked(), false)
  test.eq(take("check_changed"), "check_changed:snd")
end

function test_checkbox_direct_calls()
  local cb = placed(new_checkbox("c"), 0, 0)
  cb.Check(true, false)
  test.eq(cb.IsChecked(), true)
  test.eq(take(), "", "no notification")
  cb.Check(true, true)
  test.eq(take(), "check_changed:c", "notified although nothing changed")
  cb.SetUnspecifiedState()
  test.eq(cb.IsChecked(), false)
  cb.Check(false, false)
  test.eq(cb.IsChecked(), false)
  test.eq(take(), "")
  cb.OnCheckChanged()
  test.eq(take(), "check_changed:c")
end

-- combo box -----------------------------------------------------------------

function test_combo_box_by_mouse()
  -- 60 x 24: the caption (40, the widest line) and the button (20 x 24) on its right.
  local c = placed(loaded_combo(), 300, 300)
  test.eq(c.GetSize().X, 60)
  click(350, 310)
  test.eq(take("list_showed"), "list_showed:combo")
  test.eq(c.GetSize().Y > 24, true, "the list is open below the button")
  -- The lines are 20 pixels high below the button: line 2 at 300 + 24 + 40.
  click(305, 374)
  test.eq(take("line_selected"), "line_selected:ct line_selected:combo", "the list first, then the combo box")
  test.eq(c.GetSelectedLine(), 2)
  test.eq(c.GetSize().Y, 24, "closed again")
end

function test_combo_box_lines()
  local c = placed(loaded_combo(), 0, 0)
  test.eq(c.EnumLines(), 5)
  test.eq(c.GetSelectedLine(), 0)
  test.eq(c.FindLine("nothing"), 4294967295)
  c.AddLine("two")
  test.eq(c.FindLine("two"), 2, "the first of two equal lines")
  test.eq(c.FindLine(std.wstring("three")), 3)
  local past = c.GetLine(c.EnumLines())
  test.eq(past ~= nil, true)
  test.eq(past.c_str(), "", "an empty text past the end")
  test.eq(c.GetLine(1).c_str(), "one")
  c.SetLine(1, "uno")
  test.eq(c.GetLine(1).c_str(), "uno")
  c.SetLine(99, "x")
  c.RemoveLine(99)
  test.eq(c.EnumLines(), 6)
  take()
  c.SelectLine(2, true)
  test.eq(take(), "line_selected:ct line_selected:combo")
  c.SelectLine(3, false)
  test.eq(take(), "", "no notification without notify")
  test.eq(c.GetSelectedLine(), 3)
  c.SelectLine(-5, false)
  test.eq(c.GetSelectedLine(), 3, "an index below -1 is ignored")
  c.SelectLine(-1, false)
  test.eq(c.GetSelectedLine(), -1)
  c.ShowList(true)
  test.eq(take(), "list_showed:combo")
  c.ShowList(false)
  test.eq(c.GetSize().Y, 24)
  c.ClearLines()
  test.eq(c.EnumLines(), 0)
  test.eq(take(), "line_selected:combo")
  c.ClearLines()
  test.eq(take(), "line_selected:combo", "notified even without lines")
end

function test_combo_box_without_template()
  local c = placed(gui.CComboBoxWidget("bare", 0, 0), 0, 0)
  test.eq(has_flag(c.GetBroadcastMask(), gui.CWidget.BroadcastOnMouseDown), true)
  test.expect_no_report(function() c.AddLine("x") end)
  test.eq(c.EnumLines(), 0, "no list font, no line")
  test.eq(c.GetSelectedLine(), -1)
  test.eq(c.GetLine(0).c_str(), "")
  test.cases({
    { "ClearLines", function() c.ClearLines() end },
    { "SelectLine", function() c.SelectLine(0, false) end },
    { "SelectLine", function() c.SelectLine(-1, true) end },
    { "ShowList", function() c.ShowList(true) end },
    { "ShowList", function() c.ShowList(false) end },
  }, function(case)
    test.expect_report("CComboBoxWidget::" .. case[1] .. ": the combo box has no template loaded", case[2])
    test.eq(take(), "", "nothing reaches the parent")
  end)
  click(2, 2)
  test.eq(take(), "", "a click on it changes nothing")
  test.eq(c.GetSelectedLine(), -1)
end

-- edit field ----------------------------------------------------------------

function test_edit_by_keyboard()
  local e = placed(new_edit("name"), 100, 400)
  test.eq(BitwiseAnd(e.GetBroadcastMask(), 72), 72, "mouse move and mouse up are always broadcast")
  local view = e.GetText()
  click(150, 410)
  test.eq(take("got_focus"), "got_focus:name")
  type_text("abc")
  test.eq(view.c_str(), "abc")
  test.eq(take("text_changed"), "text_changed:name text_changed:name text_changed:name")
  press_key(SDLK_BACKSPACE)
  test.eq(view.c_str(), "ab")
  -- A selection made by the script is replaced by what is typed next.
  test.cases({ { 7, 2, "01x789" }, { -5, 100, "x" }, { 4, 4, "0123x456789" } }, function(c)
    e.SetText("0123456789")
    e.SelectText(c[1], c[2])
    type_text("x")
    test.eq(view.c_str(), c[3])
  end)
end

function test_edit_direct_calls()
  local e = placed(new_edit("e", "hello"), 0, 0)
  e.SetMaxChars(3)
  test.eq(e.GetText().c_str(), "hello", "the present text is not cut")
  e.SetText("hello")
  test.eq(e.GetText().c_str(), "hel")
  e.SetMaxChars(0)
  e.SetText(std.wstring("hello"))
  test.eq(e.GetText().c_str(), "hello", "0 means no limit")
  take()
  e.SetText("same")
  e.SetText("same")
  test.eq(take(), "text_changed:e text_changed:e", "once per call, also without change")
  e.OnTextChanged()
  test.eq(take(), "text_changed:e")
  e.SetTextJustification(gui.JustifyRight)
  e.SetTextJustification(2)
  e.SetEditColors(2, qv.graphics.Color(0, 0, 0, 0))
  e.SetEditColors(0, qv.graphics.Color(255, 0, 0, 255))
end

-- Numbers that the engine's enumerations cannot hold are refused, not stored.
function test_enumeration_numbers_out_of_range()
  local b = new_button("b")
  local e = new_edit("e")
  local l = gui.CLabelWidget(test_font(), "x", "l", 0, 0)
  local w = gui.CImageWidget("img100x50", "pic", 0, 0)
  local colour = qv.graphics.Color(1, 2, 3, 4)
  test.cases({
    { "SetStretchType", function() w.SetStretchType(-1) end },
    { "SetStretchType", function() w.SetStretchType(4) end },
    { "SetJustifications", function() l.SetJustifications(2, 0) end },
    { "SetJustifications", function() l.SetJustifications(0, -2) end },
    { "SetLabelColor", function() b.SetLabelColor(4, colour) end },
    { "SetLabelColor", function() b.SetLabelColor(-1, colour) end },
    { "SetEditColors", function() e.SetEditColors(3, colour) end },
    { "SetEditColors", function() e.SetEditColors(-1, colour) end },
  }, function(c) test.expect_report("::" .. c[1] .. ": ", c[2]) end)
  test.expect_no_report(function()
    b.SetLabelColor(gui.CButtonWidget.StateDisabled, colour)
    e.SetEditColors(2, colour)
    e.SetTextJustification(2)
    l.SetJustifications(gui.JustifyLeft, gui.JustifyTop)
    w.SetStretchType(gui.CImageWidget.StretchOnlyDecrease)
  end)
  test.eq(w.GetStretchType(), 2)
end

-- change notifications --------------------------------------------------------

-- A handler that answers each notification by the same notifying call ends
-- after four nested notifications with one report.
function test_notifications_cannot_recurse_without_end()
  test.cases({
    { name = "edit SetText", make = function() return new_edit("w") end, action = "text_changed",
      again = function(w) w.SetText("same") end },
    { name = "edit OnTextChanged", make = function() return new_edit("w") end, action = "text_changed",
      again = function(w) w.OnTextChanged() end },
    { name = "checkbox Check", make = function() return new_checkbox("w") end, action = "check_changed",
      again = function(w) w.Check(true, true) end },
    { name = "checkbox OnCheckChanged", make = function() return new_checkbox("w") end, action = "check_changed",
      again = function(w) w.OnCheckChanged() end },
    { name = "button OnButtonPressed", make = function() return new_button("w") end, action = "pressed",
      again = function(w) w.OnButtonPressed() end },
    { name = "combo SelectLine", make = loaded_combo, id = "combo", action = "line_selected",
      again = function(w) w.SelectLine(1, true) end },
    { name = "combo ClearLines", make = loaded_combo, id = "combo", action = "line_selected",
      again = function(w) w.ClearLines() end },
    { name = "combo ShowList", make = loaded_combo, id = "combo", action = "list_showed",
      again = function(w) w.ShowList(true) end },
  }, function(c)
    local w = placed(c.make(), 0, 0)
    local count = 0
    reaction = function(action, id)
      if action == c.action and id == (c.id or "w") then
        count = count + 1
        c.again(w)
      end
    end
    test.expect_report("nested too deeply", function() c.again(w) end)
    reaction = nil
    test.eq(count, 4)
    main_window().RemoveWidget(w)
    take()
  end)
  -- The limit is per widget and per nesting: the same call works again afterwards.
  local cb = placed(new_checkbox("again"), 0, 0)
  test.expect_no_report(function() cb.Check(true, true) end)
  test.eq(take(), "check_changed:again")
end

-- A handler that corrects the text only when it needs correcting nests once.
function test_a_normalising_handler_settles()
  local e = placed(new_edit("upper"), 100, 100)
  local calls = 0
  reaction = function(action, id)
    if action == "text_changed" and id == "upper" then
      calls = calls + 1
      local text = e.GetText().c_str()
      if text:upper() ~= text then e.SetText(text:upper()) end
    end
  end
  click(120, 110)
  test.expect_no_report(function() type_text("ab") end)
  test.eq(e.GetText().c_str(), "AB")
  test.eq(calls, 4, "each typed character and each correction notify once")
  test.expect_no_report(function() e.SetText("xy") end)
  test.eq(e.GetText().c_str(), "XY")
  reaction = nil
end
