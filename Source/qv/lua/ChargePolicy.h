#pragma once
// A call policy for bound calls that do more work in C++ than a plain call
// (build objects, search lists): it charges the running restricted script a
// fixed amount before the call, so code from level data pays for what it makes
// the engine do. Outside a restricted run it charges nothing.
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/Declarations.h"
#include "qv/lua/qvbind/Host.h"

#include <cstddef>

namespace qv {
namespace lua {

class ChargePolicy final : public qvbind::i::GenericMethodPolicy
{
public:
    /// `instructions`: the charge, in instruction equivalents.
    explicit ChargePolicy(size_t instructions) : m_Instructions(instructions) { m_Policies.push_back(this); }
    ~ChargePolicy() override { m_Policies.clear(); }
    void BeforeCall(qvbind::CHost*, lua_State*, qvbind::i::ObjectRecord*, bool) override
    {
        impl::ChargeWork(m_Instructions);
    }

private:
    size_t m_Instructions;
};

/// A charge policy in the declaring host's arena, for a declaration.
inline qvbind::i::GenericMethodPolicy* Charged(size_t instructions)
{
    return qvbind::HostNew<ChargePolicy>(instructions);
}

} // namespace lua
} // namespace qv
