#pragma once
// The effects factory: makes effects by type name, and by the identifier of an
// effect definition (an "effect" child of the settings group "Effects", read
// from "properties/effects.xml"), whose "type" names the class and whose other
// attributes configure the new effect.
//
// The creators are registered by one explicit list (RegisterGameEffects) when
// the factory is first used, so no creator depends on a static initialiser
// that the linker might drop.
#include <string>

#include "game/scene/Effect.h"
#include "qv/misc/NamedRegistry.h"

namespace kd {

/// Constructs an effect class with the given name.
typedef EffectPtr (*EffectCreator)(const std::string& name);

/// The creator of an effect class made from its name alone.
template <class T>
EffectPtr CreateEffectOf(const std::string& name)
{
    return EffectPtr(new T(name));
}

class CEffectsFactory
{
public:
    typedef qv::misc::CNamedRegistry<std::string, EffectCreator> Registry;

    /// The type names of every effect class of the game: the names effect
    /// definitions may give as "type".
    static const char* const TypeNames[41];

    /// The factory, made on first use with the game's effects registered.
    static CEffectsFactory& Instance();

    /// Registers the creator under the name; the first registration of a name
    /// wins (a later one changes nothing and answers false).
    bool RegisterEffect(const std::string& type, EffectCreator creator);
    /// A new, unconfigured effect of that type; null for an unknown type.
    EffectPtr CreateEffect(const std::string& type, const std::string& name) const;
    /// An effect of the group's "type", unnamed, loaded from the group; null
    /// for an unknown type.
    EffectPtr CreateEffectFromGroup(const qv::core::CSettingsGroup& group) const;
    /// The first "effect" child of "Effects" whose "id" equals `id`, made by
    /// its "type" with an empty name and loaded from it (what Load answers is
    /// not looked at). Null, with no message, when there is no such
    /// definition or its type is unknown: scripts test for nil.
    EffectPtr CreateAndLoadEffect(const std::string& id) const;

    /// The registered creators (tests save and restore them).
    Registry& GetRegistry() { return m_Registry; }

private:
    CEffectsFactory() = default;

    Registry m_Registry;
};

/// Registers the creators of the effect classes the game has.
void RegisterGameEffects(CEffectsFactory& factory);

} // namespace kd
