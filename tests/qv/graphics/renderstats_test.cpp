/*
 * Feeds hand-made texture binds, blend changes and draws into the render statistics and checks the
 * counters, the text report and the snapshot file. The first test works on its own
 * CRenderStatistics object. The other two go through free functions that share one current
 * recording: StartRenderStatistics opens it, OnDraw and OnBlendChange add to it, and
 * WriteRenderSnapshot ends it, whether or not the file could be written. The surfaces are plain
 * objects without a created texture, so the tests make no GL calls of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "qv/graphics/RenderStats.h"
#include "qv/graphics/Surface.h"
#include "support/TempFolder.h"

using namespace qv::graphics;

namespace {

// The lowest byte of the colour is red, so the default 0xFF0000FF is opaque red and the report
// prints it as a=255 r=255 g=0 b=0.
RenderVertex TintedVertex(float x, float y, float u, float v, uint32_t rgba = 0xFF0000FFu)
{
    RenderVertex r;
    r.x = x;
    r.y = y;
    r.u = u;
    r.v = v;
    r.Diffuse = rgba; // bytes red, green, blue, alpha
    return r;
}

/// Two triangles covering a w x h rectangle with the full texture range.
std::vector<RenderVertex> Quad(float w, float h)
{
    // A triangle list has no indices, so the corners (0,0) and (w,h) on the shared diagonal appear
    // twice, giving six vertices.
    return {TintedVertex(0, 0, 0, 0), TintedVertex(w, 0, 1, 0), TintedVertex(w, h, 1, 1), TintedVertex(0, 0, 0, 0), TintedVertex(w, h, 1, 1), TintedVertex(0, h, 0, 1)};
}

} // namespace

TEST(RenderStatistics, CountsBindsAreasAndLog)
{
    // No texture is created for either surface, so the report shows vmem 0, and its bf/vmem column
    // has to print 0.00 despite the zero divisor.
    CSurface a(64, 64, 0), b(32, 16, 0);
    qv::String<char, 120> nameA("tex/a.png");
    a.SetFileName(&nameA);
    CRenderStatistics s;
    s.OnTextureChange(&a);
    const auto quad = Quad(100, 100);
    s.OnDraw(4, quad.data(), unsigned(quad.size()));
    s.OnTextureChange(&b);
    // Going back to a surface that was bound earlier is what counts as sub-optimal; the first
    // binds of a, b and the null texture do not.
    s.OnTextureChange(&a);
    s.OnBlendChange(3);
    s.OnTextureChange(nullptr);
    // Two vertices as a line list: they add to vp of the null texture, entry 2, but leave
    // triangles at 2 and pixels at 10000.
    s.OnDraw(2, quad.data(), 2);

    EXPECT_EQ(s.tc[0], 2u);
    EXPECT_EQ(s.tc[1], 1u);
    EXPECT_EQ(s.textureChanges, 4);
    EXPECT_EQ(s.subOptimalChanges, 1);
    EXPECT_EQ(s.triangles, 2);
    EXPECT_FLOAT_EQ(s.pixels, 10000.0f);
    // The quad spans u and v from 0 to 1, so it fetches the 64 x 64 texture once, 4096 texels,
    // although it covers 100 x 100 pixels.
    EXPECT_FLOAT_EQ(s.texels, 4096.0f);
    EXPECT_EQ(s.vp[0], 6u);
    EXPECT_EQ(s.vp[2], 2u);

    const std::string report = s.FormatReport();
    const std::string expectedHead =
        "General statistics:\n"
        "Total video memory used to draw this frame: 0 bytes\n"
        "Total texture state changes occurs: 4\n"
        "Total texture blend state changes occurs: 1\n"
        "Total triangles drawn: 2\n"
        "Total sub-optimal texture changes (non-batching): 1\n"
        "Total pixels rasterized: 10000\n"
        "Total texels fetched: 4096\n"
        "\n"
        "Used surfaces list:\n"
        "# - order of appearance\n"
        "sx - texture dimension, width\n"
        "sy - texture dimension, height\n"
        "vmem - texture size in video memory\n"
        "tc - amount of texture state changes to this texture\n"
        "vp - amount of vertices pushed with this texture\n"
        "pr - total pixels rendered with this texture\n"
        "tf - total texels fetched from this texture\n"
        "bf - total bytes fetched from this texture\n"
        "  #,   sx,   sy,    vmem, tc,     vp,     pr,     tf,      bf, bf/vmem, filename\n"
        "  1,   64,   64,       0,  2,      6,  10000,   4096,       0,    0.00, tex/a.png\n"
        "  2,   32,   16,       0,  1,      0,      0,      0,       0,    0.00, \n"
        "  3,    0,    0,       0,  1,      2,      0,      0,       0,    0.00, zero texture\n"
        "\n"
        "Render log:\n"
        "texture change: #1(64x64): tex/a.png\n"
        "push a TriangleList with 6 vertices:\n"
        "    >x=   0.0 y=   0.0 u=0.00 v=0.00 a=255 r=255 g=  0 b=  0\n"
        "     x= 100.0 y=   0.0 u=1.00 v=0.00 a=255 r=255 g=  0 b=  0\n"
        "     x= 100.0 y= 100.0 u=1.00 v=1.00 a=255 r=255 g=  0 b=  0\n"
        "    >x=   0.0 y=   0.0 u=0.00 v=0.00 a=255 r=255 g=  0 b=  0\n";
    EXPECT_EQ(report.substr(0, expectedHead.size()), expectedHead);
    EXPECT_NE(report.find("texture change: #2(32x16): \n"), std::string::npos);
    EXPECT_NE(report.find("blend mode change: BlendAdditive\n"), std::string::npos);
    EXPECT_NE(report.find("texture change: #3(0x0): zero texture\n"), std::string::npos);
    EXPECT_NE(report.find("push a LineList with 2 vertices:\n    >x=   0.0"), std::string::npos);
    // The closing line is 19 characters long, counting its line feed.
    EXPECT_EQ(report.substr(report.size() - 19), "End of render log.\n");
}

TEST(RenderStatistics, DrawBeforeAnyBindIsChargedToTheBoundTexture)
{
    CSurface a(8, 8, 0);
    // The surface passed here becomes entry 0 without counting as a texture change, so the draw
    // below has an entry to be charged to.
    StartRenderStatistics(&a);
    const auto quad = Quad(8, 8);
    OnDraw(4, quad.data(), 6);
    ASSERT_NE(GetRenderStatistics(), nullptr);
    EXPECT_EQ(GetRenderStatistics()->surfaces.size(), 1u);
    EXPECT_EQ(GetRenderStatistics()->vp[0], 6u);
    EXPECT_EQ(GetRenderStatistics()->textureChanges, 0);

    // An unwritable folder: logged, nothing written, the recording ends anyway.
    SetRenderSnapshotFolder(L"/nonexistent/folder");
    EXPECT_TRUE(WriteRenderSnapshot().empty());
    EXPECT_EQ(GetRenderStatistics(), nullptr);
}

TEST(RenderStatistics, SnapshotFileNameAndWriting)
{
    const char* oldTz = std::getenv("TZ");
    // The name is built from local time, so the zone is pinned to UTC to match timegm; tzset makes
    // the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm when = {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 10;
    when.tm_hour = 18;
    when.tm_min = 54;
    when.tm_sec = 36;
    EXPECT_EQ(RenderSnapshotName(long(timegm(&when))), "render_snapshot_at_Thu_Dec_10_18_54_36_2026");
    // A one-digit day is padded to two places and the padding also becomes an underscore, hence
    // the two in "Dec__3".
    when.tm_mday = 3;
    EXPECT_EQ(RenderSnapshotName(long(timegm(&when))), "render_snapshot_at_Thu_Dec__3_18_54_36_2026");
    if (oldTz)
        setenv("TZ", oldTz, 1);
    else
        unsetenv("TZ");
    tzset();

    qvtest::TempFolder tmp;
    StartRenderStatistics();
    OnBlendChange(2);
    // Copies the path character by character into a wide string, which keeps it intact as long as
    // it is plain ASCII.
    SetRenderSnapshotFolder(std::wstring(tmp.Path().begin(), tmp.Path().end()));
    const std::wstring written = WriteRenderSnapshot();
    ASSERT_FALSE(written.empty());
    const std::string text = qvtest::TempFolder::Read(std::string(written.begin(), written.end()));
    EXPECT_NE(text.find("blend mode change: BlendNormal\nEnd of render log.\n"), std::string::npos);
    EXPECT_EQ(WriteRenderSnapshot(), L""); // nothing recorded any more
}
