#pragma once
// The text the engine's XML writer makes of one top-level element filled by
// a callback (no document header).
#include <cstdlib>
#include <functional>
#include <string>

#include "qv/misc/XmlWriter.h"

namespace gametest {

inline std::string ElementText(const char* name, const std::function<void(qv::misc::CXmlElement&)>& fill)
{
    qv::misc::CXmlWriter writer(false);
    {
        qv::misc::CXmlElement element(writer, name);
        fill(element);
    }
    void* data = nullptr;
    size_t size = 0;
    if (!writer.CopyToBuffer(&data, &size))
        return std::string();
    std::string text(static_cast<const char*>(data), size);
    std::free(data);
    return text;
}

} // namespace gametest
