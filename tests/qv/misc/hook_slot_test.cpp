// The slot holding a module's installed interface implementation: nesting of
// installs, and a destroyed implementation never being called.
#include <gtest/gtest.h>

#include <memory>

#include "qv/misc/HookSlot.h"

namespace {

struct Hooks;
// Defined ahead of the full type because the destructor of Hooks refers to it.
qv::misc::CHookSlot<Hooks> g_Slot;

struct Hooks
{
    explicit Hooks(int answer) : Answer(answer) {}
    // Clears the slot if it still points here, so that no later call reaches a destroyed object.
    ~Hooks() { g_Slot.Forget(this); }
    int Answer;
};

int Ask()
{
    // Built on first use, hence after g_Slot, and so destroyed before it; its destructor can still
    // use the slot.
    static Hooks defaults(0);
    return g_Slot.Get(defaults).Answer;
}

} // namespace

TEST(HookSlot, InstallsNestAndRestore)
{
    Hooks outer(1), inner(2);
    EXPECT_EQ(Ask(), 0) << "the default";
    // Install hands back the previous entry, or null if there was none. Passing that value to
    // Install again is what undoes a nested install.
    EXPECT_EQ(g_Slot.Install(&outer), nullptr);
    EXPECT_EQ(Ask(), 1);
    Hooks* before = g_Slot.Install(&inner);
    EXPECT_EQ(before, &outer);
    EXPECT_EQ(Ask(), 2);
    EXPECT_EQ(g_Slot.Install(before), &inner);
    EXPECT_EQ(Ask(), 1);
    g_Slot.Forget(&inner);
    EXPECT_EQ(Ask(), 1) << "forgetting one that is not installed changes nothing";
    EXPECT_EQ(g_Slot.Install(nullptr), &outer);
    EXPECT_EQ(Ask(), 0);
}

TEST(HookSlot, ADestroyedImplementationIsNeverCalled)
{
    auto temporary = std::make_unique<Hooks>(7);
    g_Slot.Install(temporary.get());
    EXPECT_EQ(Ask(), 7);
    temporary.reset();
    EXPECT_EQ(Ask(), 0) << "back to the default, not into freed memory";
}
