/*
 * Copies a settings element's attributes into an ordered list of string pairs, which then answers
 * lookups and supplies the attributes of the written XML.
 */
#include "game/BrickTemplateStandIn.h"

namespace kd {

CBrickTemplate::CBrickTemplate(const qv::core::CSettingsGroup& group)
    : m_Id(group.GetValue(qv::StringA88("id")))
{
    m_Values.emplace_back("id", m_Id);
    // The id is already in the list, so the loop passes over that key; otherwise SaveXml would
    // write the attribute twice.
    for (unsigned long i = 0; i < group.EnumAttributes(); ++i)
    {
        const qv::StringA88& key = group.GetAttribute(i);
        if (key.str() != "id")
            m_Values.emplace_back(key.str(), group.GetValue(key));
    }
}

std::string CBrickTemplate::GetValue(const std::string& key) const
{
    for (const auto& v : m_Values)
        if (v.first == key)
            return v.second;
    return std::string();
}

void CBrickTemplate::SaveXml(qv::misc::CXmlElement& parent) const
{
    qv::misc::CXmlElement e(parent, "brick_template");
    for (const auto& v : m_Values)
        e.Attr(v.first.c_str(), v.second);
}

} // namespace kd
