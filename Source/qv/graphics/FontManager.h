#pragma once
// The font manager: loads every font declared in "properties/fonts.xml" from
// its property file (an XML file with one Font element and one Char element
// per glyph) or from the property file's ".bindump" cache, and keeps the fonts
// by id. Fonts sharing a property file share one data block; blocks live until
// the process ends, so pointers to fonts and blocks stay valid.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qv/core/ResourceDeclarations.h"
#include "qv/graphics/Font.h"

namespace qv::core {

/// A map from declaration id (interned, compared by text) to a resource value.
/// Values never move, so users may keep pointers to them.
template <typename T, typename Declaration>
class CResourceManager
{
public:
    virtual ~CResourceManager() = default;

    /// Depth first (child groups before the group's own declarations, in
    /// order): loads a fresh value per declaration and stores it under the
    /// declaration's id (assigned into an existing entry, so pointers to it stay
    /// valid). `count` (when given) grows for every declaration, loaded or not.
    virtual void LoadGroup(const CResourceDeclarations& group, int* count)
    {
        for (const CResourceDeclarations& child : group.groups)
            LoadGroup(child, count);
        for (const Declaration& d : group.declarations)
        {
            T item;
            if (LoadItem(d, item))
                m_Items[d.id] = item;
            if (count)
                ++*count;
        }
    }
    /// The same walk; an id not stored yet is loaded as by LoadGroup, an
    /// existing value is loaded again in place with ReloadItem.
    virtual void ReloadGroup(const CResourceDeclarations& group, bool flag, int* count)
    {
        for (const CResourceDeclarations& child : group.groups)
            ReloadGroup(child, flag, count);
        for (const Declaration& d : group.declarations)
        {
            auto it = m_Items.find(d.id);
            if (it == m_Items.end())
            {
                T item;
                if (LoadItem(d, item))
                    m_Items[d.id] = item;
            }
            else
                ReloadItem(d, it->second);
            if (count)
                ++*count;
        }
    }
    virtual bool LoadItem(const Declaration& declaration, T& item) = 0;
    virtual bool ReloadItem(const Declaration& declaration, T& item) = 0;

    /// The value stored under `name`, or null.
    T* GetItem(const char* name)
    {
        if (!name)
            return nullptr;
        auto it = m_Items.find(name);
        return it == m_Items.end() ? nullptr : &it->second;
    }
    const T* GetItem(const char* name) const { return const_cast<CResourceManager*>(this)->GetItem(name); }
    /// The id under which that very value is stored (identity, not equality), or null.
    const char* GetItemId(const T& item) const
    {
        for (const auto& kv : m_Items)
            if (&kv.second == &item)
                return kv.first->c_str();
        return nullptr;
    }
    size_t GetCount() const { return m_Items.size(); }
    /// Removes the value stored under `name`; false when there is none. Nobody
    /// may point to it any more (a test takes out what it put in).
    bool RemoveItem(const char* name)
    {
        auto it = name ? m_Items.find(name) : m_Items.end();
        if (it == m_Items.end())
            return false;
        m_Items.erase(it);
        return true;
    }

protected:
    struct IdLess
    {
        typedef void is_transparent;
        bool operator()(const StringA88* a, const StringA88* b) const { return a->Compare(*b) < 0; }
        bool operator()(const StringA88* a, const char* b) const { return a->Compare(b) < 0; }
        bool operator()(const char* a, const StringA88* b) const { return b->Compare(a) > 0; }
    };
    std::map<const StringA88*, T, IdLess> m_Items;
};

class CFontManager final : public CResourceManager<qv::graphics::CFont, FontDeclaration>
{
public:
    /// The one manager (created on first use, never destroyed).
    static CFontManager& Instance();

    CFontManager() = default;
    /// Frees the blocks (the process-wide manager is never destroyed, so the
    /// game's blocks live until the process ends).
    ~CFontManager() override;
    CFontManager(const CFontManager&) = delete;
    CFontManager& operator=(const CFontManager&) = delete;

    /// Fills `font` from the declaration: id and colour, the texture of the
    /// declared image, then the data block (cached, the ".bindump" beside the
    /// property file, or the property file). False (logged on channel "font")
    /// when the image is unknown or unusable or the property file is missing.
    bool LoadItem(const FontDeclaration& declaration, qv::graphics::CFont& font) override;
    /// LoadItem on the existing font; always true.
    bool ReloadItem(const FontDeclaration& declaration, qv::graphics::CFont& font) override;

    /// Writes every block built from a property file to "<property file>.bindump"
    /// (whole or not at all: a temporary file renamed over the target).
    /// False when any write failed (logged).
    bool SaveBindumps();

    /// Number of cached blocks (one per property file).
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    struct Block
    {
        bool owned;
        const qv::graphics::FontDataBlock* data;
    };
    /// Builds a block from the property file; null (logged) when it cannot.
    const qv::graphics::FontDataBlock* BuildFromPropertyFile(const FontDeclaration& declaration,
                                                             qv::graphics::CTexture* texture);

    std::map<std::string, Block> m_Blocks;
    /// The game pack's count when m_Blocks was started (see LoadItem).
    uint32_t m_PackGeneration = 0;
    /// Blocks built for a pack that was opened anew since: fonts loaded then
    /// may still use them.
    std::vector<const qv::graphics::FontDataBlock*> m_RetiredBlocks;
};

} // namespace qv::core
