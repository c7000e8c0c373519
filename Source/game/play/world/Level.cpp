// The running level: object lists, draw list, per-frame order, removal passes,
// drawing and clearing. The stage machine is in LevelStages.cpp and the
// script state in LevelScript.cpp.
#include "game/play/world/Level.h"

#include <algorithm>
#include <vector>

#include "game/play/world/Background.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/SafeBrick.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/services/DataValues.h"
#include "game/services/GameHelpers.h"
#include "game/services/GameOptions.h"
#include "game/play/world/LevelImage.h"
#include "game/play/world/LevelScript.h"
#include "game/play/world/LevelGrab.h"
#include "game/play/world/ObjectGroup.h"
#include "game/scene/Path.h"
#include "game/play/bricks/Bonus.h"
#include "game/play/world/BonusIconPanel.h"
#include "game/play/bricks/Gem.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/Ball.h"
#include "game/play/world/PlayerState.h"
#include "game/play/world/ShowText.h"
#include "game/play/bricks/SpecialObject.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/TextureManager.h"
#include "qv/lua/Lua.h"

namespace kd {

namespace {

/// Removes every entry of the list whose object `done` answers true, after
/// `leave` ran for it. Walks once from front to back; the entry's reference
/// is held while `leave` runs, so the object outlives its own removal steps.
template <class List, class Done, class Leave>
void RemoveWhere(List& list, Done done, Leave leave)
{
    for (auto it = list.begin(); it != list.end();)
    {
        if (!done(**it))
        {
            ++it;
            continue;
        }
        auto held = *it;
        leave(*held);
        it = list.erase(it);
    }
}

template <class List>
unsigned CountOf(const List& list)
{
    return static_cast<unsigned>(std::distance(list.begin(), list.end()));
}

} // namespace

CLevel::CLevel(CLevelHost* gameWindow, CPlayer* player)
    : m_Player(player),
      m_Background(new CBackground(GetTimeManager().GetTimer("background_timer"))),
      m_BonusIconPanel(new CBonusIconPanel()),
      m_StageTimer(GetTimeManager().AttachTimer(GetTimeManager().GetTimer("game"))),
      m_GameWindow(gameWindow)
{
    m_FinishEffectEnabled = GetGameXmlSettings().GetValue(Key("enable_finish_level_effect")) == "true";
    const qv::core::CSettingsGroup& offsets = GetConstants().GetChild(Key("icons")).GetChild(Key("offsets"));
    m_BonusListOffset = GetDataVector(offsets, "bonus_list_offset", m_BonusListOffset);
    if (const qv::core::CSettingsGroup* finish =
            GetConstants().GetChild(Key("level")).GetChildRef(Key("finish_level_effect")))
    {
        m_BallStopDelay = GetDataFloat(*finish, "ball_stop_delay", m_BallStopDelay);
        m_FinalEffectDelay = GetDataFloat(*finish, "final_effect_main_delay", m_FinalEffectDelay);
        m_CampaignFinalEffectDelay = GetDataFloat(*finish, "final_effect_main_camp_delay", m_CampaignFinalEffectDelay);
    }
}

CLevel::~CLevel()
{
    Clear();
    if (m_StageTimer)
        GetTimeManager().RemoveTimer(m_StageTimer.get());
}

void CLevel::CreateShowTexts(qv::gui::CLabelWidget* startLabel, qv::gui::CLabelWidget* finishLabel,
                             qv::gui::CLabelWidget* campaignLabel)
{
    const qv::core::CSettingsGroup& level = GetConstants().GetChild(Key("level"));
    struct Text
    {
        boost::intrusive_ptr<CShowText>& Field;
        qv::gui::CLabelWidget* Label;
        const char* Group;
    } texts[] = {{m_StartText, startLabel, "start_level_text_delay"},
                 {m_FinishText, finishLabel, "finish_level_text_delay"},
                 {m_CampaignText, campaignLabel, "finish_camp_text_delay"}};
    for (Text& t : texts)
    {
        t.Field = new CShowText(t.Label);
        t.Field->Hide();
        t.Field->Load(level.GetChild(Key(t.Group)));
    }
}

void CLevel::Clear()
{
    CParticleBudget::Instance().Close(this);
    m_ParticlesRefused.EndLevel();
    m_LevelEffectsRefused.EndLevel();
    m_MarkersRefused.EndLevel();
    m_Released.clear();
    m_DrawList.clear();
    m_Board.reset();
    m_Bricks.clear();
    m_DyingBricks.clear();
    m_Balls.clear();
    m_HiddenBalls.clear();
    m_Bonuses.clear();
    m_BonusesRefused.EndLevel();
    m_ExplosionsRefused.EndLevel();
    m_Lights.clear();
    m_Projectiles.clear();
    m_SpecialObjects.clear();
    m_Gems.clear();
    m_LevelImages.clear();
    m_Paths.clear();
    m_ParticleSystems.clear();
    m_ObjectGroups.clear();
    ClearBrickUnions();
    m_BonusIconPanel->Clear();
    m_BrickBonuses.clear();
    m_RandomBonuses.clear();
    ClearEffects();
    // An opening cut short hands its paddle over as it leaves; a cleared
    // level keeps none.
    if (m_Board)
    {
        UnregisterFromDrawing(m_Board.get());
        m_Board.reset();
    }
    m_CompleteRequested = false;
    m_OnlyBoardShadow = false;
    m_BallSpeedBase = 1.0f;
    DeleteScriptState();
    ForgetHeldBricks();
    CBrick::ClearLiveBricks();
    DestroyDummyBrick();
    // A tester may hold one of this level's objects with the mouse.
    ClearLevelGrab();
    m_ViewTransform = qv::misc::FloatMatrix();
    // Effects detached above may have registered objects on their way out.
    m_DrawList.clear();
    physics::CPhysicsWorld::Instance().ResetWithWalls();
    m_Background->Clear();
    qv::core::CTextureManager::Instance().UnloadAllOnDemandSurfaces();
}

void CLevel::OpenParticleBudget()
{
    CParticleBudget::Instance().Open(
        this, CParticleBudget::Limits{limits::MaxParticleSystems, limits::MaxParticles},
        CParticleBudget::Limits{limits::MaxLevelEffectSystems, limits::MaxLevelEffectParticles},
        CParticleBudget::Limits{limits::MaxBonusMarkerSystems, limits::MaxBonusMarkerParticles},
        [this](CParticleBudget::Limit passed) { NoteParticlesRefused(passed); });
}

void CLevel::NoteParticlesRefused(CParticleBudget::Limit passed)
{
    typedef CParticleBudget::Limit Limit;
    limits::CLimitNotice& notice = passed == Limit::LevelWork      ? m_LevelEffectsRefused
                                   : passed == Limit::BonusMarkers ? m_MarkersRefused
                                                                   : m_ParticlesRefused;
    // Thousands may be refused in one frame: the line is made for the first only.
    if (notice.GetCount() > 0)
        notice.Note(std::string());
    else if (passed == Limit::LevelWork)
        notice.Note("The effects of the level's description and scripts show " +
                    std::to_string(limits::MaxLevelEffectSystems) + " particle systems or " +
                    std::to_string(limits::MaxLevelEffectParticles) +
                    " particles, the most they may: those started while they do make no particles");
    else if (passed == Limit::BonusMarkers)
        notice.Note("The level shows bonus markers of " + std::to_string(limits::MaxBonusMarkerSystems) +
                    " particle systems or " + std::to_string(limits::MaxBonusMarkerParticles) +
                    " particles, the most it may: a brick holding a bonus built while it does shows no marker");
    else
        notice.Note("The level shows " + std::to_string(limits::MaxParticleSystems) + " particle systems or " +
                    std::to_string(limits::MaxParticles) +
                    " particles, the most it may: effects started while it does make no particles");
}

void CLevel::SetRect(const qv::misc::Rect<float>& rect)
{
    m_Rect = rect;
    physics::CPhysicsWorld::Instance().ResizeWalls(rect);
}

// ---------------------------------------------------------------- adding objects

void CLevel::RegisterForDrawing(CRenderable* object)
{
    m_DrawList.Insert(object, object->GetDrawOrder());
}

void CLevel::UnregisterFromDrawing(CRenderable* object) { m_DrawList.Remove(object); }

void CLevel::AddBrick(const boost::intrusive_ptr<CBrick>& brick)
{
    m_Bricks.push_back(brick);
    brick->SetLevel(this);
    RegisterForDrawing(brick.get());
}

bool CLevel::AddBonus(const boost::intrusive_ptr<CBonus>& bonus)
{
    if (m_Bonuses.size() >= limits::MaxBonuses)
    {
        // Bonuses a script makes without end would otherwise pile up as
        // bodies every step moves; whoever holds this one holds a dead one.
        m_BonusesRefused.Note("The level holds " + std::to_string(limits::MaxBonuses) +
                              " bonuses, the most it may: bonuses added while it holds that many are not added");
        bonus->SetDead(true);
        bonus->GetBody().LeaveWorld();
        return false;
    }
    bonus->SetParked(false);
    m_Bonuses.push_back(bonus);
    RegisterForDrawing(bonus.get());
    bonus->SetLevel(this);
    bonus->OnAddToLevel();
    return true;
}

bool CLevel::AdmitExplosion()
{
    if (m_Explosions < limits::MaxExplosions)
        return true;
    m_ExplosionsRefused.Note("The level holds " + std::to_string(limits::MaxExplosions) +
                             " explosions, the most it may: explosions its scripts add while it holds that many are not added");
    return false;
}

void CLevel::AddGem(const boost::intrusive_ptr<CGem>& gem)
{
    m_Gems.push_back(gem);
    RegisterForDrawing(gem.get());
    gem->SetLevel(this);
    gem->OnAddToLevel();
}

bool CLevel::AddBall(const boost::intrusive_ptr<CBall>& ball)
{
    const qv::core::CSettingsGroup& maxBalls = GetConstants().GetChild(Key("ball")).GetChild(Key("max_balls"));
    const uint32_t limit = GetDataUInt(maxBalls, "value", 0);
    const size_t held = m_Balls.size() + m_HiddenBalls.size();
    if (limit != 0 && held >= limit)
        return false;
    ball->SetParked(false);
    m_Balls.push_back(ball);
    RegisterForDrawing(ball.get());
    if (limit != 0 && held + 1 == limit)
        OnMaxBalls();
    ball->SetLevel(this);
    return true;
}

void CLevel::AddLight(const boost::intrusive_ptr<CPointLight>& light)
{
    m_Lights.push_back(light);
    RegisterForDrawing(light.get());
    light->SetLevel(this);
}

void CLevel::AddBullet(const boost::intrusive_ptr<CTriggerObject>& bullet)
{
    m_Projectiles.push_back(bullet);
    RegisterForDrawing(bullet.get());
    bullet->SetLevel(this);
}

void CLevel::AddSpecialObject(const boost::intrusive_ptr<CSpecialObject>& object)
{
    m_SpecialObjects.push_back(object);
    RegisterForDrawing(object.get());
    object->SetLevel(this);
}

void CLevel::AddParticleSystem(const boost::intrusive_ptr<CCompositeParticleSystem>& system)
{
    system->SetLooping(false);
    system->MakeFresh();
    m_ParticleSystems.push_back(system);
    RegisterForDrawing(system.get());
}

void CLevel::ShowBall(const boost::intrusive_ptr<CBall>& ball)
{
    boost::intrusive_ptr<CBall> held = ball;
    m_HiddenBalls.remove(held);
    m_Balls.push_back(held);
    held->SetLevel(this);
    RegisterForDrawing(held.get());
}

void CLevel::HideBall(const boost::intrusive_ptr<CBall>& ball)
{
    boost::intrusive_ptr<CBall> held = ball;
    m_HiddenBalls.push_back(held);
    UnregisterFromDrawing(held.get());
    m_Balls.remove(held);
}

void CLevel::SetBoard(const boost::intrusive_ptr<CBoard>& board)
{
    if (m_Board || !board)
        return;
    m_Board = board;
    m_Board->SetLevel(this);
    RegisterForDrawing(m_Board.get());
}

// ---------------------------------------------------------------- queries

unsigned CLevel::EnumBricks() const { return CountOf(m_Bricks); }
unsigned CLevel::EnumBalls() const { return CountOf(m_Balls); }
unsigned CLevel::EnumBonuses() const { return CountOf(m_Bonuses); }
unsigned CLevel::EnumInvisibleBalls() const { return CountOf(m_HiddenBalls); }
unsigned CLevel::EnumGems() const { return CountOf(m_Gems); }
unsigned CLevel::EnumSpecialObjects() const { return CountOf(m_SpecialObjects); }
unsigned CLevel::EnumLevelImages() const { return CountOf(m_LevelImages); }
unsigned CLevel::EnumProjectiles() const { return CountOf(m_Projectiles); }
unsigned CLevel::EnumDyingBricks() const { return CountOf(m_DyingBricks); }

CLevel::BrickUnion* CLevel::FindBrickUnion(const std::string& name)
{
    auto it = m_BrickUnions.find(name);
    return it == m_BrickUnions.end() ? nullptr : &it->second;
}

void CLevel::AddToBrickUnion(const std::string& name, const boost::intrusive_ptr<CBrick>& brick)
{
    if (!brick)
        return;
    CBrick::UnionPlace& place = brick->GetUnionPlace();
    if (place.Union)
    {
        qv::diag::CLog::Instance().Write("level", qv::diag::LogError,
                                         "Brick \"%s\" is in a union already; it does not join \"%s\"",
                                         brick->GetId().c_str(), name.c_str());
        return;
    }
    BrickUnion& members = m_BrickUnions[name];
    members.push_back(brick);
    place.Union = &members;
    place.At = std::prev(members.end());
}

void CLevel::ClearBrickUnions()
{
    for (auto& entry : m_BrickUnions)
        for (const boost::intrusive_ptr<CBrick>& brick : entry.second)
            brick->GetUnionPlace() = CBrick::UnionPlace();
    m_BrickUnions.clear();
    m_FormerUnionMembers.clear();
}

CPath* CLevel::FindPath(const std::string& name)
{
    for (CPath& path : m_Paths)
        if (path.GetName() == name)
            return &path;
    return nullptr;
}

// ---------------------------------------------------------------- input

void CLevel::OnMouseMove(const qv::misc::Vector<float>& point)
{
    if (m_Stage >= LevelStageGameplay && m_Board)
        m_Board->OnMouseMove(point);
}

void CLevel::OnMouseDown(const qv::misc::Vector<float>& point, int button)
{
    if (m_Stage <= LevelStagePreCreation)
    {
        for (const char* name : {"brick_creatiion_effect", "board_creatiion_effect"})
            if (CEffect* effect = FindEffect(name))
                effect->SetFinished();
        if (m_StartText && m_StartText->GetPhase() <= 2)
            m_StartText->ShowImmediately();
    }
    m_SkipRequested = true;
    if (m_Stage <= LevelStageStopBalls && m_Board && button == 0)
        m_Board->OnMouseDown(point);
}

void CLevel::OnMouseUp(int button, bool flag)
{
    if (!flag && m_Board)
        m_Board->OnMouseUp(button);
}

void CLevel::OnDoubleClick() { m_SkipRequested = true; }

// ---------------------------------------------------------------- per frame

void CLevel::DoUpdate()
{
    StageStep();
    for (CShowText* text : {m_StartText.get(), m_FinishText.get(), m_CampaignText.get()})
        if (text && !text->IsHidden())
            text->Update();
    if (CGameOptions::Instance().GetBackType() == 2)
        m_Background->Update();
    UpdateObjects();
    CLevelScriptContext::Instance().ManageThreads();
    if (m_Board && m_Board->IsDead())
    {
        UnregisterFromDrawing(m_Board.get());
        m_Board.reset();
    }
    RemoveDeadObjects();
    m_BonusIconPanel->Update();
    // The next frame's script work begins before its update: the physics
    // step that comes first starts its collision hooks. So its budget opens
    // here, and those hooks share it with that frame's threads, whatever this
    // frame spent.
    OpenScriptBudget();
}

void CLevel::UpdateObjects()
{
    // Objects added during a walk are appended and reached in the same walk;
    // nothing leaves these lists before the removal passes, except balls,
    // which portals may hide: their walk goes over a copy.
    for (auto& brick : m_Bricks)
        brick->Tick();
    for (auto& brick : m_DyingBricks)
        brick->Tick();
    for (const boost::intrusive_ptr<CBall>& ball : m_Balls.Snapshot())
        ball->Update();
    for (auto& gem : m_Gems)
        gem->Update();
    for (auto& projectile : m_Projectiles)
        projectile->Update();
    for (auto& object : m_SpecialObjects)
        object->AnimateAndUpdate();
    for (CObjectGroup& group : m_ObjectGroups)
        group.Update();
    for (auto& light : m_Lights)
        light->AnimateAndUpdate();
    for (auto& image : m_LevelImages)
        image->Tick();
    for (auto& bonus : m_Bonuses)
        bonus->Update();
    if (m_Board)
    {
        boost::intrusive_ptr<CBoard> board = m_Board;
        board->Update();
    }
    for (auto& system : m_ParticleSystems)
        system->Update();
}

void CLevel::LeaveBrickUnion(CBrick* brick)
{
    CBrick::UnionPlace& place = brick->GetUnionPlace();
    m_FormerUnionMembers.splice(m_FormerUnionMembers.end(), *place.Union, place.At);
    place = CBrick::UnionPlace();
}

void CLevel::DestroyBrick(CBrick* brick)
{
    brick->OnDestroyed();
    UnregisterFromDrawing(brick);
    if (brick->GetUnionPlace().Union)
        LeaveBrickUnion(brick);
    brick->LeaveLevel();
}

inline void CLevel::RetireBrick(BrickList& list, BrickList::iterator at)
{
    if ((*at)->GetRefCount() == 1)
    {
        // Nothing else holds it, so nothing can take it again: destroyed for
        // everyone now, whenever its memory goes.
        (*at)->StopExisting();
        m_Released.splice(m_Released.end(), list, at);
    }
    else
        list.erase(at);
}

void CLevel::ForgetHeldBricks()
{
    // Usually nothing but the placeholder is left once the level's lists and
    // script state are gone: then there is nothing to look for.
    const CBrick* placeholder = GetDummyBrick();
    const size_t existing = CountExistingBricks();
    if (existing == 0 || (existing == 1 && IsBrickExisting(placeholder)))
        return;
    std::vector<const CBrick*> held = GetExistingBricks();
    held.erase(std::remove(held.begin(), held.end(), placeholder), held.end());
    // A closing main state is no longer listed; its objects are being let go.
    qv::lua::CLua* main = qv::lua::CLua::GetLua("main");
    if (main && main->GetLuaState())
        ForgetBricksInScript(*main, held);
}

void CLevel::RemoveDeadObjects()
{
    // A brick leaves play here, right after its destruction: out of the draw
    // list, its union, the physics world and the level's lists, each without
    // a walk or a search, so a frame in which every brick dies costs in
    // proportion to them. What scripts or unions hold of it goes on existing.
    // Its score refreshes the HUD once for the frame. A brick that nothing
    // else holds any more is released over the next frames, a bounded number
    // a frame: a level whose bricks all die together pays for their memory
    // bit by bit, not all in that frame.
    for (size_t n = 0; n < ReleasedPerFrame && !m_Released.empty(); ++n)
        m_Released.pop_front();
    {
        CPlayer::InfoPanelHold hold(m_Player);
        for (auto it = m_Bricks.begin(); it != m_Bricks.end();)
        {
            auto at = it++;
            CBrick* brick = at->get();
            if (!brick->IsDead())
                continue;
            if (brick->IsReadyToRemove())
            {
                DestroyBrick(brick);
                RetireBrick(m_Bricks, at);
            }
            else
            {
                // Still drawn while its feedback plays, but no ball meets it.
                brick->MakeNonSolid();
                m_DyingBricks.splice(m_DyingBricks.end(), m_Bricks, at);
            }
        }
        for (auto it = m_DyingBricks.begin(); it != m_DyingBricks.end();)
        {
            auto at = it++;
            if (!(*at)->IsReadyToRemove())
                continue;
            DestroyBrick(at->get());
            RetireBrick(m_DyingBricks, at);
        }
    }

    auto isDead = [](const CLevelObject& o) { return o.IsDead(); };
    auto removeObject = [this](CLevelObject& o) {
        o.OnRemove();
        UnregisterFromDrawing(&o);
        o.SetParked(true); // whoever still holds it holds it outside the world's steps
    };
    auto dropObject = [this](CRenderable& o) { UnregisterFromDrawing(&o); };
    RemoveWhere(m_Balls, isDead, removeObject);
    RemoveWhere(m_Bonuses, isDead, removeObject);
    RemoveWhere(m_Gems, isDead, removeObject);
    RemoveWhere(m_Projectiles, isDead, removeObject);
    RemoveWhere(m_SpecialObjects, isDead, dropObject);
    RemoveWhere(m_Lights, isDead, dropObject);
    RemoveWhere(m_ParticleSystems, [](const CCompositeParticleSystem& s) { return s.IsAllDead() && !s.IsFresh(); },
                dropObject);
    RemoveWhere(m_LevelImages, [](const CLevelImage& i) { return i.IsRemoved(); }, dropObject);
}

// ---------------------------------------------------------------- drawing

void CLevel::DrawBackground(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    renderer->PushState();
    m_BackgroundStatePushed = true;
    renderer->ApplyMatrix(m_ViewTransform);
    switch (CGameOptions::Instance().GetBackType())
    {
    case 2:
        m_Background->Draw(renderer);
        break;
    case 1:
        m_Background->DrawStatic(renderer);
        break;
    default:
        break;
    }
}

void CLevel::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    if (CGameOptions::Instance().GetShowShadows())
    {
        if (m_OnlyBoardShadow)
        {
            if (m_Board)
                m_Board->RenderShadow(renderer);
        }
        else
            for (CRenderable* object : m_DrawList)
                object->RenderShadow(renderer);
    }
    for (CRenderable* object : m_DrawList)
        object->Render(renderer);
    if (IsDebugRenderEnabled())
        physics::CPhysicsWorld::Instance().DrawDebug(*renderer);
    m_BonusIconPanel->Draw(renderer, m_BonusListOffset.X, m_Rect.Height + m_BonusListOffset.Y);
    // Pops what DrawBackground pushed; a frame drawn without the background
    // has nothing of its own to pop.
    if (m_BackgroundStatePushed)
    {
        m_BackgroundStatePushed = false;
        renderer->PopState();
    }
}

} // namespace kd
