#pragma once
// The widget factory: maps the type names of template elements ("label_widget",
// "button_widget" ...) to creators of default-constructed widgets; the widget
// then reads its element through Load. Names are unique and kept in the byte
// order of the names. One process-wide instance, made on first use and never
// destroyed. Main thread only.
#include <functional>

#include "qv/gui/Widget.h"
#include "qv/misc/NamedRegistry.h"
#include "qv/misc/String.h"

namespace qv {
namespace gui {

class CWidgetFactory : public qv::misc::CNamedRegistry<qv::StringA88, std::function<CWidget*()>>
{
public:
    /// Makes a new widget with empty arguments (empty id, layer 0, mask 0).
    typedef std::function<CWidget*()> Creator;

    static CWidgetFactory& Instance();

    /// A new widget of the type; null (logged) for a name that is not registered.
    WidgetPtr Create(const qv::StringA88& typeName) const;
};

/// Registers the engine's standard widget kinds in their fixed order. Kinds
/// whose classes are not part of the engine yet are left out until they are.
void RegisterStandardWidgets();

} // namespace gui
} // namespace qv
