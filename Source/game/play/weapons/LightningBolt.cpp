/*
 * Turns two points into a drawable lightning bolt and shows it on a level for a limited time. Both
 * end points feed two derived sets of state, the stored chains with their rotation and the
 * placement of the three particle systems, so a change of points has to rebuild both. Randomness
 * is spent while the chains are built; drawing combines the stored offsets with the bolt's clock.
 * The effect at the end owns a bolt and a separate lifetime clock, steps the particles on update,
 * draws after the level and passes particle copies on when it is detached.
 */
#include "game/play/weapons/LightningBolt.h"

#include <algorithm>
#include <cmath>

#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/weapons/TimedLevelEffects.h"
#include "game/play/weapons/WeaponEffect.h"
#include "qv/core/Settings.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Texture.h"

namespace kd {

namespace {

using qv::misc::Vector;

/// Shared by every bolt: the path emitter's width and its emission per
/// hundred pixels of bolt, from Constants "lighting".
float g_CentralEmitterWidth = 0.0f;
float g_HundredPixelEmission = 0.0f;

void ReadSharedConstants()
{
    // A width of at least 0.1 marks the constants as already read. A configured width below that
    // leaves the mark unset, so the next bolt reads the settings again.
    if (g_CentralEmitterWidth >= 0.1f)
        return;
    const qv::core::CSettingsGroup& lighting = GetConstants().GetChild(qv::StringA88("lighting"));
    g_CentralEmitterWidth = GetDataFloat(lighting, "central_emiter_width", g_CentralEmitterWidth);
    g_HundredPixelEmission = GetDataFloat(lighting, "central_emiter_hundred_pix_emission", g_HundredPixelEmission);
}

float Length(const Vector<float>& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

} // namespace

// Each draw must leave more than 0.7 widths, so the closing piece does not become a sliver unless
// the whole bolt is that short. For length 250 and width 100, a first factor of 1.0 leaves 150;
// the next must then be below 0.8, say 0.75, which leaves 75. That is under 140, so it closes the
// chain with 0.75, and the factors add up to 2.5.
LightningChain BuildLightningChain(float length, float width, float animTime)
{
    LightningChain chain;
    // A missing picture has no width to lay pieces of; and a bolt of no
    // length needs none.
    if (!(width > 0.0f) || !(length > 0.0f) || !std::isfinite(length) || !std::isfinite(width))
        return chain;
    // Summed in double: thousands of pieces of a narrow picture must still
    // end exactly at the bolt's end.
    double covered = 0.0;
    while (covered < length)
    {
        const float rest = static_cast<float>(length - covered);
        float factor = 0.0f;
        bool last = kLightningMaxFactor * width > rest;
        if (!last)
        {
            bool found = false;
            for (int draw = 0; draw < kLightningFactorDraws && !found; ++draw)
            {
                factor = kLightningMinFactor + GameRandFraction() * (kLightningMaxFactor - kLightningMinFactor);
                found = rest - factor * width > kLightningMinFactor * width;
            }
            // A rest no factor can split (exactly 1.4 widths) would be drawn
            // for forever: it becomes the last piece instead.
            last = !found;
        }
        if (last)
            factor = rest / width;
        chain.push_back(LightningPiece{GameRandFraction() * animTime, factor});
        // Leaving here, rather than adding the piece and testing the sum again, keeps a rounding
        // remainder from producing one more tiny piece.
        if (last)
            break;
        covered += static_cast<double>(factor) * width;
    }
    return chain;
}

// The arc cosine alone cannot tell one side of the reference from the other, so the sign of the
// cross product picks the half turn. Against (1, 0), the vector (0, -1) gives 1.571 and (0, 1)
// gives 6.283 - 1.571 = 4.712.
float DirectionAngle(const Vector<float>& v, const Vector<float>& reference)
{
    const float lengths = Length(v) * Length(reference);
    float cosine = lengths < 1e-4f ? 0.0f : (v.X * reference.X + v.Y * reference.Y) / lengths;
    // Rounding can take the cosine just past 1, whose arc cosine is not a number.
    cosine = std::min(std::max(cosine, -1.0f), 1.0f);
    const float a = std::acos(cosine);
    return v.X * reference.Y - reference.X * v.Y > 0.0f ? a : 6.283f - a;
}

// ---- the bolt ---------------------------------------------------------------

void CLightingDraw::ResetSharedConstants()
{
    g_CentralEmitterWidth = 0.0f;
    g_HundredPixelEmission = 0.0f;
}

// The order matters: the picture's rectangle must be known before the chains are built from its
// width, and the shared constants before the path emitter is sized. The clock is held until the
// end, so loading does not use up animation time.
CLightingDraw::CLightingDraw(const Vector<float>& start, const Vector<float>& end)
    : m_StartSystem(new CCompositeParticleSystem)
    , m_EndSystem(new CCompositeParticleSystem)
    , m_PathSystem(new CCompositeParticleSystem)
    , m_Timer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
    , m_Start(start)
    , m_End(end)
{
    m_Timer->Pause(true);
    m_Picture.SetTexture(qv::StringA88("game_bonuses_lighting"), true);
    m_PictureRect = m_Picture.GetRect();
    ReadSharedConstants();
    BuildChains();
    LoadBonusParticles(*m_StartSystem, "lighting_start_effect");
    LoadBonusParticles(*m_EndSystem, "lighting_end_effect");
    LoadBonusParticles(*m_PathSystem, "lighting_path_effect");
    PlaceParticles();
    m_Timer->SetTime(0.0f);
    m_Timer->SetK(1.0f);
    m_Timer->Pause(false);
}

CLightingDraw::~CLightingDraw() { m_Timer->Destroy(); }

// Both chains get the same length and width but their own random draws, so their joints and frames
// differ. The rotation is the unit direction and its perpendicular: a bolt going straight up has
// direction (0, -1), and its second row becomes (1, 0).
void CLightingDraw::BuildChains()
{
    const Vector<float> d(m_End.X - m_Start.X, m_End.Y - m_Start.Y);
    const float length = Length(d);
    const qv::graphics::CTexture* texture = m_Picture.GetTexture();
    const float animTime = texture ? static_cast<float>(texture->GetAnimTime()) : 0.0f;
    m_Chains.clear();
    for (int i = 0; i < 2; ++i)
        m_Chains.push_back(BuildLightningChain(length, m_PictureRect.Width, animTime));
    // A bolt of no length has no direction to turn to.
    if (length < 1e-4f)
        m_Rotation = qv::misc::FloatMatrix();
    else
        m_Rotation = qv::misc::FloatMatrix(d.X / length, d.Y / length, 0.0f, -d.Y / length, d.X / length, 0.0f, 0.0f,
                                           0.0f, 1.0f);
}

void CLightingDraw::PlaceParticles()
{
    const Vector<float> d(m_End.X - m_Start.X, m_End.Y - m_Start.Y);
    const float length = Length(d);
    m_StartSystem->SetPosition(m_Start);
    m_EndSystem->SetPosition(m_End);
    m_PathSystem->SetEmiterSize(length, g_CentralEmitterWidth);
    // Emission grows with length to keep the density along the path even: 250 pixels emit 2.5
    // times the configured amount.
    m_PathSystem->SetEmission(length / 100.0f * g_HundredPixelEmission);
    m_PathSystem->SetPosition(Vector<float>((m_Start.X + m_End.X) / 2.0f, (m_Start.Y + m_End.Y) / 2.0f));
    m_PathSystem->SetRotation(DirectionAngle(d, Vector<float>(1.0f, 0.0f)));
}

void CLightingDraw::SetPoints(const Vector<float>& start, const Vector<float>& end)
{
    m_Start = start;
    m_End = end;
    BuildChains();
    PlaceParticles();
}

void CLightingDraw::UpdateParticles()
{
    m_StartSystem->Update();
    m_EndSystem->Update();
    m_PathSystem->Update();
}

void CLightingDraw::ReleaseParticles(CLevel* level, int32_t drawOrder)
{
    if (!level)
        return;
    for (const CompositeParticleSystemPtr& system : {m_StartSystem, m_EndSystem, m_PathSystem})
    {
        // Emission is stopped and static parts are hidden on a new object, so the bolt's own
        // systems keep their settings.
        CompositeParticleSystemPtr remains(new CCompositeParticleSystem(*system));
        remains->SetEmissionStopped(true);
        remains->SetStaticHidden(true);
        remains->SetDrawOrder(drawOrder);
        level->AddParticleSystem(remains);
    }
}

void CLightingDraw::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    {
        CScopedRendererState outer(renderer);
        CScopedRendererState inner(renderer);
        // The matrix applied last acts closest to the picture: it is first shifted up by half its
        // height, then turned about the bolt's start, then moved to the start point.
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(m_Start.X, m_Start.Y));
        renderer->ApplyMatrix(m_Rotation);
        // The picture's height centred on the bolt line.
        renderer->ApplyMatrix(qv::misc::MatrixTranslation(0.0f, -m_PictureRect.Height / 2.0f));
        const float t = m_Timer->GetTime();
        qv::core::CTimer* frameTimer = m_Picture.GetTimer();
        for (const LightningChain& chain : m_Chains)
        {
            // Restoring the state after each chain puts the second one back at the bolt's start
            // instead of at the end of the first.
            CScopedRendererState chainState(renderer);
            for (const LightningPiece& piece : chain)
            {
                {
                    // The stretch is confined to this inner scope; otherwise it would also scale
                    // the step to the next piece and build up along the chain.
                    CScopedRendererState pieceState(renderer);
                    renderer->ApplyMatrix(qv::misc::MatrixScale(piece.Factor, 1.0f));
                    // Each piece shows its own frame of the running animation.
                    if (frameTimer)
                        frameTimer->SetTime(std::trunc(piece.TimeOffset + t));
                    m_Picture.Draw(renderer, m_PictureRect);
                }
                // With a 100 pixel picture and a factor of 0.75, the piece covers 75 pixels and
                // the next begins 75 pixels further on.
                renderer->ApplyMatrix(qv::misc::MatrixTranslation(kPieceStep * piece.Factor, 0.0f));
            }
        }
    }
    // The particle systems were placed in level pixels, so they are drawn only after the bolt's
    // own transform has been undone.
    m_PathSystem->Draw(renderer);
    m_StartSystem->Draw(renderer);
    m_EndSystem->Draw(renderer);
}

// ---- the bolt effect --------------------------------------------------------

CLightingDrawEffect::CLightingDrawEffect(const Vector<float>& start, const Vector<float>& end,
                                         const std::string& name)
    : CEffect(name)
    , m_Timer(qv::core::CTimeManager::Instance().AttachTimer(BonusTimerGroup()))
    , m_Bolt(new CLightingDraw(start, end))
{
    // The lifetime is held until OnAttach starts it, while the bolt's own clock already runs from
    // construction.
    m_Timer->Pause(true);
}

CLightingDrawEffect::~CLightingDrawEffect() { m_Timer->Destroy(); }

bool CLightingDrawEffect::OnAttach()
{
    m_Timer->SetTime(0.0f);
    m_Timer->SetK(1.0f);
    m_Timer->Pause(false);
    return true;
}

void CLightingDrawEffect::Update()
{
    const float t = m_Timer->GetTime();
    m_Bolt->UpdateParticles();
    // The test is strict, so a bolt at exactly 500 ms stays for one more update.
    if (t > kLifeTime)
        SetFinished();
}

void CLightingDrawEffect::PostRender(qv::graphics::CRenderer* renderer)
{
    CScopedRendererState state(renderer);
    m_Bolt->Draw(renderer);
}

void CLightingDrawEffect::OnDetach() { m_Bolt->ReleaseParticles(LevelOwner(*this), kRemainsDrawOrder); }

} // namespace kd
