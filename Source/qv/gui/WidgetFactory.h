#pragma once
// The widget factory: maps the type names of template elements ("label_widget",
// "button_widget" ...) to creators of default-constructed widgets; the widget
// then reads its element through Load. One process-wide instance, made on first
// use and never destroyed. Main thread only.
#include <functional>
#include <vector>

#include "qv/gui/Widget.h"
#include "qv/misc/String.h"

namespace qv {
namespace gui {

class CWidgetFactory
{
public:
    /// Makes a new widget with empty arguments (empty id, layer 0, mask 0).
    typedef std::function<CWidget*()> Creator;
    struct Entry
    {
        qv::StringA88 TypeName;
        Creator Create;
    };
    typedef std::vector<Entry>::const_iterator Iterator;

    static CWidgetFactory& Instance();

    /// Inserts the name at its sorted place (byte order of the names); false,
    /// changing nothing, when the name is registered already or the creator is empty.
    bool Register(const qv::StringA88& typeName, const Creator& creator);
    /// The entry of exactly this name, or End().
    Iterator Find(const qv::StringA88& typeName) const;
    Iterator End() const { return m_Entries.end(); }
    /// A new widget of the type; null (logged) for a name that is not registered.
    WidgetPtr Create(const qv::StringA88& typeName) const;

    const std::vector<Entry>& GetEntries() const { return m_Entries; }

    CWidgetFactory() = default;
    CWidgetFactory(const CWidgetFactory&) = delete;
    CWidgetFactory& operator=(const CWidgetFactory&) = delete;

private:
    std::vector<Entry>::iterator LowerBound(const qv::StringA88& typeName);
    std::vector<Entry> m_Entries;
};

/// Registers the engine's standard widget kinds in their fixed order. Kinds
/// whose classes are not part of the engine yet are left out until they are.
void RegisterStandardWidgets();

} // namespace gui
} // namespace qv
