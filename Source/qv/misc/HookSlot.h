#pragma once
// Where a module keeps the implementation of an interface through which it
// calls a neighbour (GUI sounds, the game window for the player state): the
// installed one, else the module's default. Tests install recording ones.
// Main thread only.

namespace qv {
namespace misc {

template <class T>
class CHookSlot
{
public:
    /// The installed implementation, else `fallback`.
    T& Get(T& fallback) const { return m_Installed ? *m_Installed : fallback; }
    /// Installs `hooks` (not owned; null: the default again) and returns the
    /// one installed before (null for the default).
    T* Install(T* hooks)
    {
        T* old = m_Installed;
        m_Installed = hooks;
        return old;
    }
    /// Forgets `hooks` when it is the installed one; an implementation's
    /// destructor calls this so that nothing calls into a destroyed object.
    void Forget(const T* hooks)
    {
        if (m_Installed == hooks)
            m_Installed = nullptr;
    }

private:
    T* m_Installed = nullptr;
};

} // namespace misc
} // namespace qv
