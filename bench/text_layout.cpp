// Glyphs per second for text layout (measuring, hit testing) and drawing of
// long word-wrapped paragraphs. The anchor is a plain loop summing advances
// of the same text, the least any layout must do; "x_anchor" is each case's
// time per glyph over the anchor's.
//
// Drawing uses the OpenGL device on a hidden 1024 x 768 offscreen window (SDL's
// offscreen driver over Mesa llvmpipe), so it includes layout, glyph quads,
// transformation, clipping, batching and rasterising; a frame draws a
// 1000-character paragraph 20 times word-wrapped at 1000 pixels and ends by
// reading one pixel back. LOVE draws the same paragraph the same way with
// love.graphics.printf and an image font of the same glyph boxes into a
// canvas of the same size, finished the same way: "x_love" is LOVE's time over ours (above 1 we
// are faster).
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "qv/graphics/Font.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/TextRender.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"

using namespace qv::graphics;
using qv::misc::Rect;
using qv::misc::Vector;

namespace {

// A font of printable ASCII: advances 6..13 pixels, 16-pixel lines, glyph
// rectangles on a 256 x 64 image, a few kerning pairs.
std::vector<uint32_t> MakeFontBlock()
{
    const uint16_t first = 32, last = 126;
    const uint32_t G = last - first + 2; // + line feed
    const uint32_t K = 4;
    const size_t bytes = sizeof(FontDataBlock) + G * sizeof(FontGlyph) + K * sizeof(FontKernEntry);
    std::vector<uint32_t> storage((bytes + 3) / 4, 0);
    auto* b = reinterpret_cast<FontDataBlock*>(storage.data());
    std::memcpy(b->Magic, "FNT", 3);
    b->Revision = 1;
    b->Size = static_cast<uint32_t>(bytes);
    b->PixHeight = 16;
    b->SpaceWidth = 5;
    b->LineSpacing = 2;
    b->SymbolGap = 1;
    b->Baseline = 4;
    b->GlyphCount = G;
    auto* g = reinterpret_cast<FontGlyph*>(b + 1);
    auto* k = reinterpret_cast<FontKernEntry*>(g + G);
    g[0].Code = 10;
    for (uint16_t c = first; c <= last; ++c)
    {
        FontGlyph& x = g[c - first + 1];
        x.Code = c;
        x.Advance = static_cast<uint16_t>(c == 32 ? 5 : 6 + c % 8);
        const int i = c - first;
        x.X = static_cast<int16_t>((i % 16) * 16);
        x.Y = static_cast<int16_t>((i / 16) * 16 % 64);
        x.Width = static_cast<int16_t>(x.Advance);
        x.Height = 16;
        x.U0 = x.X / 256.0f;
        x.V0 = x.Y / 64.0f;
        x.U1 = (x.X + x.Width) / 256.0f;
        x.V1 = (x.Y + 16) / 64.0f;
    }
    FontGlyph& V = g['V' - first + 1];
    V.KernCount = 2;
    V.KernOffset = static_cast<uint32_t>(reinterpret_cast<char*>(k) - reinterpret_cast<char*>(b));
    k[0] = FontKernEntry{'A', -2};
    k[1] = FontKernEntry{'L', -1};
    FontGlyph& o = g['o' - first + 1];
    o.KernCount = 2;
    o.KernOffset = V.KernOffset + 8;
    k[2] = FontKernEntry{'T', -1};
    k[3] = FontKernEntry{'V', -1};
    return storage;
}

std::wstring Paragraphs()
{
    const std::wstring words[] = {L"Ball",  L"paddle", L"brick", L"AVoid", L"To",     L"level",
                                  L"bonus", L"score",  L"laser", L"multi", L"extra",  L"life",
                                  L"speed", L"slow",   L"catch", L"the",   L"falling", L"capsule"};
    std::wstring text;
    for (int i = 0; i < 2000; ++i)
    {
        text += words[(i * 7 + i / 3) % 18];
        text += (i % 97 == 96) ? L"\n" : L" ";
    }
    return text;
}

struct Fixture
{
    std::vector<uint32_t> block = MakeFontBlock();
    CFont font;
    std::wstring text = Paragraphs();
    const Rect<int> box{0, 0, 600, 100000};
    Fixture() { font.SetData(reinterpret_cast<const FontDataBlock*>(block.data())); }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

double AnchorNsPerGlyph()
{
    static double ns = [] {
        Fixture& f = Data();
        volatile uint32_t sink = 0;
        const int rounds = 200;
        auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
        {
            uint32_t w = 0;
            for (wchar_t c : f.text)
                if (const FontGlyph* g = f.font.FindGlyph(static_cast<uint32_t>(c)))
                    w += g->Advance;
            sink = sink + w;
        }
        const double total = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        return total / (double(rounds) * f.text.size());
    }();
    return ns;
}

void Report(benchmark::State& state, size_t glyphs, double seconds)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs));
    state.counters["glyphs_per_s"] =
        benchmark::Counter(double(glyphs), benchmark::Counter::kIsIterationInvariantRate);
    const double ns = seconds * 1e9 / (double(state.iterations()) * glyphs);
    state.counters["x_anchor"] = ns / AnchorNsPerGlyph();
}

void BM_AdvanceSumAnchor(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state)
    {
        uint32_t w = 0;
        for (wchar_t c : f.text)
            if (const FontGlyph* g = f.font.FindGlyph(static_cast<uint32_t>(c)))
                w += g->Advance;
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}

void BM_LayoutWrapped(benchmark::State& state)
{
    Fixture& f = Data();
    CTextRender tr;
    Rect<int> r;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The character rectangle of the last character walks the whole wrapped layout.
        tr.GetCharRect(&f.font, f.text.c_str(), f.box, TextWordWrap | TextJustify, 0,
                       static_cast<uint32_t>(f.text.size() - 1), r);
        benchmark::DoNotOptimize(r);
    }
    Report(state, f.text.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_HitTestWrapped(benchmark::State& state)
{
    Fixture& f = Data();
    CTextRender tr;
    int index = 0;
    bool left, upper;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        tr.HitTest(&f.font, f.text.c_str(), f.box, TextWordWrap | TextAlignCenterH, 0, Vector<int>(300, 4000), false,
                   index, left, upper);
        benchmark::DoNotOptimize(index);
    }
    Report(state, f.text.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

constexpr int kDrawsPerFrame = 20;
constexpr int kWarmFrames = 3;
constexpr int kFrames = 30;

std::string Utf8Of(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += static_cast<char>(c); // the paragraphs are ASCII
    return out;
}

qvbench::LoveFigure LoveTextFrame(const std::wstring& chunk)
{
    return qvbench::RunLoveReference(qvbench::LoveFrameGame(
        "  local text = [==[" + Utf8Of(chunk) + "]==]\n" + R"LUA(  -- An image font with the benchmark font's glyph boxes (advance-wide, 16
  -- rows, one pixel between glyphs, 18-pixel lines), so both sides lay out
  -- and rasterise the same quads.
  local glyphs, widths = "", {}
  for c = 32, 126 do
    glyphs = glyphs .. string.char(c)
    widths[#widths + 1] = (c == 32) and 5 or (6 + c % 8)
  end
  local W = 1
  for _, w in ipairs(widths) do W = W + w + 1 end
  local data = love.image.newImageData(W, 16)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  local x = 0
  for _, w in ipairs(widths) do
    for y = 0, 15 do data:setPixel(x, y, 1, 0, 1, 1) end
    x = x + w + 1
  end
  for y = 0, 15 do data:setPixel(x, y, 1, 0, 1, 1) end
  local font = love.graphics.newImageFont(data, glyphs, 1)
  font:setLineHeight(18 / 16)
  love.graphics.setFont(font))LUA",
        R"LUA(    for k = 0, )LUA" + std::to_string(kDrawsPerFrame - 1) + R"LUA( do
      love.graphics.printf(text, k * 2, (k % 4) * 190, 1000)
    end)LUA",
        kWarmFrames, kFrames, "1e9 / (" + std::to_string(kDrawsPerFrame) + " * #text)"));
}

void BM_RenderTextWrapped(benchmark::State& state)
{
    if (!qvbench::COffscreenHost::Get())
    {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    Fixture& f = Data();
    qvbench::CBenchScene scene(256, 64);
    CRenderer& renderer = scene.Renderer;
    CTexture& tex = scene.Texture;
    f.font.Texture = &tex;
    CTextRender tr;
    // 1000 glyphs a call, all inside the virtual screen.
    const std::wstring chunk = f.text.substr(0, 1000);
    auto frame = [&] {
        renderer.BeginScene();
        for (int k = 0; k < kDrawsPerFrame; ++k)
        {
            const Rect<int> box(k * 2, (k % 4) * 190, 1000, 760 - (k % 4) * 190);
            tr.RenderText(&renderer, nullptr, &f.font, chunk.c_str(), box, TextWordWrap, 0, Color(),
                          Color(0, 0, 0, 0), Color(), Color(0, 0, 0, 0), -1, -1);
        }
        qvbench::FinishFrame(renderer);
        renderer.EndScene();
    };
    for (int i = 0; i < kWarmFrames; ++i)
        frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, chunk.size() * kDrawsPerFrame, seconds);
    qvbench::ReportAgainstLove(state, "wrapped text", "ns_per_glyph",
                               seconds * 1e9 / (double(state.iterations()) * kDrawsPerFrame * chunk.size()),
                               LoveTextFrame(chunk));
    f.font.Texture = nullptr;
}

} // namespace

BENCHMARK(BM_AdvanceSumAnchor);
BENCHMARK(BM_LayoutWrapped);
BENCHMARK(BM_HitTestWrapped);
BENCHMARK(BM_RenderTextWrapped)->Iterations(kFrames)->UseRealTime();
BENCHMARK_MAIN();
