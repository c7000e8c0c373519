#pragma once
// The GUI effect factory: wide effect names mapped to creators of new effects,
// sorted by name. Game code registers the show and hide effects of its windows
// at start-up; windows look their effect names up here. One process-wide
// instance, made on first use and never destroyed. Main thread only.
#include <functional>
#include <string>

#include "qv/gui/Effect.h"
#include "qv/misc/NamedRegistry.h"

namespace qv {
namespace gui {

class CEffectFactory : public qv::misc::CNamedRegistry<std::wstring, std::function<CEffect*()>>
{
public:
    typedef std::function<CEffect*()> Creator;

    static CEffectFactory& Instance();

    /// A new effect of a registered name; null for an unknown name.
    EffectPtr CreateObject(const std::wstring& name) const;
};

} // namespace gui
} // namespace qv
