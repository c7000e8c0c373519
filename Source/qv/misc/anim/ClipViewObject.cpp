/*
 * Shows a whole clip, m_Clip, as one object inside another clip. The base class runs the object's
 * own keyframe track, and the time, play and sound calls go first to the base and then to m_Clip,
 * so that both stay in step. The polygon is not stored: it is turned into the size of m_Clip and
 * rebuilt from it.
 */
#include "qv/misc/anim/ClipViewObject.h"

#include <cmath>

namespace qv {
namespace misc {
namespace anim {

CClipViewObject::CClipViewObject(const char* clipId) { SetClip(clipId); }

bool CClipViewObject::SetClip(const char* id)
{
    m_ClipId = id ? id : "";
    return m_Clip.Load(m_ClipId.c_str(), true);
}

void CClipViewObject::Draw(qv::graphics::CRenderer* renderer)
{
    if (IsVisible())
        m_Clip.Draw(renderer);
}

// Only the extent between the opposite corners P0 and P2 is kept: (-50, -20) and (50, 20) give 100
// by 40. GetPoly returns that size centred on the origin, so an offset or a skew is lost.
void CClipViewObject::SetPoly(const Poly<4>& p)
{
    m_Clip.SetSize(Vector<float>(std::fabs(p.P2.X - p.P0.X), std::fabs(p.P2.Y - p.P0.Y)));
}

Poly<4> CClipViewObject::GetPoly() const
{
    const float w = m_Clip.GetSize().X * 0.5f, h = m_Clip.GetSize().Y * 0.5f;
    return Poly<4>(Vector<float>(-w, -h), Vector<float>(w, -h), Vector<float>(w, h), Vector<float>(-w, h));
}

void CClipViewObject::ResetPoly()
{
    const float w = m_Clip.GetViewSize().X * 0.5f, h = m_Clip.GetViewSize().Y * 0.5f;
    SetPoly(Poly<4>(Vector<float>(-w, -h), Vector<float>(w, -h), Vector<float>(w, h), Vector<float>(-w, h)));
}

void CClipViewObject::Load(const ClipObjectBase* d, const LoadPathHelper& paths)
{
    // The clip is set before the base Load, which calls SetPoly and so sizes m_Clip.
    if (d && d->Type == CClipsLoader::TypeClip)
        SetClip(d->GetClipBlock()->ClipId.c_str());
    CClipObject::Load(d, paths);
}

void CClipViewObject::DisableSounds(bool off)
{
    CClipObject::DisableSounds(off);
    m_Clip.DisableSounds(off);
}

void CClipViewObject::StopAllSounds()
{
    CClipObject::StopAllSounds();
    m_Clip.StopAllSounds();
}

void CClipViewObject::SetTime(int ms, bool process)
{
    CClipObject::SetTime(ms, process);
    m_Clip.SetTime(ms);
}

void CClipViewObject::MoveTime(int ms, bool process)
{
    CClipObject::MoveTime(ms, process);
    m_Clip.MoveTime(ms);
}

void CClipViewObject::Play()
{
    CClipObject::Play();
    m_Clip.Play();
}

void CClipViewObject::Pause()
{
    CClipObject::Pause();
    m_Clip.Pause();
}

void CClipViewObject::Stop()
{
    CClipObject::Stop();
    m_Clip.Stop();
}

} // namespace anim
} // namespace misc
} // namespace qv
