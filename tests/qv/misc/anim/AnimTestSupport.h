#pragma once
// Shared pieces of the animation tests: a hand-driven clock for the time
// manager, clip XML written into a scratch folder and loaded, and a probe
// object that records what the keyframe step hands it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qv/core/ResourceDeclarations.h"
#include "qv/core/TimeManager.h"
#include "qv/graphics/FontManager.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/anim/ClipObject.h"
#include "qv/misc/anim/ClipsLoader.h"
#include "support/TempFolder.h"

namespace animtest {

/// The time manager on a clock the test moves (installed before its first use).
struct Clock
{
    static double& Now()
    {
        static double now = 100000.0;
        return now;
    }
    static qv::core::CTimeManager& Manager()
    {
        static bool installed = [] {
            qv::core::CTimeManager::SetClock([] { return Now(); });
            return true;
        }();
        (void)installed;
        return qv::core::CTimeManager::Instance();
    }
    /// Moves the clock and ticks the manager (timers move by at most 500 ms a tick).
    static void Advance(double ms)
    {
        Manager();
        Now() += ms;
        qv::core::CTimeManager::Instance().Tick();
    }
};

/// Writes files into a scratch folder, makes it the working directory and
/// loads the clips from there (no game pack).
struct ClipFolder
{
    qvtest::TempFolder tmp;
    std::unique_ptr<qvtest::ScopedWorkingDirectory> cwd;

    ClipFolder()
    {
        cwd.reset(new qvtest::ScopedWorkingDirectory(tmp.Path()));
        qv::misc::CGamePack::Reopen(nullptr);
    }
    void Write(const std::string& rel, const std::string& text) { tmp.Write(rel, text); }
    /// properties/clips.xml holding the given Clip elements, then the loader's Load.
    bool LoadXml(const std::string& clips)
    {
        Write("properties/clips.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Clips>\n" + clips + "\n</Clips>\n");
        return qv::misc::anim::CClipsLoader::Instance().Load();
    }
};

/// A bitmap font of 8-pixel lines: "A" a solid 6 x 8 block at x 0 of its
/// 16 x 8 picture, "B" a 6 x 8 frame at x 8; both advance 7, the space 4.
const char kTinyFontXml[] =
    "<?xml version=\"1.0\"?>\n"
    "<Font PixHeight=\"8\" Baseline=\"1\" Space=\"4\" SymbolGap=\"0\" LineGap=\"0\">\n"
    "  <Char Code=\"A\" Width=\"7\" Rect=\"0 0 6 7\"/>\n"
    "  <Char Code=\"B\" Width=\"7\" Rect=\"8 0 14 7\"/>\n"
    "</Font>\n";

/// Writes "fonts/tiny.xml" and declares it in the font manager as "tiny" over
/// the picture of id `image` (found through the texture lookup in force).
inline bool LoadTinyFont(ClipFolder& folder, const char* image)
{
    folder.Write("fonts/tiny.xml", kTinyFontXml);
    const std::string decls = std::string("<?xml version=\"1.0\"?><fonts><font id=\"tiny\" image=\"") + image +
                              "\" file=\"fonts/tiny.xml\" color=\"-1\"/></fonts>";
    qv::core::CResourceDeclarations d;
    if (!d.Parse(decls.c_str(), decls.size(), nullptr))
        return false;
    qv::core::CFontManager::Instance().LoadGroup(d, nullptr);
    return qv::core::CFontManager::Instance().GetItem("tiny") != nullptr;
}

/// Writes "properties/particle.xml" with the given particle elements and loads
/// the particle library from it.
inline bool LoadParticles(ClipFolder& folder, const std::string& particles)
{
    folder.Write("properties/particle.xml", "<?xml version=\"1.0\"?>\n<particles>\n" + particles + "\n</particles>\n");
    return qv::graphics::CParticleLibrary::Instance().Load();
}

/// A clip object that stores what it is given and counts the keypoints applied.
class CProbe final : public qv::misc::anim::CClipObject
{
public:
    using CClipObject::CClipObject;
    void Draw(qv::graphics::CRenderer*) override {}
    qv::misc::Vector<float> GetPos() const override { return pos; }
    void SetPoly(const qv::misc::Poly<4>& p) override { poly = p; }
    qv::misc::Poly<4> GetPoly() const override { return poly; }
    void ResetPoly() override {}
    void SetAngle(float a) override { angle = a; }
    float GetAngle() const override { return angle; }
    void SetColor(const qv::graphics::Color& c) override { color = c; }
    qv::graphics::Color GetColor() const override { return color; }
    void SetAdditiveBlend(bool) override {}
    bool IsAdditiveBlend() const override { return false; }
    int GetFlipFlags() const override { return flip; }
    void SetFlipFlags(int f) override { flip = f; }
    int GetCustomFlags() const override { return custom; }
    void SetCustomFlags(int f) override { custom = f; }
    const char* GetType() const override { return "probe"; }
    CClipObject* Clone() const override { return new CProbe(*this); }
    void SetPosDirect(const qv::misc::Vector<float>& p) override
    {
        pos = p;
        applied.push_back(p.X);
    }

    qv::misc::Vector<float> pos;
    qv::misc::Poly<4> poly;
    float angle = 0.0f;
    qv::graphics::Color color;
    int flip = 0;
    int custom = 0;
    std::vector<float> applied; ///< x of every position set, in order
};

/// A path finder that finds nothing.
struct NoPaths : qv::misc::anim::CClipObject::LoadPathHelper
{
    qv::misc::anim::CPathObject* operator()(const qv::misc::anim::CClipObject::Id&) const override { return nullptr; }
};

/// The first object record of a loaded clip.
inline const qv::misc::anim::CClipsLoader::ClipObjectBase* FirstObject(const char* clip)
{
    const auto* rec = qv::misc::anim::CClipsLoader::Instance().FindClip(clip);
    return rec ? rec->Objects() : nullptr;
}

} // namespace animtest
