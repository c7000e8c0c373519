#pragma once
// Helpers of the brick effect record, renderer and template tests: elements
// parsed from text, records written to text, the log captured, and the
// effect definitions of tests/game/fixtures/brick_effects.xml installed as
// the settings group "Effects".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GameplayFixture.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/misc/XmlWriter.h"

namespace gametest {

/// Every log line written while the object lives.
struct LogLines
{
    std::vector<std::string> lines;
    LogLines()
    {
        qv::diag::CLog::Instance().SetObserver(
            [this](const char*, int, const std::string& text) { lines.push_back(text); });
    }
    ~LogLines() { qv::diag::CLog::Instance().SetObserver(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    bool Has(const std::string& part) const
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

/// The first element of `xml`, parsed into `doc`.
inline const qv::core::CSettingsGroup& ParseElement(qv::core::CSettings& doc, const std::string& xml)
{
    EXPECT_TRUE(doc.LoadXmlFromString("<?xml version=\"1.0\"?>" + xml)) << xml;
    return doc.GetFirstChild();
}

/// What `save` writes under an element "parent", as text without the
/// parent's own tags when it has children; "<parent .../>" otherwise.
template <class Save>
std::string WrittenUnder(Save save)
{
    qv::misc::CXmlWriter writer(false);
    {
        qv::misc::CXmlElement parent(writer, "parent");
        save(parent);
    }
    void* data = nullptr;
    size_t size = 0;
    EXPECT_TRUE(writer.CopyToBuffer(&data, &size));
    std::string text(static_cast<const char*>(data), size);
    std::free(data);
    const std::string open = "<parent >\n", close = "</parent>\n";
    if (text.compare(0, open.size(), open) == 0 && text.size() >= open.size() + close.size())
        return text.substr(open.size(), text.size() - open.size() - close.size());
    return text;
}

/// The effect definitions of the brick tests, for the life of the object.
struct BrickEffectDefinitions
{
    ScopedGroup effects{"Effects", "brick_effects.xml"};
};

} // namespace gametest
