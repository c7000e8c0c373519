#pragma once
// The effect framework: anything the level draws (`CRenderable`), one effect
// (`CEffect`: a small counted object attached to exactly one owner) and the
// effect owner (`CEffectOwner`: the ordered list of effects, updated once per
// frame after the owner's own update and wrapped around its drawing).
//
// Lifetime: the owner's list holds the one reference that keeps an attached
// effect alive; the effect's owner link is a plain pointer. An effect leaves
// by its finished flag (detached at the owner's next Update), RemoveEffect,
// ClearEffects or the owner's destruction, and hears OnDetach exactly once on
// each of these ways out. A refused effect keeps its owner link, so it can
// never be attached anywhere afterwards. Main thread only.
#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <cstdint>
#include <list>
#include <string>

#include "qv/misc/RefCounted.h"

namespace qv { namespace graphics { class CRenderer; } }
namespace qv { namespace core { class CSettingsGroup; } }

namespace kd {

/// Everything the level's draw list holds. The level sorts by draw order,
/// ascending.
class CRenderable
{
public:
    virtual ~CRenderable() = default;

    virtual void RenderShadow(qv::graphics::CRenderer*) {}
    virtual void Render(qv::graphics::CRenderer*) {}
    virtual void Draw(qv::graphics::CRenderer*) {}
    virtual void DrawShadow(qv::graphics::CRenderer*) {}

    int32_t GetDrawOrder() const { return m_DrawOrder; }
    void SetDrawOrder(int32_t order) { m_DrawOrder = order; }

private:
    int32_t m_DrawOrder = 0;

    // Kept by the level's draw list: which list holds an entry of this object,
    // in which of its generations, and that entry, so the list removes it
    // without a search. Stale once that list was cleared; the list checks.
    friend class CDrawList;
    mutable const void* m_DrawListHolder = nullptr;
    mutable uint64_t m_DrawListGeneration = 0;
    mutable void* m_DrawListNode = nullptr;
};

class CEffectOwner;

class CEffect : public qv::misc::CRefCountedObj, private boost::noncopyable
{
public:
    explicit CEffect(const std::string& name);
    ~CEffect() override;

    /// Takes the group's "name" when the effect has none yet; true.
    virtual bool Load(const qv::core::CSettingsGroup& group);
    /// Around the owner's Draw in its main pass.
    virtual void PreRender(qv::graphics::CRenderer*) {}
    virtual void PostRender(qv::graphics::CRenderer*) {}
    /// Around the owner's DrawShadow in its shadow pass.
    virtual void PreRenderShadow(qv::graphics::CRenderer*) {}
    virtual void PostRenderShadow(qv::graphics::CRenderer*) {}
    /// Per-frame work while attached and not finished.
    virtual void Update() {}
    /// The owner is dying (destruction effects play here).
    virtual void OnOwnerDestroyed() {}
    virtual int32_t GetPriority() const { return m_Priority; }
    /// Called with the owner link set, before the effect enters the list;
    /// false refuses the attachment.
    virtual bool OnAttach() { return true; }
    /// Called before the owner link is cleared on the way out.
    virtual void OnDetach() {}

    CEffectOwner* GetOwner() const { return m_Owner; }
    bool IsFinished() const { return m_Finished; }
    void SetFinished(bool finished = true) { m_Finished = finished; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

    /// Finishes the owner's effects of the given names, skipping this effect's
    /// own name, so a whole family can be passed and only rivals end. Needs an
    /// owner (call it from OnAttach); without one nothing happens.
    void FinishOwnerEffects(const char* const* names, int count);

protected:
    void SetPriority(int32_t priority) { m_Priority = priority; }

private:
    int32_t m_Priority = 0;
    CEffectOwner* m_Owner = nullptr;
    bool m_Finished = false;
    std::string m_Name;

    friend class CEffectOwner;
};

typedef boost::intrusive_ptr<CEffect> EffectPtr;

/// Identity of a class family: compared by pointer only, never by content.
typedef const char* TypeId;

/// Makes a type identifier from a class header's path and a number; the text
/// lives for the whole process and its pointer is the identity.
TypeId MakeTypeId(const char* header, int number);

class CEffectOwner : public CRenderable, public qv::misc::CRefCountedObj, private boost::noncopyable
{
public:
    typedef std::list<EffectPtr> EffectList;

    /// The effects in list order, for callers that walk them themselves.
    struct EffectIterator
    {
        EffectList::const_iterator End;
        EffectList::const_iterator Current;
        bool AtEnd() const { return Current == End; }
        CEffect* Get() const { return Current->get(); }
        void Next() { ++Current; }
    };

    CEffectOwner() = default;
    /// Detaches every effect (ClearEffects).
    ~CEffectOwner() override;

    /// Pre hooks, Draw, post hooks, inside a pushed renderer state. A hook
    /// may remove effects or clear the list: an effect removed before its post
    /// hook does not get it.
    void Render(qv::graphics::CRenderer* renderer) override;
    void RenderShadow(qv::graphics::CRenderer* renderer) override;
    virtual TypeId GetTypeId() const { return GetStaticTypeId(); }
    /// The owner's own per-frame work, run before its effects.
    virtual void DoUpdate() {}

    static TypeId GetStaticTypeId();

    /// Attach and append. False for a null effect, an effect that has an
    /// owner already, or a refusal by its OnAttach.
    bool AddEffect(const EffectPtr& effect);
    /// Attach and insert at the front.
    bool AddEffectFirst(const EffectPtr& effect);
    /// Attach and insert before the first effect of that name (at the end when
    /// none has it).
    bool AddEffectBefore(const EffectPtr& effect, const std::string& name);
    /// Attach and insert before the first effect whose priority is not smaller.
    bool AddEffectByPriority(const EffectPtr& effect);
    /// Detaches that effect; false when it is not in this list.
    bool RemoveEffect(CEffect* effect);
    /// The first effect of that name; null for none and for an empty name.
    CEffect* FindEffect(const std::string& name) const;
    /// Detaches every effect, in list order.
    void ClearEffects();
    /// OnOwnerDestroyed on every effect in list order; nothing is detached.
    /// An effect may remove itself or others, or clear the list, from its
    /// notification, as from its update.
    void NotifyOwnerDestroyed();
    /// DoUpdate, then the effects: finished ones are detached as the walk
    /// reaches them, the others updated. Effects appended during the walk are
    /// reached in the same walk; an effect may remove itself or others, or
    /// clear the list, from its own update.
    void Update();

    EffectIterator GetEffects() const { return EffectIterator{m_Effects.end(), m_Effects.begin()}; }
    size_t GetEffectCount() const { return m_Effects.size(); }

private:
    typedef void (CEffect::*EffectHook)(qv::graphics::CRenderer*);
    typedef void (CEffectOwner::*OwnerDraw)(qv::graphics::CRenderer*);
    /// Pushed state, the pre hooks, the drawing, the post hooks, popped state.
    void RenderPass(qv::graphics::CRenderer* renderer, EffectHook pre, OwnerDraw draw, EffectHook post);

    enum class Place { End, Front, BeforeName, ByPriority };
    bool Attach(const EffectPtr& effect, Place place, const std::string& name);
    void Detach(CEffect& effect);

    /// A running walk over the list (update, render hooks, owner-destroyed
    /// notification), registered with the owner while it runs so that a
    /// removal made by an effect during the walk moves it on instead of
    /// leaving it on an erased entry. Walks nest (an effect's hook may start
    /// another walk of the same owner): all of them are kept.
    struct Walk
    {
        EffectList::iterator Position;
        /// Set when a removal already moved Position on.
        bool Moved;
        Walk* Outer;
    };
    /// Runs `visit(effect, walk)` on every effect from the front; the effect
    /// is kept alive while it is visited. Effects appended during the walk
    /// are reached in it.
    template <class Visit>
    void WalkEffects(Visit visit);
    /// Erases that entry; moves every running walk that stands on it to the next.
    void EraseAt(EffectList::iterator it);

    EffectList m_Effects;
    /// The innermost running walk, or null.
    Walk* m_Walks = nullptr;
};

typedef boost::intrusive_ptr<CEffectOwner> EffectOwnerPtr;

/// Pushes the renderer state and pops it when left, also when drawing is
/// left early by an exception. Nothing for a null renderer.
class CScopedRendererState
{
public:
    explicit CScopedRendererState(qv::graphics::CRenderer* renderer);
    ~CScopedRendererState();
    CScopedRendererState(const CScopedRendererState&) = delete;
    CScopedRendererState& operator=(const CScopedRendererState&) = delete;

private:
    qv::graphics::CRenderer* m_Renderer;
};

// Number attributes of effect definitions. A present value must be a decimal
// number; anything else is logged as an error and read as 0, so a damaged
// definition never stops the game. Absent: false, `out` untouched; present but
// empty: 0.
bool ReadNumberAttribute(const qv::core::CSettingsGroup& group, const char* key, float& out);
bool ReadNumberAttribute(const qv::core::CSettingsGroup& group, const char* key, int32_t& out);
/// Absent: false, `out` untouched; present: out := (value == "true").
bool ReadBoolAttribute(const qv::core::CSettingsGroup& group, const char* key, bool& out);

} // namespace kd
