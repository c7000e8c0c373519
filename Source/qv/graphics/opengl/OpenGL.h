#pragma once
// All OpenGL calls of the engine go through COpenGL. It shadows the state it
// sets (bound textures per unit, active unit, framebuffer, program, blend
// function, viewport, clear colour), so callers never read GL state back and
// redundant calls are skipped. One GL context exists per process, so there is
// one COpenGL; after a context is (re)created call ResetCache.
//
// A frame may be recorded instead of sent (BeginFrameRecording): the state
// changes, clears and draws are kept and sent when the frame ends, or earlier
// when any other call needs GL up to date. How a recorded frame is sent (kept,
// whole, or drawn only where it changed, and in which way) is decided by its
// CFrameSender (FrameSender.h), which reaches GL through this object.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qv/graphics/RenderHost.h"
#include "qv/graphics/opengl/FrameSender.h"

namespace qv::graphics::opengl {

class CSendNow;

class COpenGL final : private CFrameOutput
{
public:
    /// The process-wide instance.
    static COpenGL& Get();

    /// Forgets every shadowed value (the next set of each reaches GL).
    void ResetCache();

    /// Called before a texture is deleted, so queued vertices that still use it
    /// are drawn first (the render device installs its Flush here).
    void SetBeforeTextureDelete(std::function<void()> callback) { m_BeforeTextureDelete = std::move(callback); }

    // --- frame and fixed-function set-up ---
    /// Viewport (0, 0, w, h) and an orthographic projection with the origin at
    /// the top left and y growing downwards, then the model-view matrix mode.
    void SetupOrtho2D(unsigned width, unsigned height);
    /// Enables the vertex, colour and texture-coordinate arrays, blending and
    /// 2-D texturing; unpack alignment 1.
    void SetupFixedFunction();
    void ClearColor(float r, float g, float b, float a);
    void ClearColorBuffer();
    void Finish();

    // --- textures ---
    void ActiveTexture(unsigned unit);
    /// Binds `name` on `unit` (skipped when already bound); leaves `unit` active.
    void BindTexture(unsigned unit, uint32_t name);
    /// The name bound on `unit` as far as this object knows.
    uint32_t BoundTexture(unsigned unit) const { return unit < kUnits ? m_BoundTexture[unit] : 0; }
    unsigned ActiveUnit() const { return m_ActiveUnit; }
    uint32_t GenTexture();
    /// Deletes the texture and forgets it wherever it was bound.
    void DeleteTexture(uint32_t name);
    /// Linear filtering and clamp-to-edge on the texture bound to the active unit.
    void SetDefaultTextureParameters();
    void TexImage2D(int internalFormat, unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    void TexSubImage2D(unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    void CompressedTexImage2D(unsigned internalFormat, unsigned width, unsigned height, size_t bytes, const void* data);
    /// Reads level 0 of the bound texture as BGRA bytes (0xAARRGGBB words).
    void GetTexImageBGRA(void* out);
    /// True when every texel of the texture is known to be fully opaque: its
    /// last upload had no transparent pixel (or no alpha at all) and it has not
    /// been drawn into since.
    bool IsOpaqueTexture(uint32_t name) const override
    {
        return name < m_OpaqueTextures.size() && m_OpaqueTextures[name] != 0;
    }
    /// Clears the GL error flag; returns the error that was pending (0 none).
    unsigned ClearError();

    // --- blending, programs, framebuffers ---
    void BlendFunc(unsigned src, unsigned dst);
    void UseProgram(uint32_t program);
    uint32_t CurrentProgram() const { return m_Program; }
    uint32_t GenFramebuffer();
    void DeleteFramebuffer(uint32_t fbo);
    /// Binds `fbo` (0 = the window).
    void BindFramebuffer(uint32_t fbo);
    uint32_t BoundFramebuffer() const { return m_Framebuffer; }
    /// Attaches `texture` as colour attachment 0 of the bound framebuffer (0 detaches).
    void AttachColorTexture(uint32_t texture);
    bool IsFramebufferComplete();
    /// Copies the (0, 0, width, height) pixels of framebuffer `source` to the
    /// same place in the bound framebuffer.
    void CopyFramebuffer(uint32_t source, unsigned width, unsigned height);
    /// Counts the uploads to the texture of that name and its deletions: a
    /// change means its pixels may have changed.
    uint32_t TextureVersion(uint32_t name) const
    {
        return name < m_TextureVersions.size() ? m_TextureVersions[name] : 0;
    }
    /// The size level 0 of the texture was made with (0 x 0 when not known).
    void TextureSize(uint32_t name, unsigned& width, unsigned& height) const override
    {
        const bool known = name < m_TextureSizes.size();
        width = known ? m_TextureSizes[name].first : 0;
        height = known ? m_TextureSizes[name].second : 0;
    }

    // --- drawing ---
    /// Points the three client arrays at interleaved 32-byte vertices.
    void SetVertexArrays(const void* vertices);
    void DrawArrays(unsigned mode, int first, int count);
    /// The same for a draw made of `partCount` pieces (a triangle list whose
    /// pieces hold `parts[i]` vertices each, in order): a recorded frame tells
    /// them apart when it looks for what changed, and each is rasterised the
    /// same way whatever else its draw holds. Parts that do not add up to
    /// `count` make the draw one piece.
    void DrawArrayParts(unsigned mode, int first, int count, const uint32_t* parts, size_t partCount);
    /// Whether triangle draws are sent in runs in which every piece is
    /// rasterised the same way whatever else its draw holds: needed wherever
    /// a pixel's centre may lie exactly on the edge of a piece or of its
    /// texels by the window's mapping (the game's screen scaled, or moved by
    /// a fraction of a pixel), where the driver's two ways of filling a
    /// rectangle round such a pixel apart. Elsewhere each draw goes as it
    /// comes, which costs the main thread less. On until the render device
    /// says how it maps the screen.
    void SetDrawInRuns(bool inRuns) { m_DrawInRuns = inRuns; }
    bool DrawsInRuns() const { return m_DrawInRuns; }
    /// Reads a rectangle of the current framebuffer as RGBA bytes, bottom row first.
    void ReadPixelsRGBA(int x, int y, int width, int height, void* out);

    // --- shaders ---
    uint32_t CreateFragmentShader();
    bool CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog);
    uint32_t CreateProgram();
    bool LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog);
    void DeleteShader(uint32_t shader);
    void DeleteProgram(uint32_t program);

    // --- queries that are not state ---
    bool HasExtension(const char* name) const;

    GLCounters& Counters() { return m_Counters; }

    // --- frames kept while they do not change ---
    /// Records from here to EndFrameRecording instead of sending.
    void BeginFrameRecording() { m_Frames.Begin(CurrentState()); }
    bool IsRecordingFrame() const { return m_Frames.Recording(); }
    /// Ends the recording (see CFrameSender::End).
    FrameSent EndFrameRecording(bool mayKeep, bool mayRedrawDamage = false);
    /// The rectangles (window pixels, top-left origin) of the last Damaged
    /// frame's damage; what lies outside them did not change.
    const std::vector<ScreenRect>& Damage() const { return m_Frames.Damage(); }
    /// The few boxes that hold Damage() (see CFrameDamage::Boxes): what is
    /// shown of a Damaged frame, from a buffer holding all of it.
    const std::vector<ScreenRect>& DamageBoxes() const { return m_Frames.DamageBoxes(); }
    /// The window was drawn by other means: the next recorded frame is sent
    /// whatever it holds.
    void ForgetSentFrame() { m_Frames.Forget(); }
    /// The costs the way a changed frame is sent is chosen by.
    void SetFrameCosts(const FrameCosts& costs) { m_Frames.SetCosts(costs); }

private:
    friend class CSendNow;
    COpenGL();

    static constexpr unsigned kUnits = kPieceTextureUnits;
    static constexpr unsigned kUnknown = kUnknownState;

    FrameState CurrentState() const;
    void SetOpaque(uint32_t name, bool opaque);
    void NewVersion(uint32_t name);
    /// Notes the size of the texture bound to the active unit.
    void NoteSize(unsigned width, unsigned height);
    /// Notes the opacity of the texture bound to the active unit after an
    /// upload of width x height pixels of `format` and `type` (null: none).
    void NoteUpload(unsigned width, unsigned height, unsigned format, unsigned type, const void* data);
    /// Sends the op at once, or keeps it while a frame is recorded.
    void Emit(const FrameOp& op);
    /// The key of a piece of kind `code` drawn in the current state.
    PieceKey CurrentKey(uint32_t code) const;
    /// Before a call that is not recorded: GL must be up to date, and the
    /// frame drawn from here on is sent whole.
    void Immediate()
    {
        if (m_Frames.Recording())
            m_Frames.SendSoFar();
    }

    // What the frame sender sends through (CFrameOutput).
    void Play(const FrameOp& op, const unsigned char* vertices) override;
    void Load(const FrameState& state) override;
    void Restore() override { Load(CurrentState()); }
    void Draw(unsigned mode, const unsigned char* vertices, size_t count, const uint32_t* pieces,
              size_t pieceCount) override;
    void DrawPlain(uint32_t texture, uint32_t framebuffer, const unsigned char* vertices, size_t count) override;
    void Scissor(const ScreenRect* box) override;
    const ScreenRect* ScissorBox() const override { return m_ScissorOn ? &m_ScissorBox : nullptr; }
    uint32_t TextureOfFramebuffer(uint32_t fbo) const override;

    uint32_t m_BoundTexture[kUnits];
    unsigned m_ActiveUnit;
    uint32_t m_Program;
    uint32_t m_Framebuffer;
    unsigned m_BlendSrc, m_BlendDst;
    float m_ClearColor[4];
    const void* m_ArrayPointer;
    GLCounters m_Counters;
    std::function<void()> m_BeforeTextureDelete;
    CFrameSender m_Frames{*this, m_Counters};
    unsigned m_ViewWidth = 0, m_ViewHeight = 0; ///< of the last SetupOrtho2D
    bool m_DrawInRuns = true; ///< see SetDrawInRuns
    std::vector<std::pair<uint32_t, uint32_t>> m_FramebufferTextures; ///< framebuffer, its colour texture
    /// The scissor while a frame is drawn where it changed.
    bool m_ScissorOn = false;
    ScreenRect m_ScissorBox;
    /// By texture name: 1 when IsOpaqueTexture.
    std::vector<unsigned char> m_OpaqueTextures;
    /// By texture name: see TextureVersion.
    std::vector<uint32_t> m_TextureVersions;
    /// By texture name: see TextureSize.
    std::vector<std::pair<unsigned, unsigned>> m_TextureSizes;
};

} // namespace qv::graphics::opengl
