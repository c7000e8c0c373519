#pragma once
// A started level (so the placeholder brick exists) with its own Lua state,
// real bricks added by identifier, and native handles and cursors handed to
// the level scripts' environment as globals.
#include "../BrickFixture.h"
#include "LevelApiFixture.h"

#include "game/play/bricks/SafeBrick.h"

namespace leveltest {

/// What a use of a gone brick writes, with the identifier part when `id` is given.
inline std::string GoneLine(const std::string& id = "")
{
    return std::string("Trying to use destroyed or invalid brick!") + (id.empty() ? "" : " Brick id = \"" + id + "\"") +
           "\n";
}

class SafeBrickLevel : public LevelApiTest
{
protected:
    void SetUp() override
    {
        LevelApiTest::SetUp();
        Template = bricktest::MakeTemplate("");
        Level->SetRect(qv::misc::Rect<float>(0.0f, 0.0f, 1024.0f, 768.0f));
        Level->Init(*Campaign.GetLevel(0));
        Placeholder = kd::CLevel::GetDummyBrick();
        ASSERT_NE(Placeholder, nullptr);
        Out.Take();
        Errors.Lines.clear();
    }
    void TearDown() override
    {
        Bricks.clear();
        LevelApiTest::TearDown();
    }

    /// A real brick with the identifier `id` at (x, y), appended to the level.
    boost::intrusive_ptr<kd::CBrick> AddBrick(const std::string& id, float x = 100.0f, float y = 100.0f)
    {
        boost::intrusive_ptr<kd::CBrick> brick = MakeBrick(id, x, y);
        Level->AddBrick(brick);
        return brick;
    }
    /// The same brick, in no list.
    boost::intrusive_ptr<kd::CBrick> MakeBrick(const std::string& id, float x = 100.0f, float y = 100.0f)
    {
        boost::intrusive_ptr<kd::CBrick> brick(new kd::CBrick());
        EXPECT_TRUE(brick->Init(Description(id, x, y)));
        return brick;
    }
    /// The description of a 50 x 26 brick of one hit point.
    kd::le::Brick Description(const std::string& id, float x = 100.0f, float y = 100.0f) const
    {
        kd::le::Brick d;
        d.Template = Template;
        d.Id = id;
        d.Pos = qv::misc::Vector<float>(x, y);
        d.Size = qv::misc::Vector<float>(50.0f, 26.0f);
        d.Hp = 1;
        return d;
    }
    /// Drops the level's entry of `brick` (as the level does when a brick
    /// has died), leaving whatever else holds it.
    void Unlink(const kd::CBrick* brick)
    {
        Level->GetBricks().remove_if([brick](const boost::intrusive_ptr<kd::CBrick>& b) { return b.get() == brick; });
    }

    /// Makes `value` (a copy owned by Lua) the global `name` of the level scripts.
    template <class T>
    void Give(const char* name, const T& value)
    {
        qv::lua::CLua* lua = Level->GetScriptState();
        qvbind::CurrentHostScope scope(lua);
        lua_State* L = lua->GetLuaState();
        lua->PushRestrictedEnvironment();
        qvbind::i::PushByValue(qvbind::CHost::GetCurrentHost(), L, T(value), false);
        lua_setfield(L, -2, name);
        lua_pop(L, 1);
    }

    boost::intrusive_ptr<kd::CBrickTemplate> Template;
    kd::CBrick* Placeholder = nullptr;
    std::vector<boost::intrusive_ptr<kd::CBrick>> Bricks;
};

} // namespace leveltest
