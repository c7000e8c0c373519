// The level's opening: the bricks creation sweep and the paddle creation
// slide.
#include "game/play/weapons/LevelStartEffects.h"

#include <cmath>

#include "game/play/bricks/Brick.h"
#include "game/play/paddle/Board.h"
#include "game/play/bricks/BrickEffects.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameRandom.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelImage.h"
#include "game/play/paddle/StartLevelBallEffect.h"
#include "game/services/SoundPlayer.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/core/TimeManager.h"

namespace kd {

namespace {

/// What the sweep adds to every distance along a vector, times the vector's
/// length, so that the distances stay positive for objects above the origin.
const float kVectorShift = 3000.0f;
/// The delay a fade-in has until the sweep has measured every object.
const float kPendingDelay = 3000.0f;
/// A sweep vector no longer than this has no direction: everything shows at once.
const float kMinVectorLength = 0.01f;

// The new timer is attached under the "game" timer and so follows game time. Each effect owns the
// one it gets here and destroys it in its destructor.
qv::core::TimerPtr NewGameTimer()
{
    return GetTimeManager().AttachTimer(GetTimeManager().GetTimer("game"));
}

/// The Templates child "level_build_template" of that id; the shared empty
/// group for none.
const qv::core::CSettingsGroup& FindBuildTemplate(const std::string& id)
{
    return GetTemplates().GetChildByAttribute(Key("level_build_template"), Key("id"), id);
}

/// A uniformly drawn "id" of the level build templates; empty when there are none.
std::string PickRandomBuildTemplate()
{
    std::vector<std::string> ids;
    for (const qv::core::CSettingsGroup* t = GetTemplates().GetFirstChildRef(); t; t = t->GetNextSiblingRef())
        if (t->GetId() == Key("level_build_template"))
            ids.push_back(t->GetValue(Key("id")));
    if (ids.empty())
        return std::string();
    // Scales the draw by 2 to the power of 31 into a fraction. With four templates, a fraction of
    // 0.6 gives 2.4, which truncates to index 2.
    const double u = static_cast<double>(GameRand()) / 2147483648.0;
    size_t index = static_cast<size_t>(u * static_cast<double>(ids.size()));
    // Should the fraction ever reach 1, the index would equal the size; the last id is taken
    // instead of reading past the end.
    return ids[index < ids.size() ? index : ids.size() - 1];
}

} // namespace

// ---------------------------------------------------------------- bricks creation

CBricksCreationEffect::CBricksCreationEffect(bool random, const std::string& buildTemplate, const std::string& name)
    : CEffect(name), m_Timer(NewGameTimer()), m_TemplateId(buildTemplate), m_Random(random)
{
}

CBricksCreationEffect::~CBricksCreationEffect() { m_Timer->Destroy(); }

// Sets the rate of the shared level-object animation timer in thousandths: 0 stops it, 250 is a
// quarter of the speed and 1000 is normal. Without such a timer the call does nothing.
void CBricksCreationEffect::SetAnimationSpeed(int speedPerMille)
{
    if (qv::core::CGroupTimer* group = GetTimeManager().GetTimer("lvl_obj_anim_timer"))
        group->SetK(static_cast<float>(speedPerMille) / 1000.0f);
}

bool CBricksCreationEffect::OnAttach()
{
    if (!dynamic_cast<CLevel*>(GetOwner()))
        return false;
    // A random pick replaces the id given to the constructor, and GetTemplateId then reports the
    // pick.
    if (m_Random)
        m_TemplateId = PickRandomBuildTemplate();
    const qv::core::CSettingsGroup& buildTemplate = FindBuildTemplate(m_TemplateId);
    CSoundPlayer::Instance().Play(GetConstants().GetChild(Key("level")).GetChild(Key("sounds")).GetValue(
        Key("start_effect")));
    // Fade-ins are handed out before the animations are stopped. The stop lasts until Update
    // begins the ramp or OnDetach restores full speed.
    CollectAppearances(buildTemplate);
    SetAnimationSpeed(0);
    return true;
}

void CBricksCreationEffect::CollectAppearances(const qv::core::CSettingsGroup& buildTemplate)
{
    // The cast needs no check because OnAttach has already refused owners of other types.
    CLevel& level = *static_cast<CLevel*>(GetOwner());
    std::vector<CLevelObject*> objects;
    for (const auto& brick : level.GetBricks())
        objects.push_back(brick.get());
    for (const auto& object : level.GetSpecialObjects())
        objects.push_back(object.get());
    for (const auto& image : level.GetLevelImages())
        objects.push_back(image.get());

    // Keys absent from the template keep the member defaults of 1, so an empty template still
    // yields usable times.
    m_StartAnimationTime = GetDataFloat(buildTemplate, "start_animation_time", m_StartAnimationTime);
    m_AppearanceTime = GetDataFloat(buildTemplate, "bricks_app_time", m_AppearanceTime);
    m_FadeTime = GetDataFloat(buildTemplate, "brick_go_visible_time", m_FadeTime);
    const bool invert = GetDataBool(buildTemplate, "invert", false);
    const std::string type = GetDataText(buildTemplate, "type", std::string());

    // Each object's distance from where the sweep starts.
    std::vector<float> distances;
    if (type == "vector")
    {
        const qv::misc::Vector<float> v = GetDataVector(buildTemplate, "vector", qv::misc::Vector<float>(0, 0));
        const float length = std::sqrt(v.X * v.X + v.Y * v.Y);
        // A vector too short to have a direction leaves the distances empty, which ends the sweep
        // setup below without any fade-ins.
        if (length > kMinVectorLength)
            for (CLevelObject* object : objects)
            {
                const qv::misc::Vector<float> p = object->GetPosition();
                // Projects the position onto the vector's direction. For the vector (0, 2) and an
                // object at Y 100 this is 200 / 2 + 3000 * 2 = 6100. The shift is the same for all
                // objects, so it cancels out when the smallest distance is subtracted later.
                distances.push_back((p.X * v.X + p.Y * v.Y) / length + kVectorShift * length);
            }
    }
    else if (type == "point")
    {
        const qv::misc::Vector<float> c = GetDataVector(buildTemplate, "point", qv::misc::Vector<float>(0, 0));
        for (CLevelObject* object : objects)
        {
            const qv::misc::Vector<float> p = object->GetPosition();
            // The plain distance from the centre, so the objects appear in growing rings around
            // it.
            distances.push_back(std::sqrt((p.X - c.X) * (p.X - c.X) + (p.Y - c.Y) * (p.Y - c.Y)));
        }
    }
    m_Appearances.clear();
    if (distances.empty())
        return; // no sweep: the objects are simply there

    float smallest = distances.front(), largest = 0.0f;
    for (float d : distances)
    {
        if (d < smallest || smallest < 0.0f)
            smallest = d;
        if (d > largest)
            largest = d;
    }
    // Objects all at one distance (a single one, say) start together at once
    // rather than dividing nothing by nothing.
    const float span = std::fabs(smallest - largest);
    // Distances were pushed in the order of the objects, one for each, so a single index serves
    // both lists.
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // Maps the distance to a share from 0 (nearest) to 1 (farthest). With distances from 100
        // to 500 and an appearance time of 1000, an object at 200 gets the share 0.25 and a delay
        // of 250, or 750 when inverted.
        const float t = span < 1e-6f ? 0.0f : std::fabs(distances[i] - smallest) / span;
        const float delay = m_AppearanceTime * (invert ? 1.0f - t : t);
        boost::intrusive_ptr<CBrickOccurrenceEffect> effect(new CBrickOccurrenceEffect(delay, m_FadeTime));
        // First, so that the fade colours the object before its own effects.
        if (objects[i]->AddEffectFirst(effect))
            m_Appearances.push_back(Appearance{distances[i], delay, effect});
    }
}

void CBricksCreationEffect::Update()
{
    const float t = m_Timer->GetTime();
    switch (m_Stage)
    {
    case 0:
        if (t > m_AppearanceTime)
        {
            // Restarting the timer makes the ramp of the next stage count from zero rather than
            // from the end of the sweep.
            m_Stage = 1;
            m_Timer->SetTime(0.0f);
        }
        break;
    // The speed rises linearly: 250 ms into a ramp of 1000 ms gives 250 thousandths, a quarter of
    // the normal speed.
    case 1:
        // A ramp of no length runs at full speed at once.
        if (!(m_StartAnimationTime > 0.0f) || t > m_StartAnimationTime)
        {
            SetAnimationSpeed(1000);
            m_Stage = 2;
            SetFinished();
        }
        else
            SetAnimationSpeed(static_cast<int>(1000.0f * t / m_StartAnimationTime));
        break;
    default:
        break;
    }
}

// Also covers a sweep cut short: without the reset to 1000 the shared animation timer would stay
// stopped or slow after this effect has gone. Stage 2 turns any later update into a no-op.
void CBricksCreationEffect::OnDetach()
{
    for (Appearance& a : m_Appearances)
        a.Effect->SetFinished();
    SetAnimationSpeed(1000);
    m_Stage = 2;
}

// ---------------------------------------------------------------- paddle creation

CBoardCreationEffect::CBoardCreationEffect(const std::string& name) : CEffect(name), m_Timer(NewGameTimer())
{
    m_BallDelay = GetDataFloat(GetConstants().GetChild(Key("board")), "pre_creation_ball_delay", 0.0f);
}

CBoardCreationEffect::~CBoardCreationEffect() { m_Timer->Destroy(); }

// Meaningful once OnAttach has worked out the position; before that it returns (0, 0).
qv::misc::Vector<float> CBoardCreationEffect::GetRestPosition() const
{
    return qv::misc::Vector<float>(m_RestX, m_RestY);
}

bool CBoardCreationEffect::OnAttach()
{
    CLevel* level = dynamic_cast<CLevel*>(GetOwner());
    if (!level)
        return false;
    // The height comes from the constants, while the horizontal rest is the middle of the level: a
    // level 800 wide puts the paddle at X 400.
    m_RestY = GetDataFloat(GetConstants().GetChild(Key("board")).GetChild(Key("pos")), "y", m_RestY);
    m_RestX = level->GetRect().Width * 0.5f;
    // The paddle is held here alone until HandOver gives it to the level, which is why Update and
    // OnDetach both have to make sure that happens.
    m_Board = new CBoard();
    m_Board->Load(GetTemplates().GetChildByAttribute(Key("board_template"), Key("id"), level->GetBoardTemplateId()));
    return true;
}

void CBoardCreationEffect::HandOver()
{
    if (CLevel* level = dynamic_cast<CLevel*>(GetOwner()))
        level->SetBoard(m_Board);
}

// The argument is the share of the start offset still to travel: 1 is 200 below the rest position,
// 0.5 is 100 below and 0 is at rest.
void CBoardCreationEffect::Place(float b) { m_Board->SetPos(m_RestX, m_RestY + b * StartOffsetY); }

// Queues the effect that starts play on the paddle. Update calls it at the end of the slide, and
// OnDetach calls it when the creation is interrupted earlier.
void CBoardCreationEffect::GiveStartEffect(bool occurrence, float ballDelay)
{
    boost::intrusive_ptr<CStartLevelBoardEffect> start(
        new CStartLevelBoardEffect(occurrence, "start_level_board_effect"));
    start->SetBallDelay(ballDelay);
    m_Board->AddBoardEffect(start);
}

void CBoardCreationEffect::Update()
{
    // There is no paddle until a successful attach, and the stages below use it without further
    // checks.
    if (!m_Board)
        return;
    const float t = m_Timer->GetTime();
    switch (m_Stage)
    {
    case 0:
        if (t > FirstWait)
        {
            m_Stage = 1;
            m_Timer->SetTime(0.0f);
            // The paddle enters the level and is moved to its start offset within the same update,
            // so the slide begins from below.
            HandOver();
            Place(1.0f);
        }
        break;
    case 1:
    {
        // The share is clamped because a frame may overshoot the slide time. At 250 ms it is 0.25,
        // which leaves 0.75 of the offset and puts the paddle 150 below its rest position.
        const float f = t / SlideTime;
        Place(1.0f - (f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f)));
        if (t > SlideTime)
        {
            m_Stage = 2;
            m_Timer->SetTime(0.0f);
            Place(0.0f);
        }
        break;
    }
    case 2:
        if (t > SecondWait)
        {
            // Stage 3 records that the start effect has been given, so a detach following this
            // finish does not give a second one.
            m_Stage = 3;
            m_Timer->SetTime(0.0f);
            GiveStartEffect(true, m_BallDelay);
            SetFinished();
        }
        break;
    default:
        break;
    }
}

void CBoardCreationEffect::OnDetach()
{
    // An attach that was refused built no paddle, so there is nothing to complete.
    if (!m_Board)
        return;
    // Only stage 0 still has the paddle outside the level; from stage 1 on, Update has already
    // handed it over.
    if (m_Stage == 0)
        HandOver();
    // An interrupted creation gives the start effect with no ball delay, so play can still begin.
    if (m_Stage != 3)
        GiveStartEffect(false, 0.0f);
    // Stops a paddle caught in mid-slide from staying below its place; after a completed slide
    // this sets the same position again.
    Place(0.0f);
    m_Stage = 3;
}

} // namespace kd
