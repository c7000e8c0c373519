#pragma once
// The picture of one lightning discharge between two points, and the
// short-lived level effect that shows one.
//
// `CLightingDraw` lays two ragged chains of pieces of the animated picture
// "game_bonuses_lighting" along the line from its start to its end: each
// piece is the picture stretched along the line by a random length factor
// (0.7 to 1.4 of the picture's width, the last one filling the rest) and
// shows its own frame of the animation. Three particle systems go with it:
// one at the start, one at the end and one spread along the path. The chains
// are built once per pair of points, so drawing only walks stored pieces.
//
// `CLightingDrawEffect` shows one bolt on the level for 500 ms; when it
// leaves, the bolt's particles are handed to the level (draw order 1000, no
// further emission) so they fade out instead of vanishing.
//
// Timers run in "bonus_main_timer": a paused game freezes the bolts.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Rect.h"
#include "qv/misc/RefCounted.h"
#include "qv/misc/Vector.h"

namespace kd {

class CLevel;

/// One piece of a bolt chain: where in the animation it starts (ms) and how
/// far it is stretched along the line (times the picture's width).
struct LightningPiece
{
    float TimeOffset;
    float Factor;
};
typedef std::vector<LightningPiece> LightningChain;

/// Shortest and longest random length factor of a piece.
constexpr float kLightningMinFactor = 0.7f;
constexpr float kLightningMaxFactor = 1.4f;
/// Random draws tried for one piece before the rest is taken whole.
constexpr int kLightningFactorDraws = 100;

/// One chain covering `length` pixels with pieces of a picture `width` wide
/// whose animation lasts `animTime` ms. The factors add up to length / width.
/// A rest shorter than 1.4 widths is the last piece; a rest that no factor
/// within 100 draws can split so that more than 0.7 widths remain (exactly
/// 1.4 widths is such a rest) is taken whole as the last piece. A width that
/// is not above 0, or a length that is not above 0 or not finite, gives no
/// pieces.
LightningChain BuildLightningChain(float length, float width, float animTime);

/// The angle of direction `v` against `reference`, in [0, 6.283): the arc
/// cosine of their cosine (clamped to [-1, 1]; 0 when either is shorter than
/// 1e-4) when v lies counter-clockwise on screen (v.x * ref.y - ref.x * v.y > 0),
/// else 6.283 minus it. Against (1, 0): up the screen (0, -1) is acos(0),
/// right (1, 0) is 6.283.
float DirectionAngle(const qv::misc::Vector<float>& v, const qv::misc::Vector<float>& reference);

class CLightingDraw : public qv::misc::CRefCountedObj
{
public:
    /// Distance the drawing advances per unit of length factor, whatever the
    /// picture's width (the pieces were laid out for a 100 pixel picture).
    static constexpr float kPieceStep = 100.0f;

    /// The bolt from `start` to `end` (level pixels), its clock running.
    CLightingDraw(const qv::misc::Vector<float>& start, const qv::misc::Vector<float>& end);
    ~CLightingDraw() override;
    CLightingDraw(const CLightingDraw&) = delete;
    CLightingDraw& operator=(const CLightingDraw&) = delete;

    /// Moves the bolt: new chains, the particle systems placed again; the
    /// clock keeps running.
    void SetPoints(const qv::misc::Vector<float>& start, const qv::misc::Vector<float>& end);
    /// One step of the start, end and path particle systems, in that order.
    void UpdateParticles();
    /// Hands copies of the three particle systems to the level with that
    /// draw order, their emission stopped and static parts hidden; nothing
    /// without a level.
    void ReleaseParticles(CLevel* level, int32_t drawOrder);
    /// The two chains along the line, then the path, start and end particles.
    virtual void Draw(qv::graphics::CRenderer* renderer);

    const qv::misc::Vector<float>& GetStart() const { return m_Start; }
    const qv::misc::Vector<float>& GetEnd() const { return m_End; }
    const std::vector<LightningChain>& GetChains() const { return m_Chains; }
    /// Turns the x axis onto the bolt's direction (identity for a bolt of no length).
    const qv::misc::FloatMatrix& GetRotation() const { return m_Rotation; }
    CCompositeParticleSystem& GetStartSystem() { return *m_StartSystem; }
    CCompositeParticleSystem& GetEndSystem() { return *m_EndSystem; }
    CCompositeParticleSystem& GetPathSystem() { return *m_PathSystem; }
    qv::core::CTimer* GetTimer() const { return m_Timer.get(); }

    /// Forgets the "lighting" constants every bolt shares, so the next bolt
    /// reads them again (tests install new ones).
    static void ResetSharedConstants();

private:
    void BuildChains();
    void PlaceParticles();

    CompositeParticleSystemPtr m_StartSystem;
    CompositeParticleSystemPtr m_EndSystem;
    CompositeParticleSystemPtr m_PathSystem;
    std::vector<LightningChain> m_Chains;
    qv::core::TimerPtr m_Timer;
    qv::graphics::CImage m_Picture;
    qv::misc::Rect<float> m_PictureRect;
    qv::misc::Vector<float> m_Start;
    qv::misc::Vector<float> m_End;
    qv::misc::FloatMatrix m_Rotation;
};

typedef boost::intrusive_ptr<CLightingDraw> LightingDrawPtr;

class CLightingDrawEffect : public CEffect
{
public:
    /// How long a bolt is shown, ms.
    static constexpr float kLifeTime = 500.0f;
    /// Draw order of the particles a bolt leaves in the level.
    static constexpr int32_t kRemainsDrawOrder = 1000;

    CLightingDrawEffect(const qv::misc::Vector<float>& start, const qv::misc::Vector<float>& end,
                        const std::string& name);
    ~CLightingDrawEffect() override;

    /// The bolt, after the level has drawn its contents.
    void PostRender(qv::graphics::CRenderer* renderer) override;
    /// The bolt's particles; finished on the first update after 500 ms.
    void Update() override;
    /// Starts the clock at 0.
    bool OnAttach() override;
    /// The bolt's particles go to the level (when the owner is one).
    void OnDetach() override;

    CLightingDraw& GetBolt() { return *m_Bolt; }
    float GetTime() const { return m_Timer->GetTime(); }

private:
    qv::core::TimerPtr m_Timer;
    LightingDrawPtr m_Bolt;
};

} // namespace kd
