// A new ball fading in on the paddle.
#include "game/play/paddle/BallAppearanceEffect.h"

#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelObject.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// Where the particles handed over at launch sit: the ball draws at 200.
const int32_t kPreDrawOrder = 190;
// Above the ball's 200, so the post-draw particles still cover the ball once the level draws them
// instead of PostRender.
const int32_t kPostDrawOrder = 210;

} // namespace

CBallOccurrenceEffect::CBallOccurrenceEffect()
    : CEffect("ball_creation_effect"),
      m_Timer(GetTimeManager().AttachTimer(GetTimeManager().GetTimer("occurrence_timer"))),
      m_SavedColor(255, 255, 255, 255)
{
    const qv::core::CSettingsGroup* creation =
        GetConstants().GetChild(qv::StringA88("ball")).GetChildRef(qv::StringA88("creation"));
    // Without the group both times stay 0 and neither particle system is loaded: the pre-creation
    // phase ends as soon as the timer has moved past 0.
    if (!creation)
        return;
    m_PreDraw.Load(FindEffectDefinition(creation->GetValue(qv::StringA88("pre_draw_effect"))));
    m_PostDraw.Load(FindEffectDefinition(creation->GetValue(qv::StringA88("post_draw_effect"))));
    // The particles take their time from this group, while the two phases are measured on the
    // stopwatch from "occurrence_timer".
    qv::core::CGroupTimer* visual = GetTimeManager().GetTimer("visual_effects_timer");
    m_PreDraw.SetTimerGroup(visual);
    m_PostDraw.SetTimerGroup(visual);
    m_CreationTime = GetDataFloat(*creation, "creation_time", m_CreationTime);
    m_PreCreationTime = GetDataFloat(*creation, "pre_creation_time", m_PreCreationTime);
}

CBallOccurrenceEffect::~CBallOccurrenceEffect() { m_Timer->Destroy(); }

void CBallOccurrenceEffect::PreRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    m_PreDraw.Draw(renderer);
    // Saved after the pre-draw particles, which are therefore not faded, and put back by
    // PostRender. The two calls must come as a pair around the ball's own drawing, or the faded
    // colour stays on the renderer.
    m_SavedColor = renderer->GetColor();
    qv::graphics::Color faded = m_SavedColor;
    faded.Alpha = static_cast<int16_t>(m_Alpha);
    renderer->SetColor(faded);
}

void CBallOccurrenceEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    renderer->SetColor(m_SavedColor);
    m_PostDraw.Draw(renderer);
}

void CBallOccurrenceEffect::PreRenderShadow(qv::graphics::CRenderer* renderer)
{
    if (renderer)
        renderer->SetColor(qv::graphics::Color(static_cast<int16_t>(m_Alpha), 255, 255, 255));
}

void CBallOccurrenceEffect::Update()
{
    if (const CLevelObject* ball = dynamic_cast<const CLevelObject*>(GetOwner()))
    {
        // Moved before the updates below, so both systems advance at the ball's present place.
        // With no level object as owner they stay where they were.
        m_PreDraw.SetPosition(ball->GetPosition());
        m_PostDraw.SetPosition(ball->GetPosition());
    }
    m_PreDraw.Update();
    m_PostDraw.Update();
    const float t = m_Timer->GetTime();
    if (m_Phase == 1)
    {
        // Clamped: the last frame passes the creation time, and a creation
        // time of 0 shows the ball whole at once.
        const float a = m_CreationTime > 0.0f ? t / m_CreationTime * 255.0f : 255.0f;
        // With a creation time of 500, t = 250 gives 127.5, which is cut to 127 when drawing. The
        // value is set before the finish test, so the effect ends with the ball at 255.
        m_Alpha = a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a);
        if (t > m_CreationTime)
            SetFinished();
    }
    else if (t > m_PreCreationTime)
    {
        // The alpha is still 0 here; the restarted stopwatch makes the fade count from its own
        // beginning, first used in the next Update.
        m_Phase = 1;
        m_Timer->SetTime(0.0f);
    }
}

void CBallOccurrenceEffect::DropParticles()
{
    // The level is reached through the owner, so this has to be called while the effect is still
    // attached to the ball.
    CLevelObject* ball = dynamic_cast<CLevelObject*>(GetOwner());
    CLevel* level = ball ? ball->GetLevel() : nullptr;
    if (!level)
        return;
    const std::pair<const CCompositeParticleSystem*, int32_t> systems[] = {{&m_PreDraw, kPreDrawOrder},
                                                                          {&m_PostDraw, kPostDrawOrder}};
    for (const auto& s : systems)
    {
        // A copy, because the level goes on drawing the system after this effect and its members
        // are gone.
        CompositeParticleSystemPtr copy(new CCompositeParticleSystem(*s.first));
        copy->SetEmissionStopped(true);
        copy->SetDrawOrder(s.second);
        level->AddParticleSystem(copy);
    }
}

} // namespace kd
