#include "qv/gui/EffectFactory.h"

namespace qv {
namespace gui {

CEffectFactory& CEffectFactory::Instance()
{
    // Never destroyed: windows may look effects up while static objects go.
    static CEffectFactory* instance = new CEffectFactory();
    return *instance;
}

EffectPtr CEffectFactory::CreateObject(const std::wstring& name) const
{
    Iterator at = Find(name);
    if (at == End())
        return EffectPtr();
    return EffectPtr(at->Create());
}

} // namespace gui
} // namespace qv
