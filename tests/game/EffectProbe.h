#pragma once
// Effects and owners that write what happens to them into a shared journal.
#include <string>
#include <vector>

#include "game/scene/Effect.h"
#include "game/scene/TimerEffect.h"

namespace gametest {

typedef std::vector<std::string> Journal;

class CProbeEffect : public kd::CEffect
{
public:
    CProbeEffect(Journal& journal, const std::string& name, int priority = 0, bool accept = true)
        : CEffect(name), m_Journal(journal), m_Accept(accept)
    {
        SetPriority(priority);
    }
    void Update() override
    {
        m_Journal.push_back("update " + GetName());
        if (FinishInUpdate)
            SetFinished();
    }
    bool OnAttach() override
    {
        m_Journal.push_back("attach " + GetName());
        return m_Accept;
    }
    void OnDetach() override { m_Journal.push_back("detach " + GetName()); }
    void OnOwnerDestroyed() override { m_Journal.push_back("destroyed " + GetName()); }
    void PreRender(qv::graphics::CRenderer*) override { m_Journal.push_back("pre " + GetName()); }
    void PostRender(qv::graphics::CRenderer*) override { m_Journal.push_back("post " + GetName()); }
    void PreRenderShadow(qv::graphics::CRenderer*) override { m_Journal.push_back("preshadow " + GetName()); }
    void PostRenderShadow(qv::graphics::CRenderer*) override { m_Journal.push_back("postshadow " + GetName()); }

    bool FinishInUpdate = false;

private:
    Journal& m_Journal;
    bool m_Accept;
};

class CProbeOwner : public kd::CEffectOwner
{
public:
    explicit CProbeOwner(Journal& journal) : m_Journal(journal) {}
    void DoUpdate() override { m_Journal.push_back("owner update"); }
    void Draw(qv::graphics::CRenderer*) override { m_Journal.push_back("draw"); }
    void DrawShadow(qv::graphics::CRenderer*) override { m_Journal.push_back("shadow"); }

    /// Names of the attached effects in list order, joined by blanks.
    std::string Order() const
    {
        std::string out;
        for (auto it = GetEffects(); !it.AtEnd(); it.Next())
            out += (out.empty() ? "" : " ") + it.Get()->GetName();
        return out;
    }

private:
    Journal& m_Journal;
};

/// Takes effects out of its owner's list from one of its hooks: itself, the
/// first effect of another name, or every effect. Journals "back in <name>"
/// when the hook goes on after the removal.
class CRemovingEffect : public CProbeEffect
{
public:
    enum class Takes { Itself, Other, Everything };
    enum class In { Update, PreRender, PostRender, OwnerDestroyed };
    CRemovingEffect(Journal& j, Takes takes, In in = In::Update, const std::string& other = "b",
                    const std::string& name = "remover")
        : CProbeEffect(j, name), m_J(j), m_Takes(takes), m_In(in), m_Other(other)
    {
    }
    void Update() override
    {
        CProbeEffect::Update();
        Remove(In::Update);
    }
    void PreRender(qv::graphics::CRenderer* r) override
    {
        CProbeEffect::PreRender(r);
        Remove(In::PreRender);
    }
    void PostRender(qv::graphics::CRenderer* r) override
    {
        CProbeEffect::PostRender(r);
        Remove(In::PostRender);
    }
    void OnOwnerDestroyed() override
    {
        CProbeEffect::OnOwnerDestroyed();
        Remove(In::OwnerDestroyed);
    }

private:
    void Remove(In hook)
    {
        kd::CEffectOwner* owner = GetOwner();
        if (hook != m_In || !owner)
            return;
        if (m_Takes == Takes::Itself)
            owner->RemoveEffect(this);
        else if (m_Takes == Takes::Other)
            owner->RemoveEffect(owner->FindEffect(m_Other));
        else
            owner->ClearEffects();
        // Still alive here: the name is read from the effect itself.
        m_J.push_back("back in " + GetName());
    }

    Journal& m_J;
    Takes m_Takes;
    In m_In;
    std::string m_Other;
};

/// A timer effect that prolongs a running effect of its name instead of
/// stacking (as the bonus effects do).
class CProlongingEffect : public kd::CTimerEffect
{
public:
    explicit CProlongingEffect(const std::string& name) : CTimerEffect(name, kd::FindTimerGroup("bonus_main_timer")) {}
    bool OnAttach() override
    {
        if (ProlongSameEffect())
            return false;
        return CTimerEffect::OnAttach();
    }
    void Update() override
    {
        ++Updates;
        CTimerEffect::Update();
    }
    int Updates = 0;
};

} // namespace gametest
