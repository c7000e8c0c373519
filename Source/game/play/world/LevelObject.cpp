/*
 * Gives level objects their shadow and light drawing, type identifiers and heap cost. Both drawing
 * calls reach the lights through the object's level pointer and do nothing while it is null. The
 * shadow call passes its transform on as given, already inverted, while the lighting call inverts
 * the drawing transform itself.
 */
#include "game/play/world/LevelObject.h"

#include "game/services/GameOptions.h"
#include "game/play/world/Level.h"
#include "game/play/world/Lights.h"
#include "qv/lua/qvbind/KeptMemory.h"

namespace kd {

TypeId CLevelObject::GetStaticTypeId()
{
    // Made on the first call and kept, so later calls return the same pointer, which IsA relies
    // on.
    static const TypeId id = MakeTypeId("Source/game/levelobject", 20);
    return id;
}

void CLevelObject::CastShadow(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                              const qv::misc::FloatMatrix* transform)
{
    if (m_Level)
        m_Level->GetDirectionalLight().CastShadow(renderer, image, transform);
}

void CLevelObject::ApplyLighting(qv::graphics::CRenderer* renderer, const qv::graphics::CImage* image,
                                 const qv::misc::FloatMatrix& drawTransform, float intensity,
                                 const qv::graphics::CTexture* lightTexture, const CLight* excluded)
{
    if (!m_Level || !CGameOptions::Instance().GetLight())
        return;
    // A light draws only into a light texture; without one every light would
    // be asked and none would draw, once per object and light each frame.
    if (!lightTexture)
        return;
    // Inverted once, after the early returns, and shared by all the lights asked below.
    const qv::misc::FloatMatrix inverse = qv::misc::MatrixInvert(drawTransform);
    qv::graphics::Color budget(0, 0, 0, 0);
    m_Level->GetDirectionalLight().ApplyLight(renderer, image, &inverse, intensity, lightTexture, budget);
    for (const boost::intrusive_ptr<CPointLight>& light : m_Level->GetLights())
        if (static_cast<const CLight*>(light.get()) != excluded)
            light->ApplyLight(renderer, image, &inverse, intensity, lightTexture, budget);
}

// The base gets no level here, so SetLevel must come before any lighting.
CTriggerObject::CTriggerObject() : m_Body(this)
{
    // 250 draws triggers after the board (205) and before bonuses (300).
    SetDrawOrder(DrawOrderTrigger);
    m_Body.RaiseFlag(physics::BodyFlagTrigger);
}

size_t CLevelObject::GetKeptBytes() const
{
    return qvbind::i::HeapBlockBytes(sizeof(CLevelObject)) + EffectsKeptBytes(*this);
}

// Three effects count as 3 * 512 = 1536 bytes, whatever their real size.
size_t EffectsKeptBytes(const CEffectOwner& owner) { return owner.GetEffectCount() * KeptBytesPerEffect; }

TypeId CTriggerObject::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/triggerobject", 16);
    return id;
}

} // namespace kd
