#pragma once
// A paddle in a headless level: the game's timer tree ticked by hand, the
// audio manager on its silent manual output with the paddle's two sounds
// declared, the test textures, a 1024 x 768 playfield, and the "board"
// constants and a "board_template" in the property tree.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "LevelFixture.h"
#include "TestTextures.h"
#include "game/play/paddle/Board.h"
#include "game/play/paddle/BoardEffect.h"
#include "game/play/world/Level.h"
#include "game/play/world/Physics.h"
#include "qv/core/Settings.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/TextureDeclarations.h"
#include "qv/graphics/TextureManager.h"
#include "qv/sound/AudioManager.h"
#include "qv/sound/SoundType.h"
#include "support/sound/SoundTestEnv.h"

namespace boardtest {

typedef qv::misc::Vector<float> Vec;

/// The "board" constants with a bounce angle, and the paddle's sounds.
inline std::string BoardConstants(const std::string& minAngle = "15")
{
    return "<board><pos y=\"700\"/><max_down_deep value=\"20\"/><down_speed value=\"0.05\"/>"
           "<up_speed value=\"0.03\"/><bounce min_angle=\"" + minAngle + "\"/></board>"
           "<collisions><sounds collision_ball_board=\"hit\" collision_board_side=\"side\"/></collisions>";
}

/// A paddle template: 20-pixel sides, centre widths 40 to 120 and morph
/// delays of 100 ms, unless `states` gives others.
inline const char* const kStates =
    "<state id=\"tiny\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"40\" to_next_state_delay=\"100\"/>"
    "<state id=\"small\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"60\" to_next_state_delay=\"100\"/>"
    "<state id=\"medium\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"80\" to_next_state_delay=\"100\"/>"
    "<state id=\"big\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"100\" to_next_state_delay=\"100\"/>"
    "<state id=\"giant\" image=\"fx_anim\" image_top=\"fx_anim\" width=\"120\"/>";

inline std::string BoardTemplate(const std::string& size = "small", const std::string& states = kStates,
                                 const std::string& offsets = "")
{
    return "<board_template id=\"standard\" left_side_image=\"bg_rock\" left_side_image_top=\"bg_rock\""
           " right_side_image=\"bg_rock\" right_side_image_top=\"bg_rock\" flame_image=\"fx_still\" size=\"" +
           size + "\">" + offsets + "<states>" + states + "</states></board_template>";
}

/// Writes each call into a shared log as "<name>:<what>".
class RecordingBoardEffect : public kd::CBoardEffect
{
public:
    RecordingBoardEffect(std::vector<std::string>& log, const std::string& name, int32_t priority = 0)
        : CBoardEffect(name), m_Log(log)
    {
        SetPriority(priority);
    }
    void Update() override { Note("update"); }
    void PreRender(qv::graphics::CRenderer*) override { Note("pre"); }
    void OnMouseMove(const qv::misc::Vector<int>&) override { Note("move"); }
    void OnMouseUp(int) override { Note("up"); }
    void OnMouseDown(const qv::misc::Vector<int>&) override { Note("down"); }
    void OnBallHit(kd::CBall*) override { Note("hit"); }
    void OnLevelFinished() override { Note("finished"); }
    void OnDetach() override
    {
        Note("detach");
        CBoardEffect::OnDetach();
    }

private:
    void Note(const char* what) { m_Log.push_back(GetName() + ":" + what); }
    std::vector<std::string>& m_Log;
};

/// Gives test textures a frame size for the life of the object (their
/// surfaces are never loaded, so their frames have none); the frame count and
/// the animation stay.
class FrameSizes
{
public:
    FrameSizes() = default;
    ~FrameSizes()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
            it->first->SetFrameTable(it->second, false);
    }
    FrameSizes(const FrameSizes&) = delete;
    FrameSizes& operator=(const FrameSizes&) = delete;

    void Set(const char* id, uint16_t width, uint16_t height)
    {
        qv::graphics::CTexture* texture = qv::core::CTextureManager::Instance().GetItem(id);
        const qv::graphics::TexImageRecord* old = texture ? texture->GetFrameTable() : nullptr;
        if (!old)
            return;
        void* copy = std::malloc(old->ByteSize());
        std::memcpy(copy, static_cast<const void*>(old), old->ByteSize());
        auto* table = static_cast<qv::graphics::TexImageRecord*>(copy);
        table->FrameWidth = width;
        table->FrameHeight = height;
        table->Flags &= ~static_cast<uint32_t>(qv::graphics::TexImageRecord::FlagShared);
        texture->SetFrameTable(table, true);
        m_Saved.emplace_back(texture, old);
    }

private:
    std::vector<std::pair<qv::graphics::CTexture*, const qv::graphics::TexImageRecord*>> m_Saved;
};

class BoardTest : public soundtest::SoundEnv
{
protected:
    void SetUp() override
    {
        soundtest::SoundEnv::SetUp();
        const char* any = " max_concurrent_sound_play=\"-1\"/>";
        WriteXml(std::string("<sound id=\"side\" file=\"sounds/long.wav\" volume=\"100\"") + any +
                 "<sound id=\"hit\" file=\"sounds/long.wav\" volume=\"100\"" + any);
        LoadTypes();
        ASSERT_TRUE(gametest::DeclareTestTextures());
        Frames.reset(new FrameSizes());
        Frames->Set("bg_rock", 20, 10);
        Frames->Set("fx_anim", 10, 10);
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        gametest::InstallConstants(leveltest::kLevelConstants + BoardConstants());
        leveltest::InstallGameSettings(false);
        Level = new kd::CLevel(nullptr, nullptr);
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    }
    void TearDown() override
    {
        Level.reset();
        Frames.reset();
        kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
        soundtest::SoundEnv::TearDown();
    }

    /// A paddle of the level built from `xml` (a "board_template" element).
    boost::intrusive_ptr<kd::CBoard> MakeBoard(const std::string& xml = BoardTemplate())
    {
        boost::intrusive_ptr<kd::CBoard> board(new kd::CBoard());
        qv::core::CSettings tree;
        EXPECT_TRUE(tree.LoadXmlFromString("<?xml version=\"1.0\"?><Templates>" + xml + "</Templates>"));
        EXPECT_TRUE(board->Load(tree.GetChild(qv::StringA88("Templates")).GetChild(qv::StringA88("board_template"))));
        board->SetLevel(Level.get());
        return board;
    }

    /// `ms` pass on the timers, then the paddle's update with its effects.
    void Frame(kd::CBoard& board, float ms)
    {
        Timers.Tick(ms);
        board.Update();
    }

    /// Sounds of that declaration playing now.
    int Playing(const char* name) { return Am().FindType(qv::StringA88(name))->GetPlayCount(); }

    gametest::GameTimerTree Timers;
    std::unique_ptr<FrameSizes> Frames;
    boost::intrusive_ptr<kd::CLevel> Level;
};

} // namespace boardtest
