#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/misc/UberXml.h"

using namespace qv::misc;

namespace {

// Records every event as one line of text, e.g. "start root@0", "attr a=1".
struct CRecorder
{
    std::vector<std::string> events;
};

std::string Str(const UberXMLSpan& s) { return std::string(s.ptr, s.len); }

void OnStart(void* u, UberXMLNode* n, int i) { static_cast<CRecorder*>(u)->events.push_back("start " + Str(n[i].name) + "@" + std::to_string(i)); }
void OnTagEnd(void* u, UberXMLNode* n, int i) { static_cast<CRecorder*>(u)->events.push_back("tagend " + Str(n[i].name)); }
void OnEnd(void* u, UberXMLNode* n, int i) { static_cast<CRecorder*>(u)->events.push_back("end " + Str(n[i].name)); }
void OnAttr(void* u, UberXMLNode* /*n*/, int /*i*/, const UberXMLSpan& name, const UberXMLSpan& value, bool)
{
    static_cast<CRecorder*>(u)->events.push_back("attr " + Str(name) + "=" + Str(value));
}
void OnText(void* u, UberXMLNode* n, int i, bool utf8)
{
    static_cast<CRecorder*>(u)->events.push_back(std::string(utf8 ? "text8 " : "text ") + Str(n[i].text));
}

// Parses an exact-size heap copy, so AddressSanitizer sees any read past the data.
struct CParsed
{
    bool ok;
    UberXMLStatus status;
    std::vector<std::string> events;
};
CParsed Parse(const std::string& doc)
{
    char* copy = static_cast<char*>(std::malloc(doc.size() ? doc.size() : 1));
    std::memcpy(copy, doc.data(), doc.size());
    CRecorder rec;
    CParsed r;
    r.ok = UberXMLParse(copy, doc.size(), &rec, OnStart, OnAttr, OnTagEnd, OnEnd, OnText, &r.status);
    std::free(copy);
    r.events = rec.events;
    return r;
}

const std::string kHead = "<?xml version=\"1.0\"?>";

std::vector<std::string> Attrs(const CParsed& p)
{
    std::vector<std::string> out;
    for (const std::string& e : p.events)
        if (e.compare(0, 5, "attr ") == 0)
            out.push_back(e.substr(5));
    return out;
}

} // namespace

TEST(UberXml, EventOrderOfASmallDocument)
{
    const CParsed p = Parse("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root a=\"1\">\n  <leaf b='2'>hi</leaf>\n  <empty/>\n</root>\n");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.status, UberXMLStatus::Complete);
    const std::vector<std::string> want = {
        "start root@0", "attr a=1", "tagend root",
        "start leaf@1", "attr b=2", "tagend leaf", "text8 hi", "end leaf",
        "start empty@1", "tagend empty", "end empty",
        "end root"};
    EXPECT_EQ(p.events, want);
}

TEST(UberXml, HeadRules)
{
    // No declaration: the root's own start tag is the head and holds no "xml".
    EXPECT_FALSE(Parse("<root a=\"1\"/>").ok);
    EXPECT_EQ(Parse("<root a=\"1\"/>").status, UberXMLStatus::NoHead);
    EXPECT_TRUE(Parse("<root/>").events.empty());
    // ... unless that first tag happens to contain the letters.
    const CParsed lucky = Parse("<xmlroot><a/>");
    EXPECT_TRUE(lucky.ok);
    EXPECT_EQ(lucky.events[0], "start a@0");
    EXPECT_FALSE(Parse("no tag at all").ok);
    EXPECT_FALSE(Parse("").ok);
    // A head of 256 bytes or more is malformed.
    const CParsed longHead = Parse("<?xml " + std::string(260, ' ') + "?><a/>");
    EXPECT_FALSE(longHead.ok);
    EXPECT_EQ(longHead.status, UberXMLStatus::Malformed);
    EXPECT_TRUE(Parse("<?xml" + std::string(249, ' ') + ">").ok) << "255-byte head";
    // Only these two spellings switch on UTF-8.
    EXPECT_EQ(Parse("<?xml encoding=\"UTF-8\"?><a>x</a>").events[2], "text8 x");
    EXPECT_EQ(Parse("<?xml encoding=\"Utf-8\"?><a>x</a>").events[2], "text x");
}

TEST(UberXml, AttributeDialect)
{
    struct Case
    {
        const char* body;
        std::vector<std::string> attrs;
    } cases[] = {
        {"<a x='say \"hi\"'/>", {"x=say \"hi\""}},
        {"<a x=\"it's\"/>", {"x=it's"}},
        {"<a x \"1\" y  =  '2'/>", {"x=1", "y=2"}},               // no "=" needed
        {"<a x=junk\"1\"/>", {"x=1"}},                           // bytes before the quote ignored
        {"<my-name k=\"v\"/>", {"name=v"}},                     // "-" ends the name; "name" takes the next quoted value
        {"<a v=\"&#x41;&#x9;&amp;lt;\"/>", {"v=A\t&lt;"}},         // decoded once
        {"<a v=\"&lt;&gt;&amp;&quot;&apos;\"/>", {"v=<>&\"'"}},
        {"<a v=\"&#x4a;\"/>", {"v=J"}},                          // lower-case digits accepted
        {"<a v=\"& &#; &#x; &#xZZ; &#x414; &bogus;\"/>", {"v=& &#; &#x; &#xZZ; &#x414; &bogus;"}},
        {"<a v=\"tail&\"/>", {"v=tail&"}},
        {"<a v=\"tail&#x4\"/>", {"v=tail&#x4"}},
        {"<a v=\"\"/>", {"v="}},
    };
    for (const Case& c : cases) {
        const CParsed p = Parse(kHead + c.body);
        EXPECT_TRUE(p.ok) << c.body;
        EXPECT_EQ(Attrs(p), c.attrs) << c.body;
    }
    // "my-name" reads as "my".
    EXPECT_EQ(Parse(kHead + "<my-name/>").events[0], "start my@0");
}

// Character references that end exactly where the value or the text ends (the
// decoder has no byte to spare after the ";"), and their neighbours: one and
// two digits, alone or after other bytes, in either quote, in a text. Decimal
// references are not in the dialect and stay as written.
TEST(UberXml, CharacterReferencesAtTheVeryEnd)
{
    struct Case
    {
        const char* body;
        const char* decoded; // the attribute v or the text of t
    } cases[] = {
        {"<a v=\"&#x9;\"/>", "\t"},
        {"<a v=\"x&#x9;\"/>", "x\t"},
        {"<a v='x&#xA;'/>", "x\n"},
        {"<a v=\"&#x41;\"/>", "A"},
        {"<a v=\"x&#x4A;\"/>", "xJ"},
        {"<a v='&#x4;&#x9;'/>", "\x04\t"},
        {"<a v=\"&#x9;x\"/>", "\tx"},
        {"<a v=\"x&#x41\"/>", "x&#x41"},
        {"<a v=\"x&#9;\"/>", "x&#9;"},
        {"<a v=\"&#65;\"/>", "&#65;"},
        {"<t>&#x9;</t>", "\t"},
        {"<t>x&#x9;</t>", "x\t"},
        {"<t>x&#x41;</t>", "xA"},
        {"<t>x&#9;</t>", "x&#9;"},
    };
    for (const Case& c : cases) {
        const CParsed p = Parse(kHead + c.body);
        EXPECT_TRUE(p.ok) << c.body;
        const std::string want = c.body[1] == 'a' ? std::string("attr v=") + c.decoded : std::string("text ") + c.decoded;
        EXPECT_NE(std::find(p.events.begin(), p.events.end(), want), p.events.end()) << c.body;
    }
}

TEST(UberXml, Utf8ModeStepsOverSequences)
{
    // 0xE0 leads a three-byte sequence: the quote right after it belongs to the
    // sequence in UTF-8 mode, and ends the value otherwise.
    const std::string body = "<a v=\"x\xE0\"yz\"/>";
    EXPECT_EQ(Attrs(Parse("<?xml encoding=\"utf-8\"?>" + body)), std::vector<std::string>{"v=x\xE0\"yz"});
    const std::string body2 = "<a v=\"x\xE0\"yz='1'/>";
    EXPECT_EQ(Attrs(Parse(kHead + body2)), (std::vector<std::string>{"v=x\xE0", "yz=1"}));
    // Entities are decoded wherever they stand: before the first sequence, after
    // it, or in a value without any.
    EXPECT_EQ(Attrs(Parse("<?xml encoding=\"utf-8\"?><a p=\"&lt;\xC3\xA9\" q='\xC3\xA9&amp;' r=\"&#x41;\" s='plain'/>")),
              (std::vector<std::string>{"p=<\xC3\xA9", "q=\xC3\xA9&", "r=A", "s=plain"}));
    // An "&" inside a sequence (right after its lead byte) is part of the
    // sequence in UTF-8 mode and stays as it is; otherwise it is decoded. The
    // same holds for texts, around runs of plain bytes of any length.
    const std::string lead = "<a v=\"\xE2&amp;\xE2&lt;x\"/>";
    EXPECT_EQ(Attrs(Parse("<?xml encoding=\"utf-8\"?>" + lead)), std::vector<std::string>{"v=\xE2&amp;\xE2&lt;x"});
    EXPECT_EQ(Attrs(Parse(kHead + lead)), std::vector<std::string>{"v=\xE2&\xE2<x"});
    const std::string plain(40, 'p');
    EXPECT_EQ(Parse("<?xml encoding=\"utf-8\"?><t>" + plain + "\xC3\xA9&amp;" + plain + "&gt;\xF0\x9F\x98\x80</t>").events[2],
              "text8 " + plain + "\xC3\xA9&" + plain + ">\xF0\x9F\x98\x80");
    EXPECT_EQ(Attrs(Parse(kHead + "<a v='" + plain + "&apos;" + plain + "'/>")),
              std::vector<std::string>{"v=" + plain + "'" + plain});
    // A value cut inside a sequence at the end of the data stops cleanly.
    const CParsed cut = Parse("<?xml encoding=\"utf-8\"?><a v=\"\xF0\x9F");
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.status, UberXMLStatus::Truncated);
}

TEST(UberXml, TextOnlyForLeaves)
{
    const CParsed p = Parse(kHead + "<r>before<c/>after</r><s>a<!-- note -->b</s><t>  keep\n space </t><u>&lt;&#x41;</u>");
    std::vector<std::string> texts;
    for (const std::string& e : p.events)
        if (e.compare(0, 5, "text ") == 0)
            texts.push_back(e.substr(5));
    EXPECT_EQ(texts, (std::vector<std::string>{"  keep\n space ", "<A"}));
}

TEST(UberXml, ClosingTagForms)
{
    // Names of closing tags are not compared; "</>" closes silently.
    const CParsed p = Parse(kHead + "<a><b>x</wrong><c>y</></a>");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.status, UberXMLStatus::Complete);
    const std::vector<std::string> want = {"start a@0", "tagend a", "start b@1", "tagend b", "text x", "end b",
                                           "start c@1", "tagend c", "end a"};
    EXPECT_EQ(p.events, want);
    // A closing tag with no open element.
    const CParsed stray = Parse(kHead + "<a/></a><b/>");
    EXPECT_FALSE(stray.ok);
    EXPECT_EQ(stray.status, UberXMLStatus::Malformed);
    EXPECT_EQ(stray.events.back(), "end a");
}

TEST(UberXml, OtherMarkupReadsAsElements)
{
    const CParsed p = Parse(kHead + "<!DOCTYPE x><?pi y?><a/>");
    EXPECT_EQ(p.events[0], "start DOCTYPE@0");
}

TEST(UberXml, NestingLimit)
{
    auto nested = [](int depth) {
        std::string s = kHead;
        for (int i = 0; i < depth; ++i)
            s += "<e>";
        s += "deep";
        for (int i = 0; i < depth; ++i)
            s += "</e>";
        return s;
    };
    const CParsed ok = Parse(nested(UberXMLMaxDepth));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.status, UberXMLStatus::Complete);
    EXPECT_EQ(ok.events[2 * UberXMLMaxDepth], "text deep");
    const CParsed deep = Parse(nested(UberXMLMaxDepth + 1));
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.status, UberXMLStatus::TooDeep);
    const CParsed veryDeep = Parse(nested(10000));
    EXPECT_EQ(veryDeep.status, UberXMLStatus::TooDeep);
}

TEST(UberXml, TruncatedAndMalformedInputStopsAtTheEnd)
{
    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1&amp;\">\n<!-- c -->"
                            "<x b='\xC3\xA9&#x41;'>t&lt;</x><y/></r>\n";
    const CParsed whole = Parse(doc);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.status, UberXMLStatus::Complete);
    // Every prefix past the head is reported as cut, never as complete, and no
    // read leaves the data (the buffer is an exact-size heap block).
    const size_t head = doc.find('<', doc.find('>'));
    for (size_t n = head + 1; n < doc.size() - 1; ++n) {
        const CParsed p = Parse(doc.substr(0, n));
        EXPECT_EQ(p.status, UberXMLStatus::Truncated) << "prefix " << n;
    }
    struct Case
    {
        const char* body;
        bool ok;
        UberXMLStatus status;
    } cases[] = {
        {"<a>", true, UberXMLStatus::Truncated},          // open element at the end
        {"<a", false, UberXMLStatus::Truncated},          // inside a name
        {"<a x", false, UberXMLStatus::Truncated},        // inside an attribute name
        {"<a x=", false, UberXMLStatus::Truncated},       // before the quote
        {"<a x='1", false, UberXMLStatus::Truncated},     // inside a value
        {"<a/", false, UberXMLStatus::Truncated},
        {"<a/ b='1'>", false, UberXMLStatus::Malformed},  // "/" not before ">"
        {"<!-- open", false, UberXMLStatus::Truncated},
        {"<a>x<!-- --", false, UberXMLStatus::Truncated},
        {"<a></a", false, UberXMLStatus::Truncated},      // closing tag cut
        {"</a>", false, UberXMLStatus::Malformed},
        {"<", false, UberXMLStatus::Truncated},
        {"<a>&#x", true, UberXMLStatus::Truncated},
        {"", true, UberXMLStatus::Complete},
        {"  text only  ", true, UberXMLStatus::Complete},
    };
    for (const Case& c : cases) {
        const CParsed p = Parse(kHead + c.body);
        EXPECT_EQ(p.ok, c.ok) << c.body;
        EXPECT_EQ(p.status, c.status) << c.body;
    }
}

TEST(UberXml, NullHandlersAndNullStatusAreFine)
{
    const std::string doc = kHead + "<a b='1'>t</a>";
    EXPECT_TRUE(UberXMLParse(doc.data(), doc.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(UberXMLStatusText(UberXMLStatus::Truncated), "truncated");
}
