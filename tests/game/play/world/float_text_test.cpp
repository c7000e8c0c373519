// The float text effect on a headless level: fade in, hold, fade out, the
// rise at its speed on its timer group, the clamp inside the level's width
// and the refusals without a level or a font.
#include <gtest/gtest.h>

#include "LevelFixture.h"
#include "TinyFont.h"
#include "game/play/world/FloatTextEffect.h"
#include "qv/core/Settings.h"

namespace {

using leveltest::LevelFixture;

class FloatTextTest : public LevelFixture
{
protected:
    void SetUp() override
    {
        LevelFixture::SetUp();
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
    }

    /// An effect loaded from one "effect" element's attributes.
    static boost::intrusive_ptr<kd::CFloatTextEffect> Load(const std::string& attributes, bool* loaded = nullptr)
    {
        qv::core::CSettings doc;
        EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?><effect id=\"float_text_effect\" " + attributes +
                                          "/>"));
        boost::intrusive_ptr<kd::CFloatTextEffect> effect(new kd::CFloatTextEffect());
        const bool ok = effect->Load(doc.GetFirstChild());
        if (loaded)
            *loaded = ok;
        return effect;
    }

    gametest::TinyFont Font;
};

TEST_F(FloatTextTest, FadesInHoldsAndFadesOut)
{
    auto effect = Load("time=\"1000\" font=\"tiny\" show_time=\"200\" hide_time=\"300\" end_alpha=\"0\"");
    ASSERT_TRUE(Level->AddEffect(effect));
    effect->SetText("AB", 500.0f, 400.0f, qv::graphics::Color(255, 10, 20, 30));
    EXPECT_EQ(effect->GetColor().Alpha, 0);
    EXPECT_EQ(effect->GetColor().Red, 10);
    // (elapsed ms, alpha): about 127 after 100 ms, 255 from 200 to 700, about
    // 127 at 850, 0 at the end.
    struct Step { float to; int alpha; } steps[] = {
        {100, 127}, {200, 255}, {450, 255}, {700, 255}, {850, 127}, {1000, 0}};
    float now = 0.0f;
    for (const Step& s : steps)
    {
        Timers.Tick(s.to - now);
        now = s.to;
        effect->Update();
        EXPECT_NEAR(effect->GetColor().Alpha, s.alpha, 1) << s.to;
    }
    EXPECT_TRUE(effect->IsFinished());
    Level->Update();
    EXPECT_EQ(Level->GetEffectCount(), 0u);
}

TEST_F(FloatTextTest, RisesAtItsSpeedOnItsTimerGroupAndFreezesWhenPaused)
{
    auto effect = Load("time=\"5000\" font=\"tiny\" hide_time=\"100\"");
    ASSERT_TRUE(Level->AddEffect(effect));
    effect->SetText("A", 500.0f, 400.0f, qv::graphics::Color());
    for (int i = 0; i < 50; ++i)
    {
        Timers.Tick(20.0f);
        effect->Update();
    }
    EXPECT_NEAR(effect->GetPosition().Y, 390.0f, 1e-2f); // -10 px per second by default
    gametest::GameTimerTree::Get("visual_effects_timer")->Pause(true);
    Timers.Tick(500.0f);
    effect->Update();
    EXPECT_NEAR(effect->GetPosition().Y, 390.0f, 1e-2f);
    gametest::GameTimerTree::Get("visual_effects_timer")->Pause(false);
}

TEST_F(FloatTextTest, TheTextIsCentredOnXAndKeptInsideTheLevel)
{
    // "AB" is 14 pixels wide in the tiny font.
    struct Case { float x; float left; } cases[] = {{500.0f, 493.0f}, {5.0f, 0.0f}, {1020.0f, 1010.0f}};
    for (const Case& c : cases)
    {
        auto effect = Load("time=\"1000\" font=\"tiny\" offset=\"0 -5\"");
        ASSERT_TRUE(Level->AddEffect(effect));
        effect->SetText("AB", c.x, 100.0f, qv::graphics::Color());
        EXPECT_NEAR(effect->GetPosition().X, c.left, 1e-3f) << c.x;
        EXPECT_NEAR(effect->GetPosition().Y, 95.0f, 1e-3f) << c.x;
    }
    // Wider than the level: between the level's width minus the text width and 0.
    Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 10.0f, 768.0f));
    auto wide = Load("time=\"1000\" font=\"tiny\"");
    ASSERT_TRUE(Level->AddEffect(wide));
    wide->SetText("AB", 50.0f, 0.0f, qv::graphics::Color());
    EXPECT_NEAR(wide->GetPosition().X, 0.0f, 1e-3f);
    wide->SetText("AB", -50.0f, 0.0f, qv::graphics::Color());
    EXPECT_NEAR(wide->GetPosition().X, -4.0f, 1e-3f);
}

TEST_F(FloatTextTest, AZeroHideTimeNeverDividesByZero)
{
    auto effect = Load("time=\"100\" font=\"tiny\" show_time=\"0\" hide_time=\"0\" end_alpha=\"40\"");
    ASSERT_TRUE(Level->AddEffect(effect));
    effect->SetText("A", 10.0f, 10.0f, qv::graphics::Color());
    Timers.Tick(50.0f);
    effect->Update();
    EXPECT_EQ(effect->GetColor().Alpha, 255);
    Timers.Tick(80.0f); // past the end: the remaining time is negative
    effect->Update();
    EXPECT_GE(effect->GetColor().Alpha, 0);
    EXPECT_LE(effect->GetColor().Alpha, 255);
    EXPECT_TRUE(effect->IsFinished());
}

TEST_F(FloatTextTest, OnlyTheLevelWithAKnownFontTakesIt)
{
    bool loaded = true;
    auto unknown = Load("time=\"1000\" font=\"no_such_font\"", &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(Level->AddEffect(unknown));

    auto good = Load("time=\"1000\" font=\"tiny\"", &loaded);
    EXPECT_TRUE(loaded);
    boost::intrusive_ptr<kd::CEffectOwner> other(new kd::CLevelObject());
    EXPECT_FALSE(other->AddEffect(good));
}

} // namespace
