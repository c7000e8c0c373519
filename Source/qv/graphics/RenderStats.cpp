/*
 * Records what one frame draws and turns it into a text report. StartRenderStatistics creates the
 * recorder; while it exists, the free functions OnTextureChange, OnBlendChange and OnDraw pass
 * events on to it, and otherwise they do nothing. Each surface gets an index shared by several
 * parallel arrays, and draws are charged to the index bound last. WriteRenderSnapshot ends the
 * recording and saves the report in the folder set beforehand.
 */
#include "qv/graphics/RenderStats.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>

#include "qv/diag/Log.h"
#include "qv/graphics/Surface.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"

namespace qv::graphics {

namespace {

std::unique_ptr<CRenderStatistics> g_Stats;
std::wstring g_Folder;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters plus the terminating zero.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

float Heron(double x0, double y0, double x1, double y1, double x2, double y2)
{
    // Area from the three side lengths: sides 3, 4 and 5 give s = 6, q = 6*3*2*1 = 36 and area 6.
    // For corners nearly on a line, rounding can push q below zero, hence the test before the
    // root.
    const double a = std::hypot(x1 - x0, y1 - y0), b = std::hypot(x2 - x1, y2 - y1), c = std::hypot(x0 - x2, y0 - y2);
    const double s = (a + b + c) / 2;
    const double q = s * (s - a) * (s - b) * (s - c);
    return q > 0 ? static_cast<float>(std::sqrt(q)) : 0.0f;
}

} // namespace

int32_t CRenderStatistics::EntryOf(CSurface* s)
{
    // A null surface is looked up like any other and gets an entry of its own, with 0 bytes.
    for (size_t i = 0; i < surfaces.size(); ++i)
        if (surfaces[i] == s)
            return int32_t(i);
    const uint32_t bytes = s ? s->GetByteSize() : 0;
    // All six arrays must grow together, since one index addresses them all. The bytes are added
    // only here, so a surface bound repeatedly counts once in the total.
    surfaces.push_back(s);
    vmem.push_back(bytes);
    tc.push_back(0);
    pr.push_back(0.0f);
    tf.push_back(0.0f);
    vp.push_back(0);
    videoMemory += int32_t(bytes);
    return int32_t(surfaces.size() - 1);
}

void CRenderStatistics::OnTextureChange(CSurface* s)
{
    currentIndex = EntryOf(s);
    // Coming back to a surface already bound in this recording counts as sub-optimal: the order A,
    // B, A gives one.
    if (++tc[size_t(currentIndex)] > 1)
        ++subOptimalChanges;
    if (s)
        log.push_back(Format("texture change: #%d(%dx%d): %s", currentIndex + 1, int(s->GetWidth()),
                             int(s->GetHeight()), s->GetFileName().c_str()));
    else
        log.push_back(Format("texture change: #%d(%dx%d): %s", currentIndex + 1, 0, 0, "zero texture"));
    ++textureChanges;
    currentSurface = s;
}

void CRenderStatistics::OnBlendChange(int mode)
{
    static const char* const kNames[] = {"BlendNone", "BlendNormal", "BlendAdditive"};
    // Modes outside 1 to 3 have no name to log but are still counted.
    if (mode >= 1 && mode <= 3)
        log.push_back(Format("blend mode change: %s", kNames[mode - 1]));
    ++blendChanges;
}

void CRenderStatistics::OnDraw(int type, const RenderVertex* v, unsigned count)
{
    static const char* const kNames[] = {"PointList", "LineList", "LineStrip", "TriangleList", "TriangleStrip",
                                         "RenderTriangleFan"};
    if (type >= 1 && type <= 6)
        log.push_back(Format("push a %s with %u vertices:", kNames[type - 1], count));
    // The surface given to StartRenderStatistics gets its entry at this point, without being
    // counted as a texture change.
    if (currentIndex < 0)
        currentIndex = EntryOf(currentSurface); // a draw before any bind this frame
    const size_t at = size_t(currentIndex);
    vp[at] += count;
    // Only triangle lists add to triangles, pixels and texels; other types add just their vertices
    // and log lines.
    if (type == 4 && v)
    {
        triangles += int32_t(count / 3);
        for (unsigned i = 0; i + 2 < count; i += 3)
        {
            const float area = Heron(v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, v[i + 2].x, v[i + 2].y);
            pixels += area;
            pr[at] += area;
            if (currentSurface)
            {
                // Scaling u and v by the texture size gives the area in texels: a triangle over
                // half of a 64 x 64 texture covers 2048. This ignores clamping, filtering and
                // overdraw.
                const double W = currentSurface->GetWidth(), H = currentSurface->GetHeight();
                const float tex = Heron(v[i].u * W, v[i].v * H, v[i + 1].u * W, v[i + 1].v * H, v[i + 2].u * W,
                                        v[i + 2].v * H);
                texels += tex;
                tf[at] += tex;
            }
        }
    }
    for (unsigned i = 0; v && i < count; ++i)
    {
        // The ">" marks the first vertex of each triangle or separate line in the log.
        const bool first = (type == 4 && i % 3 == 0) || (type == 2 && i % 2 == 0);
        const uint32_t c = v[i].Diffuse;
        // Alpha is the top byte and red the lowest: 0xFF102030 prints a=255 r=48 g=32 b=16.
        log.push_back(Format("%sx=%6.1f y=%6.1f u=%2.2f v=%2.2f a=%3d r=%3d g=%3d b=%3d", first ? "    >" : "     ",
                             v[i].x, v[i].y, v[i].u, v[i].v, int(c >> 24), int(c & 0xFF), int((c >> 8) & 0xFF),
                             int((c >> 16) & 0xFF)));
    }
}

std::string CRenderStatistics::FormatReport() const
{
    std::string out;
    auto line = [&](const std::string& s) { out += s; out += '\n'; };
    line("General statistics:");
    line(Format("Total video memory used to draw this frame: %d bytes", videoMemory));
    line(Format("Total texture state changes occurs: %d", textureChanges));
    line(Format("Total texture blend state changes occurs: %d", blendChanges));
    line(Format("Total triangles drawn: %d", triangles));
    line(Format("Total sub-optimal texture changes (non-batching): %d", subOptimalChanges));
    line(Format("Total pixels rasterized: %d", int(pixels)));
    line(Format("Total texels fetched: %d", int(texels)));
    line("");
    line("Used surfaces list:");
    for (const char* legend :
         {"# - order of appearance", "sx - texture dimension, width", "sy - texture dimension, height",
          "vmem - texture size in video memory", "tc - amount of texture state changes to this texture",
          "vp - amount of vertices pushed with this texture", "pr - total pixels rendered with this texture",
          "tf - total texels fetched from this texture", "bf - total bytes fetched from this texture"})
        line(legend);
    line("  #,   sx,   sy,    vmem, tc,     vp,     pr,     tf,      bf, bf/vmem, filename");
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        // Size and name are read from the surface itself, so every recorded surface must still
        // exist when the report is made.
        const CSurface* s = surfaces[i];
        const int w = s ? s->GetWidth() : 0, h = s ? s->GetHeight() : 0;
        uint32_t bf = 0;
        float ratio = 0.0f;
        if (s && w > 0 && h > 0)
        {
            // Texels times the average bytes per texel: 8192 texels from a 64 x 64 texture of
            // 16384 bytes make 32768 bytes, a ratio of 2.00.
            bf = uint32_t(double(tf[i]) * vmem[i] / (double(w) * h));
            ratio = vmem[i] ? float(bf) / float(vmem[i]) : 0.0f; // a texture of 0 bytes fetches nothing
        }
        line(Format("%3d, %4d, %4d, %7d, %2d, %6u, %6u, %6u, %7u, %7.2f, %s", int(i + 1), w, h, int(vmem[i]),
                    int(tc[i]), vp[i], unsigned(pr[i]), unsigned(tf[i]), bf, double(ratio),
                    s ? s->GetFileName().c_str() : "zero texture"));
    }
    line("");
    line("Render log:");
    for (const std::string& l : log)
        line(l);
    line("End of render log.");
    return out;
}

CRenderStatistics* GetRenderStatistics()
{
    return g_Stats.get();
}

void StartRenderStatistics(CSurface* bound)
{
    // Replaces a recording still in progress, whose data is lost.
    g_Stats.reset(new CRenderStatistics());
    g_Stats->currentSurface = bound;
}

void OnTextureChange(CSurface* surface)
{
    if (g_Stats)
        g_Stats->OnTextureChange(surface);
}

void OnBlendChange(int mode)
{
    if (g_Stats)
        g_Stats->OnBlendChange(mode);
}

void OnDraw(int type, const RenderVertex* vertices, unsigned count)
{
    if (g_Stats)
        g_Stats->OnDraw(type, vertices, count);
}

void SetRenderSnapshotFolder(const std::wstring& folder)
{
    g_Folder = folder;
}

std::string RenderSnapshotName(long t)
{
    const time_t when = static_cast<time_t>(t);
    char buf[32] = {0};
    ctime_r(&when, buf);
    // ctime_r writes 24 characters, a newline and a zero; only the 24 are kept. Single-digit days
    // are padded with a space, so a stamp can read "Thu_Jan__1_00_00_00_1970".
    std::string stamp(buf, buf + 24);
    for (char& c : stamp)
        if (c == ' ' || c == ':')
            c = '_';
    return "render_snapshot_at_" + stamp;
}

std::wstring WriteRenderSnapshot()
{
    // Taking ownership first ends the recording on every path, even when saving fails.
    std::unique_ptr<CRenderStatistics> stats(std::move(g_Stats));
    if (!stats)
        return std::wstring();
    const std::string name = RenderSnapshotName(static_cast<long>(std::time(nullptr)));
    const std::wstring path = qv::misc::AppendPath(g_Folder, std::wstring(name.begin(), name.end()));
    const std::string text = stats->FormatReport();
    // An empty path is returned for a failed save just as for no recording, so the caller cannot
    // tell them apart.
    if (!qv::misc::SaveWholeFile(qv::misc::ConvertWideToUtf8(path), text.data(), text.size(), "renderer"))
        return std::wstring();
    return path;
}

} // namespace qv::graphics
