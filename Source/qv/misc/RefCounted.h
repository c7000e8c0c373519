#pragma once
// qv::misc::CRefCountedObj: the intrusive reference-counted base of objects
// shared between the engine, the game and Lua. A new object has count 0; the
// release that brings the count back to 0 deletes it (through the virtual
// destructor). Held through boost::intrusive_ptr.
#include <boost/intrusive_ptr.hpp>

#include <cstdint>

namespace qv {
namespace misc {

class CRefCountedObj
{
public:
    /// What scripts whose memory is metered keep of the object: the holds
    /// their records take on it, and what the first of them charged for
    /// keeping it alive, given back by the last (the binding library's
    /// KeptMemory.h). Kept in the object itself, so that a hold costs the
    /// same whatever else scripts hold. Never copied with the object.
    struct ScriptHold
    {
        uint32_t Holds = 0;
        uint32_t Charged = 0;
    };

    CRefCountedObj() = default;
    /// A copy is a new object: it starts unreferenced and unheld.
    CRefCountedObj(const CRefCountedObj&) {}
    /// Assignment copies the object's value, never its count or its holds.
    CRefCountedObj& operator=(const CRefCountedObj&) { return *this; }
    virtual ~CRefCountedObj() = default;

    void AddRef() const { ++m_RefCount; }
    /// Drops one reference; the last one deletes the object.
    void Release() const
    {
        if (--m_RefCount == 0)
            delete this;
    }
    /// Number of references held (32-bit).
    uint32_t GetRefCount() const { return m_RefCount; }

    ScriptHold& GetScriptHold() const { return m_ScriptHold; }

private:
    mutable uint32_t m_RefCount = 0;
    mutable ScriptHold m_ScriptHold;
};

inline void intrusive_ptr_add_ref(const CRefCountedObj* object) { object->AddRef(); }
inline void intrusive_ptr_release(const CRefCountedObj* object) { object->Release(); }

} // namespace misc
} // namespace qv
