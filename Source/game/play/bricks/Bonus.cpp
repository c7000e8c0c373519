/*
 * Runs a falling pick-up from its drop to its removal. The constructor reads the definition and
 * sets the start velocity, and OnAddToLevel then hands the light over and settles which bonus a
 * random one really is. DoUpdate moves the light and trail after the physics body and ends the
 * bonus below the level. Catch sets a flag and plays the feedback at once, while the next DoUpdate
 * acts on that flag: it adds the score, calls the Lua function and marks the bonus dead. The free
 * functions hold the falling, burst, trail and help bubble steps and depend on no bonus state.
 */
#include "game/play/bricks/Bonus.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/FloatTextEffect.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/world/Lights.h"
#include "game/play/world/PlayerState.h"
#include "game/services/Profiles.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/LuaHandlerCall.h"
#include "qv/gui/Window.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/CallLua.h"
#include "qv/misc/StringUtils.h"
#include "qv/lua/qvbind/KeptMemory.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// Degrees to radians as the launch fan has always turned them (3.1415 / 180).
constexpr double kRadiansPerDegree = 0.017452778;
// Half a turn in radians at the same precision as kRadiansPerDegree (180 x 0.017452778 is about
// 3.1415), so mirroring an angle agrees with the converted degrees.
constexpr double kHalfTurn = 3.1415;
// The body diameter of a bonus without a back picture.
constexpr float kDefaultDiameter = 45.0f;

const qv::core::CSettingsGroup& BonusConstants() { return GetConstants().GetChild(Key("bonus")); }

/// A draw in [0, 1).
double Unit() { return static_cast<double>(GameRand()) / 2147483648.0; }

// Gives 0 for an image without a texture, which Load takes as the sign to use the default
// diameter.
float TextureWidth(const qv::graphics::CImage& image)
{
    unsigned w = 0, h = 0;
    if (image.GetTexture())
        image.GetTextureSize(w, h);
    return static_cast<float>(w);
}

/// Centres the picture on its origin.
void CenterImage(qv::graphics::CImage& image)
{
    unsigned w = 0, h = 0;
    if (image.GetTexture())
        image.GetTextureSize(w, h);
    // Shifts by half the size, so a 64 x 48 picture starts at (-32, -24) and Draw needs only the
    // body's position. Without a texture the shift is zero.
    image.SetTransformationMatrix(qv::misc::MatrixTranslation(-0.5f * static_cast<float>(w), -0.5f * static_cast<float>(h)));
}

// These two ids still take effect when the level has reached the stage where other bonuses no
// longer do.
bool AlwaysApplies(const std::string& id) { return id == "extra_life" || id == "extra_points"; }

} // namespace

const qv::core::CSettingsGroup& FindBonusDefinition(const std::string& id)
{
    return GetSettings().GetChild(Key("Bonuses")).GetChildByAttribute(Key("bonus"), Key("id"), id);
}

const qv::core::CSettingsGroup& FindBonusIconTemplate(const qv::core::CSettingsGroup& definition)
{
    return GetGUITemplates().GetChildByAttribute(Key("bonus_icon_template"), Key("id"),
                                                 GetDataText(definition, "icon_template", std::string()));
}

// Does no lookup and creates no light, so Load and the other methods test m_Light before using it.
// The public constructor delegates here first and adds the rest.
CBonus::CBonus() : m_Body(this), m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("game")))
{
    SetDrawOrder(DrawOrderBonus);
    m_Body.SetKind(physics::KindBonus);
    m_Body.RaiseFlag(physics::BodyFlagNoDamping);
}

CBonus::CBonus(const std::string& id, const Vec& position, float fallSpeed, bool scattered) : CBonus()
{
    // The light must exist before Load, which sets its colour and radii only when there is one.
    m_Light = new CPointLight;
    m_Id = id;
    m_Scattered = scattered;
    const qv::core::CSettingsGroup& definition = FindBonusDefinition(id);
    // A failed lookup returns the shared empty group, so comparing addresses tells a missing
    // definition from one that is present but has few settings.
    if (&definition != &qv::core::CSettingsGroup::Empty())
        Load(definition);
    else
    {
        qv::diag::CLog::Instance().Write("bonus", qv::diag::LogError, "no bonus definition \"%s\"", id.c_str());
        // Construction goes on after this, so even a dead bonus has a position and a velocity;
        // Catch ignores it.
        SetDead(true);
    }
    m_Body.SetPosition(position.X, position.Y);
    if (!scattered)
        m_Body.SetVelocity(0.0f, fallSpeed);
    else
    {
        const qv::core::CSettingsGroup& constants = BonusConstants();
        const qv::core::CSettingsGroup& speeds = constants.GetChild(Key("speeds"));
        const qv::core::CSettingsGroup& direction = constants.GetChild(Key("direction"));
        m_MinStartSpeed = GetDataFloat(speeds, "min_start_speed", 0.0f);
        m_MaxStartSpeed = GetDataFloat(speeds, "max_start_speed", 0.0f);
        m_Direction = static_cast<float>(GetDataFloat(direction, "direction", 0.0f) * kRadiansPerDegree);
        m_Spread = static_cast<float>(GetDataFloat(direction, "spread", 0.0f) * kRadiansPerDegree);
        m_Gravity = GetDataFloat(constants.GetChild(Key("accelerations")), "grav_force", 0.0f);
        const double speed = m_MinStartSpeed + (m_MaxStartSpeed - m_MinStartSpeed) * Unit();
        const double side = Unit();
        // Half of the launches go to one side and half to its mirror image about the vertical.
        // With a direction of 60 degrees the mean is 60 or about 120.
        const double mean = side < 0.5 ? m_Direction : kHalfTurn - m_Direction;
        // Spreads the launch evenly around the mean, half of the spread to either side. A mean of
        // 60 degrees and a spread of 20 give angles from just above 50 up to 70.
        const double angle = mean + 0.5 * m_Spread - Unit() * m_Spread;
        m_Body.SetVelocity(static_cast<float>(speed * std::cos(angle)), static_cast<float>(speed * std::sin(angle)));
    }
}

CBonus::~CBonus()
{
    // OnAddToLevel gave the level its own reference to the light, so releasing ours would not end
    // it; it has to be marked dead.
    if (GetLevel() && m_Light)
        m_Light->SetDead(true);
    m_Timer->Destroy();
}

TypeId CBonus::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/bonus", 26);
    return id;
}

size_t CBonus::GetKeptBytes() const
{
    // Besides its block and texts a bonus owns its physics body, its light and
    // its trail's particle systems: about 3.3 KB for the shipped bonuses.
    constexpr size_t OwnedBytes = 3584;
    typedef qvbind::i::OwnedHeapBytes<std::string> Text;
    return qvbind::i::HeapBlockBytes(sizeof(CBonus)) + OwnedBytes + Text::Of(m_Id) + Text::Of(m_Script) +
           EffectsKeptBytes(*this);
}

void CBonus::Load(const qv::core::CSettingsGroup& definition)
{
    // The current script is the default, so a definition without one leaves it unchanged.
    m_Script = GetDataText(definition, "script", m_Script);
    m_Image.SetTexture(qv::StringA88(GetDataText(definition, "image", std::string()).c_str()), true);
    m_GlareImage.SetTexture(qv::StringA88(GetDataText(BonusConstants(), "glare_image", std::string()).c_str()), true);
    CenterImage(m_GlareImage);

    const qv::core::CSettingsGroup& icon = FindBonusIconTemplate(definition);
    const std::string trail = GetDataText(icon, "trail_particle_system", std::string());
    const std::string back = GetDataText(icon, "bonus_back_image", std::string());
    m_ApplyEffectId = GetDataText(icon, "apply_particle_system", std::string());
    if (m_Light)
    {
        m_Light->SetColor(StringToColor(GetDataText(icon, "light_effect_color", std::string())));
        const float inner = GetDataFloat(icon, "inner_circle", 0.0f);
        // The outer radius is never below the inner one: an inner circle of 40 with no
        // "out_circle" gives 40 for both.
        m_Light->SetRadius(inner, std::max(inner, GetDataFloat(icon, "out_circle", 0.0f)));
    }

    m_BackImage.SetTexture(qv::StringA88(back.c_str()), true);
    const float width = TextureWidth(m_BackImage);
    // The back picture's width decides the size of the body, and with it the wall bounces and the
    // exit below the level. The texture must therefore be set before this point.
    m_Body.SetCircleShape(width < 0.0001f ? kDefaultDiameter : width);
    CenterImage(m_Image);
    CenterImage(m_BackImage);

    m_Trail.Load(FindEffectDefinition(trail));
    m_Trail.SetTimerGroup(FindTimerGroup("visual_effects_timer"));
}

// With a = 30 and b = 70, a draw of 45 leaves 15 after a and so picks b, while a draw of exactly
// 30 picks a. The final return serves tables whose chances add up to less than the draw.
std::string CBonus::ChooseRandomBonus(const std::map<std::string, float>& table, float v)
{
    for (const auto& entry : table)
    {
        if (v - entry.second <= 0.0f)
            return entry.first;
        v -= entry.second;
    }
    return table.empty() ? std::string() : table.rbegin()->first;
}

void CBonus::OnAddToLevel()
{
    CLevel* level = GetLevel();
    if (level && m_Light)
        level->AddLight(m_Light);
    // With no level or an empty table the id stays "random_bonus", which OnCaught checks before it
    // shows the float text.
    if (m_Id != "random_bonus" || !level || level->GetRandomBonuses().empty())
        return;
    // Draws in steps of 0.01 from 0 to 99.99, so the chances in the table read as percentages.
    const float v = static_cast<float>(GameRand() % 10000) / 100.0f;
    m_Id = ChooseRandomBonus(level->GetRandomBonuses(), v);
    // Only the id and script change. The pictures, light, trail and burst loaded for
    // "random_bonus" stay, so the fall does not give away the result, while name, sound and score
    // text are looked up at the catch by the new id.
    m_Script = GetDataText(FindBonusDefinition(m_Id), "script", m_Script);
}

// Without a level this holds just for the ids in AlwaysApplies.
bool CBonus::IsApplicable() const
{
    const CLevel* level = GetLevel();
    return (level && level->GetCurrentStage() < LevelStageStopBalls) || AlwaysApplies(m_Id);
}

void CBonus::DoUpdate()
{
    CLevel* level = GetLevel();
    // A caught bonus ends here without moving again. The score is added whatever the stage,
    // whereas the script also needs IsApplicable.
    if (m_Caught)
    {
        if (level && level->GetPlayer())
            level->GetPlayer()->SetScore(level->GetPlayer()->GetScore() + GetDataInt(BonusConstants(), "score", 0));
        if (!m_Script.empty() && IsApplicable())
            if (qv::lua::CLua* lua = qv::lua::CLua::GetLua("main"))
                qvbind::CallLuaFunction<void, const char*>(lua, m_Script.c_str(), 1, m_Id.c_str());
        SetDead(true);
        return;
    }
    const float h = m_Body.GetHeight();
    if (m_Scattered)
    {
        FallInsideLevel(m_Body, m_Timer->GetFrameDelta(), m_Gravity, level);
        // Positive y points down, so this waits until a scattered bonus has passed the top of its
        // flight.
        if (!m_HelpShown && m_Body.GetVelocity().Y > 0.0f)
            ShowHelpOnFirstFall();
    }
    const Vec p = m_Body.GetPosition();
    const float bottom = level ? level->GetRect().Y + level->GetRect().Height : 0.0f;
    // Waits until the whole body is below the edge: with the bottom at 600 and a height of 45 the
    // bonus dies at y = 622.5.
    if (level && p.Y >= bottom + h / 2.0f)
    {
        SetDead(true);
        return;
    }
    if (m_Light)
        m_Light->SetPosition(p);
    m_Trail.SetPosition(p);
    m_Trail.Update();
}

void FallInsideLevel(physics::CPhysicsBody& body, float frameDeltaMs, float gravity, const CLevel* level)
{
    // The push grows with the frame time, so the fall does not depend on the frame rate: 16 ms at
    // a gravity of 500 gives 8.
    body.ApplyImpulse(Vec(0.0f, frameDeltaMs * gravity / 1000.0f));
    const float w = body.GetWidth();
    const float h = body.GetHeight();
    Vec p = body.GetPosition();
    Vec v = body.GetVelocity();
    if (p.X <= w / 2.0f)
    {
        body.SetPosition(w / 2.0f, p.Y, true);
        body.SetVelocity(-v.X, v.Y);
    }
    // Position and velocity are read again after each wall, so a body in a corner keeps the first
    // correction when the next one is applied.
    p = body.GetPosition();
    v = body.GetVelocity();
    const float levelWidth = level ? level->GetRect().Width : 0.0f;
    if (level && p.X >= levelWidth - w / 2.0f)
    {
        body.SetPosition(levelWidth - w / 2.0f, p.Y, true);
        body.SetVelocity(-v.X, v.Y);
    }
    p = body.GetPosition();
    v = body.GetVelocity();
    if (p.Y <= h / 2.0f)
    {
        body.SetPosition(p.X, h / 2.0f, true);
        body.SetVelocity(v.X, -v.Y);
    }
}

void PlayCatchBurst(CLevel& level, const qv::core::CSettingsGroup& effect, int32_t drawOrder, const Vec& position)
{
    boost::intrusive_ptr<CCompositeParticleSystem> burst(new CCompositeParticleSystem);
    burst->Load(effect);
    burst->SetTimerGroup(FindTimerGroup("game"));
    burst->SetDrawOrder(drawOrder);
    burst->SetPosition(position);
    level.AddParticleSystem(burst);
}

void FadeOutTrail(CLevel& level, const CCompositeParticleSystem& trail, int32_t drawOrder)
{
    // Works on a copy, because the trail itself is a member of the bonus and goes away with it.
    boost::intrusive_ptr<CCompositeParticleSystem> fading(new CCompositeParticleSystem(trail));
    fading->SetEmissionStopped(true);
    fading->SetStaticHidden(true);
    fading->SetDrawOrder(drawOrder);
    level.AddParticleSystem(fading);
}

boost::intrusive_ptr<CBubbleHelpWindow> CreateHelpBubble(qv::gui::CBaseWindow& top, const Vec& position,
                                                         const Vec& size)
{
    Vec origin(0.0f, 0.0f);
    // Bonus positions are relative to the level widget, so its offset is added: a widget at (100,
    // 50) turns (300, 200) into (400, 250).
    if (qv::gui::WidgetPtr levelWidget = top.GetWidget(Key("kd_level_widget")))
        origin = levelWidget->GetOffset();
    return new CBubbleHelpWindow(Vec(origin.X + position.X, origin.Y + position.Y), size);
}

void CBonus::ShowHelpOnFirstFall()
{
    if (HelpBubbleMustWait())
        return; // asked again at the next frame of its fall
    // Set before the checks below, so a bonus that fails one of them does not ask again on later
    // frames.
    m_HelpShown = true;
    CProfileManager& profiles = CProfileManager::Instance();
    CProfile* profile = profiles.GetCurrentProfile();
    if (!profile || !profile->IsShow() || !profiles.IsBubbleHelpAction(m_Id) || profile->HasBubbleHelpAction(m_Id) ||
        m_Id.empty())
        return;
    if (boost::intrusive_ptr<qv::gui::CBaseWindow> top = GetTopWindow())
    {
        boost::intrusive_ptr<CBubbleHelpWindow> window = CreateHelpBubble(*top, GetPosition(), GetMaxImageSize());
        if (qv::lua::CLua* lua = qv::lua::CLua::GetLua("main"))
        {
            // A state that does not know windows still learns the bonus id.
            qv::gui::CWindow* bound =
                lua->FindGenericClass(qvbind::i::ClassIdentity<qv::gui::CWindow>()) ? window.get() : nullptr;
            qv::gui::CallLuaHandler<void>(*lua, "help_window.fill_bonus_info_window", bound, m_Id);
        }
        top->AddChildWindow(window);
    }
    // Recorded in the profile, so later bonuses with the same id show no help. This happens even
    // when there was no top window to hold the bubble.
    profile->AddBubbleHelpAction(m_Id);
}

void CBonus::Catch(CBoard* paddle)
{
    if (IsDead() || m_Caught)
        return;
    // Set before the feedback, so a further paddle contact ahead of the next update cannot play it
    // twice.
    m_Caught = true;
    OnCaught(paddle);
}

void CBonus::OnCaught(CBoard* /*paddle*/)
{
    CLevel* level = GetLevel();
    const Vec position = GetPosition();
    // The id is empty of value when Load never ran; the burst then gets the empty group.
    if (level)
        PlayCatchBurst(*level,
                       m_ApplyEffectId ? FindEffectDefinition(*m_ApplyEffectId) : qv::core::CSettingsGroup::Empty(),
                       GetDrawOrder(), position);
    const qv::core::CSettingsGroup& definition = FindBonusDefinition(m_Id);
    const qv::core::CSettingsGroup& icon = FindBonusIconTemplate(definition);
    const std::string name = GetDataText(definition, "bonus_name", std::string());
    ShowInformationValue(qv::misc::ConvertUtf8ToWide(name + "\n+" + GetDataText(BonusConstants(), "score", std::string())),
                         StringToColor(GetDataText(icon, "text_color", std::string())));
    const std::string sound = GetDataText(definition, "sound", std::string());
    if (!sound.empty())
        CSoundPlayer::Instance().PlayAt(sound, position);
    // The float text appears under the same condition as the script call, so a catch that comes
    // too late for the effect does not announce it.
    if (level && m_Id != "random_bonus" && IsApplicable())
        ShowFloatText(*level, name, position, StringToColor(GetDataText(icon, "text_effect_color", std::string())));
}

void CBonus::OnRemove()
{
    if (CLevel* level = GetLevel())
        FadeOutTrail(*level, m_Trail, GetDrawOrder());
}

Vec CBonus::GetMaxImageSize() const
{
    // Width and height are taken separately and may come from different pictures: 60 x 20 and 30 x
    // 50 give 60 x 50.
    float w = 0.0f, h = 0.0f;
    for (const qv::graphics::CImage* image : {&m_Image, &m_BackImage, &m_GlareImage})
    {
        unsigned iw = 0, ih = 0;
        if (image->GetTexture())
            image->GetTextureSize(iw, ih);
        w = std::max(w, static_cast<float>(iw));
        h = std::max(h, static_cast<float>(ih));
    }
    return Vec(w, h);
}

void CBonus::Draw(qv::graphics::CRenderer* renderer)
{
    CScopedRendererState state(renderer);
    // Drawn before the translation, since DoUpdate already placed the trail at the body's
    // position; after it the offset would count twice.
    m_Trail.Draw(renderer);
    const Vec p = m_Body.GetPosition();
    renderer->ApplyMatrix(qv::misc::MatrixTranslation(p.X, p.Y));
    m_BackImage.Draw(renderer);
    m_Image.Draw(renderer);
    // Set last, so that the glare brightens what lies under it while the two pictures above keep
    // the normal blending.
    renderer->SetBlendMode(qv::graphics::BlendAdditive);
    m_GlareImage.Draw(renderer);
}

void CBonus::DrawShadow(qv::graphics::CRenderer* renderer)
{
    // The glare and the trail cast no shadow; the bonus is not lit.
    if (!renderer)
        return;
    CScopedRendererState state(renderer);
    const Vec p = m_Body.GetPosition();
    const qv::misc::FloatMatrix at = qv::misc::MatrixTranslation(p.X, p.Y);
    renderer->ApplyMatrix(at);
    // Undoes the translation just applied, giving CastShadow the way from level coordinates back
    // to the picture's own.
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(at);
    CastShadow(renderer, &m_BackImage, &inverse);
    CastShadow(renderer, &m_Image, &inverse);
}

} // namespace kd
