#include "game/play/world/LuaCallEffect.h"

#include "qv/core/Settings.h"
#include "qv/lua/Lua.h"
#include "qv/lua/qvbind/CallLua.h"

namespace kd {

CLuaCallEffect::CLuaCallEffect(const std::string& name) : CEffect(name) {}

CLuaCallEffect::~CLuaCallEffect() = default;

bool CLuaCallEffect::Load(const qv::core::CSettingsGroup& group)
{
    // The state is looked up again by its id when used: states can be
    // destroyed while the effect waits for its owner's update.
    const std::string& lua = group.GetValue(qv::StringA88("lua"));
    m_LuaId = qv::lua::CLua::GetLua(lua) ? lua : std::string();
    const qv::StringA88 scriptKey("bonus_script");
    if (group.IsValue(scriptKey))
        m_Function = group.GetValue(scriptKey);
    if (m_LuaId.empty())
        return false;
    return CEffect::Load(group);
}

bool CLuaCallEffect::OnAttach() { return !m_LuaId.empty() && qv::lua::CLua::GetLua(m_LuaId); }

void CLuaCallEffect::Update()
{
    if (qv::lua::CLua* lua = qv::lua::CLua::GetLua(m_LuaId))
        qvbind::CallLuaFunction<void>(lua, m_Function.c_str(), 0);
    SetFinished();
}

} // namespace kd
