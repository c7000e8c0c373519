/*
 * Implements effects attached to an owner, the owner's frame update and drawing around them, and a
 * few readers for attributes of effect definitions. The four add methods go through one attach
 * routine, which sets the owner link, asks the effect and then picks the list position. Updating,
 * the render hooks and the owner-destroyed notification share one list walk, and each walk is
 * registered with the owner. Erasing an entry or clearing the list corrects the registered walks,
 * so code that takes entries out of the list must do the same. Finishing an effect only sets a
 * flag; a later step of Update detaches it.
 */
#include "game/scene/Effect.h"

#include <deque>
#include <string>

#include "game/services/GameHelpers.h"
#include "qv/core/Settings.h"
#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"

namespace kd {

CEffect::CEffect(const std::string& name) : m_Name(name) {}

CEffect::~CEffect() = default;

bool CEffect::Load(const qv::core::CSettingsGroup& group)
{
    // A name given at construction or by SetName wins over the one in the settings.
    if (m_Name.empty())
    {
        const std::string& name = group.GetValue(qv::StringA88("name"));
        if (!name.empty())
            m_Name = name;
    }
    return true;
}

void CEffect::FinishOwnerEffects(const char* const* names, int count)
{
    if (!m_Owner || !names)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (!names[i] || m_Name == names[i])
            continue;
        // Only the flag is set, so no entry leaves the list here and this is harmless during a
        // walk. The rival still gets its render hooks until Update reaches it.
        if (CEffect* rival = m_Owner->FindEffect(names[i]))
            rival->m_Finished = true;
    }
}

CEffectOwner::~CEffectOwner() { ClearEffects(); }

TypeId MakeTypeId(const char* header, int number)
{
    // A deque never moves its elements, so every handed-out pointer stays valid.
    static std::deque<std::string> ids;
    // Each call makes a new pointer, even for equal text, so a family must call this once and keep
    // the result, as the function-local static in GetStaticTypeId does.
    ids.push_back(std::string(header) + std::to_string(number));
    return ids.back().c_str();
}

TypeId CEffectOwner::GetStaticTypeId()
{
    static const TypeId id = MakeTypeId("Source/game/effect", 113);
    return id;
}

CScopedRendererState::CScopedRendererState(qv::graphics::CRenderer* renderer) : m_Renderer(renderer)
{
    if (m_Renderer)
        m_Renderer->PushState();
}

CScopedRendererState::~CScopedRendererState()
{
    if (m_Renderer)
        m_Renderer->PopState();
}

void CEffectOwner::Render(qv::graphics::CRenderer* renderer)
{
    RenderPass(renderer, &CEffect::PreRender, &CEffectOwner::Draw, &CEffect::PostRender);
}

void CEffectOwner::RenderShadow(qv::graphics::CRenderer* renderer)
{
    RenderPass(renderer, &CEffect::PreRenderShadow, &CEffectOwner::DrawShadow, &CEffect::PostRenderShadow);
}

void CEffectOwner::RenderPass(qv::graphics::CRenderer* renderer, EffectHook pre, OwnerDraw draw, EffectHook post)
{
    CScopedRendererState state(renderer);
    // Pre and post hooks run in separate walks, so an effect attached during the drawing gets its
    // post hook without having had the pre hook.
    WalkEffects([&](CEffect& e, Walk&) { (e.*pre)(renderer); });
    (this->*draw)(renderer);
    WalkEffects([&](CEffect& e, Walk&) { (e.*post)(renderer); });
}

bool CEffectOwner::AddEffect(const EffectPtr& effect) { return Attach(effect, Place::End, std::string()); }

bool CEffectOwner::AddEffectFirst(const EffectPtr& effect) { return Attach(effect, Place::Front, std::string()); }

bool CEffectOwner::AddEffectBefore(const EffectPtr& effect, const std::string& name)
{
    return Attach(effect, Place::BeforeName, name);
}

bool CEffectOwner::AddEffectByPriority(const EffectPtr& effect) { return Attach(effect, Place::ByPriority, std::string()); }

bool CEffectOwner::Attach(const EffectPtr& effect, Place place, const std::string& name)
{
    if (!effect || effect->m_Owner)
        return false;
    // Set before OnAttach so that the hook can already reach its owner, for example through
    // FinishOwnerEffects.
    effect->m_Owner = this;
    if (!effect->OnAttach())
        return false; // the owner link stays: this effect can never be attached again
    // The position is looked up only after OnAttach, because that hook may itself change the list.
    EffectList::iterator at = m_Effects.end();
    switch (place)
    {
    case Place::End:
        break;
    case Place::Front:
        at = m_Effects.begin();
        break;
    case Place::BeforeName:
        // Names are compared directly here, so an empty name stops at the first unnamed effect,
        // whereas FindEffect finds nothing for it.
        for (at = m_Effects.begin(); at != m_Effects.end() && (*at)->m_Name != name; ++at)
        {
        }
        break;
    case Place::ByPriority:
    {
        const int32_t priority = effect->GetPriority();
        // Among equals the newcomer goes first: priority 5 added to 0, 5, 10 lands between 0 and
        // the old 5.
        for (at = m_Effects.begin(); at != m_Effects.end() && (*at)->GetPriority() < priority; ++at)
        {
        }
        break;
    }
    }
    m_Effects.insert(at, effect);
    return true;
}

void CEffectOwner::Detach(CEffect& effect)
{
    // The hook runs while GetOwner still answers; once the link is cleared, the effect may be
    // attached again.
    effect.OnDetach();
    effect.m_Owner = nullptr;
}

bool CEffectOwner::RemoveEffect(CEffect* effect)
{
    for (EffectList::iterator it = m_Effects.begin(); it != m_Effects.end(); ++it)
    {
        if (it->get() != effect)
            continue;
        EffectPtr keep = *it; // the effect lives until it has left the list
        Detach(*keep);
        EraseAt(it);
        return true;
    }
    return false;
}

CEffect* CEffectOwner::FindEffect(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    for (const EffectPtr& e : m_Effects)
        if (e->m_Name == name)
            return e.get();
    return nullptr;
}

void CEffectOwner::ClearEffects()
{
    // Every effect hears OnDetach while the others are still listed; then the
    // list lets go of them all.
    for (const EffectPtr& e : m_Effects)
        Detach(*e);
    // The references move to a local list, so effects that die with them do so at the end of this
    // function, when the owner's list is empty and the walks have been reset.
    EffectList leaving;
    leaving.swap(m_Effects);
    for (Walk* w = m_Walks; w; w = w->Outer)
    {
        w->Position = m_Effects.end();
        // Keeps the walk from stepping past the end.
        w->Moved = true;
    }
}

void CEffectOwner::EraseAt(EffectList::iterator it)
{
    // A walk standing on this effect moves on to the next.
    EffectList::iterator next = std::next(it);
    // Nested walks may stand on the same entry, so the whole chain is checked.
    for (Walk* w = m_Walks; w; w = w->Outer)
        if (w->Position == it)
        {
            w->Position = next;
            w->Moved = true;
        }
    m_Effects.erase(it);
}

template <class Visit>
void CEffectOwner::WalkEffects(Visit visit)
{
    // Registered for the whole walk, also when a hook throws.
    struct Registration
    {
        CEffectOwner& owner;
        Walk walk;
        // The walk is linked in by its address and remembers the previous innermost one; walks
        // therefore end in the reverse order of their start.
        Registration(CEffectOwner& o) : owner(o), walk{o.m_Effects.begin(), false, o.m_Walks} { owner.m_Walks = &walk; }
        ~Registration() { owner.m_Walks = walk.Outer; }
    } registration(*this);
    Walk& walk = registration.walk;
    while (walk.Position != m_Effects.end())
    {
        EffectPtr keep = *walk.Position; // alive until its own hook has returned
        walk.Moved = false;
        visit(*keep, walk);
        // With A, B, C and B removing itself, EraseAt has already put the position on C; another
        // step would skip C.
        if (!walk.Moved)
            ++walk.Position;
    }
}

void CEffectOwner::NotifyOwnerDestroyed()
{
    // Finished effects that are still listed are notified too.
    WalkEffects([](CEffect& e, Walk&) { e.OnOwnerDestroyed(); });
}

void CEffectOwner::Update()
{
    DoUpdate();
    WalkEffects([this](CEffect& e, Walk& walk) {
        // Tested before the effect's own update: one that finishes itself there stays until the
        // next Update, while one finished by an earlier effect goes in this same walk.
        if (!e.m_Finished)
        {
            e.Update();
            return;
        }
        Detach(e);
        if (!walk.Moved) // OnDetach may have removed it already
            EraseAt(walk.Position);
    });
}

namespace {

const std::string* PresentValue(const qv::core::CSettingsGroup& group, const char* key)
{
    const qv::StringA88 k(key);
    if (!group.IsValue(k))
        return nullptr;
    // Points to the group's own string, so it is good only while the group keeps that value; null
    // means absent, which differs from empty.
    return &group.GetValue(k);
}

void LogNotANumber(const qv::core::CSettingsGroup& group, const char* key, const std::string& text)
{
    qv::diag::CLog::Instance().Write("effects", qv::diag::LogError,
                                     "effect '%s': attribute '%s' is not a number ('%s'); 0 is used",
                                     group.GetValue(qv::StringA88("id")).c_str(), key, text.c_str());
}

} // namespace

bool ReadNumberAttribute(const qv::core::CSettingsGroup& group, const char* key, float& out)
{
    const std::string* text = PresentValue(group, key);
    if (!text)
        return false;
    // An empty value skips the parsing and stays at this 0, with nothing logged.
    out = 0.0f;
    if (!text->empty() && !ParseFloat(*text, out))
    {
        // Set again so that the result does not depend on what a failed parse left in it.
        out = 0.0f;
        LogNotANumber(group, key, *text);
    }
    // True means present, not valid: "abc" gives 0, a log entry and true.
    return true;
}

bool ReadNumberAttribute(const qv::core::CSettingsGroup& group, const char* key, int32_t& out)
{
    const std::string* text = PresentValue(group, key);
    if (!text)
        return false;
    int value = 0;
    if (!text->empty() && !ParseInt(*text, value))
    {
        value = 0;
        LogNotANumber(group, key, *text);
    }
    out = value;
    return true;
}

bool ReadBoolAttribute(const qv::core::CSettingsGroup& group, const char* key, bool& out)
{
    const std::string* text = PresentValue(group, key);
    if (!text)
        return false;
    // The match is exact: "True", "1" and an empty value all read as false, without a log entry.
    out = *text == "true";
    return true;
}

} // namespace kd
