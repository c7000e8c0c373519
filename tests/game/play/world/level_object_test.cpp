// Level-object identity and draw order, and the place an object records in
// the level's lists that script positions are checked against.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PhysicsDoubles.h"
#include "game/play/world/Level.h"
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

// Every change of a list keeps the places its objects record, so a position
// ends exactly when its entry leaves the list, whichever way it leaves, and
// never comes back with its object.
TEST(LevelObject, APositionEndsWhenItsEntryLeavesItsListByAnyChange)
{
    typedef kd::CLevel::CObjectIterator<kd::CBall> Position;
    typedef boost::intrusive_ptr<kd::CBall> Ball;
    const std::shared_ptr<const char> alive = std::make_shared<const char>('\0');
    const Ball x(new kd::CBall()), y(new kd::CBall()), z(new kd::CBall());
    kd::CLevel::BallList shown{x, y, z}, hidden;
    auto at = [&alive](const kd::CLevel::BallList& list, int steps) {
        Position p(list, alive);
        for (int i = 0; i < steps; ++i)
            p.Next();
        return p;
    };
    Position onX = at(shown, 0), onY = at(shown, 1), onZ = at(shown, 2);
    ASSERT_EQ(y, onY.Get());

    // Moved whole to another list: gone from this one, found in the other.
    hidden.splice(hidden.end(), shown, shown.begin());
    EXPECT_TRUE(onX.IsEnd());
    EXPECT_EQ(x, at(hidden, 0).Get());
    EXPECT_EQ(y, onY.Get());

    // Taken out and put back: a new entry, which the old position never reaches.
    shown.remove(y);
    EXPECT_TRUE(onY.IsEnd());
    shown.push_back(y);
    EXPECT_TRUE(onY.IsEnd());
    EXPECT_EQ(z, onZ.Get());
    onZ.Next();
    EXPECT_EQ(y, onZ.Get());
    onY.Next();
    EXPECT_EQ(z, onY.Get()) << "an ended position starts the ring again";

    // Entered a second time (in another list): the later entry is the
    // object's; the earlier one ends its positions, and taking it out leaves
    // the later one as it was.
    Position hiddenX = at(hidden, 0);
    shown.push_front(x);
    Position shownX = at(shown, 0);
    EXPECT_TRUE(hiddenX.IsEnd());
    EXPECT_EQ(x, shownX.Get());
    hidden.pop_front();
    EXPECT_EQ(x, shownX.Get());

    shown.erase(shown.begin());
    EXPECT_TRUE(shownX.IsEnd());
    Position onYAgain = at(shown, 1);
    ASSERT_EQ(y, onYAgain.Get());
    shown.clear();
    EXPECT_TRUE(onY.IsEnd());
    EXPECT_TRUE(onYAgain.IsEnd());
    // What a cleared list held enters another list afresh.
    hidden.push_back(y);
    EXPECT_EQ(y, at(hidden, 0).Get());
    EXPECT_TRUE(onYAgain.IsEnd());
}
