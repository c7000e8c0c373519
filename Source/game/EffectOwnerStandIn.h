#pragma once
// stand-in until the effect framework lands with the real kd::CEffectOwner:
// holds only what level objects need of it here (the reference count, the
// draw order and the effect-owner type identifier). When the real effect owner
// arrives, CLevelObject derives from it instead and this file goes.
#include "qv/misc/RefCounted.h"

namespace qv {
namespace graphics {
class CRenderer;
}
} // namespace qv

namespace kd {

class CEffectOwnerStandIn : public qv::misc::CRefCountedObj
{
public:
    /// The identifier answered by plain effect owners (the level).
    static const char* GetStaticTypeId();

    virtual void Draw(qv::graphics::CRenderer&) {}
    virtual void DrawShadow(qv::graphics::CRenderer&) {}
    virtual const char* GetTypeId() const { return GetStaticTypeId(); }
    virtual void DoUpdate() {}

    /// Ascending draw order; among equal values the later registered draws first.
    int GetDrawOrder() const { return m_DrawOrder; }

protected:
    int m_DrawOrder = 0;
};

} // namespace kd
