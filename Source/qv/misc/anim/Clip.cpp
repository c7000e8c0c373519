/*
 * Builds a clip from its description in the clips loader, then drives and draws the objects made
 * from it. Load creates all paths first and then the objects, handing both a finder that turns
 * path ids into pointers into this clip's own path store. The clip owns its objects through raw
 * pointers, which Clear deletes. Play control and updates are passed on to every object, and Draw
 * places them all under one matrix, colour and clip rectangle. A process-wide list of the ids
 * being loaded stops clips that contain themselves.
 */
#include "qv/misc/anim/Clip.h"

#include <cmath>
#include <cstring>
#include <string>

#include "qv/diag/Log.h"
#include "qv/graphics/Renderer.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/anim/ClipObjectFactory.h"
#include "qv/misc/anim/ClipsLoader.h"

namespace qv {
namespace misc {
namespace anim {

namespace {

// Shared by all clips and read only during Load, so a change does not affect clips already loaded.
bool g_LoadInvisibleObjects = true;

const CClip::Id& EmptyClipId()
{
    // Gives m_DescriptionId something to point at when no clip is loaded, so GetId can dereference
    // it unchecked.
    static const CClip::Id empty;
    return empty;
}

// Ids of the clips being loaded right now, outermost first: a clip view that
// names one of them would load without end.
std::vector<std::string>& LoadingClips()
{
    // Deliberately never deleted, so it remains usable while other static objects are being
    // destroyed at exit.
    static std::vector<std::string>* stack = new std::vector<std::string>();
    return *stack;
}

// Keeps a reference to the clip, so it must not outlive the Load call that creates it.
class ClipPathFinder final : public CClipObject::LoadPathHelper
{
public:
    explicit ClipPathFinder(CClip& clip) : m_Clip(clip) {}
    CPathObject* operator()(const CClipObject::Id& id) const override
    {
        // An empty id means no path to follow, and must not match a path that has an empty id
        // itself.
        return id.empty() ? nullptr : m_Clip.FindPath(id);
    }

private:
    CClip& m_Clip;
};

} // namespace

CClip::CClip() : m_DescriptionId(&EmptyClipId()) {}

// The description id is copied as a pointer, so both clips refer to the same loader record. Links
// are moved over by id, which needs the source's paths to be alive during the copy.
CClip::CClip(const CClip& o)
    : m_Paths(o.m_Paths), m_ViewX(o.m_ViewX), m_ViewY(o.m_ViewY), m_ViewW(o.m_ViewW), m_ViewH(o.m_ViewH),
      m_DescriptionId(o.m_DescriptionId), m_Pos(o.m_Pos), m_Size(o.m_Size), m_Angle(o.m_Angle), m_Color(o.m_Color),
      m_FlipFlags(o.m_FlipFlags), m_Additive(o.m_Additive), m_SoundsDisabled(o.m_SoundsDisabled)
{
    // Copied paths that follow other paths follow the copy's ones.
    for (CPathObject& p : m_Paths)
        if (p.GetPath())
            p.SetPath(FindPath(p.GetPath()->GetId()));
    for (const CClipObject* src : o.m_Objects)
    {
        CClipObject* clone = src->Clone();
        if (clone->GetPath())
            clone->SetPath(FindPath(clone->GetPath()->GetId()));
        m_Objects.push_back(clone);
    }
}

CClip::~CClip() { Clear(); }

void CClip::Clear()
{
    // Objects are deleted before the paths because they may hold pointers into the path store.
    for (CClipObject* o : m_Objects)
        delete o;
    m_Objects.clear();
    m_Paths.clear();
}

void CClip::SetLoadInvisibleObjects(bool load) { g_LoadInvisibleObjects = load; }

CPathObject* CClip::FindPath(const Id& id)
{
    for (CPathObject& p : m_Paths)
        if (p.GetId() == id)
            return &p;
    return nullptr;
}

const CClipObject* CClip::FindObject(const char* id) const
{
    if (!id)
        return nullptr;
    for (const CClipObject* o : m_Objects)
        if (std::strcmp(o->GetId().c_str(), id) == 0)
            return o;
    return nullptr;
}

// The old contents go before the lookup, so a failed load leaves the clip empty. For the same
// reason id must not point into text owned by this clip's objects or paths.
bool CClip::Load(const char* id, bool reset)
{
    Clear();
    m_DescriptionId = &EmptyClipId();
    const CClipsLoader::ClipRecord* rec = CClipsLoader::Instance().FindClip(id ? id : "");
    if (!rec)
        return false;

    std::vector<std::string>& loading = LoadingClips();
    const std::string key = rec->ClipId.str();
    // If A shows B and B shows A, the list holds A and B when A comes up again, and that inner
    // load is refused.
    for (const std::string& l : loading)
        if (l == key)
        {
            qv::diag::CLog::Instance().Write("anim", qv::diag::LogError,
                                             "Clip '%s' shows itself through its clip views; not loaded",
                                             key.c_str());
            return false;
        }
    // With sixteen loads already under way, the seventeenth is refused.
    if (loading.size() >= size_t(MaxNesting))
    {
        qv::diag::CLog::Instance().Write("anim", qv::diag::LogError, "Clip '%s' is nested too deeply; not loaded",
                                         key.c_str());
        return false;
    }
    // Must be matched by the pop after the object loop; a return added in between would leave the
    // id behind and block later loads of this clip.
    loading.push_back(key);

    // Points into the loader's record instead of copying, so the record has to stay in place while
    // this clip uses it.
    m_DescriptionId = &rec->ClipId;
    m_ViewX = rec->X;
    m_ViewY = rec->Y;
    m_ViewW = rec->W;
    m_ViewH = rec->H;

    const ClipPathFinder finder(*this);
    // Every path first, so that links into the path store stay valid.
    for (const CClipsLoader::ClipObjectBase* o = rec->Objects(); o; o = rec->NextObject(o))
    {
        // Visibility is not tested for paths, since a visible object may follow an invisible one.
        if (o->Type != CClipsLoader::TypePath)
            continue;
        m_Paths.emplace_back();
        // Loaded in place, so its address is already final. Lookups made during this loop see only
        // the paths stored so far.
        m_Paths.back().Load(o, finder);
    }
    for (const CClipsLoader::ClipObjectBase* o = rec->Objects(); o; o = rec->NextObject(o))
    {
        if (!o->Visible && !g_LoadInvisibleObjects)
            continue;
        CClipObject* object = CreateClipObject(o->Type);
        // Descriptions of a type the factory makes nothing for are passed over without failing the
        // load.
        if (!object)
            continue;
        object->Load(o, finder);
        m_Objects.push_back(object);
    }
    loading.pop_back();

    if (reset)
    {
        m_Pos = Vector<float>(0.0f, 0.0f);
        // Size equal to the view gives a scale of 1 in GetDrawMatrix.
        m_Size = Vector<float>(m_ViewW, m_ViewH);
        m_Angle = 0.0f;
        m_Color = qv::graphics::Color();
        m_FlipFlags = 0;
        m_Additive = 0;
        m_SoundsDisabled = 0;
    }
    Play();
    return true;
}

// Play, Pause, Stop and the two time setters go from last object to first, whereas Update and Draw
// go from first to last.
void CClip::Play()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (*it)->Play();
}

void CClip::Pause()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (*it)->Pause();
}

void CClip::Stop()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (*it)->Stop();
}

void CClip::SetTime(int ms)
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (*it)->SetTime(ms, true);
}

void CClip::MoveTime(int ms)
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        (*it)->MoveTime(ms, true);
}

void CClip::Update()
{
    for (CClipObject* o : m_Objects)
    {
        // An object finishes both steps before the next one starts, so later objects meet earlier
        // ones already updated.
        o->Update();
        o->UpdateIfTimeChanged();
    }
}

void CClip::DisableSounds(bool off)
{
    m_SoundsDisabled = off ? 1 : 0;
    for (CClipObject* o : m_Objects)
        o->DisableSounds(off);
}

void CClip::StopAllSounds()
{
    for (CClipObject* o : m_Objects)
        o->StopAllSounds();
}

void CClip::Reload()
{
    for (CClipObject* o : m_Objects)
        o->Reload();
    for (CPathObject& p : m_Paths)
        p.Reload();
}

FloatMatrix CClip::GetDrawMatrix() const
{
    // A view of zero width or height has nothing to scale: its factor stays 1.
    float sx = std::fabs(m_ViewW) > 1e-6f ? m_Size.X / m_ViewW : 1.0f;
    float sy = std::fabs(m_ViewH) > 1e-6f ? m_Size.Y / m_ViewH : 1.0f;
    if (m_FlipFlags & FlipHorizontal)
        sx = -sx;
    if (m_FlipFlags & FlipVertical)
        sy = -sy;
    // Factors apply from left to right. For a view of 100 x 50 at the origin, size 200 x 50, angle
    // 0 and position (300, 200), corner (0, 0) goes to (-50, -25), then (-100, -25), then (200,
    // 175). Flips mirror about the view's centre because scaling comes after centring.
    return MatrixTranslation(-m_ViewX - 0.5f * m_ViewW, -m_ViewY - 0.5f * m_ViewH) * MatrixScale(sx, sy) *
           MatrixRotation(m_Angle) * MatrixTranslation(m_Pos.X, m_Pos.Y);
}

void CClip::Draw(qv::graphics::CRenderer* renderer)
{
    if (!renderer)
        return;
    // Matrix, clip polygon, colour and blend mode set below last until the matching PopState, so
    // the caller's state returns.
    renderer->PushState();
    renderer->ApplyMatrix(GetDrawMatrix());
    // Corners are given in view coordinates, the same ones the objects use, so this follows the
    // matrix.
    renderer->SetClipPoly(Poly<4>(Vector<float>(m_ViewX, m_ViewY), Vector<float>(m_ViewX + m_ViewW, m_ViewY),
                                  Vector<float>(m_ViewX + m_ViewW, m_ViewY + m_ViewH),
                                  Vector<float>(m_ViewX, m_ViewY + m_ViewH)));
    // Multiplied into the current colour, so a tint set by the caller carries through to this
    // clip.
    renderer->SetColor(renderer->GetColor() * m_Color);
    // Without the flag the caller's blend mode stays in force.
    if (m_Additive)
        renderer->SetBlendMode(qv::graphics::BlendAdditive);
    for (CClipObject* o : m_Objects)
        o->Draw(renderer);
    renderer->PopState();
}

} // namespace anim
} // namespace misc
} // namespace qv
