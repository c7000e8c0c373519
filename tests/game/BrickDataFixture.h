#pragma once
// Helpers of the brick effect record, renderer and template tests: elements
// parsed from text, records written to text, and the effect definitions of
// tests/game/fixtures/brick_effects.xml installed as the settings group
// "Effects".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameplayFixture.h"
#include "support/LogCapture.h"
#include "qv/core/Settings.h"
#include "qv/misc/XmlWriter.h"

namespace gametest {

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
