// CParticleSystem for scripts: an emitter loaded from the particle library by
// id, moved, updated on its own timer and drawn with a renderer.
//
// A particle system removes its timer from the time manager when it goes or
// gets another one. So it takes over only a timer that is a script's to give:
// one the script attached (AttachTimer of the time manager or of a group)
// that nothing else has taken. Any other timer (the engine's own, one a
// CTimerWrapper or another particle system holds, one already removed) stays
// where it is, with a report, and the system runs on a timer of its own made
// as a copy of it in the same group: pausing or slowing that group still
// pauses or slows the effect, and no timer is removed twice or under its owner.
#include "qv/graphics/bind_graphics.h"

#include "qv/core/bind_core_declarations.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/lua/qvbind/Bind.h"
#include "qv/lua/qvbind/Sequences.h"

namespace qv {
namespace lua {

using namespace qvbind;

namespace {

using core::CTimer;
using core::TimerPtr;
using graphics::CParticleSystem;
using graphics::CRenderer;
using misc::Vector;

/// The timer a particle system runs on when a script gives it `timer` (see above).
TimerPtr OwnTimer(CTimer* timer, const char* call)
{
    if (!timer)
        return TimerPtr();
    if (TimerPtr taken = core::TakeScriptMadeTimer(timer))
        return taken;
    if (CHost* host = CHost::GetCurrentHost())
        host->ReportError("%s: the timer is not a script's own to give away (only one a script attached "
                          "and nothing holds); the system runs on a copy of it in the same group.\n",
                          call);
    return timer->Clone();
}

CParticleSystem* NewParticleSystem(CTimer* timer) { return new CParticleSystem(OwnTimer(timer, "CParticleSystem(timer)")); }

void SetTimer(CParticleSystem& s, CTimer* timer)
{
    if (timer && timer == s.GetTimer())
        return; // it has that one already
    s.SetTimer(OwnTimer(timer, "CParticleSystem.SetTimer"));
}

void Render(const CParticleSystem& s, CRenderer* renderer)
{
    if (Drawing(renderer, "CParticleSystem.Render"))
        const_cast<CParticleSystem&>(s).Render(renderer);
}

int GetLifeParticlesCount(const CParticleSystem& s) { return static_cast<int>(s.GetLifeParticlesCount()); }
bool IsDead(CParticleSystem& s) { return s.IsDead(); }
void SetEmiterSize(CParticleSystem& s, const Vector<float>& size) { s.SetEmiterSize(size.X, size.Y); }

typedef void (CParticleSystem::*LocationSetter)(float, float);

} // namespace

void DeclareParticleSystem(i::Namespace* graphics)
{
    i::CCl<CParticleSystem>* c = Class<CParticleSystem>("CParticleSystem");
    c->AddConstructor(i::Factory<&NewParticleSystem>::Declare(false));
    c->Constructor<const CParticleSystem&>();
    c->Constant("IsStopEmit", static_cast<double>(CParticleSystem::FlagStopEmit));
    c->Constant("IsContinuous", static_cast<double>(CParticleSystem::FlagContinuous));
    c->Method("LoadById", &CParticleSystem::LoadById);
    c->Method("Reset", &CParticleSystem::Reset);
    c->Method("Update", &CParticleSystem::Update);
    c->Method("Render", &Render);
    c->Method("GetLifeParticlesCount", &GetLifeParticlesCount);
    c->Method("DropOldPos", &CParticleSystem::DropOldPos);
    c->Method("IsDead", &IsDead);
    c->Method("GetFlags", &CParticleSystem::GetFlags);
    c->Method("SetFlags", &CParticleSystem::SetFlags);
    c->Method("GetEmission", &CParticleSystem::GetEmission);
    c->Method("SetEmission", &CParticleSystem::SetEmission);
    c->Method("GetEmiterSize", &CParticleSystem::GetEmiterSize);
    c->Method("SetTimer", &SetTimer);
    c->Method("SetEmiterSize", &SetEmiterSize);
    c->Method("SetLocation", static_cast<LocationSetter>(&CParticleSystem::SetLocation));
    AddClass(graphics, c);
}

} // namespace lua
} // namespace qv
