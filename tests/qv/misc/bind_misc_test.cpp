// The misc pass from scripts: the global text functions, the string table,
// localised strings, the inert file watcher and the XML writer.
#include "qv/lua/BindingFixture.h"

#include "qv/misc/StringTable.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

class BindMisc : public qvtest::BindingTest
{
protected:
    void SetGlobal(const char* name, const std::string& value)
    {
        lua_pushlstring(L(), value.data(), value.size());
        lua_setglobal(L(), name);
    }
};

TEST_F(BindMisc, GlobalTextFunctions)
{
    EXPECT_TRUE(RunScript("tests/qv/misc/scripts/text_functions.lua"));
}

TEST_F(BindMisc, FormatStringFormatsOnlyConversionsThatFitTheirValues)
{
    EXPECT_TRUE(RunScript("tests/qv/misc/scripts/format_string.lua"));
}

// The process-wide table loaded with a few texts for the test, emptied after.
class BindStringTable : public BindMisc
{
protected:
    BindStringTable()
    {
        static const char xml[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<strings>\n"
                                  "  <s id=\"0\">Zero</s>\n"
                                  "  <s id=\"7\">Seven</s>\n"
                                  "  <s id=\"8\">Eight</s>\n"
                                  "  <s id=\"12\">Twelve</s>\n"
                                  "</strings>\n";
        EXPECT_TRUE(qv::misc::CStringTable::Instance().LoadXmlFromMemory(xml, sizeof(xml) - 1));
    }
    ~BindStringTable() override { qv::misc::CStringTable::Instance().Clear(); }
};

TEST_F(BindStringTable, TextReferencesLocalStringsAndTheFileWatcher)
{
    EXPECT_TRUE(RunScript("tests/qv/misc/scripts/text_services.lua"));
}

TEST_F(BindMisc, XmlWrittenByScriptsIsSavedByteExact)
{
    qvtest::TempFolder folder;
    SetGlobal("out_path", folder / "out.xml");
    SetGlobal("bad_path", folder / "missing/folder/out.xml");
    qvtest::CLogCapture log;
    ASSERT_TRUE(RunScript("tests/qv/misc/scripts/xml_writer.lua"));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root version=\"1\" >\n"
              "<item id=\"5\" name=\"a &quot;quoted&quot; &amp; &lt;b&gt;\" />\n"
              "<group >\n"
              "<entry />\n"
              "text &lt;&amp;&gt; &quot;q&quot; &apos;a&apos;raw <b>five</group>\n"
              "</root>\n",
              qvtest::TempFolder::Read(folder / "out.xml"));
    EXPECT_EQ(1, log.Count("[xmlwriter][3]: Cannot open file to save")) << "the unwritable path logs one line";
}

TEST_F(BindMisc, ElementsOutliveTheirWriterAndKeepTheirNames)
{
    qvtest::TempFolder folder;
    SetGlobal("out_path", folder / "late.xml");
    // The writer's only Lua reference goes before its elements are collected:
    // the elements still close into it, and the names built at run time hold.
    ASSERT_TRUE(Run(R"(
        collectgarbage("stop")
        local w = qv.misc.CXmlWriter(false)
        local top = qv.misc.CXmlElement(w, "top" .. string.rep("x", 3))
        local child = qv.misc.CXmlElement(top, table.concat({ "ch", "ild" }))
        local saved = w
        w = nil
        child = nil
        top = nil
        collectgarbage("collect")
        collectgarbage("restart")
        saved.SaveToFile(out_path)
        -- A writer built from a boolean for an element lives as long as the element.
        local orphan = qv.misc.CXmlElement(true, "orphan")
        orphan.Attr("a", "b")
        orphan.Flush()
    )"));
    std::string text = qvtest::TempFolder::Read(folder / "late.xml");
    // Collection order decides which closes first; both close, with their own names.
    EXPECT_NE(std::string::npos, text.find("<topxxx >\n<child ")) << text;
    EXPECT_NE(std::string::npos, text.find("</topxxx>\n")) << text;
    EXPECT_NE(std::string::npos, text.find("/>\n")) << text;
}

} // namespace
