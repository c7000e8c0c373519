#pragma once
// The stock campaign's header and level descriptions, written out by hand in
// the level format. Together the three levels use every kind of object a
// level can hold: plain, triangle, circle, hard-side, dynamic and restrained
// bricks, a brick moving on a path, an object group, a level image, lights,
// portals, a black hole, a ball generator, a direction changer, a transformer,
// gems and both bonus tables.
namespace makedata {

inline const char kStockCampaignHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<campaign ulevelid=\"4\" id=\"First steps\" average_rating=\"0\" flags=\"4\""
    " guid=\"8d3c1a52-7e0b-4f43-9b7e-5f0c2a9d1e01\" bonus_brick_template=\"red\" last_update=\"126 11 13 0 0 0\""
    " min_version=\"1 0\" freelevelfile=\"4\">\n"
    "  <level id=\"1\" name=\"Basics\" background=\"night\" file=\"1\"/>\n"
    "  <level id=\"2\" name=\"Shapes and paths\" background=\"night\" file=\"2\"/>\n"
    "  <level id=\"3\" name=\"Devices\" background=\"night\" file=\"3\"/>\n"
    "</campaign>\n";

// Two rows of static bricks that sweep in from the top; one can drop
// bonuses, one need not be broken.
inline const char kStockLevel1[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="0" change_effect="top_down" change_effect_random="0" mwb="3" script="">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="5" shadow_alpha="120"/>
  <layer id="bricks" layer="0">
    <brick id="r1" template="red" pos="175 120" size="50 26" ps="4" hp="1" score="10" layer="0"/>
    <brick id="r2" template="blue" pos="265 120" size="50 26" ps="4" hp="1" score="10" layer="1"/>
    <brick id="r3" template="red" pos="355 120" size="50 26" ps="4" hp="1" score="10" layer="2"/>
    <brick id="r4" template="blue" pos="445 120" size="50 26" ps="4" hp="1" score="10" layer="3"/>
    <brick id="r5" template="red" pos="535 120" size="50 26" ps="4" hp="1" score="10" layer="4"/>
    <brick id="r6" template="blue" pos="625 120" size="50 26" ps="4" hp="1" score="10" layer="5"/>
    <brick id="s1" template="blue" pos="175 170" size="50 26" ps="4" hp="1" score="10" layer="6"/>
    <brick id="s2" template="red" pos="265 170" size="50 26" ps="4" hp="1" score="10" layer="7"/>
    <brick id="lucky" template="gold" pos="355 170" size="50 26" ps="4" hp="3" score="30" layer="8">
      <bonus id="extra_life" chance="30"/>
      <bonus id="wide_paddle" chance="20"/>
    </brick>
    <brick id="s4" template="red" pos="445 170" size="50 26" ps="4" hp="1" score="10" layer="9"/>
    <brick id="s5" template="blue" pos="535 170" size="50 26" ps="4" hp="1" score="10" layer="10"/>
    <brick id="spare" template="gold" pos="625 170" size="50 26" ps="4" hp="3" score="30" flags="1" layer="11"/>
  </layer>
</level>
)";

// Shapes, a dynamic and a restrained crate, a brick running round a closed
// path, a pair of portals and a black hole; a one-line level script.
inline const char kStockLevel2[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="0" change_effect="" change_effect_random="0" mwb="3" script="x = 1">
  <dir_light id="sun" color="-1" dir_x="-1" dir_y="1" shadow_dist="6" shadow_alpha="120"/>
  <layer id="shapes" layer="0">
    <brick id="tri1" template="triangle" pos="200 110" size="50 43" ps="4" hp="1" score="15" layer="0"/>
    <brick id="tri2" template="triangle" pos="600 110" size="50 43" ps="4" hp="1" score="15" angle="3.1415927" layer="0"/>
    <brick id="ring1" template="circle" pos="330 120" size="30 30" ps="4" hp="1" score="15" layer="1"/>
    <brick id="ring2" template="circle" pos="470 120" size="30 30" ps="4" hp="1" score="15" layer="1"/>
    <brick id="wall" template="hardside" pos="400 200" size="50 26" ps="4" hp="1" score="20" flags="2" layer="2"/>
    <brick id="crate" template="crate" pos="250 260" size="50 26" ps="0" hp="2" mass="2" score="20" layer="3"/>
    <brick id="slider" template="crate" pos="550 260" size="50 26" ps="3" restrain_dir="1 0" hp="2" mass="2" score="20" layer="3"/>
    <brick id="runner" template="blue" pos="300 330" size="50 26" ps="4" hp="1" score="10" layer="4">
      <anim beh="1" is="1" p="loop" pp="0" pc="0">
        <state t="0" pp="0" pc="0"/>
        <state t="6" pp="3" pc="1"/>
      </anim>
    </brick>
    <special_object id="gate_in" tepmlate="entrance_portal_special_object" exit_portal="gate_out" pos="120 300" layer="5"/>
    <special_object id="gate_out" tepmlate="exit_portal_special_object" pos="680 300" layer="5"/>
    <special_object id="hole" tepmlate="black_hole_special_object" radius="160" mass="4" clockwise="1" pos="400 420" layer="6"/>
  </layer>
  <path id="1" name="loop" lock="true" even_distribution="true">
    <point x="300" y="330" line="1"/>
    <point x="500" y="330" line="1"/>
    <point x="500" y="380" line="1"/>
    <point x="300" y="380" line="1"/>
  </path>
</level>
)";

// A group turned a quarter, a gate of two bricks, bricks that phase, float
// and carry a gem, a sign, lights and the three ball devices; both bonus
// tables.
inline const char kStockLevel3[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<level only_board_shadow="0" change_effect="" change_effect_random="0" mwb="3" script="">
  <dir_light id="sun" color="-1" dir_x="1" dir_y="1" shadow_dist="6" shadow_alpha="128"/>
  <brick_bonus id="random_bonus" chance="20"/>
  <random_bonus id="extra_life" chance="30"/>
  <random_bonus id="multi_ball" chance="70"/>
  <layer id="devices" layer="0">
    <object_group id="cluster" pos="100 100" angle="1.5707964" layer="2">
      <brick id="g1" template="red" pos="110 100" size="50 26" ps="4" hp="1" score="10" layer="0"/>
      <brick id="g2" template="blue" pos="100 150" size="50 26" ps="4" hp="1" score="10" layer="1"/>
      <point_light id="cluster_light" pos="100 125" color="#255 255 220 160" inner_circle="30" outer_circle="90" layer="0"/>
    </object_group>
    <image id="sign" image_id="level_sign" pos="400 60" size="128 48" layer="0"/>
    <brick id="gate_left" template="gold" pos="375 200" size="50 26" ps="4" hp="3" score="30" b_group="gate" layer="1"/>
    <brick id="gate_right" template="gold" pos="425 200" size="50 26" ps="4" hp="3" score="30" b_group="gate" layer="1"/>
    <brick id="phase" template="red" pos="600 150" size="50 26" ps="4" hp="1" score="10" layer="3">
      <effect type="phasing_effect" phasing_period="2000" phasing_alpha="90" phasing_alpha_change_time="400" phasing_time_offset="0"/>
    </brick>
    <brick id="float" template="blue" pos="680 150" size="50 26" ps="4" hp="1" score="10" layer="3">
      <effect type="float_effect" period="1500" amplitude="3"/>
    </brick>
    <brick id="gem" template="red" pos="600 210" size="50 26" ps="4" hp="1" score="10" layer="3">
      <predefined_effect id="gem_green"/>
    </brick>
    <brick id="lucky" template="gold" pos="680 210" size="50 26" ps="4" hp="3" score="30" layer="3">
      <bonus id="random_bonus" chance="50"/>
    </brick>
    <point_light id="lamp" pos="400 300" color="#255 160 200 255" inner_circle="40" outer_circle="120" layer="4"/>
    <special_object id="maker" tepmlate="ball_generator_special_object" pos="160 380" layer="4"/>
    <special_object id="turn" tepmlate="direction_changer_special_object" pos="400 400" angle="0.7853982" layer="4"/>
    <special_object id="charm" tepmlate="ball_transformer_special_object" pos="640 380" layer="4"/>
  </layer>
</level>
)";

} // namespace makedata
