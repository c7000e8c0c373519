// Building a level from a campaign entry: Init in its fixed order, and the
// level-object builder that turns each layer of the description into live
// objects, unions and object groups.
#include <cstdio>

#include "game/play/world/Background.h"
#include "game/play/bricks/Brick.h"
#include "game/play/bricks/BrickScripts.h"
#include "game/campaign/BrickTemplate.h"
#include "game/services/GameHelpers.h"
#include "game/play/world/LevelHost.h"
#include "game/play/world/Level.h"
#include "game/play/world/LevelImage.h"
#include "game/play/weapons/LevelStartEffects.h"
#include "game/play/world/ObjectGroup.h"
#include "game/play/world/Physics.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Path.h"
#include "game/play/world/PlayerState.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/Campaign.h"
#include "game/campaign/LevelData.h"
#include "game/campaign/ObjectDescriptions.h"
#include "qv/core/Application.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

namespace {

/// Set the first time a built brick can drop a random bonus.
bool s_RandomBonusUsed = false;

boost::intrusive_ptr<CBrick>& DummyBrick()
{
    static boost::intrusive_ptr<CBrick> brick;
    return brick;
}

/// One cursor over one description list. An exhausted cursor never wins, and
/// a live one with the largest key still does when nothing else is left, so
/// building always ends.
template <class T>
struct Cursor
{
    const std::vector<T>* List;
    size_t Index = 0;
    bool Done() const { return !List || Index >= List->size(); }
    const T& Current() const { return (*List)[Index]; }
    uint32_t Key() const { return Current().LayerKey; }
};

/// Picks the candidate with the smallest key; on equal keys the earlier one
/// in the call order wins. Answers the winner's position or -1 when all are done.
int PickSmallest(std::initializer_list<std::pair<bool, uint32_t>> candidates)
{
    int best = -1, i = 0;
    uint32_t bestKey = 0;
    for (const auto& c : candidates)
    {
        if (!c.first && (best < 0 || c.second < bestKey))
        {
            best = i;
            bestKey = c.second;
        }
        ++i;
    }
    return best;
}

} // namespace

CPath* FindLevelPath(CLevel* level, const std::string& name)
{
    return level && !name.empty() ? level->FindPath(name) : nullptr;
}

CBrick* CLevel::GetDummyBrick() { return DummyBrick().get(); }

void CLevel::DestroyDummyBrick() { DummyBrick().reset(); }

void CLevel::Init(le::CLevelEntry& entry)
{
    m_Name = entry.GetName();
    s_RandomBonusUsed = false;
    Clear();
    OpenParticleBudget();
    SetRect(m_Rect);
    if (!DummyBrick())
    {
        // Held for the level API: a script asking for a brick that is gone
        // gets this one, which nothing can touch.
        boost::intrusive_ptr<CBrick> dummy(new CBrick());
        dummy->SetLevel(this);
        dummy->SetPhysicalState(CBrick::PhysicalStatic);
        dummy->RaiseFlag(CBrick::FlagIgnoreOtherBricks | CBrick::FlagIgnoreBalls);
        dummy->SetPos(-1000.0f, -1000.0f);
        DummyBrick() = dummy;
    }
    ResetBrickScriptCounter();
    CreateScriptState();

    const qv::core::CSettingsGroup* background = GetSettings().GetChildByAttributeRef(
        qv::StringA88("background"), qv::StringA88("name"), entry.GetBackground(), true);
    if (!background)
        qv::diag::CLog::Instance().Write("level", qv::diag::LogWarning,
                                         "CLevel::Init: level \"%s\" names the unknown background \"%s\"",
                                         m_Name.c_str(), entry.GetBackground().c_str());
    m_Background->Load(background);
    m_Background->Play();

    const le::LevelData& data = entry.GetData();
    m_OnlyBoardShadow = data.OnlyBoardShadow;
    m_DirLight = data.DirLight;
    for (const CPath& path : data.Paths)
        m_Paths.push_back(path);
    for (const le::Layer& layer : data.Layers)
        BuildLayer(layer);

    RunLevelScript(data.Script);
    // The level's first frame has a script budget of its own, whatever the
    // script's start spent.
    OpenScriptBudget();
    // The pairs of what the level holds now are found as part of its start:
    // among many bricks that overlap, finding them costs more than a frame.
    physics::CPhysicsWorld::Instance().FindNewPairs();
    AddEffect(new CBricksCreationEffect(data.ChangeEffectRandom, data.ChangeEffect, "brick_creatiion_effect"));
    AddEffect(new CBoardCreationEffect("board_creatiion_effect"));
    m_BrickBonuses = data.BrickBonuses;
    m_RandomBonuses = data.RandomBonuses;

    if (m_GameWindow)
    {
        const le::CCampaign* campaign = m_Player ? m_Player->GetCampaign() : nullptr;
        const bool last = campaign && m_Player->GetLevelIndex() == static_cast<int32_t>(campaign->EnumLevels()) - 1;
        m_GameWindow->PrepareFinalEffect(m_Background->GetSetting(), last);
        m_GameWindow->StopBackground();
    }
    StartStages();
    m_MinBricksForWarp = data.Mwb;
    CheckBonusTables();
    // Last, so that nothing of the start takes it: the memory of the physics
    // steps, which the first frame would otherwise fault in.
    physics::CPhysicsWorld::Instance().ReadyStepMemory();
    LoadPictures();
}

void CLevel::LoadPictures()
{
    // The level is drawn as its first frame will draw it, sending nothing:
    // what that frame shows is loaded here, where its decoding and upload
    // hold up no frame.
    qv::core::CApplication* app = qv::core::CApplication::GetCurrent();
    if (!app)
        return;
    qv::graphics::CRenderer& renderer = app->GetRenderer();
    const bool was = renderer.IsLoadingOnly();
    renderer.SetLoadingOnly(true);
    DrawBackground(&renderer);
    Render(&renderer);
    renderer.SetLoadingOnly(was);
}

void CLevel::BuildLayer(const le::Layer& layer)
{
    // The effects the description gives its objects are held to the level's limits.
    CParticleBudget::CLevelWork work;
    BuildObjects(layer, &layer.ObjectGroups, nullptr);
}

void CLevel::BuildGroup(const le::ObjectGroup& description)
{
    m_ObjectGroups.emplace_back();
    CObjectGroup& group = m_ObjectGroups.back();
    group.Load(description, this);
    BuildObjects(description, nullptr, &group);
}

void CLevel::BuildObjects(const le::ObjectLists& lists, const std::vector<le::ObjectGroup>* groups,
                          CObjectGroup* group)
{
    // Built objects go to the front of their kind list.
    auto adopt = [this](auto& list, const auto& object) {
        list.push_front(object);
        RegisterForDrawing(object.get());
    };
    Cursor<le::ObjectGroup> g{groups};
    Cursor<le::Brick> b{&lists.Bricks};
    Cursor<le::PointLight> l{&lists.PointLights};
    Cursor<le::SpecialObject> s{&lists.SpecialObjects};
    Cursor<le::Image> i{&lists.Images};
    for (;;)
    {
        // Ties go to groups, then bricks, point lights, special objects, images.
        const int pick = PickSmallest({{g.Done(), g.Done() ? 0u : g.Key()},
                                       {b.Done(), b.Done() ? 0u : b.Key()},
                                       {l.Done(), l.Done() ? 0u : l.Key()},
                                       {s.Done(), s.Done() ? 0u : s.Key()},
                                       {i.Done(), i.Done() ? 0u : i.Key()}});
        switch (pick)
        {
        case 0:
            BuildGroup(g.Current());
            ++g.Index;
            break;
        case 1:
        {
            const le::Brick& d = b.Current();
            ++b.Index;
            if (!d.Template || d.Id == "TnTcycle1")
                break;
            // A brick of this template in that one stock level was never
            // meant to be built.
            if (m_Name == "$850" && d.Template->GetId() == "hardside03_bricks_ancient_rect_nm008a_008a")
                break;
            boost::intrusive_ptr<CBrick> brick(new CBrick());
            brick->SetLevel(this);
            if (!brick->Init(d))
                break;
            if (!s_RandomBonusUsed && brick->GetBonusChances().count("random_bonus"))
                s_RandomBonusUsed = true;
            adopt(m_Bricks, brick);
            if (!d.BGroup.empty())
                AddToBrickUnion(d.BGroup, brick);
            if (group)
                group->AddBrick(brick);
            break;
        }
        case 2:
        {
            boost::intrusive_ptr<CPointLight> light(new CPointLight());
            light->SetLevel(this);
            light->Load(l.Current());
            ++l.Index;
            adopt(m_Lights, light);
            if (group)
                group->AddLight(light);
            break;
        }
        case 3:
        {
            const le::SpecialObject& d = s.Current();
            ++s.Index;
            // An unknown template or kind is logged by the factory and left out.
            boost::intrusive_ptr<CSpecialObject> object = CSpecialObjectsFactory::Instance().CreateFromDescription(d);
            if (!object)
                break;
            object->SetLevel(this);
            if (!object->InitFromDescription(d))
                break;
            adopt(m_SpecialObjects, object);
            if (group)
                group->AddSpecialObject(object);
            break;
        }
        case 4:
        {
            boost::intrusive_ptr<CLevelImage> image(new CLevelImage());
            image->SetLevel(this);
            image->Init(i.Current());
            ++i.Index;
            adopt(m_LevelImages, image);
            if (group)
                group->AddImage(image);
            break;
        }
        default:
            return;
        }
    }
}

void CLevel::CheckBonusTables() const
{
    bool randomUsed = false, bonusBrickUsed = false;
    for (const boost::intrusive_ptr<CBrick>& brick : m_Bricks)
    {
        randomUsed = randomUsed || brick->GetBonusChances().count("random_bonus") != 0;
        bonusBrickUsed = bonusBrickUsed || brick->GetBonusChances().count("bonus_brick_ball") != 0;
    }
    // A random bonus draws from the random table; a bonus brick drops the
    // table of bonus bricks, and may itself be drawn as a random bonus.
    const bool randomMissing = (randomUsed || m_BrickBonuses.count("random_bonus")) && m_RandomBonuses.empty();
    const bool bonusBrickMissing =
        (bonusBrickUsed || m_RandomBonuses.count("bonus_brick_ball")) && m_BrickBonuses.empty();
    if (randomMissing || bonusBrickMissing)
    {
        std::fputs("\"Random bonus\" or \"Bonus bricks bonus\" used, but not initialized!", stdout);
        std::fflush(stdout);
    }
}

} // namespace kd
