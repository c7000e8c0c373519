// The shared identifier of a brick and its handles.
#include "game/play/bricks/BrickId.h"

#include "qv/lua/LuaGate.h"
#include "qv/lua/impl/RestrictedBudget.h"
#include "qv/lua/qvbind/KeptMemory.h"

#include <utility>

namespace kd {

CBrickId::CBrickId(const std::string& text)
{
    // Empty text allocates nothing, so such an id shares the null state of a default-made one.
    if (!text.empty())
        m_Shared = new Shared{text};
}

CBrickId& CBrickId::operator=(const CBrickId& other)
{
    // The copy raises the count before the old text is let go, so assigning an id to itself cannot
    // free its text.
    CBrickId copy(other);
    std::swap(m_Shared, copy.m_Shared);
    return *this;
}

CBrickId& CBrickId::operator=(CBrickId&& other) noexcept
{
    // The old text passes to the other id and lives until that one lets it go.
    std::swap(m_Shared, other.m_Shared);
    return *this;
}

const std::string& CBrickId::Empty()
{
    static const std::string empty;
    return empty;
}

void CBrickId::Release()
{
    Shared* shared = m_Shared;
    m_Shared = nullptr;
    // With two holders the count drops from 2 to 1 and the text stays.
    if (!shared || --shared->Count > 0)
        return;
    if (shared->Charged)
        qv::lua::impl::GiveBackHeld(shared->Charged);
    delete shared;
}

void CBrickId::ChargeToScript() const
{
    if (!m_Shared || m_Shared->Charged || !qv::lua::impl::InRestrictedRun())
        return;
    // An id has at most le::MaxBrickIdBytes: its charge fits the count.
    m_Shared->Charged = static_cast<uint32_t>(qvbind::i::HeapBlockBytes(sizeof(Shared)) +
                                              qvbind::i::OwnedHeapBytes<std::string>::Of(m_Shared->Text));
    // A refusal leaves Charged set, so later calls return early and Release still gives the amount
    // back.
    if (!qv::lua::impl::ChargeHeld(m_Shared->Charged))
        qv::lua::g_GateOutOfMemory = true;
}

} // namespace kd
