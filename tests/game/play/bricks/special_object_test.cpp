// Special objects: the factory and its templates, the road from a level
// description, instance groups, key states and the per-frame entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "SpecialObjectFixture.h"
#include "game/play/bricks/BallGenerator.h"
#include "game/services/GameSettingsTree.h"
#include "game/play/bricks/Portals.h"
#include "game/play/bricks/SpecialObject.h"
#include "game/campaign/ObjectDescriptions.h"

namespace {

// Coordinates and sizes in these tests are float pairs, so the expectations on body positions use
// a tolerance instead of exact equality.
typedef qv::misc::Vector<float> Vec;

// Starts from the fixture's Describe and then overwrites Params, also with null when the argument
// is left out. An entrance described this way therefore has no exit id; a test that needs one
// calls specialtest::Describe with its fourth argument.
kd::le::SpecialObject Description(const std::string& templateId, const std::string& id, const Vec& pos,
                                  kd::le::CSpecialObjectParam* params = nullptr)
{
    kd::le::SpecialObject d = specialtest::Describe(templateId, id, pos);
    d.Params = params;
    return d;
}

/// Records what the base hands to the kind.
class ProbeObject : public kd::CSpecialObject
{
public:
    // The default name lets a test build the probe directly, while the factory can still hand it a
    // name through the same constructor.
    explicit ProbeObject(const std::string& name = std::string()) : CSpecialObject(name) {}
    // Keeps the size as handed over and does not pass it on to the base, so a test sees the raw
    // value of a key state, before a body could round or refuse it.
    void SetSize(float w, float h) override { Size = Vec(w, h); }
    // Takes the position at the moment of the call. Compared with GetPosition after the whole
    // frame, it shows what ran before the move and what ran after it.
    void DoUpdate() override { SeenInUpdate = GetPosition(); }
    // No test here applies a negative size or place, so -1 left in either field means that the
    // override was never called.
    Vec Size{-1.0f, -1.0f};
    Vec SeenInUpdate{-1.0f, -1.0f};
};

class SpecialObjectTest : public specialtest::SpecialObjectFixture
{
protected:
    kd::CSpecialObjectsFactory& Factory() { return kd::CSpecialObjectsFactory::Instance(); }

    // Looks the template up by its id attribute among the special_object children and returns a
    // reference into the settings tree. This gives LoadTemplate its input without going through
    // CreateFromTemplateId, so a test can choose the object's name first.
    const qv::core::CSettingsGroup& Template(const std::string& id)
    {
        return kd::GetSettingsTree()
            .GetChild(qv::StringA88("SpecialObjects"))
            .GetChildByAttribute(qv::StringA88("special_object"), qv::StringA88("id"), id);
    }
};

TEST_F(SpecialObjectTest, FactoryMakesTheBuiltKindsByNameAndNothingForOtherNames)
{
    struct Case
    {
        const char* kind;
        // A plain function pointer is enough because the lambdas capture nothing. The double
        // negation in each makes its return type bool; a lambda returning the cast pointer itself
        // would not convert to this type.
        bool (*is)(kd::CSpecialObject*);
    } cases[] = {
        {"entrance_portal_special_object", [](kd::CSpecialObject* o) { return !!dynamic_cast<kd::CEntrancePortal*>(o); }},
        {"exit_portal_special_object", [](kd::CSpecialObject* o) { return !!dynamic_cast<kd::CExitPortal*>(o); }},
        {"ball_generator_special_object", [](kd::CSpecialObject* o) { return !!dynamic_cast<kd::CBallGenerator*>(o); }},
    };
    for (const Case& c : cases)
    {
        // Create takes the name of a kind, not a template id. Nothing is loaded at this point,
        // which is why the id below is still empty and the name is exactly the one passed in.
        kd::SpecialObjectPtr object = Factory().Create(c.kind, "given");
        ASSERT_TRUE(object) << c.kind;
        EXPECT_TRUE(c.is(object.get())) << c.kind;
        EXPECT_EQ("given", object->GetName());
        EXPECT_EQ("", object->GetId());
        EXPECT_EQ(kd::DrawOrderSpecialObject, object->GetDrawOrder());
        // Special objects are dispatched as triggers by the contact report.
        EXPECT_TRUE(object->IsA(kd::CTriggerObject::GetStaticTypeId()));
    }
    // An unregistered name yields a null pointer, so callers must test the result before using it.
    EXPECT_FALSE(Factory().Create("no_such_special_object", ""));
    EXPECT_FALSE(Factory().Create("", ""));
}

TEST_F(SpecialObjectTest, FirstRegisteredCreatorOfANameStays)
{
    // The name is already taken by the exit portal, so this call must change nothing. If the later
    // creator won, the next line would get an entrance.
    Factory().RegisterCreator("exit_portal_special_object", &kd::CreateSpecialObjectOfKind<kd::CEntrancePortal>);
    EXPECT_TRUE(dynamic_cast<kd::CExitPortal*>(Factory().Create("exit_portal_special_object", "").get()));

    // A null creator must not occupy the name. With the first registration winning, a stored null
    // would shut out the real creator registered two lines below.
    Factory().RegisterCreator("probe_special_object", nullptr);
    EXPECT_FALSE(Factory().IsRegistered("probe_special_object"));
    Factory().RegisterCreator("probe_special_object", &kd::CreateSpecialObjectOfKind<ProbeObject>);
    EXPECT_TRUE(dynamic_cast<ProbeObject*>(Factory().Create("probe_special_object", "").get()));
}

TEST_F(SpecialObjectTest, DescriptionBuildsFromItsTemplateThenItsOwnValues)
{
    kd::SpecialObjectPtr object = Build(specialtest::Describe("entrance", "in", Vec(100.0f, 200.0f), "out"));
    ASSERT_TRUE(object);
    auto* entrance = dynamic_cast<kd::CEntrancePortal*>(object.get());
    ASSERT_TRUE(entrance);
    // The name comes from the template, while the id, the exit id and the position come from the
    // description. The description carries no width or body kind, so those checked below are the
    // template's as well.
    EXPECT_EQ("Entrance", entrance->GetName());
    EXPECT_EQ("in", entrance->GetId());
    EXPECT_EQ("out", entrance->GetExitId());
    EXPECT_NEAR(100.0f, entrance->GetPosition().X, 0.01f);
    EXPECT_NEAR(200.0f, entrance->GetPosition().Y, 0.01f);
    EXPECT_NEAR(30.0f, entrance->GetBody().GetWidth(), 0.01f);
    EXPECT_EQ(kd::physics::KindEntrancePortal, entrance->GetBody().GetKind());
    EXPECT_TRUE(entrance->GetBody().IsTrigger());
    EXPECT_FLOAT_EQ(2.0f, entrance->GetCurrentScale()); // open after loading
    // Build also enters the object in the level's list; as the first one built here, it stands at
    // the front.
    EXPECT_EQ(object, Level->GetSpecialObjects().front());

    // Two templates share the id "generator": the first in document order counts.
    EXPECT_TRUE(dynamic_cast<kd::CBallGenerator*>(Build(Description("generator", "g", Vec())).get()));
    // The exit sets neither shape nor kind.
    kd::SpecialObjectPtr exit = Build(Description("exit", "out", Vec(10.0f, 20.0f)));
    ASSERT_TRUE(exit);
    EXPECT_EQ(kd::physics::KindNone, exit->GetBody().GetKind());
    // Counts the entrance, the generator and the exit: each successful Build adds one entry.
    EXPECT_EQ(3u, Level->EnumSpecialObjects());
}

TEST_F(SpecialObjectTest, UnknownTemplateOrKindLeavesTheObjectOutWithALogLine)
{
    // Two different failures are covered: no template is found for the id, or the template is
    // found but its type has no creator, as with "hole". The log line tells them apart.
    struct Case
    {
        const char* templateId;
        const char* logged;
    } cases[] = {
        {"missing", "no special object template \"missing\""},
        {"", "no special object template \"\""},
        {"hole", "unknown type \"no_such_special_object\""},
        {"not_an_object", "no special object template \"not_an_object\""},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        leveltest::CapturedErrors errors;
        EXPECT_FALSE(Build(Description(c.templateId, "x", Vec())));
        EXPECT_TRUE(errors.Contains(c.logged)) << c.templateId;
        // The factory refuses the same ids when asked directly, without a level or a description.
        EXPECT_FALSE(Factory().CreateFromTemplateId(c.templateId));
    }
    EXPECT_EQ(0u, Level->EnumSpecialObjects());
    // The level goes on with what it has.
    Frame();
    EXPECT_TRUE(Build(Description("exit", "out", Vec())));
    EXPECT_EQ(1u, Level->EnumSpecialObjects());
}

TEST_F(SpecialObjectTest, TemplateNameFillsOnlyAnEmptyName)
{
    // A name given at creation wins over the template's. Only an object created with an empty name
    // takes it, and it stays empty when the template supplies none.
    kd::SpecialObjectPtr named = Factory().Create("entrance_portal_special_object", "mine");
    named->LoadTemplate(Template("entrance"));
    EXPECT_EQ("mine", named->GetName());

    kd::SpecialObjectPtr unnamed = Factory().Create("entrance_portal_special_object", "");
    unnamed->LoadTemplate(Template("entrance"));
    EXPECT_EQ("Entrance", unnamed->GetName());

    kd::SpecialObjectPtr emptyName = Factory().Create("entrance_portal_special_object", "");
    emptyName->LoadTemplate(Template("empty_values"));
    EXPECT_EQ("", emptyName->GetName());
}

TEST_F(SpecialObjectTest, DamagedTemplateNumberIsLoggedAndKeepsTheDefault)
{
    leveltest::CapturedErrors errors;
    kd::SpecialObjectPtr object = Factory().CreateFromTemplateId("bad_number");
    // A damaged number costs only that one value: the object is still made, and its width falls
    // back to 10.
    ASSERT_TRUE(object);
    EXPECT_NEAR(10.0f, object->GetBody().GetWidth(), 0.01f);
    EXPECT_TRUE(errors.Contains("wide")) << leveltest::Joined(errors.Lines);
}

TEST_F(SpecialObjectTest, InstanceGroupGivesIdAndPosition)
{
    gametest::InstallGroup("SpecialInstances", "<SpecialInstances>"
                                               "<i id=\"a\" pos=\"5 6\" template=\"exit\"/>"
                                               "<i pos=\"7\" template=\"exit\"/>"
                                               "<i template=\"exit\"/>"
                                               "<i pos=\"x y\" template=\"exit\"/>"
                                               "<i id=\"b\" template=\"missing\"/>"
                                               "</SpecialInstances>");
    const qv::core::CSettingsGroup& root = kd::GetSettingsTree().GetChild(qv::StringA88("SpecialInstances"));
    // One row for each of the first four entries, in document order. A missing id keeps the
    // earlier one, but a missing or unreadable position does not: "7" gives (7, 0), and no pos or
    // "x y" gives (0, 0).
    struct Expected
    {
        const char* id;
        Vec pos;
    } expected[] = {{"a", {5.0f, 6.0f}}, {"kept", {7.0f, 0.0f}}, {"kept", {0.0f, 0.0f}}, {"kept", {0.0f, 0.0f}}};
    const qv::core::CSettingsGroup* group = root.GetFirstChildRef();
    for (const Expected& e : expected)
    {
        ASSERT_TRUE(group);
        kd::SpecialObjectPtr object = Factory().Create("exit_portal_special_object", "");
        object->SetId("kept");
        // A place that no entry names, so a result of (0, 0) proves that the load overwrote it and
        // did not merely leave a fresh object's position alone.
        object->SetPosition(50.0f, 50.0f);
        EXPECT_TRUE(object->LoadInstance(*group));
        EXPECT_EQ(e.id, object->GetId());
        EXPECT_NEAR(e.pos.X, object->GetPosition().X, 0.01f);
        EXPECT_NEAR(e.pos.Y, object->GetPosition().Y, 0.01f);

        // The same group through the template attribute: template, then instance.
        kd::SpecialObjectPtr made = Factory().CreateFromTemplateAttribute(*group);
        ASSERT_TRUE(made);
        EXPECT_EQ("Exit", made->GetName());
        EXPECT_NEAR(e.pos.X, made->GetPosition().X, 0.01f);
        group = group->GetNextSiblingRef();
    }
    // The fifth entry is left over from the loop. Its template does not exist, so no object is
    // made from it even though it has an id.
    ASSERT_TRUE(group);
    EXPECT_FALSE(Factory().CreateFromTemplateAttribute(*group));
    // The settings tree is shared, so the group is taken out again once the test is done with it.
    // The references root and group must not be used after this.
    kd::GetSettingsTree().RemoveChild(root);
}

TEST_F(SpecialObjectTest, RotationTurnsTheBodyButTheAngleReadsZero)
{
    kd::SpecialObjectPtr object = Factory().Create("entrance_portal_special_object", "");
    object->SetRotation(0.5f);
    // For 0.5 rad the cosine is about 0.878 and the sine about 0.479. The opposite signs of m01
    // and m10 pin down the direction of the turn, which the cosine alone would not show.
    const qv::misc::FloatMatrix r = object->GetBody().GetRotation();
    EXPECT_NEAR(std::cos(0.5f), r.m00, 1e-4f);
    EXPECT_NEAR(std::sin(0.5f), r.m01, 1e-4f);
    EXPECT_NEAR(-std::sin(0.5f), r.m10, 1e-4f);
    // The angle cannot be used to read a rotation back; code that needs the turn has to take it
    // from the body's matrix, as the key state test below does.
    EXPECT_FLOAT_EQ(0.0f, object->GetAngle());
}

TEST_F(SpecialObjectTest, KeyStatesSetSizePlaceAndTurn)
{
    kd::le::CControlState from, to;
    from.X = 10.0f;
    from.Y = 20.0f;
    from.Width = 4.0f;
    from.Height = 8.0f;
    to.X = 110.0f;
    to.Y = 60.0f;
    to.Angle = 1.0f;
    to.Width = 14.0f;
    to.Height = 28.0f;
    // With a next state each value is from + (to - from) * fraction. At 0.5, X is 10 + 100 * 0.5 =
    // 60, the width is 4 + 10 * 0.5 = 9 and the angle is 0.5. Without a next state the fraction
    // has no effect.
    struct Case
    {
        float fraction;
        bool withNext;
        Vec pos, size;
        float angle;
    } cases[] = {
        {0.0f, true, {10.0f, 20.0f}, {4.0f, 8.0f}, 0.0f},   // fraction 0 applies the first state exactly
        {0.5f, true, {60.0f, 40.0f}, {9.0f, 18.0f}, 0.5f},
        {0.5f, false, {10.0f, 20.0f}, {4.0f, 8.0f}, 0.0f},  // held
        {1.0f, true, {110.0f, 60.0f}, {14.0f, 28.0f}, 1.0f},
    };
    for (const Case& c : cases)
    {
        ProbeObject object;
        EXPECT_TRUE(object.ApplyState(&from, c.withNext ? &to : nullptr, c.fraction));
        EXPECT_NEAR(c.pos.X, object.GetPosition().X, 0.01f) << c.fraction;
        EXPECT_NEAR(c.pos.Y, object.GetPosition().Y, 0.01f) << c.fraction;
        EXPECT_FLOAT_EQ(c.size.X, object.Size.X);
        EXPECT_FLOAT_EQ(c.size.Y, object.Size.Y);
        EXPECT_NEAR(std::cos(c.angle), object.GetBody().GetRotation().m00, 1e-4f);
    }
    // A NaN fraction is not 0: it blends (and the body refuses a NaN place).
    ProbeObject nan;
    nan.ApplyState(&from, &to, std::numeric_limits<float>::quiet_NaN());
    // Checked on the recorded size because the probe keeps what it is given: 4 + 10 * NaN is NaN,
    // whereas treating the fraction as 0 would have left 4.
    EXPECT_TRUE(std::isnan(nan.Size.X));
}

TEST_F(SpecialObjectTest, DescriptionBindsItsPathAndPlaysItsAnimation)
{
    // The path must be in the level, under its name, before the object is built, because the
    // description refers to it by name only.
    Level->GetPaths().emplace_back();
    Level->GetPaths().back().SetName("rail");
    kd::le::SpecialObject d = Description("exit", "out", Vec(5.0f, 5.0f));
    d.Anim.Path = "rail";
    kd::le::CControlState key;
    key.X = 40.0f;
    key.Y = 30.0f;
    d.Anim.KeyStates.push_back(key);
    kd::SpecialObjectPtr object = Build(d);
    ASSERT_TRUE(object);
    EXPECT_EQ(&Level->GetPaths().back(), object->GetPath());
    EXPECT_EQ(kd::CAnimation::ModePlaying, object->GetAnimation().GetMode());
    EXPECT_EQ(1u, object->GetAnimation().GetStates().size());

    // An unknown path name does not reject the object. It is built without a path, so users of
    // GetPath must expect null.
    d.Anim.Path = "no_such_rail";
    kd::SpecialObjectPtr unbound = Build(d);
    ASSERT_TRUE(unbound);
    EXPECT_EQ(nullptr, unbound->GetPath());
}

TEST_F(SpecialObjectTest, BehaviourRunsBeforeTheAnimationMovesTheObject)
{
    boost::intrusive_ptr<ProbeObject> object(new ProbeObject);
    object->SetPosition(5.0f, 5.0f);
    // The empty template id does no harm here: the object already exists, and InitFromDescription
    // applies only the description's own values.
    kd::le::SpecialObject d = Description("", "p", Vec(5.0f, 5.0f));
    kd::le::CControlState key;
    key.X = 40.0f;
    key.Y = 30.0f;
    d.Anim.KeyStates.push_back(key);
    object->SetLevel(Level.get());
    ASSERT_TRUE(object->InitFromDescription(d));
    // One frame does both steps: DoUpdate runs while the object is still at (5, 5), then the
    // single key state puts it at (40, 30). In the opposite order the probe would have recorded
    // 40.
    object->AnimateAndUpdate();
    EXPECT_NEAR(5.0f, object->SeenInUpdate.X, 0.01f);
    EXPECT_NEAR(40.0f, object->GetPosition().X, 0.01f);
    EXPECT_NEAR(30.0f, object->GetPosition().Y, 0.01f);
}

TEST_F(SpecialObjectTest, EntranceWithoutPortalParametersSwallowsNothing)
{
    // Parameters of another class (the description's template decides the
    // class) are checked, never taken for portal parameters.
    kd::le::CSpecialObjectParam* params[] = {nullptr, new kd::le::CSpecialObjectParam, new kd::le::CBlackHoleParam};
    for (kd::le::CSpecialObjectParam* p : params)
    {
        leveltest::CapturedErrors errors;
        kd::SpecialObjectPtr object = Build(Description("entrance", "in", Vec(), p));
        ASSERT_TRUE(object);
        // The cast to a reference throws std::bad_cast if the object is of another kind, so a
        // wrong kind fails the test instead of passing unnoticed.
        EXPECT_EQ("", dynamic_cast<kd::CEntrancePortal&>(*object).GetExitId());
        // The missing exit is reported when the object is built, not when the first ball touches
        // it, and the entrance is still made.
        EXPECT_TRUE(errors.Contains("names no exit portal"));
    }
}

} // namespace
