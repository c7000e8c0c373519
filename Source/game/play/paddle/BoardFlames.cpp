/*
 * Turns the paddle's sideways motion into the strength of its flames. The constructor builds the
 * flame pairs and the central system from the settings. Each Update then adds the distance moved
 * since the last call to the drive of every pair, converts the drive into two emission scales,
 * places the systems and lets the drive fade. The last position and the drives carry over between
 * calls, so the result depends on Update following the paddle steadily; the draw methods change
 * neither.
 */
#include "game/play/paddle/BoardFlames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/services/DataValues.h"
#include "game/scene/EffectDefinitions.h"
#include "game/play/world/EffectsFactory.h"
#include "game/services/GameHelpers.h"
#include "game/scene/TimerEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

// The particles run in a different timer group from m_Timer, which here only times the fading of
// the drive.
void LoadSystem(CCompositeParticleSystem& system, const std::string& id)
{
    system.Load(FindEffectDefinition(id));
    system.SetTimerGroup(FindTimerGroup("visual_effects_timer"));
}

} // namespace

CBoardParticleSystems::CBoardParticleSystems()
{
    m_Timer = GetTimeManager().AttachTimer(FindTimerGroup("bonus_main_timer"));
    const qv::core::CSettingsGroup& board = GetConstants().GetChild(Key("board"));
    if (const qv::core::CSettingsGroup* flames = board.GetChildRef(Key("board_flame_systems")))
        for (const qv::core::CSettingsGroup* s = flames->GetFirstChildRef(); s; s = s->GetNextSiblingRef())
            if (s->GetId() == Key("system"))
                LoadFlameSystem(*s);
    LoadSystem(m_CentralSystem, board.GetValue(Key("central_particle_system")));
    if (board.IsValue(Key("central_particle_system_offset")))
    {
        const qv::misc::Rect<float> o =
            GetDataRect(board, "central_particle_system_offset", qv::misc::Rect<float>(0.0f, 0.0f, 0.0f, 0.0f));
        // Width and Height are not a size: Update adds them to the right and bottom edges, while X
        // and Y shift the left and top edges.
        m_CentralOffset[0] = o.X;
        m_CentralOffset[1] = o.Y;
        m_CentralOffset[2] = o.Width;
        m_CentralOffset[3] = o.Height;
    }
}

void CBoardParticleSystems::LoadFlameSystem(const qv::core::CSettingsGroup& group)
{
    m_FlameSystems.emplace_back();
    FlameSystem& f = m_FlameSystems.back();
    f.Offset = GetDataVector(group, "flame_offset", f.Offset);
    f.Angle = GetDataFloat(group, "flame_angle", f.Angle);
    f.SleepFactor = GetDataFloat(group, "sleep_koef", f.SleepFactor);
    f.MoveFactor = GetDataFloat(group, "move_corelation_koef", f.MoveFactor);
    f.SlowFactor = GetDataFloat(group, "flame_koef_slow", f.SlowFactor);
    f.SpeedUpFactor = GetDataFloat(group, "flame_koef_acc", f.SpeedUpFactor);
    f.Minimum = GetDataFloat(group, "min_flame_value", f.Minimum);
    f.Maximum = GetDataFloat(group, "max_flame_value", f.Maximum);
    f.StopFactor = GetDataFloat(group, "stop_mul_koef", f.StopFactor);
    const std::string id = group.GetValue(Key("flame_system"));
    LoadSystem(f.Left, id);
    LoadSystem(f.Right, id);
    // The two directions add up to 6.28, about a full turn, so they mirror each other around the
    // zero direction: an angle of 0.2 gives 1.77 and 4.51.
    f.Right.SetEmissionDirection(f.Angle + 1.57f);
    f.Left.SetEmissionDirection(4.71f - f.Angle);
}

// At a drive of 0, g is 1 and the blend brings the swelled scale down to StopFactor; as g nears
// Maximum the reduction vanishes. With Maximum 3, StopFactor 0.5, SpeedUpFactor 1 and a drive of
// 1, g is 2 and the swelled scale is 2 - 0.5 * (2 - 1) = 1.5.
void CBoardParticleSystems::EmissionScales(const FlameSystem& f, float& damped, float& swelled)
{
    const float e = std::fabs(f.Drive);
    damped = std::max(f.Minimum, 1.0f - f.SlowFactor * e) * f.StopFactor;
    const float g = std::min(f.Maximum, f.SpeedUpFactor * e + 1.0f);
    // A maximum of 1 leaves no room to swell into (the blend would be 0/0).
    if (std::fabs(f.Maximum - 1.0f) < 1e-6f)
        swelled = g;
    else
        swelled = g - (f.Maximum - g) / (f.Maximum - 1.0f) * (g - f.StopFactor * g);
}

void CBoardParticleSystems::Update(const Vec& centre, const Vec& size, float depth)
{
    const float delta = m_Timer ? m_Timer->GetFrameDelta() : 0.0f;
    // A last position with a negative coordinate, as set at the start, counts as none, so the
    // first call sees no jump. Moving right gives a negative value: from 200 to 210 it is -10.
    const float m = (m_LastPosition.X >= 0.0f && m_LastPosition.Y >= 0.0f) ? m_LastPosition.X - centre.X : 0.0f;
    m_LastPosition = centre;
    const float left = centre.X - size.X / 2.0f;
    const float top = centre.Y - size.Y / 2.0f;
    const float decay = std::min(delta / 1000.0f, 3.0f);
    for (FlameSystem& f : m_FlameSystems)
    {
        f.Drive += f.MoveFactor * m;
        float damped = 0.0f, swelled = 0.0f;
        EmissionScales(f, damped, swelled);
        // With a positive MoveFactor a drive above 0 means motion to the left, so the left end
        // leads and is damped while the right end trails and swells.
        f.Left.SetEmissionScale(f.Drive > 0.0f ? damped : swelled);
        f.Right.SetEmissionScale(f.Drive > 0.0f ? swelled : damped);
        f.Left.SetPosition(Vec(left + f.Offset.X, top + f.Offset.Y - depth));
        f.Right.SetPosition(Vec(left + size.X - f.Offset.X, top + f.Offset.Y - depth));
        f.Left.Update();
        f.Right.Update();
        // Fading comes after the scales are set, so this frame's motion shows in full. A
        // SleepFactor of 0.25 leaves half the drive after 500 ms; the time is capped at 3 seconds,
        // and without a timer the power is 1 and nothing fades.
        f.Drive *= std::pow(f.SleepFactor, decay);
    }
    const float* o = m_CentralOffset;
    // The emitter spans the shifted edges: a body 100 wide with offsets 10 and -10 gives w = 80,
    // centred at left + 50.
    const float w = size.X - o[0] + o[2];
    const float h = size.Y - o[1] + o[3];
    m_CentralSystem.SetEmiterSize(w, h);
    m_CentralSystem.SetPosition(Vec(left + o[0] + w / 2.0f, top + o[1] + h / 2.0f));
    m_CentralSystem.Update();
}

void CBoardParticleSystems::Draw(qv::graphics::CRenderer* renderer)
{
    CScopedRendererState state(renderer);
    for (FlameSystem& f : m_FlameSystems)
    {
        f.Left.Draw(renderer);
        f.Right.Draw(renderer);
    }
}

void CBoardParticleSystems::DrawCentral(qv::graphics::CRenderer* renderer) { m_CentralSystem.Draw(renderer); }

} // namespace kd
