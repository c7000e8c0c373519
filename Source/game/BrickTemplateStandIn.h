#pragma once
// stand-in until the bricks land with the real kd::CBrickTemplate: holds only
// what the brick-template settings files need (the element's attributes, the
// id, the set it came from) and writes the element back. Delete this file
// when the real template arrives; KDSettings uses nothing else of it.
#include <boost/intrusive_ptr.hpp>
#include <string>
#include <utility>
#include <vector>

#include "qv/core/Settings.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

class CBrickTemplate
{
public:
    /// Reads the "brick_template" group's attributes.
    explicit CBrickTemplate(const qv::core::CSettingsGroup& group);

    const std::string& GetId() const { return m_Id; }
    /// The id of the template set the template was read from.
    const std::string& GetSetting() const { return m_Setting; }
    void SetSetting(const std::string& setting) { m_Setting = setting; }
    /// Value of an attribute as read (empty when absent).
    std::string GetValue(const std::string& key) const;

    /// Writes one "brick_template" element as a child of `parent`.
    void SaveXml(qv::misc::CXmlElement& parent) const;

private:
    friend void intrusive_ptr_add_ref(CBrickTemplate* p) { ++p->m_Refs; }
    friend void intrusive_ptr_release(CBrickTemplate* p)
    {
        if (--p->m_Refs == 0)
            delete p;
    }

    std::string m_Id;
    std::string m_Setting;
    std::vector<std::pair<std::string, std::string>> m_Values; // "id" first, then by key
    unsigned m_Refs = 0;
};

} // namespace kd
