#pragma once
// The one drawing interface of the engine and the game. Maps the virtual screen
// (the source resolution, 1024 x 768 for the game) onto the window keeping its
// aspect ratio with letterbox bars, and offers the drawing operations: lines,
// rectangle outlines, filled quadrilaterals, textured quads and quadrilaterals,
// nine-slice boxes and triangles, under the state stacks of CRenderState.
// All coordinates are virtual-screen units unless said otherwise.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "qv/graphics/Color.h"
#include "qv/graphics/RenderDevice.h"
#include "qv/graphics/RenderState.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/graphics/TextFlags.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Poly.h"
#include "qv/misc/Rect.h"
#include "qv/misc/Vector.h"

namespace qv::graphics {

class CFont;
class CPixelShader;
class CSurface;
class CSurfacePool;
class CTextRender;
class CTexture;

class CRenderer
{
public:
    /// With the given device: the application passes the OpenGL one, tests a
    /// recording one.
    explicit CRenderer(std::unique_ptr<CRenderDevice> device);
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // --- window and mapping ---
    /// Stores the mode and re-initialises graphics unless all four are unchanged.
    bool InitWindow(bool fullscreen, bool bpp32, unsigned width, unsigned height);
    /// Re-reads the window size, recomputes the mapping and initialises the device.
    bool InitGraphics();
    /// Reads the client size from the render host.
    void UpdateWindowInfo();
    void SetSourceResolution(int width, int height);
    void SetKeepAspect(bool keep);
    bool GetKeepAspect() const { return m_KeepAspect; }
    qv::misc::Vector<int> GetSourceResolution() const { return qv::misc::Vector<int>(m_SourceWidth, m_SourceHeight); }
    /// The part of the window that shows the virtual screen (window pixels).
    qv::misc::Rect<float> GetActiveRect() const;
    /// Scale from virtual units to window pixels.
    const qv::misc::Vector<float>& GetScale() const { return m_AspectK; }
    /// Letterbox offset in window pixels.
    const qv::misc::Vector<float>& GetAspectOffset() const { return m_AspectOffset; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool Is32BPP() const { return m_Bpp32; }
    bool IsFullscreen() const { return m_IsFullscreen; }
    std::list<Resolution> GetAvailableResolutions() const { return m_Resolutions; }
    void EnumerateResolutions();
    /// Releases GL textures of all surfaces (or only render targets) of the
    /// installed pool, then the device's hook.
    void ReleaseTextures(bool onlyRenderTargets);

    /// The surface pool whose textures the renderer releases (the texture manager's).
    void SetSurfacePool(CSurfacePool* pool) { m_SurfacePool = pool; }
    /// Told the active rectangle and scale whenever the mapping changes (the
    /// widget manager maps pointer positions back with them).
    void SetViewportListener(std::function<void(const qv::misc::Rect<float>&, const qv::misc::Vector<float>&)> l)
    {
        m_ViewportListener = std::move(l);
    }

    // --- frame ---
    bool BeginScene();
    bool EndScene();
    void Flush();
    void Clear(const Color& color);
    /// Reads back a window rectangle (window pixels) of the current drawing as
    /// 0xAARRGGBB words, top row first. False, with empty outputs, when nothing
    /// could be read.
    bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height, const qv::misc::Rect<int>& rect);

    /// While on, drawing sends nothing to the device (no clear, draw, flush
    /// or change of target): it only loads the pictures it draws with (an
    /// on-demand surface is made resident), those drawn transparent or cut
    /// away by the clip too, as a level does for what its first frame shows.
    void SetLoadingOnly(bool on) { m_LoadingOnly = on; }
    bool IsLoadingOnly() const { return m_LoadingOnly; }

    // --- state ---
    void PushState() { m_State.PushState(); }
    void PopState() { m_State.PopState(); }
    /// matrix top := m x top (m acts in the local frame, before the current matrix).
    void ApplyMatrix(const qv::misc::FloatMatrix& m);
    const qv::misc::FloatMatrix& GetMatrix() const { return m_State.GetMatrix(); }
    void PushMatrix() { m_State.PushMatrix(); }
    void PopMatrix() { m_State.PopMatrix(); }
    void SetColor(const Color& c) { m_State.SetColor(c); }
    const Color& GetColor() const { return m_State.GetColor(); }
    void PushColor() { m_State.PushColor(); }
    void PopColor() { m_State.PopColor(); }
    void SetBlendMode(BlendModes mode);
    BlendModes GetBlendMode() const { return m_State.GetBlendMode(); }
    void PushBlendMode() { m_State.PushBlendMode(); }
    void PopBlendMode() { m_State.PopBlendMode(); }
    void SetPixelShader(const CPixelShader* shader) { m_State.SetPixelShader(shader); }
    void SetClipPoly(const qv::misc::Poly<4>& poly) { m_State.SetClipPoly(poly); }
    /// Null: draw into the window; a render-target surface (flag 8): into its
    /// texture; any other surface is ignored.
    void SetRenderTarget(CSurface* surface);

    // --- drawing ---
    void RenderLine(const qv::misc::Vector<float>& a, const qv::misc::Vector<float>& b, const Color& color);
    void RenderRect(const qv::misc::Rect<float>& r, const Color& color);
    void RenderFilledPoly4(const qv::misc::Poly<4>& poly, const Color& color);
    void RenderTexture(const CTexture* tex, float x, float y, unsigned frame, const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Rect<float>& r, unsigned frame, const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Rect<float>& r, const UVRect& uv, const Color& color);
    void RenderTexture(const CTexture* tex, float x, float y, const qv::misc::Rect<short>& src, const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Rect<float>& r, const qv::misc::Rect<short>& src,
                       const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Poly<4>& poly, unsigned frame, const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Poly<4>& poly, const UVRect& uv, const Color& color);
    void RenderTexture(const CTexture* tex, const qv::misc::Poly<4>& poly, const qv::misc::Rect<short>& src,
                       const Color& color);
    void RenderTextureBox(const CTexture* tex, const qv::misc::Rect<float>& r, unsigned frame, const Color& color);
    void RenderTextureBox(const CTexture* tex, const qv::misc::Rect<float>& r, const UVRect& uv, const Color& color);
    void RenderTextureBox(const CTexture* tex, const qv::misc::Rect<float>& r, const qv::misc::Rect<short>& src,
                          const Color& color);
    void RenderTriangle(const CTexture* tex, const qv::misc::Vector<float>& p0, const qv::misc::Vector<float>& p1,
                        const qv::misc::Vector<float>& p2, const qv::misc::Vector<float>& t0,
                        const qv::misc::Vector<float>& t1, const qv::misc::Vector<float>& t2, const Color& color);

    // --- text ---
    /// Draws a text in `box` through the renderer's text renderer (see
    /// CTextRender::RenderText for the arguments); its result.
    bool RenderText(const CFont* font, const std::wstring& text, const qv::misc::Rect<int>& box, TextFlags flags,
                    uint32_t length, const Color& textColor, const Color& lineBackColor,
                    const Color& selectedTextColor, const Color& selectionBackColor, int selectionFirst,
                    int selectionLast);
    /// The same for a NUL-terminated text.
    bool RenderText(const CFont* font, const wchar_t* text, const qv::misc::Rect<int>& box, TextFlags flags,
                    uint32_t length, const Color& textColor, const Color& lineBackColor,
                    const Color& selectedTextColor, const Color& selectionBackColor, int selectionFirst,
                    int selectionLast);
    /// One line anchored at (x, y): hAlign 1 ends the text at x, 0 centres it
    /// on x, anything else starts it at x; vAlign likewise with the bottom,
    /// the middle and the top. `unused` is accepted for scripts and ignored.
    /// Nothing is drawn without a font or with an empty text.
    void RenderString(const CFont* font, const std::wstring& text, float x, float y, int hAlign, int vAlign,
                      float unused, const Color& textColor, const Color& backColor);
    void RenderString(const CFont* font, const wchar_t* text, float x, float y, int hAlign, int vAlign,
                      float unused, const Color& textColor, const Color& backColor);
    /// The text renderer the renderer draws with (widgets measure through it).
    CTextRender& GetTextRender() { return *m_TextRender; }

    CRenderState& GetRenderState() { return m_State; }
    CRenderDevice& GetDevice() { return *m_Device; }

private:
    void RecomputeMapping();
    bool TexturedColor(const Color& arg, uint32_t& packed) const;
    bool ProductColor(const Color& arg, uint32_t& packed) const;
    void Submit(const CTexture* tex, RenderVertex* v, unsigned count, int type);
    void DrawQuad(const CTexture* tex, float x, float y, float w, float h, const UVRect& uv, uint32_t color);
    void DrawPolyFan(const CTexture* tex, const qv::misc::Poly<4>& poly, const UVRect& uv, const Color& color);
    void DrawBox(const CTexture* tex, const qv::misc::Rect<float>& r, const UVRect& uv, const Color& color);
    UVRect PixelRectToUV(const CTexture* tex, const qv::misc::Rect<short>& src, bool checkEmpty) const;

    bool m_KeepAspect = true;
    bool m_IsFullscreen = false;
    int m_Width = 0, m_Height = 0;
    bool m_Bpp32 = false;
    std::list<Resolution> m_Resolutions;
    CRenderState m_State;
    std::unique_ptr<CTextRender> m_TextRender;
    std::unique_ptr<CRenderDevice> m_Device;
    bool m_LoadingOnly = false;
    int m_SourceWidth = 0, m_SourceHeight = 0;
    qv::misc::Vector<float> m_AspectK{1.0f, 1.0f};
    qv::misc::Vector<float> m_AspectOffset{0.0f, 0.0f};
    CSurfacePool* m_SurfacePool = nullptr;
    // The vertex buffer of every draw call (built, transformed and clipped in place).
    RenderVertex m_Vertices[CRenderState::kCallerVertices];
    std::function<void(const qv::misc::Rect<float>&, const qv::misc::Vector<float>&)> m_ViewportListener;
};

} // namespace qv::graphics
