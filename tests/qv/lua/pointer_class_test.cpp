// The pointer classes of counted classes: a small counted hierarchy (a base,
// a derived class) with their pointer classes and functions that store, take
// and return intrusive pointers, driven from Lua.
#include "qv/lua/PointerClass.h"

#include "bind_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qvbind;

namespace {

int g_Alive = 0;

class Effect : public qv::misc::CRefCountedObj
{
public:
    Effect() { ++g_Alive; }
    ~Effect() override { --g_Alive; }
    virtual const char* Kind() const { return "effect"; }
    uint32_t Count() const { return GetRefCount(); }
    int power = 1;
};

class Blast : public Effect
{
public:
    const char* Kind() const override { return "blast"; }
};

typedef boost::intrusive_ptr<Effect> EffectPtr;
typedef boost::intrusive_ptr<Blast> BlastPtr;

std::vector<EffectPtr> g_Stored;
// The pointer at argument 2, so adoption has to find the right argument.
int Store(int slot, EffectPtr effect)
{
    g_Stored.push_back(effect);
    return slot;
}
const char* KindOf(const Effect& e) { return e.Kind(); }
EffectPtr Nothing() { return EffectPtr(); }
EffectPtr First() { return g_Stored.empty() ? EffectPtr() : g_Stored.front(); }

void DeclareEffects()
{
    i::Namespace* ns = NewNamespace("fx");
    i::CCl<Effect>* effect = Class<Effect>("Effect");
    effect->Constructor<>().Method("Kind", &Effect::Kind).Method("Count", &Effect::Count).Member("power", &Effect::power).Constant("Slot", 3);
    i::CCl<Blast>* blast = Class<Blast>("Blast");
    blast->Constructor<>().Base<Effect>();
    AddClass(ns, effect);
    AddClass(ns, qv::lua::DeclarePointerClass<Effect>("EffectPtrT"));
    AddClass(ns, blast);
    AddClass(ns, qv::lua::DeclarePointerClass<Blast>("BlastPtrT"));
    AddFunction(ns, Function("Store", &Store));
    AddFunction(ns, Function("KindOf", &KindOf));
    AddFunction(ns, Function("Nothing", &Nothing));
    AddFunction(ns, Function("First", &First));
    CHost::GetDeclaringHost()->Insert(ns);
}

class PointerClass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_T.Declare(&DeclareEffects);
        m_Before = g_Alive;
    }
    void TearDown() override
    {
        g_Stored.clear();
        m_T.Exec("for k in pairs(_G) do if k:match('^v_') then _G[k] = nil end end");
        m_T.Collect();
        EXPECT_EQ(m_Before, g_Alive); // nothing leaked, nothing lost
    }
    std::string Run(const std::string& code) { return m_T.Exec(code); }
    BindTestHost m_T;
    int m_Before = 0;
};

} // namespace

TEST_F(PointerClass, HoldsReachesAndSwaps)
{
    EXPECT_EQ("", Run("v_e = fx.Effect() v_p = fx.EffectPtrT(v_e)\n"
                      "assert(v_p.get().Kind() == 'effect' and v_p.Kind() == 'effect')\n"
                      "assert(v_p.power == 1 and v_p.Slot == 3 and fx.EffectPtrT.Slot == nil)\n"
                      "v_p.power = 4 assert(v_e.power == 4)\n"
                      "collectgarbage() assert(v_e.Count() == 2 and __get_typeex(v_p) == 'fx.EffectPtrT owned')\n"
                      "local empty = fx.EffectPtrT(nil) assert(empty.get() == nil)\n"
                      "v_p.swap(empty) assert(v_p.get() == nil and empty.Kind() == 'effect')\n"
                      "collectgarbage() assert(v_e.Count() == 2)"));
    // A counted-pointer result is an object even when it holds nothing.
    EXPECT_EQ("", Run("local n = fx.Nothing() assert(n ~= nil and n.get() == nil)"));
}

TEST_F(PointerClass, AnEmptyPointerIsNeverCalledThrough)
{
    const std::string refused = "Attempt to use a null fx.Effect reached through fx.EffectPtrT.\n";
    struct Case
    {
        const char* code;
        std::string expected;
    };
    const Case cases[] = {
        {"fx.Nothing().Kind()", refused},
        {"local x = fx.Nothing().power", refused},
        {"fx.Nothing().power = 2", refused},
        {"fx.KindOf(fx.Nothing())", refused},
        {"assert(fx.Nothing().get() == nil)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Run(c.code)) << c.code;
}

TEST_F(PointerClass, ElementsLiveOnTheirCountOnce)
{
    // Wrapped implicitly at argument 2: the engine keeps its reference after Lua dropped the element.
    EXPECT_EQ("", Run("assert(fx.Store(7, fx.Effect()) == 7)"));
    m_T.Collect();
    ASSERT_EQ(1u, g_Stored.size());
    EXPECT_EQ(1u, g_Stored[0]->GetRefCount());
    // A derived pointer object where a base pointer is expected: a temporary base pointer, its own reference.
    EXPECT_EQ("", Run("v_b = fx.BlastPtrT(fx.Blast()) collectgarbage() assert(fx.Store(1, v_b) == 1) assert(v_b.Count() == 2)\n"
                      "assert(fx.KindOf(v_b) == 'blast')"));
    EXPECT_EQ("", Run("assert(__get_typeex(v_b) == 'fx.BlastPtrT owned')"));
    // The engine's pointer comes back as a pointer object holding one more reference.
    EXPECT_EQ("", Run("v_f = fx.First() assert(v_f.Count() == 2 and v_f.Kind() == 'effect')"));
    g_Stored.clear();
    m_T.Collect();
    EXPECT_EQ(m_Before + 2, g_Alive); // v_b and v_f still hold theirs
}

TEST_F(PointerClass, APointerObjectGivenToAPointerStaysOwned)
{
    // Adoption takes the element, never the pointer object: the first pointer's
    // reference is released when it is collected, so the effect does not leak.
    EXPECT_EQ("", Run("local e = fx.Effect() local p = fx.EffectPtrT(e) local q = fx.EffectPtrT(p)\n"
                      "assert(__get_typeex(p) == 'fx.EffectPtrT owned') assert(q.Count() == 3)"));
    EXPECT_EQ("", Run("local b = fx.BlastPtrT(fx.Blast()) local e = fx.EffectPtrT(b) assert(e.Kind() == 'blast')"));
    m_T.Collect();
    EXPECT_EQ(m_Before, g_Alive);
}
