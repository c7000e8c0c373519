/*
 * Creates, fills, reads back and deletes GL textures, and hands shader and program calls on to
 * COpenGL. GetFormatInfo turns a surface format number into the GL formats that CreateTexture uses
 * to make storage and UploadTexture uses to fill it. Steps that need a texture bound go through
 * CScopedTextureBind, which puts the former binding back. For uncompressed formats an upload only
 * replaces contents, so CreateTexture must have made the storage first, with the same format and
 * size.
 */
#include "qv/graphics/opengl/OpenGLResourceDevice.h"

#include "qv/graphics/opengl/GL.h"
#include "qv/graphics/opengl/OpenGL.h"

namespace qv::graphics::opengl {
namespace {

struct FormatInfo
{
    // Upload (glTexSubImage2D) format and type; for compressed formats the
    // internal format in UploadFormat and 0 in UploadType.
    unsigned UploadFormat, UploadType;
    // Storage made at texture creation (internal format, format, type).
    int StorageInternal;
    unsigned StorageFormat, StorageType;
    bool Compressed;
    // False for formats without a GL form: CreateTexture then returns a name without storage, and
    // UploadTexture transfers nothing.
    bool Supported;
};

// Surface formats: 1 ARGB8888 (BGRA bytes), 2 RGBA8888, 3/4 4444, 5 565,
// 6/7 5551, 11/13/15 DXT1/3/5; the PVRTC kinds 8-10, 12 and 14 have no GL form.
FormatInfo GetFormatInfo(unsigned format)
{
    switch (format)
    {
    // The storage format and type may differ from the upload pair, because creation passes no
    // pixels for them to describe.
    case 1: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true};
    case 2: return {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true};
    case 3: return {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false, true};
    case 4: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false, true};
    case 5: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false, true};
    case 6:
        return {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false, true};
    case 7: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false, true};
    // No storage formats are needed here: CompressedTexImage2D defines the storage and fills it in
    // one call at upload.
    case 11: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 0, true, true};
    case 13: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 0, true, true};
    case 15: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 0, true, true};
    default: return {0, 0, 0, 0, 0, false, false};
    }
}

/// Binds `name` on unit 0 for an upload or read-back and restores the old
/// binding afterwards, so the device's binding cache stays true.
class CScopedTextureBind
{
public:
    // The active unit and the texture of unit 0 are read in the initialisers, before the body
    // changes the binding.
    explicit CScopedTextureBind(uint32_t name)
        : m_Gl(COpenGL::Get()), m_OldUnit(m_Gl.ActiveUnit()), m_Old(m_Gl.BoundTexture(0))
    {
        m_Gl.BindTexture(0, name);
    }
    ~CScopedTextureBind()
    {
        // The texture goes back before the unit, since GL binds on the active unit and this call
        // may change which one that is.
        m_Gl.BindTexture(0, m_Old);
        if (m_OldUnit < 2)
            m_Gl.ActiveTexture(m_OldUnit);
    }

private:
    COpenGL& m_Gl;
    unsigned m_OldUnit;
    uint32_t m_Old;
};

} // namespace

COpenGLResourceDevice& COpenGLResourceDevice::Instance()
{
    static COpenGLResourceDevice device;
    return device;
}

void COpenGLResourceDevice::Install()
{
    if (!HasResourceDevice())
        SetResourceDevice(&Instance());
}

uint32_t COpenGLResourceDevice::CreateTexture(unsigned format, unsigned width, unsigned height)
{
    COpenGL& gl = COpenGL::Get();
    const uint32_t name = gl.GenTexture();
    const FormatInfo info = GetFormatInfo(format);
    CScopedTextureBind bind(name);
    gl.SetDefaultTextureParameters();
    // With null data the contents stay undefined until the first UploadTexture.
    if (info.Supported && !info.Compressed)
        gl.TexImage2D(info.StorageInternal, width, height, info.StorageFormat, info.StorageType, nullptr);
    // Errors raised above are dropped here so that a later check does not meet them; the name is
    // returned even if making the storage failed.
    gl.ClearError();
    return name;
}

void COpenGLResourceDevice::DeleteTexture(uint32_t name) { COpenGL::Get().DeleteTexture(name); }

void COpenGLResourceDevice::UploadTexture(uint32_t name, unsigned format, unsigned width, unsigned height,
                                          const void* data, size_t bytes)
{
    const FormatInfo info = GetFormatInfo(format);
    COpenGL& gl = COpenGL::Get();
    CScopedTextureBind bind(name);
    // Only the compressed path uses `bytes`. Here the amount read follows from size and format, so
    // `data` must hold the whole picture.
    if (info.Supported && !info.Compressed)
        gl.TexSubImage2D(width, height, info.UploadFormat, info.UploadType, data);
    else if (info.Supported)
        gl.CompressedTexImage2D(info.UploadFormat, width, height, bytes, data);
    gl.ClearError();
}

void COpenGLResourceDevice::ReadTexture(uint32_t name, uint32_t* pixels)
{
    // No size is passed along, so `pixels` must have room for the whole texture.
    CScopedTextureBind bind(name);
    COpenGL::Get().GetTexImageBGRA(pixels);
    COpenGL::Get().ClearError();
}

uint32_t COpenGLResourceDevice::CreateFragmentShader() { return COpenGL::Get().CreateFragmentShader(); }

bool COpenGLResourceDevice::CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog)
{
    return COpenGL::Get().CompileShader(shader, text, length, infoLog);
}

uint32_t COpenGLResourceDevice::CreateProgram() { return COpenGL::Get().CreateProgram(); }

bool COpenGLResourceDevice::LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog)
{
    return COpenGL::Get().LinkProgram(program, shader, infoLog);
}

void COpenGLResourceDevice::DeleteShader(uint32_t shader) { COpenGL::Get().DeleteShader(shader); }
void COpenGLResourceDevice::DeleteProgram(uint32_t program) { COpenGL::Get().DeleteProgram(program); }

} // namespace qv::graphics::opengl
