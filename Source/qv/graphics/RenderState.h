#pragma once
// The renderer's drawing state: five parallel stacks (matrix, colour, clip
// region, blend mode, pixel shader) of 32 entries, the screen transform from
// the virtual screen to window pixels, and the geometry every draw call passes
// through: vertex transformation and clipping against the current clip region.
//
// The stacks are bounded: a push beyond 32 entries or a pop below the first
// entry is logged ("renderer") and ignored, and the ignored pushes are counted
// so that their matching pops are ignored too and the stacks stay balanced.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qv/graphics/Clipping.h"
#include "qv/graphics/Color.h"
#include "qv/graphics/RenderTypes.h"
#include "qv/misc/Matrix.h"
#include "qv/misc/Poly.h"
#include "qv/misc/Vector.h"

namespace qv::graphics {

class CPixelShader;

class CRenderState
{
public:
    static constexpr int kStackDepth = 32;
    /// Vertex buffers of the renderer's draw calls hold this many vertices.
    static constexpr unsigned kCallerVertices = 64;

    CRenderState();

    /// Every stack emptied, then identity, white, BlendNormal and no shader laid
    /// down; no clip region. The screen transform stays.
    void Reset();
    /// Duplicates the top of every stack (the clip stack only when a region exists).
    void PushState();
    /// Drops the top of every stack (the clip stack only when a region exists).
    void PopState();

    /// A virtual point (x, y) lands on window pixel (x*scale.X + offset.X, y*scale.Y + offset.Y).
    void SetScreenTransform(const qv::misc::Vector<float>& scale, const qv::misc::Vector<float>& offset);
    const qv::misc::FloatMatrix& GetScreenTransform() const { return m_ScreenTransform; }

    /// Intersects the current clip region with a quadrilateral in current
    /// virtual coordinates; never pushes.
    void SetClipPoly(const qv::misc::Poly<4>& poly);

    /// Transforms the batch by (matrix top x screen transform), then ClipVertices.
    /// Returns the vertices to submit (see ClipVertices).
    RenderVertex* TransformVertices(RenderVertex* vertices, unsigned& count);
    /// With no clip region set: transforms any number of vertices in place
    /// exactly as TransformVertices would (nothing to clip), and returns true.
    /// With a clip region: leaves them alone and returns false, so the caller
    /// goes through TransformVertices a batch at a time.
    bool TransformUnclipped(RenderVertex* vertices, size_t count);
    /// Clips a batch of window-pixel vertices (a triangle list, or two vertices
    /// for a line) against the top clip region. The result replaces the batch
    /// in place when it fits in kCallerVertices; a larger result (a region with
    /// many edges) is left in an internal buffer, valid until the next call.
    /// Returns where the result is; count is its size (0: nothing to draw).
    RenderVertex* ClipVertices(RenderVertex* vertices, unsigned& count);

    // --- direct stack access used by the renderer's accessors ---
    const qv::misc::FloatMatrix& GetMatrix() const { return m_Matrix[Top(m_MatrixTop)]; }
    void SetMatrix(const qv::misc::FloatMatrix& m) { m_Matrix[Top(m_MatrixTop)] = m; }
    void PushMatrix();
    void PopMatrix();
    const Color& GetColor() const { return m_Color[Top(m_ColorTop)]; }
    void SetColor(const Color& c) { m_Color[Top(m_ColorTop)] = c; }
    void PushColor();
    void PopColor();
    BlendModes GetBlendMode() const { return m_Blend[Top(m_BlendTop)]; }
    void SetBlendMode(BlendModes mode) { m_Blend[Top(m_BlendTop)] = mode; }
    void PushBlendMode();
    void PopBlendMode();
    const CPixelShader* GetPixelShader() const { return m_Shader[Top(m_ShaderTop)]; }
    void SetPixelShader(const CPixelShader* shader) { m_Shader[Top(m_ShaderTop)] = shader; }
    void PushShader();
    void PopShader();

    /// The top clip region, or null when clipping is off.
    const ClipRegion* GetClipRegion() const { return m_ClipTop >= 0 ? &m_Clip[m_ClipTop] : nullptr; }
    int GetClipTop() const { return m_ClipTop; }
    int GetMatrixTop() const { return m_MatrixTop; }
    int GetColorTop() const { return m_ColorTop; }
    int GetBlendTop() const { return m_BlendTop; }
    int GetShaderTop() const { return m_ShaderTop; }

private:
    // Index used for reads and writes of a top: 0 while a stack is empty so
    // that an accessor never reads outside the array.
    static int Top(int top) { return top < 0 ? 0 : top; }
    template <typename T>
    void PushStack(T* stack, int& top, int& overflow, const char* name);
    void PopStack(int& top, int& overflow, const char* name);
    void PushClip();
    void PopClip();

    qv::misc::FloatMatrix m_Matrix[kStackDepth];
    int m_MatrixTop = -1;
    Color m_Color[kStackDepth];
    int m_ColorTop = -1;
    ClipRegion m_Clip[kStackDepth];
    int m_ClipTop = -1;
    BlendModes m_Blend[kStackDepth];
    int m_BlendTop = -1;
    const CPixelShader* m_Shader[kStackDepth];
    int m_ShaderTop = -1;
    qv::misc::FloatMatrix m_ScreenTransform;

    // Pushes ignored at full depth, per stack; their pops are ignored as well.
    int m_MatrixOverflow = 0, m_ColorOverflow = 0, m_ClipOverflow = 0, m_BlendOverflow = 0, m_ShaderOverflow = 0;

    // Output of clipping: grows (rarely) past kCallerVertices, never shrinks.
    std::vector<RenderVertex> m_ClipOut;
};

} // namespace qv::graphics
