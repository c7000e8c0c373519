#pragma once
// The paddle: follows the pointer along the bottom of the playfield, bounces
// balls in a direction that depends on where they touch it, sinks briefly
// when hit, changes width through five size states with an animated morph,
// carries the paddle effects that bonuses start, and draws itself from three
// pieces (left side, centre, right side), each with a base and a top layer,
// plus its engine flames.
//
// Two lists of effects: the effect owner's (by priority: updated and drawn
// from there) and the paddle's own hook list of board effects (by
// attachment: pointer, button and ball-hit events go there, finished effects
// dropped first).
#include <boost/intrusive_ptr.hpp>
#include <list>
#include <string>

#include "game/play/paddle/BoardEffect.h"
#include "game/play/paddle/BoardFlames.h"
#include "game/play/world/LevelObject.h"
#include "game/play/paddle/SizeClass.h"
#include "qv/core/Timer.h"
#include "qv/graphics/Image.h"

namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

class CBall;

class CBoard : public CLevelObject, public CBoardParticleSystems
{
public:
    /// Sink states.
    enum
    {
        SinkRest = 0,
        SinkDown = 1,
        SinkUp = 3
    };
    /// Heights of the top and base layers: their sum is the body height of
    /// every size state.
    static constexpr float TopHeight = 13.0f;
    static constexpr float BaseHeight = 27.0f;
    static constexpr float Height = TopHeight + BaseHeight;

    struct SizeState
    {
        std::string Id;
        qv::graphics::CImage Image;    ///< centre base layer; frames morph from the next smaller look
        qv::graphics::CImage ImageTop; ///< centre top layer
        float Width = 0.0f;
        float Height = 0.0f;
        float MorphDelay = 0.0f;       ///< ms from this state to the next bigger one
        int32_t MorphFrames = 0;       ///< frames of the next bigger state's picture
    };

    /// Without a level, at (512, "board"/"pos" y), a 50 x 50 sensor box.
    CBoard();
    ~CBoard() override;

    static TypeId GetStaticTypeId();
    TypeId GetTypeId() const override { return GetStaticTypeId(); }
    qv::misc::Vector<float> GetPosition() const override { return m_Position; }

    /// Builds the paddle from a "board_template" group; true.
    virtual bool Load(const qv::core::CSettingsGroup& group);

    /// The target state; the body takes its size at once when `applyNow`. A
    /// shrink from rest steps down at once and plays the last growth backwards.
    void SetSizeState(int32_t state, bool applyNow);
    int32_t GetSizeState() const { return m_CurrentState; }
    int32_t GetTargetSizeState() const { return m_TargetState; }
    float GetMorphProgress() const { return m_MorphProgress; }
    float GetCurrentWidth() const { return m_CurrentWidth; }
    const SizeState& GetSizeStateRecord(int32_t state) const { return m_States[state]; }

    /// Maps the pointer to the paddle's centre over the playfield.
    void MoveTo(int px, int py);
    void OnMouseMove(const qv::misc::Vector<float>& point);
    void OnMouseUp(int button);
    void OnMouseDown(const qv::misc::Vector<float>& point);
    /// Effects' hooks, the hit sound, and the paddle starts sinking.
    virtual void OnBallHit(CBall* ball);
    /// Every effect of the hook list, finished ones included.
    virtual void OnLevelFinished();

    /// Unit direction a ball at ballPos leaves the paddle at paddlePos with.
    qv::misc::Vector<float> GetBounceDirection(const qv::misc::Vector<float>& ballPos,
                                               const qv::misc::Vector<float>& paddlePos) const;
    /// The surface's vertical offset at u in [-1, 1] across the whole paddle.
    float GetSurfaceOffset(float u) const;

    /// Attaches by priority; when accepted it also joins the hook list.
    bool AddBoardEffect(const BoardEffectPtr& effect);
    const std::list<BoardEffectPtr>& GetBoardEffects() const { return m_BoardEffects; }
    /// An effect still attached here that was revived by a second pick-up after
    /// a hook let it go joins the hook list again (at its end).
    void RejoinHookList(const BoardEffectPtr& effect);

    /// Stores the position and moves the body there; base y stays.
    void SetPos(float x, float y);
    /// (body width, body height).
    qv::misc::Vector<float> GetSize() const;

    void SetLifeLossActive(bool active) { m_LifeLossActive = active; }
    virtual bool IsLifeLossActive() const { return m_LifeLossActive; }
    void SetCatcherActive(bool active) { m_CatcherActive = active; }
    bool IsCatcherActive() const { return m_CatcherActive; }

    void SetAlpha(float alpha) { m_Alpha = alpha; }
    float GetAlpha() const { return m_Alpha; }
    /// Does nothing (kept for scripts).
    void SetIgnorePhysObjects(bool) {}

    /// Added to the half width when the pointer is mapped (the cannon sets it).
    void SetSideMargin(float margin) { m_SideMargin = margin; }
    float GetSideMargin() const { return m_SideMargin; }
    float GetDepth() const { return m_Depth; }
    int32_t GetSinkState() const { return m_SinkState; }
    float GetBaseY() const { return m_BaseY; }
    float GetLeftSideWidth() const { return m_LeftSideWidth; }
    float GetRightSideWidth() const { return m_RightSideWidth; }
    float GetCommonOffset() const { return m_CommonOffset; }
    const std::list<qv::misc::Vector<float>>& GetOffsetPoints() const { return m_OffsetPoints; }

    /// The effect owner's update (the flames' update is the paddle's own business).
    using CLevelObject::Update;
    void DoUpdate() override;
    void Draw(qv::graphics::CRenderer* renderer) override;
    void DrawShadow(qv::graphics::CRenderer* renderer) override;
    /// The six pieces' shadows, then the six pieces, as if the paddle stood
    /// at `position` sunk by `depth`, in the renderer's current colour (the
    /// droid's copy of the paddle).
    void DrawPiecesAt(qv::graphics::CRenderer* renderer, const qv::misc::Vector<float>& position, float depth);

    physics::CPhysicsBody& GetBody() { return m_Body; }
    const physics::CPhysicsBody& GetBody() const { return m_Body; }

    /// The body size of each state, rebuilt by every Load (process-wide).
    static qv::misc::Vector<float> GetBodySizeOf(int32_t state);

protected:
    physics::CPhysicsBody m_Body;

private:
    void DropFinishedBoardEffects();
    void UpdateMorph(float delta);
    void UpdateSink(float delta);
    float PlayfieldWidth() const;
    /// The centre's two layers for the current morph, with their animation time set.
    void CentrePictures(const qv::graphics::CImage*& base, const qv::graphics::CImage*& top);
    template <class Fn> void ForEachPiece(Fn&& fn);

    qv::misc::Vector<float> m_Position;
    int32_t m_TargetState = 0;
    std::list<BoardEffectPtr> m_BoardEffects;
    std::list<qv::misc::Vector<float>> m_OffsetPoints;
    qv::core::TimerPtr m_Timer;
    qv::graphics::CImage m_LeftSide;
    qv::graphics::CImage m_RightSide;
    qv::graphics::CImage m_LeftSideTop;
    qv::graphics::CImage m_RightSideTop;
    qv::graphics::CImage m_FlameImage;
    float m_LeftSideWidth = 0.0f;
    float m_RightSideWidth = 0.0f;
    SizeState m_States[SizeCount];
    int32_t m_CurrentState = 0;
    float m_MorphProgress = 0.0f;
    float m_CurrentWidth = 0.0f;
    float m_Alpha = 255.0f;
    float m_BaseY = 0.0f;
    float m_MaxDepth = 20.0f;
    float m_DownSpeed = 0.05f;
    float m_UpSpeed = 0.03f;
    float m_Depth = 0.0f;
    int32_t m_SinkState = SinkRest;
    float m_PulseSettings[7] = {70.0f, 30.0f, 200.0f, 200.0f, 50.0f, 1.0f, 1.0f};
    float m_SideMargin = 0.0f;
    float m_CommonOffset = 0.0f;
    bool m_LifeLossActive = false;
    bool m_CatcherActive = false;
};

typedef boost::intrusive_ptr<CBoard> BoardPtr;

} // namespace kd
