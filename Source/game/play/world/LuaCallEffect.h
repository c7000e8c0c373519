#pragma once
// An effect that calls a named Lua function once, at its owner's first update
// after attachment, and then finishes. The function name may be dotted to
// reach into tables.
#include "game/scene/Effect.h"

namespace qv { namespace lua { class CLua; } }

namespace kd {

class CLuaCallEffect : public CEffect
{
public:
    explicit CLuaCallEffect(const std::string& name);
    ~CLuaCallEffect() override;

    /// The state named by "lua" and the function "bonus_script"; false when
    /// no such state exists.
    bool Load(const qv::core::CSettingsGroup& group) override;
    /// The call (a missing function or a Lua error is reported by the
    /// binding library), then finished.
    void Update() override;
    /// Refused without a Lua state.
    bool OnAttach() override;

    const std::string& GetFunction() const { return m_Function; }

private:
    std::string m_Function;
    std::string m_LuaId;
};

} // namespace kd
