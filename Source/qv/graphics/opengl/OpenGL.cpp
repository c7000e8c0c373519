#include "qv/graphics/opengl/OpenGL.h"

#include "qv/graphics/opengl/GL.h"

#include <cstring>

namespace qv::graphics::opengl {

COpenGL& COpenGL::Get()
{
    static COpenGL instance;
    return instance;
}

COpenGL::COpenGL()
    : m_ActiveUnit(kUnknown), m_Program(kUnknown), m_Framebuffer(kUnknown), m_BlendSrc(kUnknown),
      m_BlendDst(kUnknown), m_ClearColor{-1.0f, -1.0f, -1.0f, -1.0f}, m_ArrayPointer(nullptr)
{
    for (auto& t : m_BoundTexture)
        t = kUnknown;
}

void COpenGL::ResetCache()
{
    // Put GL into a known state rather than trusting whatever the context had.
    for (unsigned unit = kUnits; unit-- > 0;)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_BoundTexture[unit] = 0;
    }
    m_ActiveUnit = 0;
    glUseProgram(0);
    m_Program = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_Framebuffer = 0;
    m_BlendSrc = m_BlendDst = kUnknown;
    for (auto& c : m_ClearColor)
        c = -1.0f;
    m_ArrayPointer = nullptr;
}

void COpenGL::SetupOrtho2D(unsigned width, unsigned height)
{
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void COpenGL::SetupFixedFunction()
{
    ActiveTexture(0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    BindTexture(0, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_ArrayPointer = nullptr;
}

void COpenGL::ClearColor(float r, float g, float b, float a)
{
    if (m_ClearColor[0] == r && m_ClearColor[1] == g && m_ClearColor[2] == b && m_ClearColor[3] == a)
        return;
    glClearColor(r, g, b, a);
    m_ClearColor[0] = r;
    m_ClearColor[1] = g;
    m_ClearColor[2] = b;
    m_ClearColor[3] = a;
}

void COpenGL::ClearColorBuffer() { glClear(GL_COLOR_BUFFER_BIT); }
void COpenGL::Finish() { glFinish(); }

void COpenGL::ActiveTexture(unsigned unit)
{
    if (unit == m_ActiveUnit)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    m_ActiveUnit = unit;
}

void COpenGL::BindTexture(unsigned unit, uint32_t name)
{
    ActiveTexture(unit);
    if (unit < kUnits && m_BoundTexture[unit] == name)
        return;
    glBindTexture(GL_TEXTURE_2D, name);
    ++m_Counters.TextureBinds;
    if (unit < kUnits)
        m_BoundTexture[unit] = name;
}

uint32_t COpenGL::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void COpenGL::DeleteTexture(uint32_t name)
{
    if (name == 0)
        return;
    if (m_BeforeTextureDelete)
        m_BeforeTextureDelete();
    GLuint n = name;
    glDeleteTextures(1, &n);
    // GL unbinds a deleted texture from every unit; mirror that.
    for (auto& t : m_BoundTexture)
        if (t == name)
            t = 0;
}

void COpenGL::SetDefaultTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void COpenGL::TexImage2D(int internalFormat, unsigned width, unsigned height, unsigned format, unsigned type,
                         const void* data)
{
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format, type, data);
}

void COpenGL::TexSubImage2D(unsigned width, unsigned height, unsigned format, unsigned type, const void* data)
{
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format,
                    type, data);
}

void COpenGL::CompressedTexImage2D(unsigned internalFormat, unsigned width, unsigned height, size_t bytes,
                                   const void* data)
{
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height), 0, static_cast<GLsizei>(bytes), data);
}

void COpenGL::GetTexImageBGRA(void* out)
{
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, out);
}

unsigned COpenGL::ClearError()
{
    GLenum first = glGetError();
    // Drain every pending flag so later checks start clean.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    return first;
}

void COpenGL::BlendFunc(unsigned src, unsigned dst)
{
    if (src == m_BlendSrc && dst == m_BlendDst)
        return;
    glBlendFunc(src, dst);
    ++m_Counters.BlendFuncCalls;
    m_BlendSrc = src;
    m_BlendDst = dst;
}

void COpenGL::UseProgram(uint32_t program)
{
    if (program == m_Program)
        return;
    glUseProgram(program);
    ++m_Counters.ProgramChanges;
    m_Program = program;
}

uint32_t COpenGL::GenFramebuffer()
{
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    return fbo;
}

void COpenGL::DeleteFramebuffer(uint32_t fbo)
{
    if (fbo == 0)
        return;
    if (m_Framebuffer == fbo)
        BindFramebuffer(0);
    GLuint n = fbo;
    glDeleteFramebuffers(1, &n);
}

void COpenGL::BindFramebuffer(uint32_t fbo)
{
    if (fbo == m_Framebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    ++m_Counters.FramebufferBinds;
    m_Framebuffer = fbo;
}

void COpenGL::AttachColorTexture(uint32_t texture)
{
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

bool COpenGL::IsFramebufferComplete()
{
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void COpenGL::SetVertexArrays(const void* vertices)
{
    if (vertices == m_ArrayPointer)
        return;
    const char* base = static_cast<const char*>(vertices);
    glVertexPointer(3, GL_FLOAT, 32, base);
    glColorPointer(4, GL_UNSIGNED_BYTE, 32, base + 16);
    glTexCoordPointer(2, GL_FLOAT, 32, base + 24);
    m_ArrayPointer = vertices;
}

void COpenGL::DrawArrays(unsigned mode, int first, int count)
{
    glDrawArrays(mode, first, count);
    ++m_Counters.DrawCalls;
    m_Counters.DrawnVertices += static_cast<uint32_t>(count);
}

void COpenGL::ReadPixelsRGBA(int x, int y, int width, int height, void* out)
{
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

uint32_t COpenGL::CreateFragmentShader() { return glCreateShader(GL_FRAGMENT_SHADER); }

bool COpenGL::CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog)
{
    const GLchar* source = text;
    GLint len = length;
    glShaderSource(shader, 1, &source, &len);
    glCompileShader(shader);
    char log[512] = {0};
    GLsizei written = 0;
    glGetShaderInfoLog(shader, sizeof(log), &written, log);
    if (infoLog)
        infoLog->assign(log, static_cast<size_t>(written > 0 ? written : 0));
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

uint32_t COpenGL::CreateProgram() { return glCreateProgram(); }

bool COpenGL::LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog)
{
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (infoLog)
    {
        char log[512] = {0};
        GLsizei written = 0;
        glGetProgramInfoLog(program, sizeof(log), &written, log);
        infoLog->assign(log, static_cast<size_t>(written > 0 ? written : 0));
    }
    return status == GL_TRUE;
}

void COpenGL::DeleteShader(uint32_t shader)
{
    if (shader)
        glDeleteShader(shader);
}

void COpenGL::DeleteProgram(uint32_t program)
{
    if (!program)
        return;
    if (program == m_Program)
        UseProgram(0);
    glDeleteProgram(program);
}

bool COpenGL::HasExtension(const char* name) const
{
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!ext)
        return false;
    size_t n = std::strlen(name);
    for (const char* p = std::strstr(ext, name); p; p = std::strstr(p + 1, name))
        if ((p == ext || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

} // namespace qv::graphics::opengl
