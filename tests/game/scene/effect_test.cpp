// The effect owner: attaching and its refusals, the four insert modes, the
// update walk, the render hooks and the ways out of the list.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "EffectProbe.h"
#include "GameplayFixture.h"

namespace {

using gametest::CProbeEffect;
using gametest::CProbeOwner;
using gametest::CRemovingEffect;
using gametest::Journal;
using kd::EffectPtr;

// Flattens the journal into one string, so a single comparison checks both which calls ran and in
// what order. The separator goes in only once something is in front of it: entries "a" and "b"
// give "a, b", and an empty journal gives "".
std::string Join(const Journal& j)
{
    std::string out;
    for (const auto& s : j)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

TEST(EffectOwner, AttachRefusesNullOwnedAndRefusedEffects)
{
    Journal j;
    CProbeOwner a(j), b(j);
    EffectPtr e(new CProbeEffect(j, "e"));
    EXPECT_FALSE(a.AddEffect(EffectPtr()));
    EXPECT_TRUE(a.AddEffect(e));
    EXPECT_EQ(e->GetOwner(), &a);
    // Neither the same owner nor another takes it a second time, by any mode.
    EXPECT_FALSE(a.AddEffect(e));
    EXPECT_FALSE(b.AddEffectFirst(e));
    EXPECT_FALSE(b.AddEffectByPriority(e));
    // No effect in b is named "x", but that is not the ground for the refusal: InsertModes shows
    // that an unknown name still inserts. The owner that e already has is what counts.
    EXPECT_FALSE(b.AddEffectBefore(e, "x"));
    EXPECT_EQ(a.GetEffectCount(), 1u);
    EXPECT_EQ(b.GetEffectCount(), 0u);

    // Refused by OnAttach: not listed, and never attachable again anywhere.
    EffectPtr refused(new CProbeEffect(j, "r", 0, false));
    EXPECT_FALSE(b.AddEffect(refused));
    EXPECT_EQ(b.GetEffectCount(), 0u);
    // The link to b is set although b does not list the effect, so a non-null GetOwner() does not
    // prove that an effect is in a list.
    EXPECT_EQ(refused->GetOwner(), &b);
    EXPECT_FALSE(a.AddEffect(refused));
    // Eight attempts leave two entries: the null one and the repeated ones were turned down before
    // OnAttach was called.
    EXPECT_EQ(Join(j), "attach e, attach r");

    // Removed, the effect is out for good: its link is cleared, and only
    // effects in the list can be removed.
    EXPECT_TRUE(a.RemoveEffect(e.get()));
    EXPECT_EQ(e->GetOwner(), nullptr);
    EXPECT_FALSE(a.RemoveEffect(e.get()));
    EXPECT_FALSE(b.RemoveEffect(refused.get()));
}

TEST(EffectOwner, InsertModes)
{
    Journal j;
    // One row: add fills a new owner, and order is the resulting list as Order() prints it, names
    // separated by spaces.
    struct Case
    {
        const char* what;
        std::function<void(CProbeOwner&)> add;
        const char* order;
    };
    auto add = [&j](CProbeOwner& o, const char* name, int priority) {
        return o.AddEffectByPriority(EffectPtr(new CProbeEffect(j, name, priority)));
    };
    // Priorities ascend, and an equal one goes in front of those already there: 5a gives "5a",
    // then 1 gives "1 5a", then 5b stops before 5a and gives "1 5b 5a". The lambdas hold j and the
    // helper by reference, so both must outlive the table.
    const Case cases[] = {
        {"priorities 5, 1, 5", [&](CProbeOwner& o) { add(o, "5a", 5); add(o, "1", 1); add(o, "5b", 5); }, "1 5b 5a"},
        {"priority larger than all", [&](CProbeOwner& o) { add(o, "1", 1); add(o, "9", 9); }, "1 9"},
        {"front", [&](CProbeOwner& o) {
             o.AddEffect(EffectPtr(new CProbeEffect(j, "a")));
             o.AddEffectFirst(EffectPtr(new CProbeEffect(j, "b")));
         }, "b a"},
        {"before the first of a name", [&](CProbeOwner& o) {
             // Two effects share the name, so stopping at the first "x" ("a new x b x") can be
             // told from stopping at the last ("a x b new x").
             for (const char* n : {"a", "x", "b", "x"})
                 o.AddEffect(EffectPtr(new CProbeEffect(j, n)));
             o.AddEffectBefore(EffectPtr(new CProbeEffect(j, "new")), "x");
         }, "a new x b x"},
        {"before a name nobody has", [&](CProbeOwner& o) {
             o.AddEffect(EffectPtr(new CProbeEffect(j, "a")));
             // With no match the effect is appended rather than refused; "a" is there first so
             // that the end of the list can be told from its front.
             o.AddEffectBefore(EffectPtr(new CProbeEffect(j, "new")), "zzz");
         }, "a new"},
    };
    for (const Case& c : cases)
    {
        CProbeOwner o(j);
        c.add(o);
        EXPECT_EQ(o.Order(), c.order) << c.what;
    }
}

TEST(EffectOwner, FindEffectIgnoresEmptyNames)
{
    Journal j;
    CProbeOwner o(j);
    // This effect really has the empty name, so the null result below means that an empty search
    // matches nothing, not that there was nothing to match.
    o.AddEffect(EffectPtr(new CProbeEffect(j, "")));
    EffectPtr first(new CProbeEffect(j, "n"));
    o.AddEffect(first);
    o.AddEffect(EffectPtr(new CProbeEffect(j, "n")));
    EXPECT_EQ(o.FindEffect(""), nullptr);
    EXPECT_EQ(o.FindEffect("n"), first.get());
    EXPECT_EQ(o.FindEffect("m"), nullptr);
}

TEST(EffectOwner, FinishedEffectLeavesBeforeLaterEffectsUpdate)
{
    Journal j;
    CProbeOwner o(j);
    // The flag is set before the list takes over. No other reference is kept, so the pointer must
    // not be used once the second update has detached the effect.
    auto* a = new CProbeEffect(j, "a");
    a->FinishInUpdate = true;
    o.AddEffect(EffectPtr(a));
    o.AddEffect(EffectPtr(new CProbeEffect(j, "b")));
    // Drops the attach entries, so that the expected text holds the walks alone.
    j.clear();

    o.Update();
    // Finishing in its own update, it stays attached and is drawn this frame.
    o.Render(nullptr);
    EXPECT_EQ(Join(j), "owner update, update a, update b, pre a, pre b, draw, post a, post b");
    j.clear();
    // The second walk does not update a again; it detaches it, and does so before b gets its turn.
    o.Update();
    EXPECT_EQ(Join(j), "owner update, detach a, update b");
    EXPECT_EQ(o.Order(), "b");
}

/// Appends a probe to its owner from its first update.
class CSpawningEffect : public CProbeEffect
{
public:
    CSpawningEffect(Journal& j, const std::string& name) : CProbeEffect(j, name), m_J(j) {}
    void Update() override
    {
        // The base call comes first so that "update parent" is in the journal before "attach
        // child".
        CProbeEffect::Update();
        if (!m_Spawned)
            GetOwner()->AddEffect(EffectPtr(new CProbeEffect(m_J, "child")));
        m_Spawned = true;
    }

private:
    Journal& m_J;
    // Limits the effect to one child; without it each later update would append another.
    bool m_Spawned = false;
};

TEST(EffectOwner, EffectsAppendedDuringTheWalkRunInTheSameWalk)
{
    Journal j;
    CProbeOwner o(j);
    o.AddEffect(EffectPtr(new CSpawningEffect(j, "parent")));
    j.clear();
    o.Update();
    // The walk reaches what was added behind its position. An effect whose child appends a further
    // child in the same way would therefore keep a single update going without end.
    EXPECT_EQ(Join(j), "owner update, update parent, attach child, update child");
}

TEST(EffectOwner, AnEffectMayRemoveEffectsFromItsOwnUpdate)
{
    using Takes = CRemovingEffect::Takes;
    struct Case
    {
        Takes takes;
        const char* walk;
        const char* left;
    };
    // The remover stands between a and b, so the rows cover a removal at the walk's position,
    // behind it and ahead of it. An effect taken out before its turn is not updated: b is missing
    // from the last two walks.
    for (const Case& c : {
             Case{Takes::Itself, "owner update, update a, update remover, detach remover, back in remover, update b",
                  "a b"},
             Case{Takes::Other, "owner update, update a, update remover, detach b, back in remover", "a remover"},
             Case{Takes::Everything,
                  "owner update, update a, update remover, detach a, detach remover, detach b, back in remover", ""},
         })
    {
        Journal j;
        CProbeOwner o(j);
        o.AddEffect(EffectPtr(new CProbeEffect(j, "a")));
        // Taking itself out drops that reference while its Update is still running. "back in
        // remover" is logged after the detach, so something has to keep the object alive until the
        // call returns.
        o.AddEffect(EffectPtr(new CRemovingEffect(j, c.takes))); // the list holds the only reference
        o.AddEffect(EffectPtr(new CProbeEffect(j, "b")));
        j.clear();
        o.Update();
        EXPECT_EQ(Join(j), c.walk);
        EXPECT_EQ(o.Order(), c.left);
        j.clear();
        // Only the first entry is compared, because what follows depends on who is left in each
        // case.
        o.Update(); // the next walk sees a sound list
        EXPECT_EQ(j.front(), "owner update");
    }
}

// The other walks over the list are as safe as the update: an effect may take
// itself, another effect or every effect out from its render hooks and from
// its owner-destroyed notification; the walk goes on with the effects still
// listed and the next walk finds a sound list.
TEST(EffectOwner, AnEffectMayRemoveEffectsFromItsRenderHooksAndItsOwnersDeath)
{
    using Takes = CRemovingEffect::Takes;
    using In = CRemovingEffect::In;
    struct Case
    {
        In in;
        Takes takes;
        const char* walk;
        const char* left;
    };
    // A render runs all the pre hooks, then the draw, then all the post hooks, and each pass goes
    // by the list as it is by then. A remover gone in PreRender thus gets no "post remover", and
    // with the list emptied there the owner still draws. The owner-destroyed walk detaches nobody
    // by itself: in its first row a and b stay listed.
    const Case cases[] = {
        {In::PreRender, Takes::Itself,
         "pre a, pre remover, detach remover, back in remover, pre b, draw, post a, post b", "a b"},
        {In::PreRender, Takes::Other, "pre a, pre remover, detach b, back in remover, draw, post a, post remover",
         "a remover"},
        {In::PreRender, Takes::Everything,
         "pre a, pre remover, detach a, detach remover, detach b, back in remover, draw", ""},
        {In::PostRender, Takes::Itself,
         "pre a, pre remover, pre b, draw, post a, post remover, detach remover, back in remover, post b", "a b"},
        {In::PostRender, Takes::Other, "pre a, pre remover, pre b, draw, post a, post remover, detach b, back in remover",
         "a remover"},
        {In::PostRender, Takes::Everything,
         "pre a, pre remover, pre b, draw, post a, post remover, detach a, detach remover, detach b, back in remover",
         ""},
        {In::OwnerDestroyed, Takes::Itself,
         "destroyed a, destroyed remover, detach remover, back in remover, destroyed b", "a b"},
        {In::OwnerDestroyed, Takes::Other, "destroyed a, destroyed remover, detach b, back in remover", "a remover"},
        {In::OwnerDestroyed, Takes::Everything,
         "destroyed a, destroyed remover, detach a, detach remover, detach b, back in remover", ""},
    };
    for (const Case& c : cases)
    {
        const std::string what = c.walk;
        Journal j;
        CProbeOwner o(j);
        o.AddEffect(EffectPtr(new CProbeEffect(j, "a")));
        o.AddEffect(EffectPtr(new CRemovingEffect(j, c.takes, c.in))); // the list holds the only reference
        o.AddEffect(EffectPtr(new CProbeEffect(j, "b")));
        j.clear();
        if (c.in == In::OwnerDestroyed)
            o.NotifyOwnerDestroyed();
        else
            o.Render(nullptr);
        EXPECT_EQ(Join(j), c.walk);
        EXPECT_EQ(o.Order(), c.left) << what;
        j.clear();
        o.Update(); // the next walk sees a sound list
        EXPECT_EQ(j.front(), "owner update") << what;
    }
}

// A walk started from inside another (an effect's update makes its owner die)
// that clears the list, or takes out the effect the outer walk stands on,
// leaves the outer walk on a sound position.
TEST(EffectOwner, AWalkInsideAnotherMovesBoth)
{
    using Takes = CRemovingEffect::Takes;
    using In = CRemovingEffect::In;
    /// Tells its owner it is dying from its own update.
    class CDyingOwnerEffect : public CProbeEffect
    {
    public:
        using CProbeEffect::CProbeEffect;
        // The notification walks the same list while the update walk still stands on this effect,
        // so two positions are live at once.
        void Update() override
        {
            CProbeEffect::Update();
            GetOwner()->NotifyOwnerDestroyed();
        }
    };
    for (Takes takes : {Takes::Other, Takes::Everything})
    {
        Journal j;
        CProbeOwner o(j);
        o.AddEffect(EffectPtr(new CDyingOwnerEffect(j, "dying")));
        // The last argument names the effect that Takes::Other removes. Here it is the one whose
        // Update is still on the stack, and the list held its only reference.
        o.AddEffect(EffectPtr(new CRemovingEffect(j, takes, In::OwnerDestroyed, "dying")));
        o.AddEffect(EffectPtr(new CProbeEffect(j, "b")));
        j.clear();
        o.Update();
        if (takes == Takes::Other)
        {
            // The inner walk runs to its end first, which is why "destroyed b" comes before
            // "update remover". The outer walk then goes on with the effect after the removed one,
            // skipping none and repeating none.
            EXPECT_EQ(Join(j), "owner update, update dying, destroyed dying, destroyed remover, detach dying, "
                               "back in remover, destroyed b, update remover, update b");
            EXPECT_EQ(o.Order(), "remover b");
        }
        else
        {
            // With the list emptied both walks end: b is not notified, and neither remover nor b
            // is updated.
            EXPECT_EQ(Join(j), "owner update, update dying, destroyed dying, destroyed remover, detach dying, "
                               "detach remover, detach b, back in remover");
            EXPECT_EQ(o.Order(), "");
        }
    }
}

TEST(EffectOwner, WaysOutCallOnDetachOnce)
{
    Journal j;
    {
        auto o = boost::intrusive_ptr<CProbeOwner>(new CProbeOwner(j));
        // This reference outlives the owner, so the link can be read after the destruction; left
        // uncleared, it would point at a dead owner.
        EffectPtr kept(new CProbeEffect(j, "kept"));
        o->AddEffect(kept);
        o->AddEffect(EffectPtr(new CProbeEffect(j, "dropped")));
        // The notification alone detaches nobody, so both effects are still there for the
        // destructor to detach.
        o->NotifyOwnerDestroyed();
        EXPECT_EQ(o->GetEffectCount(), 2u);
        j.clear();
        o.reset(); // the owner's destruction detaches
        EXPECT_EQ(Join(j), "detach kept, detach dropped");
        EXPECT_EQ(kept->GetOwner(), nullptr);
    }
    j.clear();
    CProbeOwner o(j);
    EffectPtr a(new CProbeEffect(j, "a"));
    o.AddEffect(a);
    o.ClearEffects();
    // The second call finds an empty list and adds no further "detach a".
    o.ClearEffects();
    EXPECT_EQ(Join(j), "attach a, detach a");
    EXPECT_EQ(a->GetOwner(), nullptr);
}

TEST(EffectOwner, FinishOwnerEffectsSparesItsOwnName)
{
    Journal j;
    CProbeOwner o(j);
    for (const char* n : {"fire", "ice", "air"})
        o.AddEffect(EffectPtr(new CProbeEffect(j, n)));
    EffectPtr twin(new CProbeEffect(j, "ice"));
    o.AddEffect(twin);
    // "stone" matches no listed effect and is passed over, while "air" is listed but not in the
    // family. The array carries no length, so the count in the call has to follow any change here.
    static const char* const family[] = {"fire", "ice", "stone"};
    // Sparing goes by name and not by object: the first "ice" is a different effect from twin and
    // is left alone too.
    twin->FinishOwnerEffects(family, 3);
    // Finishing only marks the effect. It is still listed, otherwise FindEffect would return null
    // here.
    EXPECT_TRUE(o.FindEffect("fire")->IsFinished());
    EXPECT_FALSE(o.FindEffect("ice")->IsFinished());
    EXPECT_FALSE(o.FindEffect("air")->IsFinished());
    EXPECT_FALSE(twin->IsFinished());
}

/// Moves the drawing, then the owner's drawing fails.
class CThrowingOwner : public CProbeOwner
{
public:
    using CProbeOwner::CProbeOwner;
    // Throws after the pre hooks have run, so the matrix is already moved at that point.
    void Draw(qv::graphics::CRenderer*) override { throw std::runtime_error("draw failed"); }
};

class CMovingEffect : public kd::CEffect
{
public:
    CMovingEffect() : CEffect("move") {}
    // Moves the matrix and overrides no hook that would take the move back, which leaves the
    // restoring to the owner's render pass.
    void PreRender(qv::graphics::CRenderer* r) override { r->ApplyMatrix(qv::misc::MatrixTranslation(5, 7)); }
    void PreRenderShadow(qv::graphics::CRenderer* r) override { PreRender(r); }
};

TEST(EffectOwner, RenderPassesPopWhatTheyPushed)
{
    gametest::RecordingRenderer r;
    Journal j;
    CProbeOwner o(j);
    o.AddEffect(EffectPtr(new CMovingEffect));
    o.AddEffect(EffectPtr(new CProbeEffect(j, "p")));
    const qv::misc::FloatMatrix before = r->GetMatrix();
    o.RenderShadow(r.get());
    EXPECT_EQ(r->GetMatrix(), before);
    o.Render(r.get());
    EXPECT_EQ(r->GetMatrix(), before);
    // The moving effect is not a probe and logs nothing, so only p and the owner appear. The
    // shadow pass has hooks of its own, with the same order around the drawing.
    EXPECT_EQ(Join(j), "attach p, preshadow p, shadow, postshadow p, pre p, draw, post p");

    CThrowingOwner t(j);
    t.AddEffect(EffectPtr(new CMovingEffect));
    // The exception reaches the caller and the matrix is still restored, so the pop must also
    // happen on the way out through a throw.
    EXPECT_THROW(t.Render(r.get()), std::runtime_error);
    EXPECT_EQ(r->GetMatrix(), before);
}

} // namespace
