#pragma once
// All OpenGL calls of the engine go through COpenGL. It shadows the state it
// sets (bound textures per unit, active unit, framebuffer, program, blend
// function, viewport, clear colour), so callers never read GL state back and
// redundant calls are skipped. One GL context exists per process, so there is
// one COpenGL; after a context is (re)created call ResetCache.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qv::graphics::opengl {

/// Counters of real GL work, for tests and statistics.
struct GLCounters
{
    uint32_t DrawCalls = 0;       ///< glDrawArrays calls
    uint32_t DrawnVertices = 0;   ///< vertices passed to glDrawArrays
    uint32_t BlendFuncCalls = 0;  ///< glBlendFunc calls
    uint32_t TextureBinds = 0;    ///< glBindTexture calls
    uint32_t ProgramChanges = 0;  ///< glUseProgram calls
    uint32_t FramebufferBinds = 0;///< glBindFramebufferEXT calls
};

class COpenGL final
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

    // --- drawing ---
    /// Points the three client arrays at interleaved 32-byte vertices.
    void SetVertexArrays(const void* vertices);
    void DrawArrays(unsigned mode, int first, int count);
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

private:
    COpenGL();

    static constexpr unsigned kUnits = 2;
    static constexpr unsigned kUnknown = 0xFFFFFFFFu;

    uint32_t m_BoundTexture[kUnits];
    unsigned m_ActiveUnit;
    uint32_t m_Program;
    uint32_t m_Framebuffer;
    unsigned m_BlendSrc, m_BlendDst;
    float m_ClearColor[4];
    const void* m_ArrayPointer;
    GLCounters m_Counters;
    std::function<void()> m_BeforeTextureDelete;
};

} // namespace qv::graphics::opengl
