/*
 * Loads brick templates from two XML files and serves lookups by id from one list. ReadFile parses
 * a file into the shared settings tree, copies its sets out into m_Sets and marks each with the
 * user flag that WriteFile later uses to choose the sets for a file. Because lookups take the
 * first match, the order of the two reads in Load decides which template wins.
 */
#include "game/campaign/KDSettings.h"

#include "game/services/GameSettingsTree.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/XmlWriter.h"

namespace kd {

// Created on the first call and never deleted, so it stays usable while other static objects are
// destroyed at exit.
CKDSettings& CKDSettings::Instance()
{
    static CKDSettings* settings = new CKDSettings;
    return *settings;
}

void CKDSettings::Load()
{
    Clear();
    ReadFile("properties/settings.xml", "KDSettings", false);
    ReadFile("properties/usersettings.xml", "UserKDSettings", true);
}

void CKDSettings::ReadFile(const std::string& path, const std::string& root, bool user)
{
    qv::core::CSettings& tree = GetSettingsTree();
    const qv::StringA88 rootId(root);
    // The start-up already loaded the stock file into the tree; a new load
    // replaces that copy instead of adding a second one.
    while (const qv::core::CSettingsGroup* old = tree.GetChildRef(rootId))
        tree.RemoveChild(*old);
    tree.LoadXml(path);

    const qv::core::CSettingsGroup* set = tree.GetChild(rootId).GetChildRef(qv::StringA88("setting"));
    for (; set; set = set->GetNextSiblingRef())
    {
        TemplateSet s;
        s.id = set->GetValue(qv::StringA88("id"));
        s.user = user;
        const qv::core::CSettingsGroup& list = set->GetChild(qv::StringA88("BrickTemplates"));
        for (const qv::core::CSettingsGroup* t = list.GetFirstChildRef(); t; t = t->GetNextSiblingRef())
        {
            boost::intrusive_ptr<CBrickTemplate> bt(new CBrickTemplate(*t));
            auto it = s.templates.emplace(bt->GetId(), bt).first; // an id seen before keeps the first
            it->second->SetSetting(s.id);
        }
        m_Sets.push_back(std::move(s));
    }
}

void CKDSettings::Clear() { m_Sets.clear(); }

// The pointer refers to a list node, so appending further sets leaves it valid, but Clear and Load
// end its life.
const CKDSettings::TemplateSet* CKDSettings::FindSet(const std::string& id) const
{
    for (const TemplateSet& s : m_Sets)
        if (s.id == id)
            return &s;
    return nullptr;
}

boost::intrusive_ptr<CBrickTemplate> CKDSettings::FindBrickTemplate(const std::string& id) const
{
    for (const TemplateSet& s : m_Sets)
    {
        auto it = s.templates.find(id);
        if (it != s.templates.end())
            return it->second;
    }
    return nullptr;
}

bool CKDSettings::Save()
{
    // Both files are written before the results are combined, so a failed first write does not
    // keep the second from being tried.
    const bool stock = WriteFile("properties/settings.xml", "KDSettings", false);
    const bool user = WriteFile("properties/usersettings.xml", "UserKDSettings", true);
    return stock && user;
}

bool CKDSettings::WriteFile(const std::string& path, const std::string& root, bool user) const
{
    qv::misc::CXmlWriter writer(true);
    {
        // The element objects live in an inner scope and are gone before SaveToFile runs.
        qv::misc::CXmlElement top(writer, root.c_str());
        for (const TemplateSet& s : m_Sets)
        {
            if (s.user != user)
                continue;
            qv::misc::CXmlElement setting(top, "setting");
            setting.Attr("id", s.id);
            qv::misc::CXmlElement list(setting, "BrickTemplates");
            for (const auto& t : s.templates)
                t.second->SaveXml(list);
        }
    }
    return writer.SaveToFile(qv::misc::ConvertUtf8ToWide(path));
}

} // namespace kd
