/*
 * Carries balls from an entrance to the exit whose identifier it holds. A contact only notes the
 * ball; the entrance's next DoUpdate hands it to ReceiveBall and then shuts the entrance for its
 * reload time. The exit hides the ball, keeps it in a queue with a release time and, in its own
 * DoUpdate, gives it back to the level at the exit's position. Both portals run their own timers
 * and derive from them the diameter at which their particle system is drawn.
 */
#include "game/play/bricks/Portals.h"

#include <algorithm>

#include "game/services/DataValues.h"
#include "game/play/world/Level.h"
#include "game/play/paddle/Ball.h"
#include "game/services/SoundPlayer.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

typedef qv::misc::Vector<float> Vec;

} // namespace

// ---------------------------------------------------------------- entrance

CEntrancePortal::CEntrancePortal(const std::string& name) : CSpecialObject(name), m_Timer(MakeTimer())
{
    m_Body.SetKind(physics::KindEntrancePortal);
}

CEntrancePortal::~CEntrancePortal() { m_Timer->Destroy(); }

bool CEntrancePortal::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    // The present value is passed as the default for each entry, so whatever the template leaves
    // out keeps the value it had.
    m_Diameter = GetDataFloat(group, "diameter", m_Diameter);
    m_ReloadTime = GetDataFloat(group, "reload_time", m_ReloadTime);
    m_TeleportDelay = GetDataFloat(group, "teleport_delay", m_TeleportDelay);
    m_OpenDelay = GetDataFloat(group, "open_delay", m_OpenDelay);
    m_CloseDelay = GetDataFloat(group, "close_delay", m_CloseDelay);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_OpenDiameter = GetDataFloat(group, "open_diameter", m_OpenDiameter);
    m_CloseDiameter = GetDataFloat(group, "close_diameter", m_CloseDiameter);
    // The touch area comes from the diameter alone and stays the same while the drawn system opens
    // and closes.
    m_Body.SetCircleShape(m_Diameter);
    m_PictureSize = LoadPictureAndSystem(group, m_Picture, m_System);
    CSpecialObject::LoadTemplate(group);
    m_CurrentScale = m_OpenDiameter;
    return true;
}

bool CEntrancePortal::InitFromDescription(const le::SpecialObject& description)
{
    // Only descriptions of the entrance template carry portal parameters; an
    // entrance without them has no exit and swallows nothing.
    const le::CPortalParam* portal = dynamic_cast<const le::CPortalParam*>(description.Params.get());
    if (portal)
        m_ExitId = portal->ExitPortal;
    else
        qv::diag::CLog::Instance().Write("special_object", qv::diag::LogError,
                                         "entrance portal \"%s\" names no exit portal", description.Id.c_str());
    return CSpecialObject::InitFromDescription(description);
}

void CEntrancePortal::OnBallContact(CLevelObject* object)
{
    // Contacts during the reload are dropped and not kept for later, so a ball has to touch the
    // portal again once it is open.
    if (m_Busy == 1)
        return;
    // Only balls in play: a ball held hidden elsewhere is not taken.
    if (boost::intrusive_ptr<CBall> ball = FindBallInPlay(object))
        m_Balls.push_back(ball);
}

void CEntrancePortal::DoUpdate()
{
    const float t = m_Timer->GetTime();
    // One reload with a closing time of 200, an opening time of 300 and a reload time of 1000
    // shrinks until 200, stays shut until 700 and opens until 1000. With diameters of 60 open and
    // 20 closed, t = 50 gives 50 and t = 850 gives 40.
    if (m_Busy == 1)
    {
        m_CurrentScale = m_CloseDiameter;
        // The time starts at zero, so this test lets only a positive m_CloseDelay reach the
        // division.
        if (t < m_CloseDelay)
        {
            const float k = m_OpenDiameter + (m_CloseDiameter - m_OpenDiameter) * t / m_CloseDelay;
            if (k > m_CloseDiameter)
                m_CurrentScale = k;
        }
        // The window is empty unless m_OpenDelay is positive, so the division below is not reached
        // with zero. If closing and opening overlap, the larger diameter wins.
        if (m_ReloadTime - m_OpenDelay < t && t < m_ReloadTime)
        {
            const float o = m_CloseDiameter +
                            (m_OpenDiameter - m_CloseDiameter) * (t - (m_ReloadTime - m_OpenDelay)) / m_OpenDelay;
            if (o > m_CurrentScale)
                m_CurrentScale = o;
        }
        if (t >= m_ReloadTime)
        {
            m_CurrentScale = m_OpenDiameter;
            m_Timer->SetTime(0.0f);
            m_Busy = 0;
        }
    }
    else if (!m_Balls.empty() && FindBallInPlay(m_Balls.front().get()))
    {
        // A ball another portal took since the contact is not in play any
        // more: it is not sent a second time and costs no reload.
        const boost::intrusive_ptr<CBall> ball = m_Balls.front();
        if (CLevel* level = GetLevel())
        {
            // Only exit portals take balls: an id naming another kind sends
            // nothing, and of several exits with the id the first takes it.
            for (const SpecialObjectPtr& object : level->GetSpecialObjects())
            {
                CExitPortal* exit = object->GetId() == m_ExitId ? dynamic_cast<CExitPortal*>(object.get()) : nullptr;
                // The test for an empty identifier keeps an entrance without an exit from matching
                // an exit that has no identifier either.
                if (!exit || m_ExitId.empty())
                    continue;
                exit->ReceiveBall(ball, m_TeleportDelay);
                CSoundPlayer::Instance().PlayAt(m_Sound, ball->GetPosition());
                break;
            }
        }
        // The reload begins even when no exit was found; the ball then simply stays in play.
        m_Busy = 1;
        m_Timer->SetTime(0.0f);
    }
    // One ball is sent per opening. Others noted in the same frame are forgotten and stay in play,
    // and the references to them are released.
    m_Balls.clear();
    m_System.Update();
}

void CEntrancePortal::Draw(qv::graphics::CRenderer* renderer)
{
    DrawPicture(renderer, m_Picture, m_PictureSize);
    DrawScaledSystem(renderer, m_System, m_CurrentScale);
    DrawDebugOverlay(renderer, m_CurrentScale / 2.0f, 10, qv::graphics::Color(255, 170, 255, 170));
}

void CEntrancePortal::DrawShadow(qv::graphics::CRenderer* renderer)
{
    DrawPictureShadow(renderer, m_Picture, m_PictureSize);
}

// ---------------------------------------------------------------- exit

CExitPortal::CExitPortal(const std::string& name) : CSpecialObject(name), m_Timer(MakeTimer()) {}

CExitPortal::~CExitPortal() { m_Timer->Destroy(); }

bool CExitPortal::LoadTemplate(const qv::core::CSettingsGroup& group)
{
    m_ExitBallDirectionSpread = GetDataFloat(group, "exit_ball_direction_spread", m_ExitBallDirectionSpread);
    m_StayOpenDelay = GetDataFloat(group, "stay_open_delay", m_StayOpenDelay);
    m_OpenDelay = GetDataFloat(group, "open_delay", m_OpenDelay);
    m_CloseDelay = GetDataFloat(group, "close_delay", m_CloseDelay);
    m_Sound = GetDataText(group, "sound", m_Sound);
    m_OpenDiameter = GetDataFloat(group, "open_diameter", m_OpenDiameter);
    m_CloseDiameter = GetDataFloat(group, "close_diameter", m_CloseDiameter);
    m_PictureSize = LoadPictureAndSystem(group, m_Picture, m_System);
    return CSpecialObject::LoadTemplate(group);
}

void CExitPortal::ReceiveBall(const boost::intrusive_ptr<CBall>& ball, float delayMs)
{
    CLevel* level = GetLevel();
    // Only a ball in play: one already waiting here or elsewhere stays where it is.
    if (!ball || !level || !FindBallInPlay(ball.get()))
        return;
    // The exit's timer is only read and never set back, so release times of different balls can be
    // compared. A ball received at 5000 with a delay of 800 is due at 5800.
    const float t0 = m_Timer->GetTime();
    level->HideBall(ball);
    const Vec v = ball->GetDirection();
    ball->RaiseFlag(CBall::StateHeld);
    // The ball leaves in the direction it came with, turned by the spread; this is settled on
    // arrival and not at release.
    const Vec turned = TurnBySpread(v, m_ExitBallDirectionSpread);
    ball->RaiseFlag(CBall::StateInExit);
    ball->SetDirection(turned.X, turned.Y);
    const Vec p = GetPosition();
    ball->SetPos(p.X, p.Y);
    ball->DropParticleTrail();
    // Stops new particles while the ball is hidden; DoUpdate starts them again at the release.
    ball->SetEmissionStopped(true);
    m_Queue.push_back(Waiting{ball, t0 + delayMs});
}

void CExitPortal::DoUpdate()
{
    const float now = m_Timer->GetTime();
    m_OpenCountdown -= m_Timer->GetFrameDelta();
    m_CurrentScale = m_CloseDiameter;
    if (m_OpenCountdown > 0.0f)
    {
        // After a release the countdown starts at closing time plus stay-open time. With 200 and
        // 500 the portal is fully open from 700 down to 200 and shrinks below that; with diameters
        // of 60 and 20, a countdown of 50 gives 60 - 40 * 150 / 200 = 30.
        if (m_OpenCountdown >= m_CloseDelay)
            m_CurrentScale = m_OpenDiameter;
        else
        {
            const float k =
                m_OpenDiameter + (m_CloseDiameter - m_OpenDiameter) * (m_CloseDelay - m_OpenCountdown) / m_CloseDelay;
            if (k > m_CloseDiameter)
                m_CurrentScale = k;
        }
    }
    CLevel* level = GetLevel();
    const Vec p = GetPosition();
    // The index moves on only for a ball that stays. After an erase the next ball has taken the
    // same place, and stepping on would skip it.
    for (size_t i = 0; i < m_Queue.size();)
    {
        // The copies stay valid when the entry is erased further down, and the pointer keeps the
        // ball alive until this pass is over.
        const boost::intrusive_ptr<CBall> ball = m_Queue[i].ball;
        const float release = m_Queue[i].release;
        // The level does not update hidden balls: their holder does.
        ball->Update();
        // Puts the ball back on the portal after its update, so that any movement made there is
        // undone while it waits.
        ball->SetPos(p.X, p.Y);
        // Opens ahead of the release: with an opening time of 300 and 150 left, the diameter is
        // halfway between closed and open. With several balls waiting, the largest value counts.
        if (now < release && release - now < m_OpenDelay)
        {
            const float o =
                m_CloseDiameter + (m_OpenDiameter - m_CloseDiameter) * (m_OpenDelay - (release - now)) / m_OpenDelay;
            if (o > m_CurrentScale)
                m_CurrentScale = o;
        }
        // The comparison is strict, so a ball due exactly now waits for a later frame.
        if (!(release < now))
        {
            ++i;
            continue;
        }
        // The marks set on arrival are taken off before the level shows the ball, so it comes back
        // as an ordinary ball in play.
        ball->ClearFlag(CBall::StateHeld);
        ball->ClearFlag(CBall::StateInExit);
        ball->ClearFlag(CBall::StateHidden);
        ball->SetEmissionStopped(false);
        ball->SetTrailStaticHidden(false);
        if (level)
            level->ShowBall(ball);
        CSoundPlayer::Instance().PlayAt(m_Sound, ball->GetPosition());
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        // Each release starts the open time anew, so balls that follow one another closely keep
        // the portal open.
        m_OpenCountdown = m_CloseDelay + m_StayOpenDelay;
    }
    m_System.Update();
}

void CExitPortal::Draw(qv::graphics::CRenderer* renderer)
{
    DrawDebugOverlay(renderer, m_CurrentScale / 2.0f, 10, qv::graphics::Color(255, 255, 170, 170));
    DrawPicture(renderer, m_Picture, m_PictureSize);
    DrawScaledSystem(renderer, m_System, m_CurrentScale);
}

void CExitPortal::DrawShadow(qv::graphics::CRenderer* renderer)
{
    DrawPictureShadow(renderer, m_Picture, m_PictureSize);
}

} // namespace kd
