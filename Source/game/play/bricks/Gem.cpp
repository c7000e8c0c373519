/*
 * Moves a gem from its creation to its catch or its fall out of the level. The constructor reads
 * the tuning values and builds picture, body and light; the trail stays empty until
 * LoadParticleSystem is called. DoUpdate then derives the size from the gem's age, moves the body
 * and lets trail and light follow it. Both ways out just mark the gem dead, and OnRemove passes
 * the trail on so that it can fade after the gem is gone. The light is shared with the level from
 * OnAddToLevel on, and the destructor ends it there.
 */
#include "game/play/bricks/Gem.h"

#include <algorithm>
#include <string>

#include "game/play/bricks/Bonus.h"
#include "game/services/DataValues.h"
#include "game/services/Difficulty.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/play/world/FloatTextEffect.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/LevelHost.h"
#include "game/play/world/Level.h"
#include "game/play/world/PlayerState.h"
#include "game/services/Profiles.h"
#include "game/play/world/BubbleHelpWindow.h"
#include "game/services/SoundPlayer.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/gui/LabelWidget.h"
#include "qv/gui/Window.h"
#include "qv/misc/StringUtils.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

const qv::core::CSettingsGroup& GemConstants(const char* child)
{
    return GetConstants().GetChild(Key("gems")).GetChild(Key(child));
}

/// The trail definition: the "composite_particle" element "GemTrail" of
/// "Effects", or else an "effect" element of that id (the form every other
/// particle definition takes).
const qv::core::CSettingsGroup& FindGemTrail()
{
    const qv::core::CSettingsGroup* trail =
        GetEffectsSettings().GetChildByAttributeRef(Key("composite_particle"), Key("id"), "GemTrail", false);
    return trail ? *trail : FindEffectDefinition("GemTrail");
}

/// Opens the first-gem help bubble over the top window at `position` (level
/// pixels); its label "bonus_info_label" gets the number of gems that buy a
/// life in place of its first "%i"/"%d".
void OpenFirstGemHelp(const Vec& position, float size)
{
    boost::intrusive_ptr<qv::gui::CBaseWindow> top = GetTopWindow();
    if (!top)
        return;
    // The gem's size is passed as a square, so the bubble knows the extent of what it points at.
    boost::intrusive_ptr<CBubbleHelpWindow> window = CreateHelpBubble(*top, position, Vec(size, size));
    if (const qv::core::CSettingsGroup* element =
            GetGUISettings().GetChildByAttributeRef(Key("window"), Key("id"), "kd_gem_info_window", true))
        window->Load(*element, GetGUITemplates());
    // The label comes from the loaded definition, so it can be looked up only after Load. Without
    // the definition or the label the bubble still opens, with no number put in.
    auto* label = dynamic_cast<qv::gui::CLabelWidget*>(window->GetWidget(Key("bonus_info_label"), true).get());
    if (label)
        label->SetText(SubstituteFirstNumber(label->GetText(),
                                             std::to_wstring(GetDifficultyConstant("gems_for_getting_life"))));
    top->AddChildWindow(window);
}

} // namespace

qv::core::CGroupTimer* CGem::GetAnimationGroup()
{
    qv::core::CGroupTimer* game = FindTimerGroup("game");
    if (!game)
        return nullptr;
    if (qv::core::CGroupTimer* group = game->GetChildGroupTimer("gem_timer"))
        return group;
    return game->AttachGroupTimer("gem_timer").get();
}

CGem::CGem() : m_Timer(GetTimeManager().AttachTimer(FindTimerGroup("game")))
{
    // From here on the timer's time is the age of the gem, which DoUpdate uses for the growth.
    m_Timer->SetTime(0.0f);
    SetDrawOrder(DrawOrderGem);
    m_Body.SetKind(physics::KindGem);
    m_Body.RaiseFlag(physics::BodyFlagNoDamping);
}

// Delegates to the protected constructor first, so timer and body are ready before shape and
// picture are set. Once that constructor has returned, an exception thrown here still runs the
// destructor, which ends the timer.
CGem::CGem(const qv::String<char, 88>& textureId, float size) : CGem()
{
    m_Light = new CPointLight;
    const qv::core::CSettingsGroup& light = GemConstants("light");
    m_Gravity = GetDataFloat(GemConstants("accelerations"), "grav_force", 0.0f);
    m_Size = GetDataFloat(GemConstants("sizes"), "def_size", 0.0f);
    m_GrowTime = GetDataFloat(GemConstants("delays"), "to_def_size_transform_delay", 0.0f);
    m_Light->SetColor(StringToColor(GetDataText(light, "color", std::string())));
    const float inner = GetDataFloat(light, "inner_circle", 0.0f);
    // The outer radius is never below the inner one: an inner circle of 40 with no outer value
    // gives 40 for both.
    m_Light->SetRadius(inner, std::max(inner, GetDataFloat(light, "outer_circle", 0.0f)));

    // Without a given size the gem starts at its final size, and the growth in DoUpdate then
    // changes nothing.
    m_StartSize = m_CurrentSize = size > 0.0f ? size : m_Size;
    m_Body.SetCircleShape(m_CurrentSize);

    m_TrailGroup = &FindGemTrail();
    m_Image.SetTexture(textureId, true);
    m_Image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, m_CurrentSize, m_CurrentSize));
    // Every gem picture animates in one shared group, which lives as long as
    // "game" does, so the clock stays valid for as long as the gem is drawn.
    if (qv::core::CTimer* clock = m_Image.GetTimer())
        if (qv::core::CGroupTimer* group = GetAnimationGroup())
            clock->SetGroup(group);
}

CGem::~CGem()
{
    // A gem that was never in a level has not handed its light over; releasing the pointer is then
    // enough.
    if (GetLevel() && m_Light)
        m_Light->SetDead(true);
    m_Timer->Destroy();
}

void CGem::LoadParticleSystem(const qv::core::CSettingsGroup* group)
{
    // The argument comes first, then the group found by the constructor. The lookup serves gems
    // made by the protected constructor, which leaves m_TrailGroup null.
    if (!group)
        group = m_TrailGroup ? m_TrailGroup : &FindGemTrail();
    m_Trail.Load(*group);
    m_Trail.SetPosition(GetPosition());
    m_Trail.SetTimerGroup(FindTimerGroup("game"));
}

void CGem::SetPosition(float x, float y) { m_Body.SetPosition(x, y, true); }

Vec CGem::GetVelocity() const { return m_Body.GetVelocity(); }

void CGem::SetVelocity(float x, float y) { m_Body.SetVelocity(x, y); }

void CGem::OnAddToLevel()
{
    if (GetLevel() && m_Light)
        GetLevel()->AddLight(m_Light);
}

void CGem::DoUpdate()
{
    CLevel* level = GetLevel();
    const float age = m_Timer->GetTime();
    m_CurrentSize = m_Size;
    // Grows in a straight line over the grow time: from 10 to 30 in 200, a gem aged 50 measures 10
    // + 20 * 50 / 200 = 15. A grow time of practically zero skips the division and gives the final
    // size at once.
    if (age < m_GrowTime && m_GrowTime > 0.001f)
        m_CurrentSize = m_StartSize + (m_Size - m_StartSize) * age / m_GrowTime;
    // The body's width is the circle's diameter, so the shape is rebuilt only in frames where the
    // size changed.
    if (m_CurrentSize != m_Body.GetWidth())
        m_Body.SetCircleShape(m_CurrentSize);
    m_Image.SetRect(qv::misc::Rect<float>(0.0f, 0.0f, m_CurrentSize, m_CurrentSize));

    FallInsideLevel(m_Body, m_Timer->GetFrameDelta(), m_Gravity, level);
    // Y grows downwards, so a gem thrown upwards asks for the help only after it has turned and
    // begun to fall.
    if (!m_HelpShown && m_Body.GetVelocity().Y > 0.0f)
        ShowHelpOnFirstFall();

    const Vec p = m_Body.GetPosition();
    const float bottom = level ? level->GetRect().Y + level->GetRect().Height : 0.0f;
    // The position is the centre, so the gem must be wholly below the edge: with the bottom at 600
    // and a size of 30 it dies at 615. This end brings no reward, and the early return leaves
    // trail and light where they were.
    if (level && p.Y >= bottom + m_Body.GetHeight() / 2.0f)
    {
        SetDead(true);
        return;
    }
    m_Trail.SetPosition(p);
    m_Trail.Update();
    if (m_Light)
        m_Light->SetPosition(p);
}

void CGem::ShowHelpOnFirstFall()
{
    if (HelpBubbleMustWait())
        return; // asked again at the next frame of its fall
    // This flag stops the gem from asking again, while "first_gem" in the profile stops the other
    // gems.
    m_HelpShown = true;
    CProfile* profile = CProfileManager::Instance().GetCurrentProfile();
    if (!profile || profile->GetVariableValue("first_gem") != 0 || !profile->IsShow())
        return;
    // Set before the bubble opens, so another gem that starts to fall in the same frame finds the
    // help already given.
    profile->SetVariableValue("first_gem", 1);
    OpenFirstGemHelp(GetPosition(), m_CurrentSize);
}

void CGem::OnBoardContact(CLevelObject* board)
{
    // The paddle can touch the gem in more than one frame or place; the dead flag set at the end
    // makes it count once.
    if (IsDead())
        return;
    CLevel* level = GetLevel();
    const Vec position = GetPosition();
    // Read as text because the same string is shown in the information text and turned into a
    // number for the player's score below.
    const std::string score = GetDataText(GemConstants("score"), "for_catch", std::string());
    if (level)
    {
        if (CLevelHost* window = level->GetGameWindow())
            window->PlayAddGemEffect();
        ShowInformationText(qv::misc::ConvertUtf8ToWide(GetDataText(GemConstants("information_effect"), "text",
                                                                    std::string())),
                            qv::misc::ConvertUtf8ToWide(score));
        if (CPlayer* player = level->GetPlayer())
            player->SetGems(player->GetGems() + 1, true);
        const std::string sound = GetDataText(GemConstants("sounds"), "sound_on_catch", std::string());
        if (!sound.empty())
            CSoundPlayer::Instance().PlayAt(sound, board ? board->GetPosition() : position);
        // Looked up at each catch: a definition group held across catches
        // would dangle once the property tree is reloaded.
        PlayCatchBurst(*level,
                       FindEffectDefinition(GetDataText(GemConstants("effects"), "apply_effect", std::string())),
                       GetDrawOrder(), position);

        const qv::core::CSettingsGroup& text = GemConstants("text_effect");
        ShowFloatText(*level, GetDataText(text, "text", std::string()), position,
                      StringToColor(GetDataText(text, "color", std::string())));
        if (CPlayer* player = level->GetPlayer())
            player->SetScore(player->GetScore() + DataToInt(score, 0, "gem score"));
    }
    // Outside the level check: a gem without a level dies too, but with no reward.
    SetDead(true);
}

void CGem::OnRemove()
{
    if (CLevel* level = GetLevel())
        FadeOutTrail(*level, m_Trail, GetDrawOrder());
}

void CGem::Draw(qv::graphics::CRenderer* renderer)
{
    // Drawn before the gem's transform is applied, since its centre is given in level pixels.
    if (IsDebugRenderEnabled())
        DrawCircle(*renderer, GetPosition(), m_CurrentSize / 2.0f, 20, qv::graphics::Color(255, 255, 255, 255));
    renderer->PushState();
    const qv::misc::FloatMatrix transform = m_Body.GetTransform();
    renderer->ApplyMatrix(transform);
    m_Image.Draw(renderer);
    ApplyLighting(renderer, &m_Image, transform, 1.0f, nullptr, nullptr);
    renderer->PopState();
    // The trail's particles are placed in level pixels, so it is drawn after the gem's own
    // transform has been taken off again.
    m_Trail.Draw(renderer);
}

void CGem::DrawShadow(qv::graphics::CRenderer* renderer)
{
    const qv::misc::Rect<float>& picture = m_Image.GetRect();
    // A picture without size casts nothing (and never divides by zero).
    if (!renderer || picture.Width <= 0.0f || picture.Height <= 0.0f)
        return;
    CScopedRendererState state(renderer);
    // Fits the picture to the current size before the body places it: a picture 30 wide on a gem
    // of 15 is scaled by 0.5. The constructor and DoUpdate set the rectangle to the current size,
    // and the factors are then 1.
    const qv::misc::FloatMatrix transform =
        qv::misc::MatrixScale(m_CurrentSize / picture.Width, m_CurrentSize / picture.Height) * m_Body.GetTransform();
    renderer->ApplyMatrix(transform);
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(transform);
    CastShadow(renderer, &m_Image, &inverse);
}

} // namespace kd
