/*
 * Checks the string pool and the reading of font declarations from XML. A document's fonts and
 * nested groups go into a tree of CResourceDeclarations, either at the root or in a child group
 * named by the caller, and repeated parses add to what is already there. Ids and image names are
 * held as pointers to strings, so the tests read them through c_str(). Colours are stored as
 * packed numbers, which the tests unpack with Color, and warnings are counted through a log
 * capture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/core/InternString.h"
#include "qv/core/ResourceDeclarations.h"
#include "qv/graphics/Color.h"
#include "qv/diag/Log.h"
#include "support/LogCapture.h"

using qv::StringA88;
using qv::core::CResourceDeclarations;
using qv::core::FontDeclaration;
using qv::core::InternString;
using qvtest::CLogCapture;

namespace {

// A null group puts the content into d itself, while a name puts it into the child group of that
// name. The result is false when the document can't be read.
bool Parse(CResourceDeclarations& d, const std::string& body, const char* group = nullptr)
{
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
    return d.Parse(doc.data(), doc.size(), group);
}

} // namespace

TEST(InternString, SameTextSamePointer)
{
    // The two arguments are string types of different capacity, yet they must give one pooled
    // object. EXPECT_EQ on the pointers compares addresses, not text.
    const StringA88* a = InternString(qv::String<char, 24>("button_template"));
    const StringA88* b = InternString(StringA88("button_template"));
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a->c_str(), "button_template");
    // A pooled string has just enough room for its text and the terminator. Case counts, so the
    // spelling with a capital T is a separate entry.
    EXPECT_EQ(a->capacity(), a->length() + 1);
    EXPECT_NE(a, InternString(StringA88("button_Template")));

    const StringA88* empty = InternString(StringA88());
    EXPECT_EQ(empty->length(), 0u);
    // The smallest capacity is 2, although length + 1 would give 1 for empty text.
    EXPECT_EQ(empty->capacity(), 2u);

    // Pooled strings compare by content with any fixed string.
    EXPECT_TRUE(*a == StringA88("button_template"));
    // Appending goes to a full-sized copy, because the pooled string has no spare room and is
    // shared by everyone who holds the pointer.
    StringA88 copy(a->c_str());
    copy += "_x";
    EXPECT_STREQ(copy.c_str(), "button_template_x");
    // Longer than a StringA88 holds: cut, never overrun.
    const std::string longText(150, 'n');
    const StringA88* cut = InternString(qv::String<char, 200>(longText.c_str()));
    // Of the 150 characters 87 are kept, which with the terminator fills the 88.
    EXPECT_EQ(cut->length(), 87u);
}

TEST(ResourceDeclarations, FontsFileLayout)
{
    CResourceDeclarations root;
    // Element and attribute names match in either case, as GROUP, Font and ID show. An unknown
    // element is skipped with everything inside it, so neither 'lost' nor 'lostgroup' may turn up
    // anywhere.
    ASSERT_TRUE(Parse(root,
                      "<Fonts id='top' flags='7'>"
                      "<font id='main' image='font_main' file='fonts/main.txt' color='-1'/>"
                      "<GROUP id='menu' flags='3'>"
                      "  <Font ID='title' color='255'/>"
                      "  <group id='sub'><font id='small' color='4278190080'/></group>"
                      "</GROUP>"
                      "<other><font id='lost'/><group id='lostgroup'/></other>"
                      "<font id='outer'><font id='inner'/></font>"
                      "</Fonts>"));
    EXPECT_STREQ(root.id->c_str(), "top");
    EXPECT_EQ(root.flags, 0u) << "any flags value gives 0";
    ASSERT_EQ(root.declarations.size(), 2u);
    const FontDeclaration& main = root.declarations[0];
    EXPECT_STREQ(main.id->c_str(), "main");
    EXPECT_STREQ(main.image->c_str(), "font_main");
    EXPECT_EQ(main.file, "fonts/main.txt");
    // As 32 bits, -1 is 0xFFFFFFFF, so all four channels are 255.
    EXPECT_EQ(qv::graphics::Color(main.color).Red, 255);
    EXPECT_EQ(qv::graphics::Color(main.color).Alpha, 255) << "-1 is opaque white";
    EXPECT_STREQ(root.declarations[1].id->c_str(), "outer") << "a font inside a font is dropped";

    CResourceDeclarations* menu = root.FindGroup("menu", false);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->declarations.size(), 1u);
    const FontDeclaration& title = menu->declarations[0];
    // 255 is 0x000000FF: blue is the lowest byte and alpha the highest, so a colour written
    // without its top byte is fully transparent.
    EXPECT_EQ(qv::graphics::Color(title.color).Blue, 255);
    EXPECT_EQ(qv::graphics::Color(title.color).Red, 0);
    EXPECT_EQ(qv::graphics::Color(title.color).Alpha, 0) << "255 is blue with alpha 0";
    // With false only direct children are searched; 'sub' lies inside 'menu', so it takes the
    // recursive search to find it.
    EXPECT_EQ(root.FindGroup("sub", false), nullptr);
    CResourceDeclarations* sub = root.FindGroup("sub", true);
    ASSERT_NE(sub, nullptr);
    // Written unsigned, the alpha is kept (not clamped to 127).
    EXPECT_EQ(qv::graphics::Color(sub->declarations[0].color).Alpha, 255);
    // 4278190080 is 0xFF000000, opaque black. It is larger than a signed 32-bit integer can hold,
    // and a signed read clamped to 0x7FFFFFFF would give alpha 127 and red 255.
    EXPECT_EQ(qv::graphics::Color(sub->declarations[0].color).Red, 0);
    EXPECT_EQ(root.FindGroup("lostgroup", true), nullptr);
    // Only 'menu' sits directly under the root.
    EXPECT_EQ(root.groups.size(), 1u);
}

TEST(ResourceDeclarations, DuplicateFontWarnsOnceAndKeepsTheFirst)
{
    CLogCapture log;
    CResourceDeclarations root;
    ASSERT_TRUE(Parse(root, "<fonts><font id='a' file='first'/><font id='a' file='second'/><font id='b'/></fonts>"));
    // The second 'a' is dropped, which leaves 'a' and 'b'.
    ASSERT_EQ(root.declarations.size(), 2u);
    EXPECT_EQ(root.declarations[0].file, "first");
    EXPECT_EQ(log.Count("Resource declaration \"a\" already loaded."), 1);
    // Repeats are detected within one file only.
    ASSERT_TRUE(Parse(root, "<fonts><font id='a' file='third'/></fonts>"));
    // The second document adds its own 'a' to the two already there, making three, and no further
    // warning is logged. The same id can therefore occur twice after two parses.
    EXPECT_EQ(root.declarations.size(), 3u);
    EXPECT_EQ(log.Count("already loaded"), 1);
}

TEST(ResourceDeclarations, NamedTargetGroupAndColorSyntax)
{
    CLogCapture log;
    CResourceDeclarations root;
    // The name given by the caller wins over the document's own id. 16711680 is 0xFF0000, pure
    // red, and it is read despite the plus sign and the spaces around it.
    ASSERT_TRUE(Parse(root, "<fonts id='ignored'><font id='x' color=' +16711680 '/><font id='y' color='red'/></fonts>", "ui"));
    CResourceDeclarations* ui = root.FindGroup("ui", false);
    ASSERT_NE(ui, nullptr);
    EXPECT_STREQ(ui->id->c_str(), "ui");
    EXPECT_EQ(qv::graphics::Color(ui->declarations[0].color).Red, 255);
    EXPECT_EQ(qv::graphics::Color(ui->declarations[0].color).Green, 0);
    EXPECT_EQ(qv::graphics::Color(ui->declarations[1].color).Alpha, 255) << "not a number: the default stays";
    // Loading into the same name again adds to that group.
    ASSERT_TRUE(Parse(root, "<fonts><font id='z'/></fonts>", "ui"));
    EXPECT_EQ(root.groups.size(), 1u);
    // Two fonts from the first document and one from the second. The pointer found earlier is
    // still used because the parse added to the existing group.
    EXPECT_EQ(ui->declarations.size(), 3u);
    // A document the tokenizer rejects: what was read before stays.
    EXPECT_FALSE(Parse(root, "<fonts><font id='w' color='1"));
    // Everything before this went to "ui", so the root's single declaration is 'w', kept although
    // its tag was never closed. A caller that gets false can't assume that the tree is unchanged.
    EXPECT_EQ(root.declarations.size(), 1u);
    EXPECT_FALSE(root.Load("/nonexistent/fonts.xml", nullptr));
    EXPECT_EQ(log.Count("\"/nonexistent/fonts.xml\" is missing"), 1) << "a missing file is said";
}
