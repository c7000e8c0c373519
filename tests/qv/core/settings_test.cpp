/*
 * Tests the settings tree from loading to writing back: XML text or files become groups with
 * sorted values and ordered children, which are then looked up, copied, changed and compared.
 * Lookups that find nothing give the shared empty group or a null pointer, so calls can be
 * chained. Loaded groups share the text of their document, which is why some tests check addresses
 * as well as values. The pool of shared texts serves the whole process, so its tests compare byte
 * counts taken along the way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qv/core/Settings.h"
#include "qv/misc/XmlWriter.h"
#include "qv/diag/Log.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

using qv::StringA88;
using qv::core::CSettings;
using qv::core::CSettingsGroup;
using qv::core::CSettingsRefCountedConstString;
using qv::misc::UberXMLStatus;
using qvtest::CLogCapture;

namespace {

// LoadXmlFromString refuses a text without this head, so the documents below are built on it; the
// one string tested without it has to fail.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Same ids, same values in the same order, same children in the same order.
bool SameTree(const CSettingsGroup& a, const CSettingsGroup& b, std::string* why)
{
    // The counts are compared first, so the loops below can walk both groups in step.
    if (!(a.GetId() == b.GetId()) || a.EnumAttributes() != b.EnumAttributes() || a.EnumChildren("") != b.EnumChildren("")) {
        *why = std::string("group ") + a.GetId().c_str() + " vs " + b.GetId().c_str();
        return false;
    }
    for (unsigned long i = 0; i < a.EnumAttributes(); ++i) {
        // Values are fetched by key, so for equal keys this compares the one value that GetValue
        // picks in each group.
        const StringA88& k = a.GetAttribute(i);
        if (!(k == b.GetAttribute(i)) || a.GetValue(k) != b.GetValue(k)) {
            *why = std::string("value ") + k.c_str() + " of " + a.GetId().c_str();
            return false;
        }
    }
    const CSettingsGroup* ca = a.GetFirstChildRef();
    const CSettingsGroup* cb = b.GetFirstChildRef();
    while (ca && cb) {
        // The innermost difference has already filled in the reason, so it is passed up unchanged.
        if (!SameTree(*ca, *cb, why))
            return false;
        ca = ca->GetNextSiblingRef();
        cb = cb->GetNextSiblingRef();
    }
    // Both pointers are null here when the two lists ended together.
    return ca == cb;
}

std::string TempDir()
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal. The return value is copied into a string before the array goes
    // away.
    char tmpl[] = "/tmp/qv_settings_XXXXXX";
    return mkdtemp(tmpl);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Widens byte by byte, which is right for ASCII only; the paths made from TempDir are ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

} // namespace

TEST(Settings, MissingLookupsNeverFail)
{
    CSettings tree;
    ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) + "<settings debug=\"true\" />"));
    const CSettingsGroup& settings = tree.GetChild("settings");
    EXPECT_EQ(settings.GetValue("debug"), "true");
    EXPECT_EQ(tree.EnumAttributes(), 0u) << "the tree object itself gets no values";

    const CSettingsGroup& missing = tree.GetChild("nothing");
    // The reference forms answer a miss with one shared object, so the address tells a miss from a
    // group that merely has no values. The Ref forms answer with null.
    EXPECT_EQ(&missing, &CSettingsGroup::Empty());
    EXPECT_EQ(missing.GetValue("any"), "");
    EXPECT_EQ(&missing.GetChild("x"), &CSettingsGroup::Empty());
    EXPECT_EQ(tree.GetChildRef("nothing"), nullptr);
    EXPECT_EQ(&tree.GetNextSibling(), &CSettingsGroup::Empty()) << "a root has no sibling";
    // The group has one value, so index 5 is out of range and gives an empty key.
    EXPECT_TRUE(settings.GetAttribute(5).empty());
}

TEST(Settings, SharedEmptyGroupCannotBeChanged)
{
    CLogCapture log;
    // Lookups hand out the shared group as const. The cast stands for a caller that writes to it
    // all the same, which would otherwise show up in every later failed lookup.
    CSettingsGroup& empty = const_cast<CSettingsGroup&>(CSettingsGroup::Empty());
    empty.AddValue("debug", "true");
    empty.AddChild(CSettingsGroup::Ptr(new CSettingsGroup("child")), "n");
    CSettingsGroup source("src");
    source.AddValue("k", "v");
    // CopyTo also sets the id and the values of its target, so the shared group has to refuse
    // being a target too.
    source.CopyTo(empty);
    EXPECT_EQ(empty.EnumAttributes(), 0u);
    EXPECT_EQ(empty.EnumChildren(""), 0u);
    EXPECT_TRUE(empty.GetId().empty());
    // One line for each refused change: AddValue, AddChild and CopyTo.
    EXPECT_EQ(log.Count("shared empty group cannot be changed"), 3);
    CSettings tree;
    EXPECT_EQ(tree.GetChild("x").GetValue("debug"), "");
}

TEST(Settings, ValuesSortedAndFound)
{
    // Added out of order on purpose; the index used with GetAttribute is the place in key order,
    // not the order of adding.
    CSettingsGroup g("g");
    g.AddValue("a", "1");
    g.AddValue("c", "3");
    g.AddValue("b", "2");
    ASSERT_EQ(g.EnumAttributes(), 3u);
    EXPECT_STREQ(g.GetAttribute(0).c_str(), "a");
    EXPECT_STREQ(g.GetAttribute(1).c_str(), "b");
    EXPECT_STREQ(g.GetAttribute(2).c_str(), "c");
    // Byte order, prefix first, case-sensitive.
    g.AddValue("B", "upper");
    g.AddValue("ab", "x");
    for (const char* k : {"a", "ab", "b", "B", "c"})
        EXPECT_TRUE(g.IsValue(k)) << k;
    EXPECT_FALSE(g.IsValue("A"));
    EXPECT_EQ(g.GetValue("B"), "upper");
    // B is byte 0x42 and a is 0x61, so the upper-case key moves to the front and the order is now
    // B, a, ab, b, c.
    EXPECT_STREQ(g.GetAttribute(0).c_str(), "B");
    // Equal keys both stay.
    g.AddValue("a", "again");
    EXPECT_EQ(g.EnumAttributes(), 6u);
    const std::string v = g.GetValue("a");
    // Which of two equal keys is found is left open, so callers must not count on the first or the
    // last.
    EXPECT_TRUE(v == "1" || v == "again");
    // Tables of one and of many entries.
    CSettingsGroup one("one");
    EXPECT_FALSE(one.IsValue("x"));
    one.AddValue("x", "y");
    EXPECT_EQ(one.GetValue("x"), "y");
    CSettingsGroup many("many");
    // 7 and 200 share no factor, so i * 7 % 200 gives each number from 0 to 199 once but out of
    // order: 0, 7, 14 and so on to 196, then 3. Inserts therefore land in the middle of the table
    // as well as at its end.
    for (int i = 0; i < 200; ++i)
        many.AddValue(StringA88(("k" + std::to_string(i * 7 % 200)).c_str()), std::to_string(i * 7 % 200));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(many.GetValue(StringA88(("k" + std::to_string(i)).c_str())), std::to_string(i));
}

TEST(Settings, ChildLookupRules)
{
    CSettings tree;
    // The two named_object tags differ in case, as do their name attributes, and both have to be
    // recognised.
    ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) +
                                       "<root>"
                                       "<item id=\"1\"><deep id=\"d\"/></item>"
                                       "<item id=\"2\" />"
                                       "<named_object name=\"x\"><b v=\"inner\"/></named_object>"
                                       "<NAMED_OBJECT Name=\"y\"><c/><d/></NAMED_OBJECT>"
                                       "<deep id=\"late\"/>"
                                       "</root>"));
    const CSettingsGroup& root = tree.GetChild("root");
    // Two items, then b, c and d lifted out of the named objects, then the last deep. The deep
    // inside the first item is not a direct child and is not counted.
    EXPECT_EQ(root.EnumChildren(""), 6u);
    EXPECT_EQ(root.EnumChildren("item"), 2u);
    // Without the second argument only direct children are searched, so the nested deep with id d
    // is passed over.
    EXPECT_EQ(root.GetChild("deep").GetValue("id"), "late");
    EXPECT_EQ(root.GetChild("deep", true).GetValue("id"), "d") << "depth-first, a child before the next sibling";
    EXPECT_EQ(tree.GetChild("deep", true).GetValue("id"), "d");
    EXPECT_EQ(root.GetChildByAttribute("item", "id", "2").GetValue("id"), "2");
    EXPECT_EQ(root.GetChildByAttributeRef("item", "id", "3"), nullptr);
    // The search goes through all levels here: the tree object has only root as a child, and the
    // match lies two levels further down.
    EXPECT_EQ(tree.GetChildByAttribute("deep", "id", "d", true).GetId(), "deep");
    // named_object: no group of its own; its children go to the enclosing group
    // and are also reachable under the name.
    EXPECT_EQ(root.GetNamedChild("x").GetId(), "b");
    EXPECT_EQ(root.GetNamedChild("x").GetValue("v"), "inner");
    EXPECT_EQ(root.GetChild("b").GetValue("v"), "inner");
    EXPECT_EQ(root.GetNamedChild("y").GetId(), "c") << "the first entry under a name";
    EXPECT_EQ(root.GetChildRef("named_object"), nullptr);
    // The names are kept by the group that encloses the named_object, here root, and not by the
    // tree above it.
    EXPECT_EQ(tree.GetNamedChildRef("x"), nullptr);
    // Sibling walk in document order.
    std::vector<std::string> ids;
    for (const CSettingsGroup* c = root.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
        ids.push_back(c->GetId().c_str());
    EXPECT_EQ(ids, (std::vector<std::string>{"item", "item", "b", "c", "d", "deep"}));
}

// Lookups turn names away on length and hash first: names that share both
// must still be told apart by their text, whether or not the caller's string
// has its hash worked out yet.
TEST(Settings, NamesSharingLengthAndHashAreToldApart)
{
    StringA88 first("abcd"), second("cbbd");
    ASSERT_EQ(first.UpdateHash(), second.UpdateHash()) << "the fixture needs two names with one hash";
    CSettings tree;
    ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) +
                                       "<root><abcd cbbd=\"2\" abcd=\"1\"/><cbbd abcd=\"3\" cbbd=\"4\"/></root>"));
    const CSettingsGroup& root = tree.GetChild("root");
    for (bool hashed : {false, true}) {
        // Made afresh on each pass, because UpdateHash leaves its result in the string and the
        // first pass needs strings without one.
        StringA88 a("abcd"), b("cbbd");
        if (hashed) {
            a.UpdateHash();
            b.UpdateHash();
        }
        // The four values are all different, so taking the wrong child or the wrong key gives a
        // number that does not match. Child abcd holds 1 and 2, child cbbd holds 3 and 4.
        EXPECT_EQ(root.GetChild(a).GetValue(a), "1") << hashed;
        EXPECT_EQ(root.GetChild(a).GetValue(b), "2") << hashed;
        EXPECT_EQ(root.GetChild(b).GetValue(a), "3") << hashed;
        EXPECT_EQ(root.GetChild(b).GetValue(b), "4") << hashed;
        // Names of the same length that are not in the tree must miss as well.
        EXPECT_EQ(root.GetChildRef(StringA88("abce")), nullptr);
        EXPECT_FALSE(root.GetChild(a).IsValue(StringA88("cbbe")));
    }
}

TEST(Settings, AddRemoveAndCopy)
{
    CSettingsGroup parent("parent");
    CSettingsGroup::Ptr a(new CSettingsGroup("a")), b(new CSettingsGroup("b"));
    a->AddValue("k", "v");
    parent.AddChild(a, "first");
    parent.AddChild(b, "");
    // AddChild sets the parent link and ties the new child to the one added before it.
    EXPECT_EQ(a->GetParent(), &parent);
    EXPECT_EQ(&a->GetNextSibling(), b.get());

    CSettingsGroup copy("old");
    copy.AddChild(CSettingsGroup::Ptr(new CSettingsGroup("kept")), "");
    copy.AddValue("gone", "1");
    // CopyTo replaces the id and the values of the target but appends to its children: one kept
    // child and two copied ones make three.
    parent.CopyTo(copy);
    EXPECT_EQ(copy.GetId(), "parent");
    EXPECT_EQ(copy.EnumChildren(""), 3u);
    EXPECT_EQ(copy.GetFirstChild().GetId(), "kept") << "earlier children stay in front";
    // The names given to AddChild are copied along and lead to the copied child.
    EXPECT_EQ(copy.GetNamedChild("first").GetValue("k"), "v");
    EXPECT_NE(&copy.GetNamedChild("first"), a.get()) << "a deep copy";
    EXPECT_FALSE(copy.IsValue("gone"));

    CSettingsGroup other("other");
    parent.RemoveChild(other); // not a child: nothing
    parent.RemoveChild(*a);
    // Removing clears the parent link and the name entry too, so neither side can reach the other
    // any more.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(parent.EnumChildren(""), 1u);
    EXPECT_EQ(parent.GetNamedChildRef("first"), nullptr);
    // The group lives on because the pointer named a still holds it; parent has given up its
    // share.
    EXPECT_EQ(a->GetValue("k"), "v") << "still alive through the outside holder";
}

// Loaded values live in the document's copy, which the groups made from it
// share: a group that outlives its tree, a copy of a group and a change made
// to either keep every value, and a text once read stays where it is.
TEST(Settings, LoadedValuesOutliveTheirTreeAndStayApartFromCopies)
{
    CSettingsGroup::Ptr item;
    CSettingsGroup copy("copy");
    // Points into the loaded text and is read again after the tree is gone.
    const std::string* name = nullptr;
    {
        CSettings tree;
        // One value needs decoding, one is long and one is plain, so each kind is followed through
        // the copies.
        ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) +
                                           "<root><item name='a &amp; b' long='" + std::string(300, 'x') +
                                           "' n='1'/><other n='2'/></root>"));
        CSettingsGroup& root = const_cast<CSettingsGroup&>(tree.GetChild("root"));
        const CSettingsGroup& loaded = root.GetChild("item");
        name = &loaded.GetValue("name");
        EXPECT_EQ(*name, "a & b");
        EXPECT_EQ(&loaded.GetValue("name"), name) << "read again: the same text";
        // This copy has to be made while the tree exists. It takes over the id item, which the
        // lookup by attribute at the end of the test relies on.
        loaded.CopyTo(copy);
        // Detached and held here: the tree goes, the group and its document stay.
        item = CSettingsGroup::Ptr(new CSettingsGroup("holder"));
        // CopyTo keeps the children already there, so the placeholder stays; only the id and the
        // values come from the loaded item.
        item->AddChild(CSettingsGroup::Ptr(new CSettingsGroup("placeholder")), "");
        root.GetChild("item").CopyTo(*item);
    }
    EXPECT_EQ(item->GetValue("name"), "a & b");
    EXPECT_EQ(item->GetValue("long"), std::string(300, 'x'));
    EXPECT_EQ(copy.GetValue("name"), "a & b");
    EXPECT_EQ(*name, "a & b") << "a text read before the tree went is still there (held by the copies)";

    // A change to one copy leaves the other as it was loaded.
    copy.AddValue("added", "yes");
    // AddValue does not overwrite: the loaded n stays next to the new one, which makes four values
    // out of three.
    item->AddValue("n", "2");
    EXPECT_EQ(copy.EnumAttributes(), 4u);
    EXPECT_EQ(item->EnumAttributes(), 4u);
    EXPECT_FALSE(item->IsValue("added"));
    // The copy still has just the loaded n, so the answer is certain here. On the other group,
    // with two entries for n, it would not be.
    EXPECT_EQ(copy.GetValue("n"), "1");
    std::vector<std::string> keys;
    for (unsigned long i = 0; i < copy.EnumAttributes(); ++i)
        keys.push_back(copy.GetAttribute(i).c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"added", "long", "n", "name"})) << "loaded and added values in one order";

    // Loaded and added values are found alike by attribute.
    CSettingsGroup parent("parent");
    CSettingsGroup::Ptr made(new CSettingsGroup("item"));
    made->AddValue("name", "made");
    CSettingsGroup::Ptr loadedCopy(new CSettingsGroup);
    copy.CopyTo(*loadedCopy); // an "item" like the one it was copied from
    parent.AddChild(made, "");
    parent.AddChild(loadedCopy, "");
    EXPECT_EQ(&parent.GetChildByAttribute("item", "name", "made"), made.get());
    EXPECT_EQ(&parent.GetChildByAttribute("item", "name", "a & b"), loadedCopy.get());
    // The text asked for is a prefix of the stored value, so the comparison has to cover the whole
    // length.
    EXPECT_EQ(parent.GetChildByAttributeRef("item", "name", "a & "), nullptr);
}

TEST(Settings, PooledValuesAreCollected)
{
    CLogCapture log;
    // The pool may hold texts of other tests already, so the limits below are relative to this
    // count.
    const size_t before = CSettingsRefCountedConstString::GetTotalBytes();
    // Texts of this run only: a pool of under 4 KB keeps its unused texts, so
    // an earlier run's may still be there and would be found, not added.
    static int run = 0;
    const std::string prefix = "pooled value of run " + std::to_string(++run) + " number ";
    {
        std::vector<CSettingsRefCountedConstString> held;
        // Each text takes at least 31 bytes: 29 for the prefix of a one-digit run, one digit and
        // the terminator. 300 of them come to 9300 or more, well over the 4096 the pool has to
        // exceed.
        for (int i = 0; i < 300; ++i)
            held.emplace_back(prefix + std::to_string(i));
        // Text 7 is already held, so this finds the stored entry, as the equal address shows.
        CSettingsRefCountedConstString same(prefix + "7");
        EXPECT_EQ(&same.str(), &held[7].str()) << "equal texts are stored once";
        EXPECT_GT(CSettingsRefCountedConstString::GetTotalBytes(), before + 4096);
    }
    // Read after the scope has dropped all holders, as a collection can only remove texts that
    // nobody holds.
    EXPECT_GE(log.Count("strings gc start. bytes:"), 1);
    EXPECT_EQ(log.Count("strings gc start. bytes:"), log.Count("strings gc end. bytes:"));
    // Up to 4096 bytes of unused texts may stay behind, so the count need not fall back to where
    // it began.
    EXPECT_LE(CSettingsRefCountedConstString::GetTotalBytes(), before + 4096);
    EXPECT_LE(CSettingsRefCountedConstString::GetUsedBytes(), CSettingsRefCountedConstString::GetTotalBytes());
}

// The pool keeps one entry per text through any mix of takes, drops and
// collections: a text still held is never removed and is found again, a text
// dropped and taken again before a collection is in use again.
TEST(Settings, PoolKeepsHeldTextsThroughCollections)
{
    CLogCapture log;
    // 7919 and 5003 share no factor, so the 3000 numbers are all different but come in mixed
    // order: text 0 ends in 0, text 1 in 2916, text 2 in 829. Equal numbers would share an entry
    // and spoil the checks below.
    auto text = [](int i) { return "kept or dropped text " + std::to_string(i * 7919 % 5003); };
    std::vector<CSettingsRefCountedConstString> held;
    for (int i = 0; i < 3000; ++i)
        held.emplace_back(text(i));
    // Dropped to a count of 0 and taken again before any collection: the same entry, in use again.
    const std::string lonelyText = "a text dropped and taken again";
    const size_t used = CSettingsRefCountedConstString::GetUsedBytes();
    const std::string* lonely = nullptr;
    {
        CSettingsRefCountedConstString once(lonelyText);
        // Only the address is kept; the holder goes at the end of this scope and the count drops
        // to 0.
        lonely = &once.str();
    }
    CSettingsRefCountedConstString retaken(lonelyText);
    EXPECT_EQ(&retaken.str(), lonely);
    // Used bytes count held texts with their terminator: 30 characters and 1 make 31. The increase
    // is the same as for a new text, though no entry was added.
    EXPECT_EQ(CSettingsRefCountedConstString::GetUsedBytes(), used + lonelyText.size() + 1);
    // Drop every second text: collections run and remove only those.
    std::vector<CSettingsRefCountedConstString> kept;
    // Entry i of kept is entry 2 * i of held, hence text(i * 2) in the check further down.
    for (size_t i = 0; i < held.size(); i += 2)
        kept.push_back(held[i]);
    // The even entries keep a holder in kept; the odd ones fall to 0 and may be collected.
    held.clear();
    EXPECT_GE(log.Count("strings gc start. bytes:"), 1);
    // Taken after the collections, so that a held text stored a second time would show as growth.
    const size_t total = CSettingsRefCountedConstString::GetTotalBytes();
    for (size_t i = 0; i < kept.size(); ++i) {
        // Goes through a fresh lookup by text. A lost entry would be added again at another
        // address, and the assert would see it.
        CSettingsRefCountedConstString same(text(static_cast<int>(i * 2)));
        ASSERT_EQ(&same.str(), &kept[i].str()) << "held text " << i * 2 << " was lost or stored twice";
    }
    EXPECT_EQ(CSettingsRefCountedConstString::GetTotalBytes(), total) << "finding held texts adds nothing";
    EXPECT_EQ(&CSettingsRefCountedConstString(lonelyText).str(), lonely) << "in use again: not collected";
    EXPECT_LE(CSettingsRefCountedConstString::GetUsedBytes(), CSettingsRefCountedConstString::GetTotalBytes());
}

// Values gathered per start tag reach their group sorted by key, equal keys in
// document order, decoded values next to plain ones, also when the document is
// cut in the middle of the tag.
TEST(Settings, AttributesOfATagKeepOrderAndDecoding)
{
    CSettings tree;
    // Neither the keys nor the decoded value come in sorted order, and k appears three times.
    ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) +
                                       "<root z='last' k='1' b='a &amp; b' k='2' a='plain' k='3'><c/></root>"));
    const CSettingsGroup& root = tree.GetChild("root");
    std::vector<std::string> keys;
    for (unsigned long i = 0; i < root.EnumAttributes(); ++i)
        keys.push_back(root.GetAttribute(i).c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "k", "k", "k", "z"}));
    EXPECT_EQ(root.GetValue("b"), "a & b");
    EXPECT_EQ(root.GetValue("a"), "plain");
    const std::string k = root.GetValue("k");
    EXPECT_TRUE(k == "1" || k == "2" || k == "3");
    // The values gathered for one tag must not carry over to the next one.
    EXPECT_EQ(root.GetChild("c").EnumAttributes(), 0u);

    CSettings cut;
    // The text ends inside the name w, which has no value yet. The two finished pairs before it
    // are kept, and w is dropped.
    EXPECT_FALSE(cut.LoadXmlFromString(std::string(kHead) + "<root><item y='&lt;2&gt;' x='1' w"));
    const CSettingsGroup& item = cut.GetChild("root").GetChild("item");
    EXPECT_EQ(item.EnumAttributes(), 2u) << "the values read before the cut stay";
    EXPECT_EQ(item.GetValue("x"), "1");
    // Decoding is done for a cut tag as well, not only once its closing bracket is seen.
    EXPECT_EQ(item.GetValue("y"), "<2>");
}

TEST(Settings, TruncatedAndBrokenDocuments)
{
    CSettings tree;
    EXPECT_FALSE(tree.LoadXmlFromString("<root a='1'/>")) << "no XML head";
    // Cut inside a tag: false, and the part read stays (data files).
    EXPECT_FALSE(tree.LoadXmlFromString(std::string(kHead) + "<root><a x='1'/><b"));
    // The status describes the latest load and says more than the return value does.
    EXPECT_EQ(tree.GetLoadStatus(), UberXMLStatus::Truncated);
    EXPECT_EQ(tree.GetChild("root").GetChild("a").GetValue("x"), "1");
    // The cut lies between two tags here, so the load returns true although the closing tag of
    // root is absent. A caller that needs a whole document has to look at the status.
    EXPECT_TRUE(tree.LoadXmlFromString(std::string(kHead) + "<root><a x='1'/>"));
    EXPECT_EQ(tree.GetLoadStatus(), UberXMLStatus::Truncated);
    EXPECT_TRUE(tree.LoadXmlFromString(std::string(kHead) + "<root/>"));
    EXPECT_EQ(tree.GetLoadStatus(), UberXMLStatus::Complete);
}

TEST(Settings, LoadXmlDirectIsAllOrNothing)
{
    CLogCapture log;
    const std::string dir = TempDir();
    WriteFile(dir + "/good.xml", std::string(kHead) + "<options volume=\"80\"><p n=\"1\"/></options>\n");
    // Ends between two tags, the kind of cut that LoadXmlFromString lets pass. LoadXmlDirect has
    // to refuse it.
    WriteFile(dir + "/cut.xml", std::string(kHead) + "<options volume=\"80\"><p n=\"1\"/>");
    CSettings tree;
    EXPECT_FALSE(tree.LoadXmlDirect(Wide(dir + "/cut.xml")));
    EXPECT_EQ(tree.GetLoadStatus(), UberXMLStatus::Truncated);
    EXPECT_EQ(tree.EnumChildren(""), 0u) << "nothing of a cut player file is applied";
    // Counted before the missing file is tried, so the one line belongs to the cut file.
    EXPECT_EQ(log.Count("CSettings::LoadXml failed on file"), 1);
    EXPECT_FALSE(tree.LoadXmlDirect(Wide(dir + "/missing.xml")));
    EXPECT_TRUE(tree.LoadXmlDirect(Wide(dir + "/good.xml")));
    EXPECT_EQ(tree.GetChild("options").GetValue("volume"), "80");
    // The groups must point to the parents in this tree, whichever way they were brought into it.
    EXPECT_EQ(tree.GetChild("options").GetChild("p").GetParent(), &tree.GetChild("options"));

    // A relative path is taken from the working directory.
    CSettings rel;
    {
        qvtest::ScopedWorkingDirectory cwd(dir);
        EXPECT_TRUE(rel.LoadXmlDirect(L"good.xml"));
    }
    EXPECT_EQ(rel.GetChild("options").GetValue("volume"), "80");

    // rmdir removes only an empty folder, so the files go first.
    std::remove((dir + "/good.xml").c_str());
    std::remove((dir + "/cut.xml").c_str());
    rmdir(dir.c_str());
}

TEST(Settings, LoadFilesAndMerge)
{
    const std::string dir = TempDir();
    WriteFile(dir + "/a.xml", std::string(kHead) + "<templates><button id=\"b1\"/></templates>");
    WriteFile(dir + "/b.xml", std::string(kHead) + "<templates><label id=\"l1\"/></templates><other><x/></other>");
    CSettings tree;
    // The result is the number of files read. The first pattern matches nothing here and the
    // second one finds both files.
    EXPECT_EQ(tree.LoadXmlFiles(Wide(dir + "/*.none"), Wide(dir + "/*.xml")), 2);
    // Loading several files does not merge equal groups: each file's templates group stays a child
    // of its own.
    EXPECT_EQ(tree.EnumChildren("templates"), 2u);
    EXPECT_EQ(tree.LoadXmlFiles(Wide(dir + "/*.none"), Wide(dir + "/*.none2")), 0);

    CSettingsGroup gui("gui");
    // Merging, in contrast, collects the children of every templates group under one new group
    // named all. Here the first pattern is the one that matches, and the group other in b.xml is
    // left out.
    EXPECT_TRUE(gui.MergeFromFiles(Wide(dir + "/*.xml"), Wide(dir + "/*.none"), "all", "templates", true));
    const CSettingsGroup& all = gui.GetChild("all");
    EXPECT_EQ(all.EnumChildren(""), 2u);
    EXPECT_EQ(all.GetChild("button").GetValue("id"), "b1");
    EXPECT_EQ(all.GetChild("label").GetValue("id"), "l1");
    EXPECT_EQ(all.GetChildRef("x"), nullptr);

    std::remove((dir + "/a.xml").c_str());
    std::remove((dir + "/b.xml").c_str());
    rmdir(dir.c_str());
}

TEST(Settings, WrittenFileReadsBackIntoAnEqualTree)
{
    CSettings original;
    // The values cover what a writer has to escape: ampersand, quotes, angle brackets, tab and
    // line feed, along with a UTF-8 letter and an empty value.
    ASSERT_TRUE(original.LoadXmlFromString(std::string(kHead) +
        "<profile name=\"Ann &amp; &quot;Bo&quot;\" note='tab&#x9;line&#xA;&lt;end&gt;' utf=\"caf\xC3\xA9\">"
        "<level id=\"1\" score=\"100\"><stars n=\"3\"/></level><level id=\"2\" score=\"\"/><empty/></profile>"));
    const std::string dir = TempDir();
    const std::string path = dir + "/profile.xml";

    // Written the way the game saves: element by element.
    struct Writer
    {
        static void Group(qv::misc::CXmlElement& parent, const CSettingsGroup& g)
        {
            // The element lives for the length of this call, so the children written in the loop
            // fall inside it.
            qv::misc::CXmlElement e(parent, g.GetId().c_str());
            Values(e, g);
            for (const CSettingsGroup* c = g.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
                Group(e, *c);
        }
        static void Values(qv::misc::CXmlElement& e, const CSettingsGroup& g)
        {
            // Fetches each value by its key, which is exact only while keys do not repeat; this
            // document has no repeated key.
            for (unsigned long i = 0; i < g.EnumAttributes(); ++i)
                e.Attr(g.GetAttribute(i).c_str(), g.GetValue(g.GetAttribute(i)));
        }
    };
    {
        qv::misc::CXmlWriter w(true);
        const CSettingsGroup& root = original.GetChild("profile");
        {
            // Only the outermost element is made on the writer itself; it has to end with this
            // scope, before the file is saved.
            qv::misc::CXmlElement e(w, "profile");
            Writer::Values(e, root);
            for (const CSettingsGroup* c = root.GetFirstChildRef(); c; c = c->GetNextSiblingRef())
                Writer::Group(e, *c);
        }
        ASSERT_TRUE(w.SaveToFile(Wide(path)));
    }
    CSettings reread;
    ASSERT_TRUE(reread.LoadXmlDirect(Wide(path)));
    // LoadXmlDirect would refuse a cut file anyway; the status confirms that the written document
    // was closed properly.
    EXPECT_EQ(reread.GetLoadStatus(), UberXMLStatus::Complete);
    std::string why;
    EXPECT_TRUE(SameTree(original, reread, &why)) << why;
    EXPECT_EQ(reread.GetChild("profile").GetValue("name"), "Ann & \"Bo\"");
    EXPECT_EQ(reread.GetChild("profile").GetValue("note"), "tab\tline\n<end>");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// Reading a value's text marks it read, also through a copy that shares the
// loaded table; asking whether a value is there does not. Values a change
// added count as read.
TEST(Settings, AValueCountsAsReadOnceItsTextWasTaken)
{
    CSettings tree;
    ASSERT_TRUE(tree.LoadXmlFromString(std::string(kHead) + "<root><item a='1' b='2' c='3'/></root>"));
    const CSettingsGroup& item = tree.GetChild("root").GetChild("item");
    // Asked before GetValue, because that call is what sets the mark.
    EXPECT_FALSE(item.IsValueRead("a"));
    EXPECT_EQ(item.GetValue("a"), "1");
    EXPECT_TRUE(item.IsValueRead("a"));
    EXPECT_TRUE(item.IsValue("b"));
    EXPECT_FALSE(item.IsValueRead("b")) << "only looked for";
    // The copy uses the same loaded table, so a read through it marks the value for the original
    // too.
    CSettingsGroup copy("copy");
    item.CopyTo(copy);
    EXPECT_EQ(copy.GetValue("c"), "3");
    EXPECT_TRUE(item.IsValueRead("c")) << "read through the copy";
    EXPECT_FALSE(item.IsValueRead("missing"));
    copy.AddValue("added", "yes");
    // True without any GetValue for this key: the mark follows from adding it.
    EXPECT_TRUE(copy.IsValueRead("added"));
}
