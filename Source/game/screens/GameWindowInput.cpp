// The game window's keyboard and mouse handling: the pause keys and the
// debug keys.
#include "game/screens/GameWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/screens/BackgroundWidget.h"
#include "game/play/bricks/Bonus.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/bricks/Gem.h"
#include "game/screens/LevelWidget.h"
#include "game/screens/MainMenu.h"
#include "qv/core/Application.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/Cursor.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/WidgetManager.h"
#include "qv/lua/Lua.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const char* const kApplyBonus = "bonus.apply_bonus_effect";
const char* const kApplyWeapon = "bonus.apply_weapon_effect";

/// One debug bonus: the character that grants it with "cheats" on (0: none),
/// the script function the character calls (no argument for the functions
/// that take none), and the key that drops it in cheat mode.
struct DebugBonus
{
    const char* name;
    char character;
    const char* function;
    int dropKey;
};

const DebugBonus kDebugBonuses[] = {
    {"droid", '\'', kApplyBonus, 222},
    {"plasma_ball", ',', kApplyBonus, 188},
    {"warp_level", '-', "bonus.warp_level", 189},
    {"nuke", '.', kApplyBonus, 190},
    {"flame_thrower", '/', kApplyWeapon, 191},
    {"life_loss", '0', kApplyBonus, '0'},
    {"shrink_ball", '1', kApplyBonus, '1'},
    {"grow_ball", '2', kApplyBonus, '2'},
    {"shrink_board", '3', kApplyBonus, '3'},
    {"expand_board", '4', kApplyBonus, '4'},
    {"balloons", '5', kApplyBonus, '5'},
    {"rockets", '6', kApplyWeapon, '6'},
    {"three_ball_split", '7', kApplyBonus, '7'},
    {"eight_ball_split", '8', kApplyBonus, '8'},
    {"super_three_ball_split", '9', kApplyBonus, '9'},
    {"laser_gun", ';', kApplyWeapon, 186},
    {"force_field", '=', kApplyBonus, 187},
    {"mine", '[', kApplyBonus, 219},
    {"laser_shock", ']', kApplyBonus, 221},
    {"cannon", '`', kApplyWeapon, 192},
    {"fast_ball", 'a', kApplyBonus, 'A'},
    {"random_bonus", 0, nullptr, 'C'},
    {"detonate_ball", 'd', kApplyBonus, 'D'},
    {"barrier", 'e', kApplyBonus, 'E'},
    {"fire_ball", 'f', kApplyBonus, 'F'},
    {"aim_ball", 'g', kApplyBonus, 'G'},
    {"horizontal_lighting", 'h', kApplyBonus, 'H'},
    {"indestructible_explosion", 'i', kApplyBonus, 'I'},
    {"vertical_lighting", 'j', kApplyBonus, 'J'},
    {"balls_magnet", 'k', kApplyWeapon, 'K'},
    {"ball_catcher", 'l', kApplyWeapon, 'L'},
    {"bonus_brick_ball", 'm', kApplyBonus, 'M'},
    {"gold_ball", 'n', kApplyBonus, 'N'},
    {"extra_points", 'o', kApplyBonus, 'O'},
    {"extra_life", 'p', "bonus.extra_life", 'P'},
    {"gravitation_ball", 'q', kApplyBonus, 'Q'},
    {"crazy_ball", 'r', kApplyBonus, 'R'},
    {"slow_ball", 's', kApplyBonus, 'S'},
    {"air_ball", 't', kApplyBonus, 'T'},
    {"angry_ball", 'u', kApplyBonus, 'U'},
    {"vacuum_ball", 'v', kApplyBonus, 'V'},
    {"anti_gravitation_ball", 'w', kApplyBonus, 'W'},
    {"bonus_magnet", 'x', kApplyBonus, 'X'},
    {"chain_lighting_gun", 'y', kApplyWeapon, 'Y'},
    {"rail_ball", 'z', kApplyBonus, 'Z'},
};

static_assert(sizeof kDebugBonuses / sizeof kDebugBonuses[0] == 45, "one row per debug bonus");

const DebugBonus* FindDebugCharacter(int character)
{
    if (character <= 0 || character > 127)
        return nullptr;
    for (const DebugBonus& b : kDebugBonuses)
        if (b.character == character)
            return &b;
    return nullptr;
}

/// The functions of the warp and extra-life rows take no argument.
bool TakesBonusName(const DebugBonus& b)
{
    return b.function == kApplyBonus || b.function == kApplyWeapon;
}

/// The gameplay setting "cheats" is "true" (read at every key: the options
/// may change it while the game runs).
bool CheatsOn() { return GetGameplaySettings().GetValue(Key("cheats")) == "true"; }


/// A uniform draw in [0, 1).
float Random01() { return static_cast<float>(static_cast<double>(GameRand()) / 2147483648.0); }

} // namespace

void CGameWindow::FillDebugBonusKeys()
{
    m_DebugBonusKeys.clear();
    for (const DebugBonus& b : kDebugBonuses)
        m_DebugBonusKeys[static_cast<int8_t>(b.dropKey)] = b.name;
}

bool CGameWindow::OnChar(int character, int keyboardState, int extra, bool broadcast)
{
    if (m_ChildWindow)
        return m_ChildWindow->OnChar(character, keyboardState, extra, broadcast);
    const bool cheats = CheatsOn();
    if (!cheats && !g_CheatMode)
        return qv::gui::CWindow::OnChar(character, keyboardState, extra, broadcast);
    if (!cheats)
        return true; // cheat mode drops bonuses by key; typed text is swallowed
    const DebugBonus* bonus = FindDebugCharacter(character);
    if (!bonus || !bonus->function)
        return false;
    if (m_MainLua)
    {
        if (TakesBonusName(*bonus))
            qv::gui::CallLuaHandler<void>(*m_MainLua, bonus->function, std::string(bonus->name));
        else
            qv::gui::CallLuaHandler<void>(*m_MainLua, bonus->function);
    }
    return true;
}

bool CGameWindow::OnKeyDown(int keyCode, int keyboardState, int extra, bool broadcast)
{
    if (m_ChildWindow)
    {
        // The open menu or dialog keeps its own key handling; Return and
        // Escape reach its script as actions.
        qv::gui::BaseWindowPtr child = m_ChildWindow;
        if (keyCode == qv::gui::QV_ESC)
        {
            child->OnChildAction("key_down_escape", nullptr);
            return true;
        }
        if (keyCode == qv::gui::QV_RETURN)
        {
            child->OnChildAction("key_down_enter", nullptr);
            return true;
        }
        return child->OnKeyDown(keyCode, keyboardState, extra, broadcast);
    }
    if (keyCode == qv::gui::QV_ESC)
    {
        PauseGame(true);
        CallHook("game_window.start_game_menu_script");
        return true;
    }
    const bool cheats = CheatsOn();
    if (cheats || g_CheatMode)
        RunDebugKey(keyCode, cheats);
    return qv::gui::CWindow::OnKeyDown(keyCode, keyboardState, extra, broadcast);
}

void CGameWindow::RunDebugKey(int keyCode, bool cheats)
{
    if (keyCode == qv::gui::QV_F5)
    {
        m_Level.SetComplete();
        return;
    }
    if (cheats)
    {
        switch (keyCode)
        {
        case qv::gui::QV_F2: m_Level.SetDebugFlags(m_Level.GetDebugFlags() ^ 2); break;
        case qv::gui::QV_F3: PauseGame(!m_Paused); break;
        case qv::gui::QV_F4: m_Level.SetDebugFlags(m_Level.GetDebugFlags() ^ 1); break;
        case qv::gui::QV_F7: StartLifeForGemsEffect(0); break;
        case qv::gui::QV_F8:
            if (m_FinalEffectBackground)
            {
                m_FinalEffectPreview = !m_FinalEffectPreview;
                m_FinalEffectBackground->Stop();
                if (m_FinalEffectPreview)
                {
                    m_FinalEffectBackground->Reset();
                    m_FinalEffectBackground->Play();
                }
            }
            break;
        case qv::gui::QV_F9: SpawnDebugGem(); break;
        default: break;
        }
        return;
    }
    // Cheat mode: the key drops its bonus from the top of the playfield. Only
    // the 8-bit codes are in the table: engine keys such as the arrows
    // (10000 and up) must not pass for a letter through their low byte.
    if ((m_Level.GetDebugFlags() & 2) || keyCode < 0 || keyCode > 255)
        return;
    const auto found = m_DebugBonusKeys.find(static_cast<int8_t>(keyCode));
    if (found == m_DebugBonusKeys.end())
        return;
    const float x = 50.0f + Random01() * 650.0f;
    const float fall = static_cast<float>(100 + GameRand() % 50);
    m_Level.AddBonus(new CBonus(found->second, Vec(x, 150.0f), fall, true));
}

void CGameWindow::SpawnDebugGem()
{
    const qv::core::CSettingsGroup& gems = GetConstants().GetChild(Key("gems"));
    const qv::core::CSettingsGroup& speeds = gems.GetChild(Key("speeds"));
    const qv::core::CSettingsGroup& direction = gems.GetChild(Key("direction"));
    const float minSpeed = GetDataFloat(speeds, "min_start_speed", 0.0f);
    const float maxSpeed = GetDataFloat(speeds, "max_start_speed", 0.0f);
    const float angle = DegreesToRadians(GetDataFloat(direction, "direction", 0.0f));
    const float spread = DegreesToRadians(GetDataFloat(direction, "spread", 0.0f));
    const float size = GetDataFloat(gems.GetChild(Key("sizes")), "def_size", 0.0f);

    boost::intrusive_ptr<CGem> gem(new CGem(qv::String<char, 88>("special_elements_gem_nmgem_gem"), size));
    const float speed = minSpeed + (maxSpeed - minSpeed) * Random01();
    // Half the gems fly the mirrored way.
    const float base = Random01() < 0.5f ? angle : DegreesToRadians(180.0f) - angle;
    const float a = base + spread / 2.0f - Random01() * spread;
    gem->SetPosition(50.0f + Random01() * 650.0f, 150.0f);
    gem->LoadParticleSystem(nullptr);
    gem->SetVelocity(speed * std::cos(a), speed * std::sin(a));
    m_Level.AddGem(gem);
}

bool CGameWindow::EdgePointOnField(const qv::misc::Vector<int>& point, const qv::misc::Rect<float>& field,
                                   qv::misc::Vector<int>* onField)
{
    const float x = static_cast<float>(point.X), y = static_cast<float>(point.Y);
    const float left = field.X, right = field.X + field.Width, top = field.Y, bottom = field.Y + field.Height;
    if (x > left && x < right && y > top && y < bottom)
        return false;
    const float fieldX = std::min(std::max(x, left), right);
    const float fieldY = std::min(std::max(y, top), bottom);
    *onField = qv::misc::Vector<int>(static_cast<int>(fieldX), static_cast<int>(fieldY));
    return true;
}

bool CGameWindow::FieldEdgePoint(const qv::misc::Vector<int>& point, qv::misc::Vector<int>* levelPoint) const
{
    if (!m_LevelWidget || !m_LevelWidget->IsAvailable() || m_ChildWindow)
        return false;
    // Both in game pixels of the picture; the level widget is not turned.
    const Vec window = GetAbsPos(true), field = m_LevelWidget->GetAbsPos(true), size = m_LevelWidget->GetSize();
    const qv::misc::Vector<int> at(point.X + static_cast<int>(window.X), point.Y + static_cast<int>(window.Y));
    qv::misc::Vector<int> onField;
    if (!EdgePointOnField(at, qv::misc::Rect<float>(field.X, field.Y, size.X, size.Y), &onField))
        return false;
    *levelPoint = qv::misc::Vector<int>(onField.X - static_cast<int>(field.X), onField.Y - static_cast<int>(field.Y));
    return true;
}

// A pointer at or beyond the field's edges is the player's hand at the wall:
// in play, the level takes the moves and clicks there (the field's outline,
// the HUD column, which has no buttons, the black bands) that the hit test
// would give to something else or to nothing.

bool CGameWindow::OnMouseMove(const qv::misc::Vector<int>& point, int keyboardState, bool broadcast)
{
    if (GetIngameMouse() == 0 && !broadcast && !m_ChildWindow)
        qv::gui::CCursor::Instance().SetCursor(qv::gui::CursorNone);
    qv::misc::Vector<int> onField;
    bool handled = false;
    if (!broadcast && FieldEdgePoint(point, &onField))
        handled = m_LevelWidget->OnMouseMove(onField, keyboardState, false);
    return qv::gui::CWindow::OnMouseMove(point, keyboardState, broadcast) || handled;
}

bool CGameWindow::OnMouseDown(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                              bool broadcast)
{
    // Only the normal pass: the broadcast pass of the same click must not
    // send the menu a second right click.
    if (m_ChildWindow && button == RightButton && !broadcast)
    {
        qv::gui::BaseWindowPtr child = m_ChildWindow;
        child->OnChildAction("mouse_right_click", nullptr);
    }
    if (button == RightButton && m_RightClickPause && !broadcast && IsRightClickPauseEnabled() && !m_Paused)
    {
        PauseGame(true);
        CallHook("game_window.start_game_menu_script");
        return true;
    }
    qv::misc::Vector<int> onField;
    if (!broadcast && FieldEdgePoint(point, &onField) &&
        m_LevelWidget->OnMouseDown(onField, button, keyboardState, false))
        return true;
    return qv::gui::CWindow::OnMouseDown(point, button, keyboardState, broadcast);
}

bool CGameWindow::OnMouseUp(const qv::misc::Vector<int>& point, MouseButtons button, int keyboardState,
                            bool broadcast)
{
    qv::misc::Vector<int> onField;
    if (!broadcast && FieldEdgePoint(point, &onField))
        m_LevelWidget->OnMouseUp(onField, button, keyboardState, false);
    qv::gui::CBaseWidget::OnMouseUp(point, button, keyboardState, broadcast);
    return qv::gui::CWindow::OnMouseUp(point, button, keyboardState, broadcast);
}

} // namespace kd
