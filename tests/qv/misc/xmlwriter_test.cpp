/*
 * Checks the exact bytes that CXmlWriter and CXmlElement produce and how a document gets to disk.
 * An element is opened on the writer or on a parent element and is finished by its destructor at
 * the latest, so the tests keep elements in inner scopes and look at the writer after these have
 * closed. The flag given to the writer decides whether the XML declaration comes first. Most
 * results are taken from memory, while the saving test works in a new temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qv/misc/XmlWriter.h"

using qv::misc::CXmlElement;
using qv::misc::CXmlWriter;

namespace {

std::string Contents(const CXmlWriter& w)
{
    void* data = nullptr;
    size_t size = 0;
    EXPECT_TRUE(w.CopyToBuffer(&data, &size));
    std::string s(static_cast<char*>(data), size);
    // The copy belongs to the caller and is released with free, not delete.
    std::free(data);
    return s;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string TempDir()
{
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/qv_xmlwriter_XXXXXX";
    return mkdtemp(tmpl);
}

} // namespace

TEST(XmlWriter, ExactByteLayout)
{
    CXmlWriter w(true);
    {
        CXmlElement root(w, "root");
        root.Attr("a", "1");
        root.Attr("b", "two words");
        {
            // An element without children ends in "/>". Opening a child closes the start tag of
            // its parent with ">", and the parent then gets an end tag of its own.
            CXmlElement child(root, "child");
        }
        {
            CXmlElement item(root, "item");
            item.AttrW("name", L"caf\u00e9 \"q\"");
            CXmlElement inner(item, "inner");
            inner.Attr("x", "y");
        }
    }
    EXPECT_EQ(Contents(w),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root a=\"1\" b=\"two words\" >\n"
              "<child />\n"
              "<item name=\"caf\xC3\xA9 &quot;q&quot;\" >\n"
              "<inner x=\"y\" />\n"
              "</item>\n"
              "</root>\n");
}

TEST(XmlWriter, AttrEscapesEveryValue)
{
    CXmlWriter w(false);
    {
        CXmlElement e(w, "e");
        // Tab and newline become character references because an XML parser turns the plain
        // characters into spaces inside an attribute value.
        e.Attr("v", "a\"b&c<d>'e\tf\n");
    }
    EXPECT_EQ(Contents(w), "<e v=\"a&quot;b&amp;c&lt;d&gt;&apos;e&#x09;f&#x0A;\" />\n");
}

TEST(XmlWriter, FlushTwiceWritesEndOnce)
{
    CXmlWriter w(false);
    {
        CXmlElement e(w, "e");
        // With the destructor there are three occasions to finish the element, and "/>" may appear
        // only once.
        e.Flush();
        e.Flush();
    }
    EXPECT_EQ(Contents(w), "<e />\n");
}

TEST(XmlWriter, ChunkBoundary)
{
    CXmlWriter w(false);
    EXPECT_EQ(Contents(w), "");
    // The running alphabet shows up a lost or shifted byte, which a block of one repeated letter
    // would hide.
    std::string block(CXmlWriter::ChunkSize, 'a');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    w.Write(block.c_str(), static_cast<int>(block.size()));
    EXPECT_EQ(Contents(w), block);
    // This one byte puts the next write out of step with the chunk size, so a block of ChunkSize
    // bytes can't fit in what is left of the chunk.
    w.Write("Z", 1);
    w.Write(block.c_str()); // up to the terminator, split across chunks
    EXPECT_EQ(Contents(w), block + "Z" + block);
}

TEST(XmlWriter, SaveToFileReplacesWholeAndReportsFailure)
{
    const std::string dir = TempDir();
    const std::string path = dir + "/save.xml";
    {
        std::ofstream old(path);
        old << "old contents";
    }
    CXmlWriter w(true);
    {
        CXmlElement e(w, "profile");
        e.Attr("name", "P");
    }
    // Widening the path character by character works because it is plain ASCII.
    EXPECT_TRUE(w.SaveToFile(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile name=\"P\" />\n");
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file left";

    // A folder that does not exist: false, nothing written, document kept.
    const std::string bad = dir + "/missing/save.xml";
    EXPECT_FALSE(w.SaveToFile(std::wstring(bad.begin(), bad.end())));
    // The target is a folder: rename fails, the folder stays, the temp file goes.
    const std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(w.SaveToFile(std::wstring(folder.begin(), folder.end())));
    EXPECT_NE(access((folder + ".tmp").c_str(), F_OK), 0);
    // Saved again after the failures.
    const std::string again = dir + "/again.xml";
    EXPECT_TRUE(w.SaveToFile(std::wstring(again.begin(), again.end())));
    EXPECT_EQ(ReadFile(again), ReadFile(path));

    // rmdir removes only empty folders, so the files and the inner folder have to go first.
    std::remove(path.c_str());
    std::remove(again.c_str());
    rmdir(folder.c_str());
    rmdir(dir.c_str());
}
