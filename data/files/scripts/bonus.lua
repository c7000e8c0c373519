-- The bonuses of the main state: what a caught bonus starts, the texts of the
-- bonus help window and the functions behind the debug keys.
--
-- A caught bonus calls the function its definition names ("script" in
-- properties/bonuses.xml) with its id, one level frame after the catch.
-- Every kind is described once, in bonus.kinds: where its effect goes and the
-- id of the effect record (properties/effects.xml) that is made for it.
--
--   ball        one effect per ball (an effect has one owner), a ball effect
--   ball_plain  one effect per ball, attached as a plain effect (size change)
--   board       a paddle effect
--   board_plain a plain effect on the paddle (size change)
--   weapon      the paddle's weapon transformation, mounting that weapon
--   level       one level-wide effect
--   life        one life more, given by the game window with the HUD's burst;
--               life_loss: one life less (never below none), no burst
--   warp        the level ends as a warp
--   random      any other bonus kind, chosen at random
--
-- This file is loaded before the rest of the main script and defines only the
-- tables `bonus` and `help_window`.

bonus = bonus or {}
help_window = help_window or {}

bonus.kinds = {
  extra_life = {target = "life", name = "Extra life", text = "One more life."},
  life_loss = {target = "life_loss", name = "Life lost", text = "Takes one of your lives. Avoid it!"},
  warp_level = {target = "warp", name = "Warp", text = "Leaves the level at once for the next one."},
  random_bonus = {target = "random", name = "Surprise", text = "Any bonus at all: good or bad."},

  wide_paddle = {target = "board_plain", effect = "expand_board", name = "Wide paddle",
                 text = "Makes the paddle one size wider."},
  expand_board = {target = "board_plain", effect = "expand_board", name = "Longer paddle",
                  text = "Makes the paddle one size wider."},
  shrink_board = {target = "board_plain", effect = "shrink_board", name = "Shorter paddle",
                  text = "Makes the paddle one size narrower."},
  aim_ball = {target = "board", effect = "aim_ball", name = "Aim",
              text = "Shows where the ball will fly from the paddle."},
  ball_catcher = {target = "board", effect = "ball_catcher", name = "Catcher",
                  text = "The paddle holds the ball until you launch it."},
  balls_magnet = {target = "board", effect = "balls_magnet", name = "Ball magnet",
                  text = "The paddle pulls falling balls towards it."},
  bonus_magnet = {target = "board", effect = "bonus_magnet", name = "Bonus magnet",
                  text = "The paddle pulls good bonuses towards it."},
  mine = {target = "board", effect = "mines", name = "Mines",
          text = "The paddle lays mines that blow up the bricks around them."},
  droid = {target = "board", effect = "droid", name = "Droid",
           text = "A little helper flies under the bricks and bounces the ball back."},
  force_field = {target = "board", effect = "force_field", name = "Force field",
                 text = "A field over the paddle turns the ball upwards."},

  cannon = {target = "weapon", effect = "cannon_effect", name = "Cannon",
            text = "Fires cannon balls from the paddle."},
  rockets = {target = "weapon", effect = "rockets_effect", name = "Rockets",
             text = "Fires rockets that blow up groups of bricks."},
  laser_gun = {target = "weapon", effect = "laser_gun_effect", name = "Laser gun",
               text = "Fires a laser beam straight up."},
  flame_thrower = {target = "weapon", effect = "flame_thrower_effect", name = "Flame thrower",
                   text = "Burns the bricks above the paddle."},
  chain_lighting_gun = {target = "weapon", effect = "chain_lighting_gun_effect", name = "Chain lightning",
                        text = "Lightning leaps from brick to brick."},

  slow_ball = {target = "ball", effect = "slow_ball", name = "Slow ball", text = "The balls fly slower for a while."},
  fast_ball = {target = "ball", effect = "fast_ball", name = "Fast ball", text = "The balls fly faster for a while."},
  grow_ball = {target = "ball_plain", effect = "grow_ball", name = "Big ball", text = "The balls grow one size."},
  shrink_ball = {target = "ball_plain", effect = "shrink_ball", name = "Small ball",
                 text = "The balls shrink one size."},
  plasma_ball = {target = "ball", effect = "plasma_ball", name = "Plasma ball",
                 text = "A brick the ball hits sends plasma to the bricks nearby."},
  gold_ball = {target = "ball", effect = "gold_ball", name = "Gold ball",
               text = "The balls drop bonus points as they fly."},
  bonus_brick_ball = {target = "ball", effect = "bonus_brick_ball", name = "Brick layer",
                      text = "The balls leave bonus bricks behind them."},
  crazy_ball = {target = "ball", effect = "crazy_ball", name = "Crazy ball",
                text = "The balls wander off their course."},
  angry_ball = {target = "ball", effect = "angry_ball", name = "Angry ball",
                text = "Near the paddle the balls jump aside."},

  rail_ball = {target = "level", effect = "rail_ball", name = "Rail ball",
               text = "The balls fly through bricks, destroying them."},
  fire_ball = {target = "level", effect = "fire_ball", name = "Fire ball",
               text = "Bricks the balls hit blow up with their neighbours."},
  air_ball = {target = "level", effect = "air_ball", name = "Air ball",
              text = "The balls blow the loose bricks away."},
  vacuum_ball = {target = "level", effect = "vacuum_ball", name = "Vacuum ball",
                 text = "The balls suck the loose bricks in."},
  detonate_ball = {target = "level", effect = "detonate", name = "Detonator",
                   text = "The balls set bombs in the bricks they hit."},
  -- The splits say how many balls each makes of one, and whether one ball
  -- (the first in play) or every ball splits, as their effect records do.
  multi_ball = {target = "level", effect = "multi_ball", name = "Multi ball", text = "Every ball splits into two."},
  three_ball_split = {target = "level", effect = "three_ball_split", name = "Three balls",
                      text = "One ball splits into three."},
  eight_ball_split = {target = "level", effect = "eight_ball_split", name = "Eight balls",
                      text = "One ball splits into eight."},
  super_three_ball_split = {target = "level", effect = "super_three_ball_split", name = "Super split",
                            text = "Every ball splits into three."},
  barrier = {target = "level", effect = "barrier", name = "Barrier",
             text = "A barrier under the paddle saves a falling ball."},
  balloons = {target = "level", effect = "balloons", name = "Balloons",
              text = "Balloons lift the balls upwards."},
  nuke = {target = "level", effect = "nuke", name = "Nuke", text = "A bomb falls on the bricks."},
  laser_shock = {target = "level", effect = "laser_shock", name = "Laser shock",
                 text = "Every ball fires a ring of lasers."},
  horizontal_lighting = {target = "level", effect = "horizontal_lighting", name = "Side lightning",
                         text = "Lightning strikes sideways from every ball."},
  vertical_lighting = {target = "level", effect = "vertical_lighting", name = "Sky lightning",
                       text = "Lightning strikes upwards from every ball."},
  indestructible_explosion = {target = "level", effect = "indestructible_explosion", name = "Hard brick blast",
                              text = "Every hard brick breaks at once."},
  gravitation_ball = {target = "level", effect = "gravitation", name = "Gravity",
                      text = "The balls pull the loose bricks."},
  anti_gravitation_ball = {target = "level", effect = "anti_gravitation", name = "Anti-gravity",
                           text = "The balls push the loose bricks away."},
  extra_points = {target = "level", effect = "extra_points", name = "Points", text = "Bonus points."},
}

-- Logs the text as an error, or at the level given.
local function report(text, level)
  if qv and qv.diag and qv.diag.LogA then
    qv.diag.LogA("bonus", level or qv.diag.LogError, text)
  else
    print("bonus: " .. text)
  end
end

-- The level in play, or nil (with a report) between levels.
local function current_level(id)
  local level = game and game.g_Level
  if level == nil then
    report("no level in play for the bonus \"" .. tostring(id) .. "\"")
  end
  return level
end

-- A new effect made from its record; nil (with a report) when the record
-- makes none.
local function make_effect(effect_id)
  local made = kd.g_EffectsFactory.Instance().CreateAndLoadEffect(effect_id)
  if made == nil or made.get() == nil then
    report("no effect \"" .. effect_id .. "\"")
    return nil
  end
  return made
end

-- Every ball in play, the hidden ones too (a ball inside a portal or a black
-- hole comes back with its effects).
local function each_ball(level, fn)
  for _, list in ipairs({level.GetBalls(), level.GetInvisibleBalls()}) do
    while not list.IsEnd() do
      fn(list.Get())
      list.Next()
    end
  end
end

-- The game window the level is played in: the application's main window
-- while a game runs. nil when the main window is another one.
local function game_window()
  local app = qv and qv.core and qv.core.g_Application
  local main = app and app.GetMainWindow()
  return main and kd.ConvertToGameWindow(main.get())
end

-- A life gained goes through the game window, which counts it and plays the
-- HUD's life burst, as a life bought with gems does.
local function gain_life(level)
  local window = game_window()
  if window then
    window.AddLivesToPlayer(1)
    return
  end
  report("no game window: the life is added without the HUD's burst", qv and qv.diag and qv.diag.LogInfo)
  local player = level.GetPlayer()
  player.SetLives(player.GetLives() + 1)
end

-- A life lost plays nothing on the HUD; the count never goes below none.
local function lose_life(level)
  local player = level.GetPlayer()
  local lives = player.GetLives() - 1
  if lives < 0 then
    lives = 0
  end
  player.SetLives(lives)
end

local appliers = {
  ball = function(level, kind)
    each_ball(level, function(ball)
      local made = make_effect(kind.effect)
      local effect = made and __cast(made.get(), kd.CBallEffect)
      if effect then
        ball.AddBallEffect(effect)
      end
    end)
  end,
  ball_plain = function(level, kind)
    each_ball(level, function(ball)
      local made = make_effect(kind.effect)
      if made then
        ball.AddEffect(made)
      end
    end)
  end,
  board = function(level, kind)
    local made = make_effect(kind.effect)
    local effect = made and __cast(made.get(), kd.CBoardEffect)
    local board = level.GetBoard()
    if effect and board then
      board.AddBoardEffect(effect)
    end
  end,
  board_plain = function(level, kind)
    local made = make_effect(kind.effect)
    local board = level.GetBoard()
    if made and board then
      board.AddEffect(made)
    end
  end,
  weapon = function(level, kind)
    local made = make_effect("weapon_transform_effect")
    local transform = made and __cast(made.get(), kd.CWeaponTransformEffect)
    local board = level.GetBoard()
    if transform and board then
      transform.SetWeaponEffectId(kind.effect)
      board.AddBoardEffect(__cast(made.get(), kd.CBoardEffect))
    end
  end,
  level = function(level, kind)
    local made = make_effect(kind.effect)
    if made then
      level.AddEffect(made)
    end
  end,
  life = gain_life,
  life_loss = lose_life,
  warp = function(level) level.SetComplete() end,
}

-- The ids of every kind a random bonus may become, in a fixed order.
local function random_choices()
  local ids = {}
  for id, kind in pairs(bonus.kinds) do
    if kind.target ~= "random" then
      ids[#ids + 1] = id
    end
  end
  table.sort(ids)
  return ids
end

-- Starts what the bonus `id` gives; an unknown id is reported.
function bonus.apply_bonus_effect(id)
  local kind = bonus.kinds[id]
  if kind == nil then
    report("unknown bonus \"" .. tostring(id) .. "\"")
    return
  end
  local level = current_level(id)
  if level == nil then
    return
  end
  if kind.target == "random" then
    local ids = random_choices()
    return bonus.apply_bonus_effect(ids[math.random(#ids)])
  end
  appliers[kind.target](level, kind)
end

-- The weapon debug keys and weapon bonuses; the paddle helpers that share
-- the keys (catcher, ball magnet) are started like any other bonus.
function bonus.apply_weapon_effect(id)
  bonus.apply_bonus_effect(id)
end

-- A random bonus whose level gave it no table of chances picks any kind.
function bonus.apply_random_bonus(id)
  bonus.apply_bonus_effect("random_bonus")
end

function bonus.extra_life()
  bonus.apply_bonus_effect("extra_life")
end

function bonus.warp_level()
  bonus.apply_bonus_effect("warp_level")
end

-- Finds the window template `id` anywhere in the settings tree.
local function find_window_template(group, id)
  local child = group.GetFirstChildRef()
  while child ~= nil do
    if child.GetId().c_str() == "window" and child.GetValue("id").c_str() == id then
      return child
    end
    local found = find_window_template(child, id)
    if found ~= nil then
      return found
    end
    child = child.GetNextSiblingRef()
  end
  return nil
end

local function find_child(win, id, class)
  local widget = win.GetWidget(id, true)
  return widget and widget.get() and __cast(widget.get(), class)
end

-- Fills the bubble help window shown the first time a bonus falls: its
-- widgets come from the window template "bonus_info_window".
function help_window.fill_bonus_info_window(win, id)
  local kind = bonus.kinds[id]
  if win == nil or kind == nil then
    report("no help for the bonus \"" .. tostring(id) .. "\"")
    return
  end
  local settings = qv.core.g_Application.GetSettings()
  local template = find_window_template(settings, "bonus_info_window")
  if template == nil then
    report("no window template \"bonus_info_window\"")
    return
  end
  win.Load(template, settings.GetChild("GUITemplates", false))
  local name = find_child(win, "bonus_name_label", qv.gui.CLabelWidget)
  local text = find_child(win, "bonus_description_label", qv.gui.CLabelWidget)
  local image = find_child(win, "bonus_image", qv.gui.CImageWidget)
  if name then name.SetText(kind.name) end
  if text then text.SetText(kind.text) end
  if image then image.SetImage("bonus_" .. id) end
end
