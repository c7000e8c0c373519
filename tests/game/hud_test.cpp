// The heads-up display: label texts, the info panels' slide, the gem and life
// flashes and the gems-to-life burst.
#include <gtest/gtest.h>

#include <string>

#include "game/HudLabels.h"

namespace {

TEST(HudLabelsTest, Texts)
{
    struct Case
    {
        std::wstring got;
        const wchar_t* want;
    };
    const Case cases[] = {
        {kd::hud::LivesText(3), L"x 3"},
        {kd::hud::LivesText(0), L"x 0"},
        {kd::hud::LivesText(-1), L"x 0"}, // the moment of losing
        {kd::hud::GemsText(12), L"x 12"},
        {kd::hud::GemsText(0), L"x 0"},
        {kd::hud::PlayTimeText(0.0f), L"000:00:00"},
        {kd::hud::PlayTimeText(999.0f), L"000:00:00"},
        {kd::hud::PlayTimeText(3725000.0f), L"001:02:05"},
        {kd::hud::PlayTimeText(59999.0f), L"000:00:59"},
        {kd::hud::PlayTimeText(-5.0f), L"000:00:00"},
        {kd::hud::DifficultyText(0), L"$237"},
        {kd::hud::DifficultyText(1), L"$238"},
        {kd::hud::DifficultyText(2), L"$239"},
        {kd::hud::DifficultyText(3), L"$240"},
        {kd::hud::DifficultyText(4), L""},
        {kd::hud::DifficultyText(-1), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

} // namespace
