-- A brick description handed to a script: its properties and its template.
-- `brick` and the template `red` come from the test.
brick.Hp = 7
brick.Flags = 5
brick.Score = 250
brick.Mass = 2.5
brick.LightK = 0.25
brick.PhysicalState = 2
test.eq(brick.Hp, 7, "Hp")
test.eq(brick.Flags, 5, "Flags")
test.eq(brick.Score, 250, "Score")
test.eq(brick.Mass, 2.5, "Mass")
test.eq(brick.LightK, 0.25, "LightK")
test.eq(brick.PhysicalState, 2, "PhysicalState")

test.cases({ { "Hp", "x" }, { "Score", {} }, { "Mass", "heavy" }, { "Flags", {} } }, function(case)
  local before = brick[case[1]]
  test.expect_report("MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n",
                     function() brick[case[1]] = case[2] end)
  test.eq(brick[case[1]], before, "unchanged")
end)

test.eq(brick.Template, nil, "no template yet")
brick.SetTemplate(red)
test.eq(brick.Template.GetId(), "red", "SetTemplate")
test.eq(brick.Hp, 2, "hit points from the template")
test.eq(brick.Score, 10, "score from the template")
brick.Template = nil
test.eq(brick.Template, nil, "template cleared")
brick.Template = red
test.eq(brick.Template.GetId(), "red", "template assigned")
