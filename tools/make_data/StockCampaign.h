/*
 * Holds a whole campaign as constant text: one XML document listing the levels, one XML document
 * for each level, and a table that puts the level texts in order. Nothing is parsed or checked
 * here, so the links between the texts rest on matching strings: an `anim` names its path by the
 * path's name, an entrance portal names its exit by id, and the scripts look bricks up by id.
 * Renaming one end means renaming the other, and the compiler will not notice a mismatch. Each
 * text starts directly with the XML declaration, because XML allows nothing before it, not even a
 * line break.
 */
#pragma once
// The stock campaign "First steps": its header and seven level descriptions,
// written out by hand in the level format for the game window's playfield,
// 851 x 768 (the paddle runs at y 700). Together the levels use the whole
// game: plain, multi-hit-point (pictures cracking with each lost point),
// triangle, circle, hard-side, crate, dynamic, restrained and gem-carrying
// bricks, bricks with bonuses and both bonus tables, bricks moving on
// straight and curved paths, an object group, brick unions, level images,
// directional and point lights, every special object (portals, black hole,
// ball generator, direction changer, transformer), level scripts that move,
// turn and phase bricks and finish a level early, brick hooks for ball hits,
// brick hits and destruction, and bricks joined by links.
//
// Level scripts sit in an attribute, where an XML reader may turn line breaks
// into spaces: they hold no comments and separate every statement so that
// they read the same on one line.
#include <cstddef>

namespace makedata {

// The pieces are adjacent string literals that the compiler joins with nothing in between, so each
// needs its own `\n`, and each quote inside is escaped. The level entries run from 1 to 7 in both
// `id` and `file`, while `ulevelid` and `freelevelfile` both hold 8, one above the highest number
// listed. The entries have to stay in step with `kStockLevels` by hand. The level texts below use
// raw literals with the delimiter `xml` instead: their scripts contain a parenthesis followed by a
// quote, as in `p.Y)"`, which would end a raw literal without a delimiter too early.
inline const char kStockCampaignHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<campaign ulevelid=\"8\" id=\"First steps\" average_rating=\"0\" flags=\"4\""
    " guid=\"8d3c1a52-7e0b-4f43-9b7e-5f0c2a9d1e01\" bonus_brick_template=\"red\" last_update=\"126 11 13 0 0 0\""
    " min_version=\"1 0\" freelevelfile=\"8\">\n"
    "  <level id=\"1\" name=\"Basics\" background=\"night\" file=\"1\"/>\n"
    "  <level id=\"2\" name=\"Hit points\" background=\"sunset\" file=\"2\"/>\n"
    "  <level id=\"3\" name=\"Shapes and paths\" background=\"deep\" file=\"3\"/>\n"
    "  <level id=\"4\" name=\"Devices\" background=\"night\" file=\"4\"/>\n"
    "  <level id=\"5\" name=\"Clockwork\" background=\"sunset\" file=\"5\"/>\n"
    "  <level id=\"6\" name=\"Chain reaction\" background=\"deep\" file=\"6\"/>\n"
    "  <level id=\"7\" name=\"Finale\" background=\"night\" file=\"7\"/>\n"
    "</campaign>\n";

// Six plain wide bricks in one row across the middle, low enough that a ball
// going up from the paddle keeps meeting them.
inline const char kStockLevel1[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="top_down" change_effect_random="false" mwb="3" script="">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="5" shadow_alpha="120"/>
  <layer id="bricks" layer="0">
    <brick id="r1" template="wide_red" pos="175 360" size="100 26" ps="4" hp="1" score="10" layer="0"/>
    <brick id="r2" template="wide_blue" pos="275 360" size="100 26" ps="4" hp="1" score="10" layer="1"/>
    <brick id="r3" template="wide_red" pos="375 360" size="100 26" ps="4" hp="1" score="10" layer="2"/>
    <brick id="r4" template="wide_blue" pos="475 360" size="100 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="r5" template="wide_red" pos="575 360" size="100 26" ps="4" hp="1" score="10" layer="4"/>
    <brick id="r6" template="wide_blue" pos="675 360" size="100 26" ps="4" hp="1" score="10" layer="5"/>
  </layer>
</level>
)xml";

// Rows of bricks that take several hits (their pictures crack), hard-side
// bricks, bricks carrying gems, bricks that may drop bonuses, a spare brick
// that need not be broken, a lamp and an arrow painted on the field.
inline const char kStockLevel2[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="bottom_up" change_effect_random="false" mwb="4" script="">
  <dir_light id="sun" color="-1" dir_x="-1" dir_y="1" shadow_dist="6" shadow_alpha="110"/>
  <brick_bonus id="wide_paddle" chance="60"/>
  <brick_bonus id="extra_life" chance="40"/>
  <random_bonus id="multi_ball" chance="50"/>
  <random_bonus id="wide_paddle" chance="50"/>
  <layer id="back" layer="0">
    <image id="arrow_left" image_id="level_arrow" pos="70 460" size="64 32" layer="0"/>
    <image id="arrow_right" image_id="level_arrow" pos="780 460" size="64 32" angle="3.1415927" layer="0"/>
    <point_light id="lamp" pos="425 240" color="#255 255 210 150" inner_circle="60" outer_circle="220" layer="1"/>
  </layer>
  <layer id="rows" layer="1">
    <brick id="steel1" template="steel" pos="275 150" size="50 26" ps="4" hp="4" score="50" layer="0"/>
    <brick id="steel2" template="steel" pos="375 150" size="50 26" ps="4" hp="4" score="50" layer="0"/>
    <brick id="steel3" template="steel" pos="475 150" size="50 26" ps="4" hp="4" score="50" layer="0"/>
    <brick id="steel4" template="steel" pos="575 150" size="50 26" ps="4" hp="4" score="50" layer="0"/>
    <brick id="gold1" template="gold" pos="225 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="gold2" template="gold" pos="275 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="gold3" template="gold" pos="325 210" size="50 26" ps="4" hp="3" score="30" layer="1">
      <bonus id="wide_paddle" chance="50"/>
    </brick>
    <brick id="gold4" template="gold" pos="375 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="gold5" template="gold" pos="425 210" size="50 26" ps="4" hp="3" score="30" layer="1">
      <bonus id="extra_life" chance="20"/>
      <bonus id="multi_ball" chance="40"/>
    </brick>
    <brick id="gold6" template="gold" pos="475 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="gold7" template="gold" pos="525 210" size="50 26" ps="4" hp="3" score="30" layer="1">
      <bonus id="multi_ball" chance="50"/>
    </brick>
    <brick id="gold8" template="gold" pos="575 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="gold9" template="gold" pos="625 210" size="50 26" ps="4" hp="3" score="30" layer="1"/>
    <brick id="side1" template="hardside" pos="300 270" size="50 26" ps="4" hp="1" score="20" flags="2" layer="2"/>
    <brick id="side2" template="hardside" pos="425 270" size="50 26" ps="4" hp="1" score="20" flags="2" layer="2"/>
    <brick id="side3" template="hardside" pos="550 270" size="50 26" ps="4" hp="1" score="20" flags="2" layer="2"/>
    <brick id="spare1" template="purple" pos="250 330" size="50 26" ps="4" hp="1" score="10" flags="1" layer="3"/>
    <brick id="green1" template="green" pos="300 330" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="gem1" template="gem" pos="350 330" size="50 26" ps="4" hp="1" score="20" layer="3">
      <predefined_effect id="gem_blue"/>
    </brick>
    <brick id="green2" template="green" pos="400 330" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="green3" template="green" pos="450 330" size="50 26" ps="4" hp="1" score="10" layer="3">
      <bonus id="extra_life" chance="40"/>
    </brick>
    <brick id="gem2" template="gem" pos="500 330" size="50 26" ps="4" hp="1" score="20" layer="3">
      <predefined_effect id="gem_blue"/>
    </brick>
    <brick id="green4" template="green" pos="550 330" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="spare2" template="purple" pos="600 330" size="50 26" ps="4" hp="1" score="10" flags="1" layer="3"/>
  </layer>
</level>
)xml";

// Shapes that turn, crates the ball pushes about, a boulder, a slider that
// runs along its rail until it meets something, bricks that travel round a
// straight and a curved path, a pair of portals and a black hole.
inline const char kStockLevel3[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="from_centre" change_effect_random="false" mwb="3" script="
local function brick(id) if g_Level.IsBrickExists(id) then return g_Level.GetBrick(id) end return nil end ;
local turns = { tri1 = 120, tri2 = -120 } ;
while true do
  for id, degrees in pairs(turns) do
    local t = brick(id) ;
    if t and not t.IsRotating() then
      local p = t.GetPos() ;
      t.Rotate(p.X, p.Y, degrees, 1500) ;
    end
  end
  Wait(400) ;
end">
  <dir_light id="sun" color="-1" dir_x="-1" dir_y="1" shadow_dist="6" shadow_alpha="120"/>
  <layer id="shapes" layer="0">
    <brick id="tri1" template="triangle" pos="225 130" size="50 43" ps="4" hp="1" score="15" layer="0"/>
    <brick id="tri2" template="triangle" pos="625 130" size="50 43" ps="4" hp="1" score="15" angle="3.1415927" layer="0"/>
    <brick id="ring1" template="circle" pos="355 140" size="30 30" ps="4" hp="1" score="15" layer="1"/>
    <brick id="ring2" template="circle" pos="495 140" size="30 30" ps="4" hp="1" score="15" layer="1"/>
    <brick id="boulder" template="boulder" pos="425 140" size="30 30" ps="0" hp="2" mass="3" score="25" layer="1"/>
    <brick id="wall" template="hardside" pos="425 220" size="50 26" ps="4" hp="1" score="20" flags="2" layer="2"/>
    <brick id="crate1" template="crate" pos="275 290" size="50 26" ps="0" hp="2" mass="2" score="20" layer="3"/>
    <brick id="crate2" template="crate" pos="575 290" size="50 26" ps="2" hp="2" mass="2" score="20" layer="3"/>
    <brick id="slider" template="crate" pos="425 290" size="50 26" ps="3" restrain_dir="1 0" hp="2" mass="2" score="20" layer="3"/>
    <brick id="runner" template="blue" pos="325 360" size="50 26" ps="4" hp="1" score="10" layer="4">
      <anim beh="1" is="1" p="loop" pp="1" pc="0">
        <state t="0" ba="1" pp="1" pc="0" sz="50 26" cl="-1"/>
        <state t="2.5" ba="1" pp="2" pc="0" sz="50 26" cl="-1"/>
        <state t="3" ba="1" pp="3" pc="0" sz="50 26" cl="-1"/>
        <state t="5.5" ba="1" pp="4" pc="0" sz="50 26" cl="-1"/>
        <state t="6" ba="1" pp="4" pc="1" sz="50 26" cl="-1"/>
      </anim>
    </brick>
    <brick id="glider" template="purple" pos="175 430" size="50 26" ps="4" hp="1" score="10" layer="4">
      <anim beh="2" is="1" p="wave" pp="1" pc="0">
        <state t="0" ba="1" pp="1" pc="0" sz="50 26" cl="-1"/>
        <state t="4" ba="1" pp="2" pc="0" sz="50 26" cl="-1"/>
        <state t="8" ba="1" pp="2" pc="1" sz="50 26" cl="-1"/>
      </anim>
    </brick>
    <special_object id="gate_in" tepmlate="entrance_portal_special_object" exit_portal="gate_out" pos="60 330" layer="5"/>
    <special_object id="gate_out" tepmlate="exit_portal_special_object" pos="790 330" layer="5"/>
    <special_object id="hole" tepmlate="black_hole_special_object" radius="160" mass="4" clockwise="true" pos="425 520" layer="6"/>
  </layer>
  <path id="1" name="loop" lock="true" even_distribution="true">
    <point x="325" y="360" line="1"/>
    <point x="525" y="360" line="1"/>
    <point x="525" y="400" line="1"/>
    <point x="325" y="400" line="1"/>
  </path>
  <path id="2" name="wave" lock="false" even_distribution="true">
    <point x="175" y="430" line="0"><first x="125" y="430"/><second x="275" y="370"/></point>
    <point x="425" y="440" line="0"><first x="325" y="500"/><second x="525" y="380"/></point>
    <point x="675" y="430" line="0"><first x="575" y="490"/><second x="725" y="430"/></point>
  </path>
</level>
)xml";

// A group of two bricks standing on end (each turned a quarter) round a
// lamp, a gate of two bricks, bricks that phase, float and carry a gem, a
// sign, lights and the three ball devices; both bonus tables.
inline const char kStockLevel4[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="" change_effect_random="true" mwb="3" script="">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="6" shadow_alpha="128"/>
  <brick_bonus id="wide_paddle" chance="20"/>
  <brick_bonus id="multi_ball" chance="80"/>
  <random_bonus id="extra_life" chance="30"/>
  <random_bonus id="multi_ball" chance="70"/>
  <layer id="devices" layer="0">
    <object_group id="cluster" pos="125 140" layer="2">
      <brick id="g1" template="red" pos="150 140" size="50 26" ps="4" hp="1" score="10" angle="1.5707964" layer="0"/>
      <brick id="g2" template="blue" pos="100 140" size="50 26" ps="4" hp="1" score="10" angle="1.5707964" layer="1"/>
      <point_light id="cluster_light" pos="125 140" color="#255 255 220 160" inner_circle="30" outer_circle="90" layer="0"/>
    </object_group>
    <image id="sign" image_id="level_sign" pos="425 80" size="128 48" layer="0"/>
    <brick id="gate_left" template="gold" pos="400 220" size="50 26" ps="4" hp="3" score="30" b_group="gate" layer="1"/>
    <brick id="gate_right" template="gold" pos="450 220" size="50 26" ps="4" hp="3" score="30" b_group="gate" layer="1"/>
    <brick id="phase" template="red" pos="625 170" size="50 26" ps="4" hp="1" score="10" layer="3">
      <effect type="phasing_effect" phasing_period="2000" phasing_alpha="90" phasing_alpha_change_time="400" phasing_time_offset="0"/>
    </brick>
    <brick id="float" template="blue" pos="705 170" size="50 26" ps="4" hp="1" score="10" layer="3">
      <effect type="float_effect" period="1500" amplitude="3"/>
    </brick>
    <brick id="gem" template="red" pos="625 230" size="50 26" ps="4" hp="1" score="10" layer="3">
      <predefined_effect id="gem_green"/>
    </brick>
    <brick id="lucky" template="gold" pos="705 230" size="50 26" ps="4" hp="3" score="30" layer="3">
      <bonus id="wide_paddle" chance="50"/>
    </brick>
    <point_light id="lamp" pos="425 320" color="#255 160 200 255" inner_circle="40" outer_circle="120" layer="4"/>
    <special_object id="maker" tepmlate="ball_generator_special_object" pos="185 420" layer="4"/>
    <special_object id="turn" tepmlate="direction_changer_special_object" pos="425 440" angle="0.7853982" layer="4"/>
    <special_object id="charm" tepmlate="ball_transformer_special_object" pos="665 420" layer="4"/>
  </layer>
</level>
)xml";

// A clock: a shuttle that runs to and fro, four cogs that turn round the
// centre, three glass bricks that fade in and out in turn, and two gold keys.
// The script drives them all: it starts each glass brick's fading 800 ms of
// play after the one before (a phasing cycle starts when it is added), stops
// the cogs once few bricks are left, and breaking both keys stops the clock
// and wins the level at once.
inline const char kStockLevel5[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="from_centre" change_effect_random="false" mwb="4" script="
local function brick(id) if g_Level.IsBrickExists(id) then return g_Level.GetBrick(id) end return nil end ;
local cogs = { 'cog1', 'cog2', 'cog3', 'cog4' } ;
local glass = { 'glass1', 'glass2', 'glass3' } ;
local started = GetElapsedTime() ;
local phased = 0 ;
local turning = true ;
while true do
  while phased &lt; #glass and GetElapsedTime() - started &gt;= (phased + 1) * 800 do
    phased = phased + 1 ;
    local g = brick(glass[phased]) ;
    if g then g.AddPhasing(70, 2400, 400, 0) end
  end
  local shuttle = brick('shuttle') ;
  if shuttle and not shuttle.IsMoving() then
    if shuttle.GetPos().X &lt; 425 then shuttle.MoveTo(725, 110, 2500) else shuttle.MoveTo(125, 110, 2500) end
  end
  if turning and g_Level.EnumNeedToWinBricks() &lt;= 6 then turning = false end
  for i = 1, #cogs do
    local c = brick(cogs[i]) ;
    if c then
      if not turning then
        if c.IsRotating() then c.StopRotating() end
      elseif not c.IsRotating() then
        c.Rotate(425, 300, 90, 2000) ;
      end
    end
  end
  if GetElapsedTime() - started &gt; 1000 and not g_Level.IsBrickExists('key1') and not g_Level.IsBrickExists('key2') then
    g_Level.SetComplete() ;
    return ;
  end
  Wait(200) ;
end">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="6" shadow_alpha="110"/>
  <layer id="decor" layer="0">
    <image id="title" image_id="level_sign_clockwork" pos="425 40" size="160 48" layer="0"/>
    <image id="gear_left" image_id="level_gear" pos="50 560" size="64 64" layer="0"/>
    <image id="gear_right" image_id="level_gear" pos="800 560" size="64 64" layer="0"/>
    <point_light id="hub" pos="425 300" color="#255 255 230 170" inner_circle="40" outer_circle="160" layer="1"/>
  </layer>
  <layer id="clock" layer="1">
    <brick id="shuttle" template="steel" pos="125 110" size="50 26" ps="4" hp="4" score="50" layer="0"/>
    <brick id="cog1" template="purple" pos="425 210" size="50 26" ps="4" hp="1" score="15" layer="1"/>
    <brick id="cog2" template="purple" pos="515 300" size="50 26" ps="4" hp="1" score="15" angle="1.5707964" layer="1"/>
    <brick id="cog3" template="purple" pos="425 390" size="50 26" ps="4" hp="1" score="15" layer="1"/>
    <brick id="cog4" template="purple" pos="335 300" size="50 26" ps="4" hp="1" score="15" angle="1.5707964" layer="1"/>
    <brick id="key1" template="gold" pos="400 300" size="50 26" ps="4" hp="3" score="40" b_group="keys" layer="2"/>
    <brick id="key2" template="gold" pos="450 300" size="50 26" ps="4" hp="3" score="40" b_group="keys" layer="2"/>
    <brick id="glass1" template="glass" pos="225 200" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="glass2" template="glass" pos="625 200" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="glass3" template="glass" pos="425 160" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="corner1" template="green" pos="175 300" size="50 26" ps="4" hp="1" score="10" layer="4"/>
    <brick id="corner2" template="green" pos="675 300" size="50 26" ps="4" hp="1" score="10" layer="4"/>
  </layer>
</level>
)xml";

// Crates chained together that swing as one, boulders hung from fixed
// anchors, bells that light up when the ball rings them, crates that glow when
// another brick knocks them, and a row of mines: breaking one blows up its
// neighbours, and the last fuse of the row drops a bonus.
inline const char kStockLevel6[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="top_down" change_effect_random="false" mwb="4" script="
local function brick(id) if g_Level.IsBrickExists(id) then return g_Level.GetBrick(id) end return nil end ;
local chain = { 'link1', 'link2', 'link3', 'link4' } ;
for i = 1, #chain - 1 do
  local a = brick(chain[i]) ;
  local b = brick(chain[i + 1]) ;
  if a and b then a.Connect(b) end
end
local hangers = { { 'anchor1', 'weight1' }, { 'anchor2', 'weight2' } } ;
for i = 1, #hangers do
  local a = brick(hangers[i][1]) ;
  local w = brick(hangers[i][2]) ;
  if a and w then w.ConnectFixed(a) end
end
local fuses = g_Level.PrivateGetBrickUnion('fuse').size() ;
while fuses &gt; 0 do
  Wait(300) ;
  local left = 0 ;
  local it = g_Level.GetAllBricks() ;
  while not it.IsEnd() do
    if string.sub(it.GetId(), 1, 4) == 'mine' then left = left + 1 end
    it.Next() ;
  end
  if left == 0 then
    g_Level.CreateBonus('multi_ball', 425, 200, 120) ;
    fuses = 0 ;
  end
end">
  <dir_light id="sun" color="-1" dir_x="-1" dir_y="1" shadow_dist="6" shadow_alpha="120"/>
  <layer id="chains" layer="0">
    <brick id="link1" template="crate" pos="275 150" size="50 26" ps="0" hp="2" mass="1" score="20" layer="0"/>
    <brick id="link2" template="crate" pos="355 150" size="50 26" ps="0" hp="2" mass="1" score="20" layer="0"/>
    <brick id="link3" template="crate" pos="435 150" size="50 26" ps="0" hp="2" mass="1" score="20" layer="0"/>
    <brick id="link4" template="crate" pos="515 150" size="50 26" ps="0" hp="2" mass="1" score="20" layer="0"/>
    <brick id="anchor1" template="steel" pos="125 120" size="50 26" ps="4" hp="4" score="50" layer="1"/>
    <brick id="weight1" template="boulder" pos="125 170" size="30 30" ps="0" hp="2" mass="2" score="25" layer="1"/>
    <brick id="anchor2" template="steel" pos="725 120" size="50 26" ps="4" hp="4" score="50" layer="1"/>
    <brick id="weight2" template="boulder" pos="725 170" size="30 30" ps="0" hp="2" mass="2" score="25" layer="1"/>
    <brick id="bell1" template="gold" pos="225 250" size="50 26" ps="4" hp="3" score="30" layer="2"
           script1="self.SetColor(255, 255, 255, 160) ; Wait(300) ; if g_Level.IsBrickExists(self.GetId()) then self.SetColor(255, 255, 255, 255) end"/>
    <brick id="bell2" template="gold" pos="625 250" size="50 26" ps="4" hp="3" score="30" layer="2"
           script1="self.SetColor(255, 255, 255, 160) ; Wait(300) ; if g_Level.IsBrickExists(self.GetId()) then self.SetColor(255, 255, 255, 255) end"/>
    <brick id="knock1" template="crate" pos="325 250" size="50 26" ps="2" hp="2" mass="2" score="20" layer="2"
           script0="self.SetColor(255, 255, 200, 120) ; Wait(500) ; if g_Level.IsBrickExists(self.GetId()) then self.SetColor(255, 255, 255, 255) end"/>
    <brick id="knock2" template="crate" pos="525 250" size="50 26" ps="2" hp="2" mass="2" score="20" layer="2"
           script0="self.SetColor(255, 255, 200, 120) ; Wait(500) ; if g_Level.IsBrickExists(self.GetId()) then self.SetColor(255, 255, 255, 255) end"/>
  </layer>
  <layer id="mines" layer="1">
    <brick id="mine1" template="red" pos="300 340" size="50 26" ps="4" hp="1" score="15" b_group="fuse" layer="0"
           script2="local p = self.GetPos() ; g_Level.AddExplosion('level_blast', p.X, p.Y)"/>
    <brick id="mine2" template="red" pos="375 340" size="50 26" ps="4" hp="1" score="15" b_group="fuse" layer="0"
           script2="local p = self.GetPos() ; g_Level.AddExplosion('level_blast', p.X, p.Y)"/>
    <brick id="mine3" template="red" pos="475 340" size="50 26" ps="4" hp="1" score="15" b_group="fuse" layer="0"
           script2="local p = self.GetPos() ; g_Level.AddExplosion('level_blast', p.X, p.Y)"/>
    <brick id="mine4" template="red" pos="550 340" size="50 26" ps="4" hp="1" score="15" b_group="fuse" layer="0"
           script2="local p = self.GetPos() ; g_Level.AddExplosion('level_blast', p.X, p.Y)"/>
    <brick id="shield1" template="blue" pos="350 400" size="50 26" ps="4" hp="1" score="10" layer="1"/>
    <brick id="shield2" template="blue" pos="425 400" size="50 26" ps="4" hp="1" score="10" layer="1"/>
    <brick id="shield3" template="blue" pos="500 400" size="50 26" ps="4" hp="1" score="10" layer="1"/>
  </layer>
</level>
)xml";

// Everything at once: bricks riding a figure of eight, a wall of several
// kinds, gems, both portals, a black hole, a generator and a changer. Once
// only a few bricks are left, the script lowers the static ones towards the
// paddle so the end never drags.
inline const char kStockLevel7[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="false" change_effect="" change_effect_random="true" mwb="5" script="
local lowered = false ;
while not lowered do
  Wait(500) ;
  if g_Level.EnumNeedToWinBricks() &lt;= 4 then
    local it = g_Level.GetAllBricks() ;
    while not it.IsEnd() do
      if it.GetPhysicalState() == CBrick.PhysicalStatic and not it.IsMoving() then
        local p = it.GetPos() ;
        it.MoveTo(p.X, p.Y + 120, 3000) ;
      end
      it.Next() ;
    end
    lowered = true ;
  end
end">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="6" shadow_alpha="128"/>
  <brick_bonus id="extra_life" chance="30"/>
  <brick_bonus id="multi_ball" chance="70"/>
  <random_bonus id="wide_paddle" chance="50"/>
  <random_bonus id="multi_ball" chance="50"/>
  <layer id="field" layer="0">
    <image id="title" image_id="level_sign_finale" pos="425 40" size="128 48" layer="0"/>
    <point_light id="left_lamp" pos="175 260" color="#255 255 150 150" inner_circle="40" outer_circle="150" layer="1"/>
    <point_light id="right_lamp" pos="675 260" color="#255 150 170 255" inner_circle="40" outer_circle="150" layer="1"/>
    <brick id="w1" template="steel" pos="300 120" size="50 26" ps="4" hp="4" score="50" layer="2"/>
    <brick id="w2" template="gold" pos="350 120" size="50 26" ps="4" hp="3" score="30" layer="2"/>
    <brick id="w3" template="gem" pos="400 120" size="50 26" ps="4" hp="1" score="20" layer="2">
      <predefined_effect id="gem_blue"/>
    </brick>
    <brick id="w4" template="gold" pos="450 120" size="50 26" ps="4" hp="3" score="30" layer="2">
      <bonus id="extra_life" chance="50"/>
    </brick>
    <brick id="w5" template="gem" pos="500 120" size="50 26" ps="4" hp="1" score="20" layer="2">
      <predefined_effect id="gem_blue"/>
    </brick>
    <brick id="w6" template="steel" pos="550 120" size="50 26" ps="4" hp="4" score="50" layer="2"/>
    <brick id="t1" template="triangle" pos="225 190" size="50 43" ps="4" hp="1" score="15" layer="3"/>
    <brick id="c1" template="circle" pos="325 190" size="30 30" ps="4" hp="1" score="15" layer="3"/>
    <brick id="h1" template="hardside" pos="425 190" size="50 26" ps="4" hp="1" score="20" flags="2" layer="3"/>
    <brick id="c2" template="circle" pos="525 190" size="30 30" ps="4" hp="1" score="15" layer="3"/>
    <brick id="t2" template="triangle" pos="625 190" size="50 43" ps="4" hp="1" score="15" angle="3.1415927" layer="3"/>
    <brick id="rider1" template="green" pos="225 300" size="50 26" ps="4" hp="1" score="10" layer="4">
      <anim beh="1" is="1" p="eight" pp="1" pc="0">
        <state t="0" ba="1" pp="1" pc="0" sz="50 26" cl="-1"/>
        <state t="2.5" ba="1" pp="2" pc="0" sz="50 26" cl="-1"/>
        <state t="5" ba="1" pp="3" pc="0" sz="50 26" cl="-1"/>
        <state t="7.5" ba="1" pp="4" pc="0" sz="50 26" cl="-1"/>
        <state t="10" ba="1" pp="4" pc="1" sz="50 26" cl="-1"/>
      </anim>
    </brick>
    <brick id="rider2" template="glass" pos="425 300" size="50 26" ps="4" hp="1" score="10" layer="4">
      <anim beh="1" is="1" p="eight" pp="2" pc="0">
        <state t="0" ba="1" pp="2" pc="0" sz="50 26" cl="-1"/>
        <state t="2.5" ba="1" pp="3" pc="0" sz="50 26" cl="-1"/>
        <state t="5" ba="1" pp="4" pc="0" sz="50 26" cl="-1"/>
        <state t="7.5" ba="1" pp="4" pc="1" sz="50 26" cl="-1"/>
        <state t="10" ba="1" pp="2" pc="0" sz="50 26" cl="-1"/>
      </anim>
    </brick>
    <brick id="box" template="crate" pos="425 360" size="50 26" ps="3" restrain_dir="1 0" hp="2" mass="2" score="20" layer="5"/>
    <special_object id="in" tepmlate="entrance_portal_special_object" exit_portal="out" pos="60 420" layer="6"/>
    <special_object id="out" tepmlate="exit_portal_special_object" pos="790 160" layer="6"/>
    <special_object id="hole" tepmlate="black_hole_special_object" radius="140" mass="3" clockwise="false" pos="760 480" layer="6"/>
    <special_object id="maker" tepmlate="ball_generator_special_object" pos="90 230" layer="6"/>
    <special_object id="turn" tepmlate="direction_changer_special_object" pos="150 420" angle="-0.7853982" layer="6"/>
  </layer>
  <path id="1" name="eight" lock="true" even_distribution="true">
    <point x="225" y="300" line="0"><first x="225" y="240"/><second x="225" y="360"/></point>
    <point x="425" y="300" line="0"><first x="325" y="380"/><second x="525" y="220"/></point>
    <point x="625" y="300" line="0"><first x="625" y="240"/><second x="625" y="360"/></point>
    <point x="425" y="300" line="0"><first x="525" y="380"/><second x="325" y="220"/></point>
  </path>
</level>
)xml";

// The position gives the level number less one: `kStockLevels[0]` is the text listed in the header
// as file 1, and `kStockLevels[6]` the one listed as file 7. Reordering the table therefore pairs
// level names and backgrounds with the wrong bricks. The entries are only pointers to the arrays
// above, which live as long as the program, so nothing is copied or has to be freed. The array
// sizes are lost here: `sizeof` of an entry gives the size of a pointer, and a text's length has
// to be found from its terminating null.
inline const char* const kStockLevels[] = {kStockLevel1, kStockLevel2, kStockLevel3, kStockLevel4,
                                           kStockLevel5, kStockLevel6, kStockLevel7};
// The size of the table divided by the size of one pointer: with 8-byte pointers, 56 / 8 = 7. The
// count follows the table when a level is added or removed, but the list in `kStockCampaignHeader`
// does not and needs its own edit. The division works because `kStockLevels` is a true array at
// this point; once passed to a function as a pointer, the same expression would give 1, so loops
// over the table should take their bound from this constant.
inline constexpr size_t kStockLevelCount = sizeof kStockLevels / sizeof kStockLevels[0];

} // namespace makedata
