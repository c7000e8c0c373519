// Level-object identity and draw order.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <string>

#include "PhysicsDoubles.h"
#include "game/play/world/LevelObject.h"

using namespace kdtest;

namespace {

class Gem : public kd::CTriggerObject {};
class Bullet : public kd::CTriggerObject {};

} // namespace

TEST(LevelObject, TypeIdsAreComparedByPointer)
{
    EXPECT_EQ(kd::CBall::GetStaticTypeId(), kd::CBall::GetStaticTypeId());
    Gem gem;
    Bullet bullet;
    EXPECT_EQ(gem.GetTypeId(), bullet.GetTypeId());
    EXPECT_EQ(gem.GetTypeId(), kd::CTriggerObject::GetStaticTypeId());

    const char* ids[] = {kd::CEffectOwner::GetStaticTypeId(), kd::CLevelObject::GetStaticTypeId(),
                         kd::CTriggerObject::GetStaticTypeId(), kd::CBall::GetStaticTypeId(),
                         kd::CBoard::GetStaticTypeId(), kd::CBonus::GetStaticTypeId(), kd::CBrick::GetStaticTypeId()};
    for (size_t i = 0; i < 7; ++i)
        for (size_t j = i + 1; j < 7; ++j)
            EXPECT_NE(ids[i], ids[j]);

    // An equal text elsewhere is not the identity.
    const std::string copy(kd::CBall::GetStaticTypeId());
    kd::CBall ball;
    EXPECT_TRUE(ball.IsA(kd::CBall::GetStaticTypeId()));
    EXPECT_FALSE(ball.IsA(copy.c_str()));
}

TEST(LevelObject, TriggersAreSensorsDrawnAtTheirOrder)
{
    kd::physics::CPhysicsWorld::Instance().ResetWithWalls();
    Gem gem;
    EXPECT_TRUE(gem.GetBody().IsTrigger());
    EXPECT_TRUE(gem.GetBody().GetBody()->GetFixtureList()->IsSensor());
    EXPECT_EQ(gem.GetDrawOrder(), 250);
    EXPECT_EQ(gem.GetLevel(), nullptr);
    EXPECT_FALSE(gem.IsDead());
    kd::CBall ball;
    kd::CBrick brick;
    kd::CBonus bonus("no_such_bonus", qv::misc::Vector<float>(0.0f, 0.0f), 0.0f, false);
    kd::CBoard board;
    EXPECT_EQ(brick.GetDrawOrder(), 100);
    EXPECT_EQ(ball.GetDrawOrder(), 200);
    EXPECT_EQ(board.GetDrawOrder(), 205);
    EXPECT_EQ(bonus.GetDrawOrder(), 300);
}
