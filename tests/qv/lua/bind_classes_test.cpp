// Bound classes: a toy hierarchy (a base with a virtual method, a derived
// class, a value class built implicitly, a counted class and its smart
// pointer) published into a test host and driven from Lua.
#include "bind_test_support.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace qvbind;

namespace {

std::vector<std::string> g_Log;
int g_Animals = 0;
int g_AnimalDeletes = 0;
int g_Widgets = 0;

class Animal
{
public:
    Animal() : m_Name("nobody") { ++g_Animals; }
    explicit Animal(const char* name) : m_Name(name) { ++g_Animals; }
    Animal(const Animal& o) : legs(o.legs), m_Name(o.m_Name) { ++g_Animals; }
    virtual ~Animal()
    {
        --g_Animals;
        ++g_AnimalDeletes;
    }
    virtual const char* Speak() const { return "..."; }
    const char* Name() const { return m_Name.c_str(); }
    void Rename(const char* name) { m_Name = name; }
    const char* Feed(int) { return "int"; }
    const char* Feed(bool) { return "bool"; }
    const char* Look() { return "non-const"; }
    const char* Look() const { return "const"; }
    Animal& Self() { return *this; }
    int legs = 4;
    int Hidden = 5; // a member hidden by the method of the same name below
    int HiddenMethod() const { return 6; }

private:
    std::string m_Name;
};

class Dog : public Animal
{
public:
    explicit Dog(const char* name) : Animal(name) {}
    const char* Speak() const override { return "woof"; }
    const char* Fetch() { return "fetched"; }
};

class Tag
{
public:
    explicit Tag(const char* text) : m_Text(text) { g_Log.push_back("+" + m_Text); }
    Tag(const Tag& o) : m_Text(o.m_Text) { g_Log.push_back("+copy " + m_Text); }
    ~Tag() { g_Log.push_back("~" + m_Text); }
    std::string m_Text;
};

class Widget : public qv::misc::CRefCountedObj
{
public:
    Widget() { ++g_Widgets; }
    ~Widget() override { --g_Widgets; }
    int Ping() const { return 7; }
    uint32_t Count() const { return GetRefCount(); }
};
typedef boost::intrusive_ptr<Widget> WidgetPtr;

WidgetPtr g_Kept;
void Keep(const WidgetPtr& p) { g_Kept = p; }

struct Pos
{
    int X = 0;
    int Get() const { return X; }
};
struct Box
{
    Pos pos;
};
// Takes over an animal (the adopting constructor makes Lua give it up).
struct Keeper
{
    explicit Keeper(Animal* a) : kept(a) {}
    std::unique_ptr<Animal> kept;
};

int KeeperLegs(int add, const Keeper& k) { return k.kept->legs + add; }
// Takes over the animal at its second parameter.
struct Pen
{
    Pen(const char* label, Animal* a) : kept(a) { (void)label; }
    std::unique_ptr<Animal> kept;
};

// A brick that can die while scripts hold handles to it; a handle finds its
// brick again at every use (null once the brick is gone).
struct Brick
{
    std::string id;
    int hp = 3;
    const char* GetId() const { return id.c_str(); }
    void Hit() { --hp; }
};
std::vector<std::unique_ptr<Brick>> g_Bricks;
int g_Checks = 0;
struct Handle
{
    const Brick* brick = nullptr;
    Brick* Resolve() const
    {
        ++g_Checks;
        for (auto& b : g_Bricks)
            if (b.get() == brick)
                return b.get();
        return nullptr;
    }
};
Handle MakeHandle(const char* id)
{
    g_Bricks.push_back(std::unique_ptr<Brick>(new Brick{id}));
    return Handle{g_Bricks.back().get()};
}
void KillBricks() { g_Bricks.clear(); }
const char* BrickId(const Brick& b) { return b.GetId(); }
const char* MaybeBrickId(const Brick* b) { return b ? b->GetId() : "none"; }

Animal g_Borrowed("borrowed");
Dog g_Rex("rex");
Animal& Borrowed() { return g_Borrowed; }
const Animal& ConstBorrowed() { return g_Borrowed; }
Animal* RexAsAnimal() { return &g_Rex; }
Animal* NoAnimal() { return nullptr; }
const char* Label(const Tag& a, const Tag& b)
{
    g_Log.push_back("call " + a.m_Text + b.m_Text);
    return "labelled";
}
Tag MakeTag(const char* text) { return Tag(text); }
int LegsPlus(const Animal& a, int n) { return a.legs + n; }
const char* Describe(Animal* a) { return a ? a->Name() : "none"; }

void DeclareZoo()
{
    i::Namespace* zoo = NewNamespace("zoo");
    i::CCl<Animal>* animal = Class<Animal>("Animal");
    animal->Constructor<>()
        .Constructor<const char*>()
        .Constructor<const Animal&>()
        .Method("Speak", &Animal::Speak)
        .Method("Name", &Animal::Name)
        .Method("Rename", &Animal::Rename)
        .Method("Feed", static_cast<const char* (Animal::*)(int)>(&Animal::Feed))
        .Method("Feed", static_cast<const char* (Animal::*)(bool)>(&Animal::Feed))
        .Method("Look", static_cast<const char* (Animal::*)()>(&Animal::Look))
        .Method("Look", static_cast<const char* (Animal::*)() const>(&Animal::Look))
        .Method("Self", &Animal::Self)
        .Method("Hidden", &Animal::HiddenMethod)
        .Method("LegsPlus", &LegsPlus)
        .Member("legs", &Animal::legs)
        .Member("Hidden", &Animal::Hidden)
        .Constant("Kingdom", 1)
        .Constant("Shared", 10)
        .Operator(9, HostNew<i::MC<Animal, true, const char*>>("__tostring", &Animal::Name, nullptr, true));
    i::CCl<Dog>* dog = Class<Dog>("Dog");
    dog->Constructor<const char*>().Base<Animal>().Method("Fetch", &Dog::Fetch).Constant("Shared", 20);
    i::CCl<Tag>* tag = Class<Tag>("Tag");
    tag->Constructor<const char*>();
    i::CCl<Widget>* widget = Class<Widget>("Widget");
    widget->Constructor<>().Method("Ping", &Widget::Ping).Method("Count", &Widget::Count);
    i::CCl<WidgetPtr>* ptr = Class<WidgetPtr>("WidgetPtr");
    ptr->Constructor<Widget*>(Adopt(1)).ConvertsTo<Widget>();
    i::CCl<Pos>* pos = Class<Pos>("Pos");
    pos->Member("X", &Pos::X).Method("Get", &Pos::Get);
    i::CCl<Box>* box = Class<Box>("Box");
    box->Constructor<>().Member("pos", &Box::pos);
    i::CCl<Keeper>* keeper = Class<Keeper>("Keeper");
    keeper->Constructor<Animal*>(Adopt(1));
    i::CCl<Brick>* brick = Class<Brick>("Brick");
    brick->Method("GetId", &Brick::GetId).Method("Hit", &Brick::Hit).Member("hp", &Brick::hp);
    i::CCl<Handle>* handle = Class<Handle>("Handle");
    handle->ConvertsTo<Brick>(&Handle::Resolve);
    i::CCl<Pen>* pen = Class<Pen>("Pen");
    pen->Constructor<const char*, Animal*>(Adopt(2));
    AddClass(zoo, pen);
    AddClass(zoo, brick);
    AddClass(zoo, handle);
    AddFunction(zoo, Function("MakeHandle", &MakeHandle));
    AddFunction(zoo, Function("KillBricks", &KillBricks));
    AddFunction(zoo, Function("BrickId", &BrickId));
    AddFunction(zoo, Function("MaybeBrickId", &MaybeBrickId));
    AddFunction(zoo, Function("KeeperLegs", &KeeperLegs));
    AddClass(zoo, pos);
    AddClass(zoo, box);
    AddClass(zoo, keeper);
    AddClass(zoo, animal); // bases before derived classes
    AddClass(zoo, dog);
    AddClass(zoo, tag);
    AddClass(zoo, widget);
    AddClass(zoo, ptr);
    AddFunction(zoo, Function("Borrowed", &Borrowed));
    AddFunction(zoo, Function("ConstBorrowed", &ConstBorrowed));
    AddFunction(zoo, Function("RexAsAnimal", &RexAsAnimal));
    AddFunction(zoo, Function("NoAnimal", &NoAnimal));
    AddFunction(zoo, Function("Label", &Label));
    AddFunction(zoo, Function("MakeTag", &MakeTag));
    AddFunction(zoo, Function("Describe", &Describe));
    AddFunction(zoo, Function("Keep", &Keep));
    CHost::GetDeclaringHost()->Insert(zoo);
}

class BindClasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Log.clear();
        m_T.Declare(&DeclareZoo);
        m_Animals = g_Animals;
        m_Deletes = g_AnimalDeletes;
    }
    std::string Run(const std::string& code) { return m_T.Exec(code); }
    BindTestHost m_T;
    int m_Animals = 0;
    int m_Deletes = 0;
};

} // namespace

TEST_F(BindClasses, DotSyntaxCallsAndOverrides)
{
    EXPECT_EQ("", Run("local a = zoo.Animal('ann') assert(a.Name() == 'ann') assert(a.Speak() == '...')"));
    EXPECT_EQ("", Run("local d = zoo.Dog('dot') assert(d.Speak() == 'woof') assert(d.Name() == 'dot') assert(d.Fetch() == 'fetched')"));
    // The base's method over a virtual member runs the object's override, also through a base pointer.
    EXPECT_EQ("", Run("local r = zoo.RexAsAnimal() assert(__get_type(r) == 'zoo.Animal') assert(r.Speak() == 'woof')"));
    EXPECT_EQ("", Run("local a = zoo.Animal('x') a.Rename('y') assert(a.Name() == 'y') assert(tostring(a) == 'y')"));
    // The colon form passes the object once more: no overload takes it.
    EXPECT_NE("", Run("local a = zoo.Animal('x') a:Name()"));
    EXPECT_EQ("", Run("local a = zoo.Animal() assert(a.LegsPlus(2) == 6)"));
    EXPECT_EQ("", Run("local a = zoo.Animal() assert(a.Self().Name() == 'nobody')"));
}

TEST_F(BindClasses, OverloadsByCostAndConstness)
{
    EXPECT_EQ("", Run("local a = zoo.Animal() assert(a.Feed(1) == 'int') assert(a.Feed(true) == 'bool')"));
    // On a non-const object the non-const overload wins (1 against 2); a const object takes the const one.
    EXPECT_EQ("", Run("local a = zoo.Animal() assert(a.Look() == 'non-const') assert(__const(a).Look() == 'const')"));
    EXPECT_EQ("Can't match method to call 'zoo.Animal.Feed', candidates are:\n"
              "Feed(int)\nFeed(bool)\n"
              "Parameters are:\n* string\n"
              "Caused by: no one can be used.\n",
              Run("zoo.Animal().Feed('x')"));
}

TEST_F(BindClasses, ConstObjectRefusesNonConstMethod)
{
    EXPECT_EQ("Can't match method to call 'zoo.Animal.Rename const', candidates are:\n"
              "Rename(const char*)\n"
              "Parameters are:\n* string\n"
              "Caused by: no one can be used.\n",
              Run("local c = zoo.ConstBorrowed() c.Rename('x')"));
    EXPECT_STREQ("borrowed", g_Borrowed.Name());
    EXPECT_EQ("", Run("local c = zoo.ConstBorrowed() assert(c.Name() == 'borrowed') assert(__get_typeex(c) == 'zoo.Animal const')"));
    EXPECT_EQ("MetaOperatorNewIndex: can't assign a value to a member 'legs' of a const object.\n",
              Run("zoo.ConstBorrowed().legs = 1"));
    EXPECT_EQ(4, g_Borrowed.legs);
}

TEST_F(BindClasses, MembersConstantsAndUnknownSymbols)
{
    EXPECT_EQ("", Run("local a = zoo.Animal() a.legs = 3 assert(a.legs == 3) a.legs = true assert(a.legs == 1)"));
    EXPECT_EQ("MemberClass::PerformNewIndexOperator: can't convert a variable to assign.\n", Run("zoo.Animal().legs = 'x'"));
    // A method hides a member of the same name.
    EXPECT_EQ("", Run("local a = zoo.Animal() assert(type(a.Hidden) == 'function') assert(a.Hidden() == 6)"));
    // Constants through objects: the derived one first; in the class table the base's overwrites it.
    EXPECT_EQ("", Run("local d = zoo.Dog('d') assert(d.Shared == 20 and d.Kingdom == 1 and d.legs == 4)"));
    EXPECT_EQ("", Run("assert(zoo.Dog.Shared == 10 and zoo.Animal.Kingdom == 1)"));
    EXPECT_EQ("MetaOperatorIndex: error - unknown symbol nothing.\n", Run("local x = zoo.Animal().nothing"));
    EXPECT_EQ("MetaOperatorIndex: panic - currently supports only string indexes.\n", Run("local x = zoo.Animal()[1]"));
    EXPECT_EQ("MetaOperatorIndex: error - unknown symbol nothing.\n", Run("zoo.Animal().nothing = 1"));
}

TEST_F(BindClasses, ConstructorsAndTheirReports)
{
    EXPECT_EQ("", Run("local a = zoo.Animal(zoo.Animal('copy')) assert(a.Name() == 'copy')"));
    EXPECT_EQ("Can't match constructor to create zoo.Animal, candidates are:\n"
              "zoo.Animal()\nzoo.Animal(const char*)\nzoo.Animal(const zoo.Animal&)\n"
              "Parameters are:\n* number\n* number\n"
              "Caused by: no one can be used.",
              Run("zoo.Animal(1, 2)"));
}

TEST_F(BindClasses, TemporariesAreDestroyedAfterTheCallInReverseOrder)
{
    EXPECT_EQ("", Run("assert(zoo.Label('a', 'b') == 'labelled')"));
    std::vector<std::string> expected = {"+a", "+b", "call ab", "~b", "~a"};
    EXPECT_EQ(expected, g_Log);
    EXPECT_EQ(0u, m_T.Host().GetImplicitCreatedStackSize());
    // An object of the class itself is used as it is, nothing is built.
    g_Log.clear();
    EXPECT_EQ("", Run("local t = zoo.Tag('t') zoo.Label(t, t)"));
    expected = {"+t", "call tt"};
    EXPECT_EQ(expected, g_Log);
}

TEST_F(BindClasses, Casts)
{
    EXPECT_EQ("", Run("local r = zoo.RexAsAnimal() local d = __cast(r, zoo.Dog) assert(__get_type(d) == 'zoo.Dog') assert(d.Fetch() == 'fetched')"));
    EXPECT_EQ("", Run("local d = zoo.Dog('d') local a = __cast(d, 'zoo.Animal') assert(__get_type(a) == 'zoo.Animal') assert(a.Speak() == 'woof')"));
    // An animal that is not a dog: the checked down-cast fails, nothing sideways: nil.
    EXPECT_EQ("", Run("assert(__cast(zoo.Animal(), zoo.Dog) == nil)"));
    EXPECT_EQ("", Run("assert(__cast(zoo.Animal(), zoo.Tag) == nil)"));
    // Derived objects are accepted where the base is expected (cost 2), nil for a pointer is null.
    EXPECT_EQ("", Run("assert(zoo.Describe(zoo.Dog('dd')) == 'dd') assert(zoo.Describe(nil) == 'none')"));
    EXPECT_EQ("", Run("assert(zoo.NoAnimal() == nil)"));
    EXPECT_EQ("", Run("assert(getmetatable(zoo.Animal()) == false)"));
}

TEST_F(BindClasses, OwnedObjectsAreDeletedOnceAndBorrowedOnesNever)
{
    EXPECT_EQ("", Run("a = zoo.Animal('owned') d = zoo.Dog('owned dog') b = zoo.Borrowed() c = __cast(d, zoo.Animal)"));
    EXPECT_EQ(m_Animals + 2, g_Animals);
    EXPECT_EQ("", Run("assert(__get_typeex(a) == 'zoo.Animal owned') assert(__get_typeex(b) == 'zoo.Animal')"));
    EXPECT_EQ("", Run("a = nil d = nil b = nil c = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
    EXPECT_EQ(m_Deletes + 2, g_AnimalDeletes);
    EXPECT_STREQ("borrowed", g_Borrowed.Name());
    // A value result is a new owned object; a reference result is not.
    g_Log.clear();
    EXPECT_EQ("", Run("local t = zoo.MakeTag('v') assert(__get_typeex(t) == 'zoo.Tag owned')"));
    m_T.Collect();
    ASSERT_FALSE(g_Log.empty());
    EXPECT_EQ("~v", g_Log.back());
    // Every Tag made (the result and the owned heap copy) is destroyed exactly once.
    EXPECT_EQ(std::count(g_Log.begin(), g_Log.end(), "+v") + std::count(g_Log.begin(), g_Log.end(), "+copy v"),
              std::count(g_Log.begin(), g_Log.end(), "~v"));
}

TEST_F(BindClasses, AMethodTakenFromAnObjectKeepsActingOnIt)
{
    EXPECT_EQ("", Run("local a, b = zoo.Animal('a'), zoo.Animal('b')\n"
                      "local f, g = a.Name, b.Name\n"
                      "a, b = nil, nil collectgarbage()\n"
                      "assert(f() == 'a' and g() == 'b')\n"
                      // Found through the base class: each closure keeps its own converted object.
                      "local d1, d2 = zoo.Dog('d1'), zoo.Dog('d2')\n"
                      "local n1 = d1.Name local n2 = d2.Name\n"
                      "assert(n1() == 'd1' and n2() == 'd2')"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
}

TEST_F(BindClasses, MethodLookupsReuseOneClosurePerObject)
{
    EXPECT_EQ("", Run("local a, b = zoo.Animal('a'), zoo.Animal('b')\n"
                      "assert(a.Name == a.Name and a.Name ~= b.Name)\n"
                      "for i = 1, 3 do assert(a.Name() == 'a' and b.Name() == 'b') end\n"
                      "a.Rename('c') assert(a.Name() == 'c' and b.Name() == 'b')\n"
                      // through the base class, and after the object became const
                      "local d = zoo.Dog('d') assert(d.Name() == 'd' and d.Name() == 'd' and d.Fetch() == 'fetched')\n"
                      "local look = a.Look assert(look() == 'non-const') __const(a) assert(look() == 'const')"));
    // Objects and their cached closures refer to each other: still collected.
    EXPECT_EQ("", Run("for i = 1, 50 do local x = zoo.Animal('x') x.Name() x.Speak() end"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
    // A member object keeps its owner alive after its methods were cached.
    EXPECT_EQ("", Run("local p = zoo.Box().pos assert(p.Get() == 0) collectgarbage() p.X = 2 assert(p.Get() == 2)"));
}

TEST_F(BindClasses, CountedObjectsReleaseOneReferencePerRecord)
{
    int before = g_Widgets;
    EXPECT_EQ("", Run("w = zoo.Widget() assert(w.Count() == 1)"));
    EXPECT_EQ(before + 1, g_Widgets);
    // The pointer takes its own reference; methods of the pointee work through it.
    EXPECT_EQ("", Run("p = zoo.WidgetPtr(w) assert(w.Count() == 2) assert(p.Ping() == 7)"));
    EXPECT_EQ("", Run("w = nil"));
    m_T.Collect();
    EXPECT_EQ(before + 1, g_Widgets);
    EXPECT_EQ("", Run("assert(p.Count() == 1) p = nil"));
    m_T.Collect();
    EXPECT_EQ(before, g_Widgets);
    // Implicit construction of a pointer argument: the call keeps its own reference.
    EXPECT_EQ("", Run("local w = zoo.Widget() zoo.Keep(w) assert(w.Count() == 2)"));
    m_T.Collect();
    ASSERT_TRUE(g_Kept);
    EXPECT_EQ(1u, g_Kept->GetRefCount());
    g_Kept.reset();
    EXPECT_EQ(before, g_Widgets);
}

TEST_F(BindClasses, MemberObjectsReferToTheirOwner)
{
    EXPECT_EQ("", Run("local b = zoo.Box() b.pos.X = 5 assert(b.pos.X == 5)\n"
                      "local p = zoo.Box().pos collectgarbage() p.X = 2 assert(p.X == 2)"));
}

TEST_F(BindClasses, AdoptingConstructorTakesTheObjectOver)
{
    EXPECT_EQ("", Run("a = zoo.Animal('kept') k = zoo.Keeper(a) assert(__get_typeex(a) == 'zoo.Animal')"));
    EXPECT_EQ("", Run("a = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals + 1, g_Animals); // the keeper holds it
    EXPECT_EQ("", Run("k = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
    EXPECT_EQ(m_Deletes + 1, g_AnimalDeletes);
}

TEST_F(BindClasses, AConversionFunctionRunsOnceAtEveryUse)
{
    EXPECT_EQ("", Run("h = zoo.MakeHandle('b7') f = h.GetId"));
    struct Use
    {
        const char* code;
    };
    const Use uses[] = {{"assert(h.GetId() == 'b7')"}, {"assert(f() == 'b7')"}, {"h.Hit()"},
                        {"assert(h.hp == 2)"}, {"h.hp = 5"}, {"assert(zoo.BrickId(h) == 'b7')"},
                        {"assert(zoo.MaybeBrickId(h) == 'b7')"}};
    for (const Use& u : uses)
    {
        int before = g_Checks;
        EXPECT_EQ("", Run(u.code)) << u.code;
        EXPECT_EQ(before + 1, g_Checks) << u.code;
    }
    ASSERT_EQ(1u, g_Bricks.size());
    EXPECT_EQ(5, g_Bricks[0]->hp);
    KillBricks();
}

TEST_F(BindClasses, AConversionThatAnswersNullRefusesTheUse)
{
    // The method closure f is taken while the brick lives; the brick is freed
    // afterwards, so a call through a stale pointer would be a use after free.
    EXPECT_EQ("", Run("h = zoo.MakeHandle('b7') f = h.GetId assert(f() == 'b7')"));
    KillBricks();
    const std::string refused = "Attempt to use a null zoo.Brick reached through zoo.Handle.\n";
    struct Case
    {
        const char* code;
        std::string expected;
    };
    const Case cases[] = {
        {"h.GetId()", refused},                    // method looked up now
        {"f()", refused},                          // method looked up before the brick died
        {"local x = h.hp", refused},               // member read
        {"h.hp = 1", refused},                     // member write
        {"zoo.BrickId(h)", refused},               // where a reference is expected
        {"assert(zoo.MaybeBrickId(h) == 'none')", ""}, // where a pointer is expected: null, as for nil
        {"assert(__cast(h, zoo.Brick) == nil)", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Run(c.code)) << c.code;
    EXPECT_EQ(0u, m_T.Host().GetImplicitCreatedStackSize());
}

TEST_F(BindClasses, AdoptionTakesOnlyWhatLuaOwnsAndNeverIntoATemporary)
{
    // An object Lua only refers to cannot be handed over: the keeper would delete it a second time.
    EXPECT_EQ("Can't adopt an object of class zoo.Animal that Lua does not own.\n", Run("zoo.Keeper(zoo.Borrowed())"));
    EXPECT_STREQ("borrowed", g_Borrowed.Name());
    // Built implicitly at argument 2, a keeper would take the animal along when
    // it is destroyed after the call, while the script still holds the animal.
    EXPECT_EQ("Can't match function to call zoo.KeeperLegs, candidates are:\n"
              "zoo.KeeperLegs(int, const zoo.Keeper&)\n"
              "Parameters are:\n* number\n* custom class: zoo.Animal\n"
              "Caused by: no one can be used.\n",
              Run("a = zoo.Animal('kept') zoo.KeeperLegs(1, a)"));
    EXPECT_EQ("", Run("assert(a.Name() == 'kept' and __get_typeex(a) == 'zoo.Animal owned')"));
    EXPECT_EQ("", Run("local k = zoo.Keeper(a) assert(zoo.KeeperLegs(1, k) == 5) a = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
    EXPECT_EQ(m_Deletes + 1, g_AnimalDeletes);
    // The adopted argument is the one at the policy's position, not the first.
    EXPECT_EQ("", Run("a = zoo.Animal('penned') p = zoo.Pen('label', a) assert(__get_typeex(a) == 'zoo.Animal') a = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals + 1, g_Animals);
    EXPECT_EQ("", Run("p = nil"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
    EXPECT_EQ(m_Deletes + 2, g_AnimalDeletes);
}

// An object whose methods are looked up again gets a metatable of its own that
// finds cached methods without a call into C; every other rule of "__index",
// "__newindex" and the operators stays, and scripts reach none of its tables.
TEST_F(BindClasses, ObjectsUsedAgainKeepEveryLookupRule)
{
    const char* const warm = "local a = zoo.Animal('a') for i = 1, 3 do a.Name() a.Speak() end\n";
    EXPECT_EQ("", Run(std::string(warm) +
                      "a.legs = 7 assert(a.legs == 7 and a.Kingdom == 1)\n"
                      "assert(type(a.Hidden) == 'function' and a.Hidden() == 6)\n"
                      "assert(a.Feed(true) == 'bool' and a.Feed(2) == 'int')\n"
                      "assert(tostring(a) == 'a' and getmetatable(a) == false)\n"
                      "local b = zoo.Animal('b') assert(a ~= b and a == a)\n"
                      "local d = zoo.Dog('d') for i = 1, 3 do assert(d.Fetch() == 'fetched') end assert(d.Name() == 'd' and d.Shared == 20)"));
    for (const char* key : {"nothing", "__index", "__gc", "__newindex", "__metatable", "__tostring"})
        EXPECT_EQ(std::string("MetaOperatorIndex: error - unknown symbol ") + key + ".\n",
                  Run(std::string(warm) + "local x = a." + key))
            << key;
    EXPECT_EQ("MetaOperatorIndex: panic - currently supports only string indexes.\n", Run(std::string(warm) + "local x = a[1]"));
    EXPECT_EQ("MetaOperatorIndex: error - unknown symbol nothing.\n", Run(std::string(warm) + "a.nothing = 1"));
    // A kept method still acts on its object once the object is const.
    EXPECT_EQ("", Run(std::string(warm) + "local look = a.Look look() look() assert(a.Look() == 'non-const')\n"
                                          "__const(a) assert(look() == 'const' and a.Look() == 'const')"));
    // Objects with their own metatables and cached closures are still collected and deleted once.
    EXPECT_EQ("", Run("for i = 1, 50 do local x = zoo.Animal('x') for j = 1, 3 do x.Name() x.legs = j end end"));
    m_T.Collect();
    EXPECT_EQ(m_Animals, g_Animals);
}
