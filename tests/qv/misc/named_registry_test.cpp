// The sorted name table under the factories: order, first registration wins,
// exact lookups, removal, and the clear and restore that tests rely on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/misc/NamedRegistry.h"

using qv::misc::CNamedRegistry;

namespace {

typedef CNamedRegistry<std::string, std::function<int()>> IntRegistry;

std::vector<std::string> Names(const IntRegistry& r)
{
    std::vector<std::string> names;
    for (const auto& e : r.GetEntries())
        names.push_back(e.Key);
    return names;
}

} // namespace

TEST(NamedRegistry, KeepsNamesSortedAndTheFirstCreatorOfAName)
{
    IntRegistry r;
    EXPECT_TRUE(r.Register("m", [] { return 1; }));
    EXPECT_TRUE(r.Register("b", [] { return 2; }));
    EXPECT_TRUE(r.Register("z", [] { return 3; }));
    // Shares its first letter with "b" and is longer, so it must sort right after it although it
    // was registered last.
    EXPECT_TRUE(r.Register("ba", [] { return 4; }));
    EXPECT_FALSE(r.Register("m", [] { return 99; })) << "a second registration of a name";
    EXPECT_FALSE(r.Register("empty", std::function<int()>())) << "an empty creator";
    EXPECT_EQ(Names(r), (std::vector<std::string>{"b", "ba", "m", "z"}));
    // Still 1: the refused second registration did not replace the first creator.
    EXPECT_EQ(r.Find("m")->Create(), 1);
}

TEST(NamedRegistry, FindsExactNamesOnly)
{
    IntRegistry r;
    r.Register("ball", [] { return 1; });
    r.Register("ball_big", [] { return 2; });
    // The misses are near hits on purpose. "ball_" sorts directly before "ball_big", so a search
    // that takes the nearest entry without comparing the whole name would return the wrong
    // creator.
    const struct
    {
        const char* name;
        int expected; // 0: not found
    } cases[] = {{"ball", 1}, {"ball_big", 2}, {"bal", 0}, {"ball_", 0}, {"balls", 0}, {"", 0}, {"zzz", 0}};
    for (const auto& c : cases)
    {
        IntRegistry::Iterator it = r.Find(c.name);
        // End has to be ruled out first, as there is no entry behind it to call.
        EXPECT_EQ(it == r.End() ? 0 : it->Create(), c.expected) << c.name;
    }
}

TEST(NamedRegistry, UnregisterClearAndRestore)
{
    IntRegistry r;
    r.Register("a", [] { return 1; });
    r.Register("b", [] { return 2; });
    // A copy, taken while "a" still answers 1, so it outlives Unregister and Clear. Restoring it
    // brings back that creator and not the later one that answers 5.
    const IntRegistry::Entries saved = r.GetEntries();

    EXPECT_FALSE(r.Unregister("c"));
    EXPECT_TRUE(r.Unregister("a"));
    EXPECT_EQ(r.Find("a"), r.End());
    EXPECT_TRUE(r.Register("a", [] { return 5; })) << "a removed name can be registered again";
    EXPECT_EQ(r.Find("a")->Create(), 5);

    r.Clear();
    EXPECT_TRUE(r.GetEntries().empty());
    EXPECT_EQ(r.Find("b"), r.End());
    r.Restore(saved);
    EXPECT_EQ(Names(r), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.Find("a")->Create(), 1);
}

// The shape of a factory whose creators take the new object's name and answer
// a counted pointer, registered through plain function pointers.
namespace {

struct Made
{
    std::string Name;
    std::string Kind;
};
typedef std::shared_ptr<Made> MadePtr;
// A plain pointer, so the registry has to recognise a null pointer as an empty creator just as it
// does an empty std::function.
typedef MadePtr (*MadeCreator)(const std::string& name);

MadePtr MakeSpark(const std::string& name) { return std::make_shared<Made>(Made{name, "spark"}); }
MadePtr MakeSmoke(const std::string& name) { return std::make_shared<Made>(Made{name, "smoke"}); }

} // namespace

TEST(NamedRegistry, ServesCreatorsWithArgumentsAndFunctionPointers)
{
    CNamedRegistry<std::string, MadeCreator> r;
    EXPECT_TRUE(r.Register("spark_effect", &MakeSpark));
    EXPECT_TRUE(r.Register("smoke_effect", &MakeSmoke));
    EXPECT_FALSE(r.Register("null_effect", nullptr));
    // Same name with another function: refused, so the object made below is still a spark.
    EXPECT_FALSE(r.Register("spark_effect", &MakeSmoke));
    // The argument goes straight to the creator. "first" names the new object and has nothing to
    // do with the key it was found under.
    MadePtr made = r.Find("spark_effect")->Create("first");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Kind, "spark");
    EXPECT_EQ(made->Name, "first");
}
