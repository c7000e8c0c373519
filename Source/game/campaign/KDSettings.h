#pragma once
// The brick-template sets: "properties/settings.xml" (root "KDSettings", the
// stock sets) and the optional "properties/usersettings.xml" (root
// "UserKDSettings", the user sets), read into one ordered list, stock sets
// first, so a lookup by id finds a stock template before a user one.
#include <boost/intrusive_ptr.hpp>
#include <list>
#include <map>
#include <string>

#include "game/campaign/BrickTemplate.h"

namespace kd {

class CKDSettings
{
public:
    struct TemplateSet
    {
        std::string id;
        std::map<std::string, boost::intrusive_ptr<CBrickTemplate>> templates;
        bool user = false;
    };

    static CKDSettings& Instance();

    /// Clear, then the stock file, then the user file.
    void Load();
    /// Reads one file through the game pack and appends its sets: the first
    /// "setting" child of the root and every later sibling, whatever its name.
    void ReadFile(const std::string& path, const std::string& root, bool user);
    void Clear();
    /// The first set with this id, or null.
    const TemplateSet* FindSet(const std::string& id) const;
    /// The first template with this id in list order (stock sets before user
    /// sets), or null.
    boost::intrusive_ptr<CBrickTemplate> FindBrickTemplate(const std::string& id) const;
    const std::list<TemplateSet>& GetSets() const { return m_Sets; }

    /// Writes both files back, each set into the file it came from.
    bool Save();
    /// Writes the sets with this user flag; templates in ascending id order.
    bool WriteFile(const std::string& path, const std::string& root, bool user) const;

private:
    std::list<TemplateSet> m_Sets;
};

} // namespace kd
