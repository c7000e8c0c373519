#pragma once
// kd::CLevel: one playable level while it runs. It owns every object in it,
// sorted by kind into twelve lists, draws them in draw order, updates them
// once per frame in a fixed order, runs the stage machine from the start text
// to the level end, drives the level's own Lua state and removes dead objects
// at the end of each frame. The level is itself an effect owner: level-wide
// effects (creation effects, nuke, shake ...) attach to it.
//
// Ownership: every object in a kind list is held by that list; the draw list
// holds plain pointers and owns nothing. An object stays in its kind list for
// the whole time it is in the draw list: every way out of a kind list takes
// the object out of the draw list first. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/play/world/DrawList.h"
#include "game/play/world/LevelLimits.h"
#include "game/play/world/LevelObject.h"
#include "game/play/world/LevelObjectList.h"
#include "game/play/world/Lights.h"
#include "game/scene/CompositeParticleSystem.h"
#include "game/scene/Effect.h"
#include "qv/graphics/Color.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv { namespace core { class CTimer; } }
namespace qv { namespace gui { class CLabelWidget; } }
namespace qv { namespace lua { class CLua; } }

namespace kd {

class CBall;
class CBoard;
class CBrick;
class CBonus;
class CGem;
class CPointLight;
class CSpecialObject;
class CLevelImage;
class CPath;
class CObjectGroup;
class CBackground;
class CBonusIconPanel;
class CShowText;
class CLevelHost;
class CPlayer;
namespace le { class CLevelEntry; struct Layer; struct ObjectGroup; struct ObjectLists; }

/// The stages a level runs through, one step forward per frame at most.
enum LevelStage
{
    LevelStageStartNewLevel = 0,  ///< builds and shows the start text
    LevelStagePreCreation = 1,    ///< waits for the opening effects
    LevelStageGameplay = 2,       ///< play; watches for the end of the level
    LevelStageStopBalls = 3,      ///< the balls slow to a stop; waits for falling bonuses and gems
    LevelStageFinishText = 4,     ///< level finish text; waits for its delay or a click
    LevelStageCampaignText = 5,   ///< campaign finish text; waits for its delay or a click
    LevelStageFadeOut = 6,        ///< waits for the game window's fade-out
    LevelStageLevelFinished = 7   ///< finished
};

class CLevel : public CEffectOwner
{
public:
    /// The kind lists in which scripts keep positions (see CListPosition).
    typedef CLevelObjectList<CBrick> BrickList;
    typedef CLevelObjectList<CBall> BallList;
    typedef std::list<boost::intrusive_ptr<CBonus>> BonusList;
    typedef std::list<boost::intrusive_ptr<CPointLight>> LightList;
    typedef std::list<boost::intrusive_ptr<CTriggerObject>> ProjectileList;
    typedef std::list<boost::intrusive_ptr<CSpecialObject>> SpecialObjectList;
    typedef std::list<boost::intrusive_ptr<CGem>> GemList;
    typedef std::list<boost::intrusive_ptr<CLevelImage>> LevelImageList;
    typedef std::list<CPath> PathList;
    typedef std::list<boost::intrusive_ptr<CCompositeParticleSystem>> ParticleSystemList;
    typedef std::list<CObjectGroup> ObjectGroupList;
    /// A union's members, in the order they joined; a brick in a union is in
    /// one of the brick lists too.
    typedef std::list<boost::intrusive_ptr<CBrick>> BrickUnion;
    typedef std::map<std::string, BrickUnion> BrickUnionMap;
    typedef CDrawList DrawList;

    /// A script's position in the brick, ball or hidden-ball list. The list
    /// is a ring through its end: Next from the end moves to the first entry
    /// again (an empty list stays at the end). Scripts keep positions across
    /// frames while the level removes objects, so a position never trusts its
    /// list entry: every use asks the object it holds whether it still sits in
    /// the entry the position took (CLevelObjectList::Holds, constant time; the
    /// entry is not read). A position whose entry left the list, or whose level
    /// was cleared or destroyed, is at the end. Get hands out a copy of the
    /// entry's counted pointer, never the entry itself, so nothing a script
    /// does with it reaches the list. The two forms differ only in what
    /// scripts may do with what Get gives.
    template <class T, bool IsConst>
    class CListPosition
    {
    public:
        typedef boost::intrusive_ptr<T> Pointer;
        typedef CLevelObjectList<T> List;
        typedef typename List::const_iterator Position;

        CListPosition(const List& list, std::weak_ptr<const void> levelAlive)
            : m_LevelAlive(std::move(levelAlive)), m_List(&list)
        {
            MoveTo(list.begin());
        }

        /// The current entry's object; null at the end.
        Pointer Get() const { return IsAtEntry() ? m_Object : Pointer(); }
        void Next()
        {
            if (IsListAlive())
                MoveTo(IsAtEntry() ? std::next(m_Current) : m_List->begin());
        }
        bool IsEnd() const { return !IsAtEntry(); }
        /// The object the position keeps alive (its entry's, while it stands
        /// on one, or since its entry left the list); null at the end.
        const T* GetKept() const { return m_Object.get(); }

    private:
        bool IsListAlive() const { return m_List && !m_LevelAlive.expired(); }
        /// The position's entry is still in the list and holds its object.
        bool IsAtEntry() const { return IsListAlive() && m_Object && m_List->Holds(*m_Object, m_Link); }
        /// `at` is an entry of the live list, or its end.
        void MoveTo(Position at)
        {
            m_Current = at;
            m_Link = m_List->LinkAt(at);
            m_Object = at == m_List->end() ? Pointer() : *at;
        }

        std::weak_ptr<const void> m_LevelAlive;
        const List* m_List;
        Position m_Current;
        uint64_t m_Link = 0;
        Pointer m_Object;
    };
    template <class T>
    using CObjectIterator = CListPosition<T, false>;
    template <class T>
    using CConstObjectIterator = CListPosition<T, true>;

    /// Called by the game window's constructor with itself (the screen the
    /// level is played in) and its player.
    CLevel(CLevelHost* gameWindow, CPlayer* player);
    ~CLevel() override;

    /// The three timed texts around the HUD labels (start, finish, campaign finish).
    void CreateShowTexts(qv::gui::CLabelWidget* startLabel, qv::gui::CLabelWidget* finishLabel,
                         qv::gui::CLabelWidget* campaignLabel);
    /// Empties the level (see the order in the implementation).
    void Clear();
    /// Starts the level of a campaign entry: clears the level, then builds it
    /// from the entry's description (its objects layer by layer), runs its
    /// script and starts the opening effects and the stage machine.
    void Init(le::CLevelEntry& entry);
    /// Builds one layer's objects and groups (see LevelBuild.cpp for the
    /// order). Public for the level's tests and benchmarks.
    void BuildLayer(const le::Layer& layer);
    CDirectionalLight& GetDirectionalLight() { return m_DirLight; }
    const CDirectionalLight& GetDirectionalLight() const { return m_DirLight; }
    /// The process-wide brick the level API hands out for a missing brick:
    /// static, ignores bricks and balls, far outside the playfield. Null until
    /// the first Init.
    static CBrick* GetDummyBrick();
    /// The step of starting a level that puts the stage machine at its start:
    /// stage 0, the once-per-level rewards cleared.
    void StartStages();
    /// Stores the playfield and gives its boundary to the physics world.
    void SetRect(const qv::misc::Rect<float>& rect);
    const qv::misc::Rect<float>& GetRect() const { return m_Rect; }
    void SetViewTransform(const qv::misc::FloatMatrix& transform) { m_ViewTransform = transform; }
    const qv::misc::FloatMatrix& GetViewTransform() const { return m_ViewTransform; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetName() const { return m_Name; }
    void SetOnlyBoardShadow(bool on) { m_OnlyBoardShadow = on; }
    void SetMinBricksForWarp(int32_t count) { m_MinBricksForWarp = count; }

    // Adding objects: none checks for duplicates.
    void AddBrick(const boost::intrusive_ptr<CBrick>& brick);
    /// Appends the bonus unless the level holds limits::MaxBonuses already;
    /// a bonus refused is dead and out of the physics world, and false says
    /// so (the first refusal of a level is logged).
    bool AddBonus(const boost::intrusive_ptr<CBonus>& bonus);
    /// An explosion attached to the level or detached from it (CExplosionEffect counts itself).
    void CountExplosion(bool attached) { attached ? ++m_Explosions : --m_Explosions; }
    /// Whether a script may add one more explosion: false while the level
    /// holds limits::MaxExplosions (the first refusal of a level is logged).
    bool AdmitExplosion();
    /// Bonuses refused by AddBonus since the level was last cleared.
    size_t GetBonusesRefused() const { return m_BonusesRefused.GetCount(); }
    void AddGem(const boost::intrusive_ptr<CGem>& gem);
    /// Appends the ball unless the level already holds "max_balls" balls
    /// (shown and hidden); false when it refused the ball, which the caller
    /// then drops. Reaching the limit exactly runs OnMaxBalls.
    bool AddBall(const boost::intrusive_ptr<CBall>& ball);
    void AddLight(const boost::intrusive_ptr<CPointLight>& light);
    void AddBullet(const boost::intrusive_ptr<CTriggerObject>& bullet);
    void AddSpecialObject(const boost::intrusive_ptr<CSpecialObject>& object);
    /// Clears the looping of every sub-system, so the composite plays out.
    void AddParticleSystem(const boost::intrusive_ptr<CCompositeParticleSystem>& system);
    /// Hidden ball back to the ball list (portals and generators hold balls hidden).
    void ShowBall(const boost::intrusive_ptr<CBall>& ball);
    void HideBall(const boost::intrusive_ptr<CBall>& ball);
    /// Only when the level has no board.
    void SetBoard(const boost::intrusive_ptr<CBoard>& board);
    CBoard* GetBoard() const { return m_Board.get(); }
    /// The ids of the "board_template" and "ball_template" this level's
    /// paddles and balls are built from.
    std::string GetBoardTemplateId() const;
    std::string GetBallTemplateId() const;

    // Queries.
    /// Expires when the level is destroyed (script positions in its lists check it).
    std::weak_ptr<const void> GetLifeToken() const { return m_LifeToken; }
    BrickList& GetBricks() { return m_Bricks; }
    const BrickList& GetBricks() const { return m_Bricks; }
    BallList& GetBalls() { return m_Balls; }
    const BallList& GetBalls() const { return m_Balls; }
    BallList& GetInvisibleBalls() { return m_HiddenBalls; }
    const BallList& GetInvisibleBalls() const { return m_HiddenBalls; }
    const BrickList& GetDyingBricks() const { return m_DyingBricks; }
    /// Bricks that left the level and that nothing else holds are released
    /// over the next frames, at most this many a frame.
    static constexpr size_t ReleasedPerFrame = 4096;
    const BonusList& GetBonuses() const { return m_Bonuses; }
    const GemList& GetGems() const { return m_Gems; }
    const ProjectileList& GetProjectiles() const { return m_Projectiles; }
    const SpecialObjectList& GetSpecialObjects() const { return m_SpecialObjects; }
    const LevelImageList& GetLevelImages() const { return m_LevelImages; }
    /// The builder's way in for the kinds it fills itself.
    LevelImageList& GetLevelImages() { return m_LevelImages; }
    SpecialObjectList& GetSpecialObjects() { return m_SpecialObjects; }
    LightList& GetLights() { return m_Lights; }
    const LightList& GetLights() const { return m_Lights; }
    const ParticleSystemList& GetParticleSystems() const { return m_ParticleSystems; }
    PathList& GetPaths() { return m_Paths; }
    ObjectGroupList& GetObjectGroups() { return m_ObjectGroups; }
    const BrickUnionMap& GetBrickUnions() const { return m_BrickUnions; }
    /// Appends the brick to the union of that name (made on first use). A
    /// brick is in at most one union: a second union is refused.
    void AddToBrickUnion(const std::string& name, const boost::intrusive_ptr<CBrick>& brick);
    const DrawList& GetDrawList() const { return m_DrawList; }

    unsigned EnumBricks() const;
    unsigned EnumBalls() const;
    unsigned EnumBonuses() const;
    unsigned EnumInvisibleBalls() const;
    unsigned EnumGems() const;
    unsigned EnumSpecialObjects() const;
    unsigned EnumLevelImages() const;
    unsigned EnumProjectiles() const;
    unsigned EnumDyingBricks() const;

    /// The union's bricks, or null for an unknown name.
    BrickUnion* FindBrickUnion(const std::string& name);
    /// The first path of that name, or null.
    CPath* FindPath(const std::string& name);

    int32_t GetCurrentStage() const { return m_Stage; }
    /// Bonus id -> chance in percent, in id order, for "random_bonus" drops.
    std::map<std::string, float>& GetRandomBonuses() { return m_RandomBonuses; }
    const std::map<std::string, float>& GetRandomBonuses() const { return m_RandomBonuses; }
    CPlayer* GetPlayer() const { return m_Player; }
    CLevelHost* GetGameWindow() const { return m_GameWindow; }
    int32_t GetMinBricksForWarp() const { return m_MinBricksForWarp; }
    bool IsComplete() const { return m_Stage == LevelStageLevelFinished; }
    /// Asks the gameplay stage to end the level as a warp.
    void SetComplete() { m_CompleteRequested = true; }
    /// Whether a script or a debug key asked for the completion.
    bool IsCompleteRequested() const { return m_CompleteRequested; }
    /// Debug switches of the game window's debug keys: 1 shows the ball's
    /// speed, 2 switches the cheat-mode bonus drops off.
    int32_t GetDebugFlags() const { return m_DebugFlags; }
    void SetDebugFlags(int32_t flags) { m_DebugFlags = flags; }
    float GetBallSpeedBase() const { return m_BallSpeedBase; }

    // Input from the level widget, in level pixels.
    void OnMouseMove(const qv::misc::Vector<float>& point);
    void OnMouseDown(const qv::misc::Vector<float>& point, int button);
    void OnMouseUp(int button, bool flag);
    void OnDoubleClick();

    // Per frame.
    /// Stage step, object updates in a fixed order, scripts, removal passes.
    void DoUpdate() override;
    /// Pushes the renderer state and the view transform, draws the
    /// background; Draw pops the state again.
    void DrawBackground(qv::graphics::CRenderer* renderer);
    /// Shadows, objects in draw order, physics debug drawing, icon panel.
    void Draw(qv::graphics::CRenderer* renderer) override;
    /// Loads the pictures the level's next frame draws with (the end of its
    /// start): the level drawn through the application's renderer, which
    /// sends nothing meanwhile.
    void LoadPictures();
    /// Called by the game window after each update: a new board or a lost life
    /// once every ball is gone.
    void HandleBallLoss();
    /// A new board with its start-level effect.
    void CreateBoard();
    /// Once-per-level rewards for the fastest ball and the most balls.
    void OnMaxBallSpeed();
    void OnMaxBalls();
    /// No ball left (shown or hidden), a board, and no start-level effect on it.
    bool IsAllBallsLost() const;

    // The level's script state.
    /// A new state with the engine and level APIs, g_Level and the helpers;
    /// it becomes the current level's state.
    void CreateScriptState();
    /// Compiles the level script on its own as the body of "level_init" and
    /// starts it through the helpers' CreateScript. Nothing for an empty script.
    void RunLevelScript(const std::string& script);
    qv::lua::CLua* GetScriptState() const { return m_ScriptState.get(); }

    CShowText* GetStartText() const { return m_StartText.get(); }
    CShowText* GetFinishText() const { return m_FinishText.get(); }
    CShowText* GetCampaignText() const { return m_CampaignText.get(); }
    CBackground& GetBackground() { return *m_Background; }
    CBonusIconPanel& GetBonusIconPanel() { return *m_BonusIconPanel; }

    /// Puts the object into the draw list before the first entry whose draw
    /// order is not smaller: among equal orders the later one is drawn first.
    void RegisterForDrawing(CRenderable* object);
    /// Removes every draw-list entry of the object. Both take logarithmic time.
    void UnregisterFromDrawing(CRenderable* object);

private:
    void StageStep();
    void StageStartNewLevel();
    void StageGameplay();
    void StageStopBalls();
    void UpdateObjects();
    void RemoveDeadObjects();
    /// OnDestroyed, then out of the draw list, its union and play.
    void DestroyBrick(CBrick* brick);
    /// Takes the brick out of its union by the place it notes; the level
    /// keeps it (see m_FormerUnionMembers).
    void LeaveBrickUnion(CBrick* brick);
    /// Empties the brick unions; their bricks forget their places.
    void ClearBrickUnions();
    /// The entry `at` of `list`, whose brick has just left play, leaves the
    /// list: to the bricks released over the next frames when nothing else
    /// holds the brick.
    void RetireBrick(BrickList& list, BrickList::iterator at);
    /// Bricks still held when the level is reset stop existing: what the
    /// main state's scripts hold of them becomes destroyed objects.
    void ForgetHeldBricks();
    void SetBallsSpeedFactor(float factor);
    /// From the start of the level's build to its end, the particles of its
    /// effects are counted against the level's limits (CParticleBudget).
    void OpenParticleBudget();
    /// An effect the budget refused: the first of a level past each of its
    /// limits is logged.
    void NoteParticlesRefused(CParticleBudget::Limit passed);
    void DeleteScriptState();
    /// A fresh budget for the state's scripts (LevelScriptBudget.h): one for
    /// the level's start, one for its first frame as the start ends, then one
    /// at the end of every update, for the next frame (its physics step's
    /// hooks included).
    void OpenScriptBudget();
    /// The four object lists of a layer or group, plus the layer's groups when
    /// `groups` is given; members go to `group` when one is being built.
    void BuildObjects(const le::ObjectLists& lists, const std::vector<le::ObjectGroup>* groups, CObjectGroup* group);
    void BuildGroup(const le::ObjectGroup& description);
    static void DestroyDummyBrick();
    /// The "random_bonus"/"bonus_brick_ball" diagnostic after building.
    void CheckBonusTables() const;

    CPlayer* m_Player;
    std::unique_ptr<qv::lua::CLua> m_ScriptState;
    std::unique_ptr<CBackground> m_Background;
    int32_t m_Stage = LevelStageStartNewLevel;

    BrickList m_Bricks;
    BrickList m_DyingBricks;
    /// Bricks that left the level and that nothing else holds, released
    /// ReleasedPerFrame a frame (all of them when the level is cleared).
    BrickList m_Released;
    BallList m_Balls;
    BallList m_HiddenBalls;
    BonusList m_Bonuses;
    LightList m_Lights;
    ProjectileList m_Projectiles;
    SpecialObjectList m_SpecialObjects;
    GemList m_Gems;
    LevelImageList m_LevelImages;
    PathList m_Paths;
    ParticleSystemList m_ParticleSystems;

    boost::intrusive_ptr<CBoard> m_Board;
    ObjectGroupList m_ObjectGroups;
    BrickUnionMap m_BrickUnions;
    /// The bricks that left their unions: a union's bricks go on existing
    /// until the level is reset, so the handles scripts got from the union
    /// stay valid after their bricks have left play.
    BrickUnion m_FormerUnionMembers;
    std::unique_ptr<CBonusIconPanel> m_BonusIconPanel;
    qv::misc::Rect<float> m_Rect;
    bool m_CompleteRequested = false;
    int32_t m_DebugFlags = 0;
    bool m_OnlyBoardShadow = false;
    qv::misc::FloatMatrix m_ViewTransform;
    DrawList m_DrawList;
    qv::misc::Vector<float> m_BonusListOffset;
    std::map<std::string, float> m_BrickBonuses;
    std::map<std::string, float> m_RandomBonuses;
    boost::intrusive_ptr<qv::core::CTimer> m_StageTimer;
    float m_BallStopDelay = 1000.0f;
    float m_BallSpeedBase = 1.0f;
    bool m_SkipRequested = false;
    boost::intrusive_ptr<CShowText> m_StartText;
    boost::intrusive_ptr<CShowText> m_FinishText;
    boost::intrusive_ptr<CShowText> m_CampaignText;
    bool m_FinishEffectEnabled = false;
    limits::CLimitNotice m_BonusesRefused{"bonuses were not added: the level held too many"};
    size_t m_Explosions = 0;
    limits::CLimitNotice m_ExplosionsRefused{"explosions were not added: the level held too many"};
    limits::CLimitNotice m_ParticlesRefused{"effects made no particles: the level showed as many as it may"};
    limits::CLimitNotice m_LevelEffectsRefused{
        "effects of the level's description and scripts made no particles: they showed as many as they may"};
    limits::CLimitNotice m_MarkersRefused{"bricks holding a bonus showed no marker: the level showed as many as it may"};
    bool m_MaxBallsReported = false;
    bool m_MaxSpeedReported = false;
    int32_t m_MinBricksForWarp = 3;
    CLevelHost* m_GameWindow;
    bool m_EmissionStopped = false;
    float m_FinalEffectDelay = 20000.0f;
    float m_CampaignFinalEffectDelay = 20000.0f;
    std::string m_Name;
    bool m_BackgroundStatePushed = false;
    CDirectionalLight m_DirLight;
    std::shared_ptr<const char> m_LifeToken = std::make_shared<const char>('\0');
};

typedef boost::intrusive_ptr<CLevel> LevelPtr;

/// The level's path of that name; none for an empty name or without a level.
CPath* FindLevelPath(CLevel* level, const std::string& name);

/// The game window the information-panel helpers write to (null: none).
void SetCurrentGameWindow(CLevelHost* window);
CLevelHost* GetCurrentGameWindow();
/// The text with its first "%i" or "%d" replaced by `value`; unchanged when it
/// has neither. Text from data is never used as a printf format.
std::wstring SubstituteFirstNumber(const std::wstring& text, const std::wstring& value);
/// The string-table text with its first "%i" replaced by the value.
void ShowInformationText(const std::wstring& textId, const std::wstring& value);
/// The text in the info panel's "text_color".
void ShowInformationMessage(const std::wstring& text);
/// Fades the text in on the window's "information_value" label, keeps it and fades it out.
void ShowInformationValue(const std::wstring& text, const qv::graphics::Color& color);

} // namespace kd
