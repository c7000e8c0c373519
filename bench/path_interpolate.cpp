// Snapped objects on a path, one frame: 200 objects each between two keys on
// a closed path of eight cubic segments, placed by Interpolate (arc-length
// motion: two distance measures and one walk, all by 17 samples per curve)
// and GetPosition, as an animated object does every frame. The reference is
// the least any placement can cost: the cubic Bezier evaluated directly at a
// parameter precomputed for that object and frame. Both sides place the same
// objects at the same points (checked and printed before timing); frames
// cycle through 64 fractions of the way between the keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RatioReport.h"
#include "game/scene/Path.h"
#include "qv/core/Settings.h"

namespace {

using kd::CPath;
using kd::PathPosition;
typedef qv::misc::Vector<float> Vec;

const int Objects = 200;
const int Frames = 64;

struct Keys
{
    PathPosition from, to;
};

// The control points of one segment and the parameter on it.
struct Placement
{
    int segment;
    float t;
};

struct Segment
{
    Vec p0, p1, p2, p3;
};

struct Scene
{
    CPath path;
    std::vector<Keys> keys;
    std::vector<Segment> segments;            // by segment index
    std::vector<std::vector<Placement>> plan; // [frame][object]

    Scene()
    {
        // Eight curved points round an ellipse, control points along the tangent.
        std::string xml = "<?xml version=\"1.0\"?>\n<path lock=\"1\">";
        for (int i = 0; i < 8; ++i) {
            const float a = 6.2831853f * i / 8;
            const float x = 512 + 400 * std::cos(a), y = 384 + 280 * std::sin(a);
            const float tx = -std::sin(a) * 120, ty = std::cos(a) * 84;
            xml += "<point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"><first x=\"" +
                   std::to_string(x - tx) + "\" y=\"" + std::to_string(y - ty) + "\"/><second x=\"" +
                   std::to_string(x + tx) + "\" y=\"" + std::to_string(y + ty) + "\"/></point>";
        }
        qv::core::CSettings doc;
        doc.LoadXmlFromString(xml + "</path>");
        path.Load(doc.GetChild("path"));

        const size_t n = path.GetPointCount();
        for (size_t i = 0; i < n; ++i) {
            const CPath::CPathPoint& a = path.GetPoint((i + n - 1) % n);
            const CPath::CPathPoint& b = path.GetPoint(i);
            segments.push_back(Segment{a.GetPos(), a.second.GetPos(), b.first.GetPos(), b.GetPos()});
        }

        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> point(0, static_cast<int>(n) - 1);
        std::uniform_real_distribution<float> coef(0.0f, 1.0f);
        for (int o = 0; o < Objects; ++o)
            keys.push_back(Keys{PathPosition(point(rng), coef(rng)), PathPosition(point(rng), coef(rng))});

        // The reference's parameters: where the engine puts each object.
        plan.resize(Frames);
        for (int f = 0; f < Frames; ++f)
            for (const Keys& k : keys) {
                const PathPosition at = path.Interpolate(k.from, k.to, Fraction(f));
                plan[f].push_back(Placement{static_cast<int>(static_cast<uint32_t>(at.point) % n), at.coefficient});
            }
    }

    static float Fraction(int frame) { return static_cast<float>(frame) / (Frames - 1); }
};

const Scene& TheScene()
{
    static const Scene scene;
    return scene;
}

Vec Bezier(const Segment& s, float t)
{
    const float u = 1.0f - t;
    const float c0 = u * u * u, c1 = 3 * u * u * t, c2 = 3 * u * t * t, c3 = t * t * t;
    return Vec(c0 * s.p0.X + c1 * s.p1.X + c2 * s.p2.X + c3 * s.p3.X,
               c0 * s.p0.Y + c1 * s.p1.Y + c2 * s.p2.Y + c3 * s.p3.Y);
}

void PrintPlacementCheck()
{
    const Scene& s = TheScene();
    float worst = 0.0f;
    for (int f = 0; f < Frames; ++f)
        for (int o = 0; o < Objects; ++o) {
            const Vec e = s.path.GetPosition(s.path.Interpolate(s.keys[o].from, s.keys[o].to, Scene::Fraction(f)));
            const Placement& p = s.plan[f][o];
            const Vec r = Bezier(s.segments[p.segment], p.t);
            worst = std::max(worst, std::max(std::fabs(e.X - r.X), std::fabs(e.Y - r.Y)));
        }
    std::printf("path length %.1f px; largest difference between the two placements: %g px\n",
                static_cast<double>(s.path.GetLength()), static_cast<double>(worst));
}

void BM_InterpolateAndPosition(benchmark::State& state)
{
    const Scene& s = TheScene();
    int frame = 0;
    for (auto _ : state) {
        const float fraction = Scene::Fraction(frame);
        for (const Keys& k : s.keys) {
            Vec p = s.path.GetPosition(s.path.Interpolate(k.from, k.to, fraction));
            benchmark::DoNotOptimize(p);
        }
        frame = (frame + 1) % Frames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Objects);
}
BENCHMARK(BM_InterpolateAndPosition);

void BM_DirectBezierAtPrecomputedParameter(benchmark::State& state)
{
    const Scene& s = TheScene();
    int frame = 0;
    for (auto _ : state) {
        for (const Placement& p : s.plan[frame]) {
            Vec v = Bezier(s.segments[p.segment], p.t);
            benchmark::DoNotOptimize(v);
        }
        frame = (frame + 1) % Frames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Objects);
}
BENCHMARK(BM_DirectBezierAtPrecomputedParameter);

} // namespace

int main(int argc, char** argv)
{
    PrintPlacementCheck();
    return bench::RunWithComparisons(argc, argv,
                                     {{"200 snapped objects, one frame", "BM_InterpolateAndPosition",
                                       "BM_DirectBezierAtPrecomputedParameter", 0.0}});
}
