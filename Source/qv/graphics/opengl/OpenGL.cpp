#include "qv/graphics/opengl/OpenGL.h"

#include "qv/graphics/opengl/GL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qv::graphics::opengl {

namespace {
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float Float(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
constexpr size_t kVertexBytes = 32;

/// Vertices of the pieces a triangle list is cut into: two triangles, a
/// sprite's quad. Any cut into whole triangles keeps the drawing order.
constexpr uint32_t kPieceVertices = 6;
static_assert(kFrameVertexBytes == kVertexBytes, "recorded vertices are the render device's");
static_assert(kTriangleMode == GL_TRIANGLES, "pieces know a draw of triangles by its mode");

void PointArraysAt(const void* vertices)
{
    const char* base = static_cast<const char*>(vertices);
    glVertexPointer(3, GL_FLOAT, 32, base);
    glColorPointer(4, GL_UNSIGNED_BYTE, 32, base + 16);
    glTexCoordPointer(2, GL_FLOAT, 32, base + 24);
}
} // namespace

/// For the calls that are never recorded: what a recorded frame kept is sent
/// first, and until the call returns the calls it makes go to GL at once.
class CSendNow
{
public:
    explicit CSendNow(COpenGL& gl) : m_Gl(gl), m_Was(gl.m_RecordingFrame)
    {
        if (m_Was)
        {
            m_Gl.SendRecorded();
            m_Gl.m_RecordingFrame = false;
        }
    }
    ~CSendNow() { m_Gl.m_RecordingFrame = m_Was; }
    CSendNow(const CSendNow&) = delete;
    CSendNow& operator=(const CSendNow&) = delete;

private:
    COpenGL& m_Gl;
    bool m_Was;
};

std::string FrameTotals(const GLCounters& counters)
{
    char text[200];
    std::snprintf(text, sizeof text,
                  "frame totals: whole %u, where changed %u, kept %u, damaged pixels %llu, shaded pixels %llu, "
                  "layer pixels %llu",
                  counters.WholeFrames, counters.DamagedFrames, counters.KeptFrames,
                  static_cast<unsigned long long>(counters.DamagedPixels),
                  static_cast<unsigned long long>(counters.ShadedPixels),
                  static_cast<unsigned long long>(counters.LayerPixels));
    return text;
}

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
    const CSendNow now(*this);
    m_SentFrameValid = false;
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
    const CSendNow now(*this);
    m_ViewWidth = width;
    m_ViewHeight = height;
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void COpenGL::SetupFixedFunction()
{
    const CSendNow now(*this);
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
    Emit({OpClearColor, Bits(r), Bits(g), Bits(b), Bits(a)});
    m_ClearColor[0] = r;
    m_ClearColor[1] = g;
    m_ClearColor[2] = b;
    m_ClearColor[3] = a;
}

void COpenGL::ClearColorBuffer() { Emit({OpClear, 0, 0, 0, 0}); }

void COpenGL::Finish()
{
    const CSendNow now(*this);
    glFinish();
}

void COpenGL::ActiveTexture(unsigned unit)
{
    if (unit == m_ActiveUnit)
        return;
    Emit({OpActiveTexture, unit, 0, 0, 0});
    m_ActiveUnit = unit;
}

void COpenGL::BindTexture(unsigned unit, uint32_t name)
{
    ActiveTexture(unit);
    if (unit < kUnits && m_BoundTexture[unit] == name)
        return;
    Emit({OpBindTexture, name, 0, 0, 0});
    if (unit < kUnits)
        m_BoundTexture[unit] = name;
}

uint32_t COpenGL::GenTexture()
{
    const CSendNow now(*this);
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
    const CSendNow now(*this);
    m_SentFrameValid = false;
    NewVersion(name);
    SetOpaque(name, false);
    if (name < m_TextureSizes.size())
        m_TextureSizes[name] = {0, 0};
    GLuint n = name;
    glDeleteTextures(1, &n);
    // GL unbinds a deleted texture from every unit; mirror that.
    for (auto& t : m_BoundTexture)
        if (t == name)
            t = 0;
}

void COpenGL::SetDefaultTextureParameters()
{
    const CSendNow now(*this);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}


void COpenGL::TexImage2D(int internalFormat, unsigned width, unsigned height, unsigned format, unsigned type,
                         const void* data)
{
    const CSendNow now(*this);
    m_SentFrameValid = false;
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format, type, data);
    NoteSize(width, height);
    NoteUpload(width, height, format, type, data);
}

void COpenGL::TexSubImage2D(unsigned width, unsigned height, unsigned format, unsigned type, const void* data)
{
    const CSendNow now(*this);
    m_SentFrameValid = false;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format,
                    type, data);
    NoteUpload(width, height, format, type, data);
}

void COpenGL::CompressedTexImage2D(unsigned internalFormat, unsigned width, unsigned height, size_t bytes,
                                   const void* data)
{
    const CSendNow now(*this);
    m_SentFrameValid = false;
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height), 0, static_cast<GLsizei>(bytes), data);
    NoteSize(width, height);
    NoteUpload(width, height, 0, 0, nullptr);
}

void COpenGL::GetTexImageBGRA(void* out)
{
    const CSendNow now(*this);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, out);
}

unsigned COpenGL::ClearError()
{
    const CSendNow now(*this);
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
    Emit({OpBlendFunc, src, dst, 0, 0});
    m_BlendSrc = src;
    m_BlendDst = dst;
}

void COpenGL::UseProgram(uint32_t program)
{
    if (program == m_Program)
        return;
    Emit({OpUseProgram, program, 0, 0, 0});
    m_Program = program;
}

uint32_t COpenGL::GenFramebuffer()
{
    const CSendNow now(*this);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    return fbo;
}

void COpenGL::DeleteFramebuffer(uint32_t fbo)
{
    if (fbo == 0)
        return;
    const CSendNow now(*this);
    if (m_Framebuffer == fbo)
        BindFramebuffer(0);
    GLuint n = fbo;
    glDeleteFramebuffers(1, &n);
    m_FramebufferTextures.erase(std::remove_if(m_FramebufferTextures.begin(), m_FramebufferTextures.end(),
                                               [fbo](const std::pair<uint32_t, uint32_t>& e) { return e.first == fbo; }),
                                m_FramebufferTextures.end());
}

uint32_t COpenGL::TextureOfFramebuffer(uint32_t fbo) const
{
    for (const auto& e : m_FramebufferTextures)
        if (e.first == fbo)
            return e.second;
    return 0;
}

void COpenGL::BindFramebuffer(uint32_t fbo)
{
    if (fbo == m_Framebuffer)
        return;
    Emit({OpBindFramebuffer, fbo, 0, 0, 0});
    m_Framebuffer = fbo;
}

void COpenGL::AttachColorTexture(uint32_t texture)
{
    if (m_Framebuffer != kUnknown && m_Framebuffer != 0)
    {
        auto it = std::find_if(m_FramebufferTextures.begin(), m_FramebufferTextures.end(),
                               [this](const std::pair<uint32_t, uint32_t>& e) { return e.first == m_Framebuffer; });
        if (it != m_FramebufferTextures.end())
            it->second = texture;
        else
            m_FramebufferTextures.emplace_back(m_Framebuffer, texture);
    }
    // Drawn into from now on: what it holds is no longer known here.
    SetOpaque(texture, false);
    Emit({OpAttachColorTexture, texture, 0, 0, 0});
}

void COpenGL::CopyFramebuffer(uint32_t source, unsigned width, unsigned height)
{
    Emit({OpCopyFramebuffer, source, width, height, m_Framebuffer == kUnknown ? 0 : m_Framebuffer});
}

void COpenGL::NewVersion(uint32_t name)
{
    if (name >= m_TextureVersions.size())
        m_TextureVersions.resize(name + 1, 0);
    ++m_TextureVersions[name];
}

void COpenGL::SetOpaque(uint32_t name, bool opaque)
{
    if (name >= m_OpaqueTextures.size())
    {
        if (!opaque)
            return;
        m_OpaqueTextures.resize(name + 1, 0);
    }
    m_OpaqueTextures[name] = opaque ? 1 : 0;
}

void COpenGL::NoteSize(unsigned width, unsigned height)
{
    const uint32_t name = m_ActiveUnit < kUnits ? m_BoundTexture[m_ActiveUnit] : 0;
    if (name == 0 || name == kUnknown)
        return;
    if (name >= m_TextureSizes.size())
        m_TextureSizes.resize(name + 1, {0, 0});
    m_TextureSizes[name] = {width, height};
}

void COpenGL::NoteUpload(unsigned width, unsigned height, unsigned format, unsigned type, const void* data)
{
    const uint32_t name = m_ActiveUnit < kUnits ? m_BoundTexture[m_ActiveUnit] : 0;
    if (name == 0 || name == kUnknown)
        return;
    NewVersion(name);
    bool opaque = false;
    if (data && format == GL_RGB)
        opaque = true;
    else if (data && type == GL_UNSIGNED_BYTE && (format == GL_BGRA || format == GL_RGBA))
    {
        // Alpha is the fourth byte of every pixel in both orders.
        const unsigned char* p = static_cast<const unsigned char*>(data) + 3;
        const size_t pixels = size_t(width) * height;
        opaque = pixels > 0;
        for (size_t i = 0; i < pixels && opaque; ++i, p += 4)
            opaque = *p == 0xFF;
    }
    SetOpaque(name, opaque);
}

bool COpenGL::IsFramebufferComplete()
{
    const CSendNow now(*this);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void COpenGL::SetVertexArrays(const void* vertices)
{
    if (vertices == m_ArrayPointer)
        return;
    // A recorded frame copies the vertices at each draw; GL is pointed at the
    // copies when the frame is sent.
    if (!m_RecordingFrame)
        PointArraysAt(vertices);
    m_ArrayPointer = vertices;
}

void COpenGL::DrawArrays(unsigned mode, int first, int count) { DrawArrayParts(mode, first, count, nullptr, 0); }

void COpenGL::DrawArrayParts(unsigned mode, int first, int count, const uint32_t* parts, size_t partCount)
{
    if (count <= 0)
        return;
    if (m_RecordingFrame)
    {
        Frame& f = m_Recorded;
        std::vector<unsigned char>& copy = f.Vertices;
        const size_t at = copy.size() / kVertexBytes;
        const unsigned char* from = static_cast<const unsigned char*>(m_ArrayPointer) + first * kVertexBytes;
        copy.insert(copy.end(), from, from + static_cast<size_t>(count) * kVertexBytes);
        const uint32_t op = static_cast<uint32_t>(f.Ops.size());
        f.Ops.push_back({OpDraw, mode, static_cast<uint32_t>(at), static_cast<uint32_t>(count), 0});
        PieceKey key = CurrentKey(OpDraw);
        key.Mode = mode;
        const uint64_t keyHash = HashPieceKey(key);
        uint64_t sum = 0;
        for (size_t i = 0; parts && i < partCount; ++i)
            sum += parts[i];
        if (mode != GL_TRIANGLES || !parts || partCount == 0 || sum != static_cast<uint64_t>(count))
        {
            AddPiece(f, key, keyHash, op, static_cast<uint32_t>(at), static_cast<uint32_t>(count));
            return;
        }
        // Each part cut into quads: a part that holds many sprites (a
        // particle system, a line of text) changes sprite by sprite.
        uint32_t next = static_cast<uint32_t>(at);
        for (size_t i = 0; i < partCount; ++i)
            for (uint32_t left = parts[i]; left > 0;)
            {
                const uint32_t take = left % 3 == 0 ? std::min(left, kPieceVertices) : left;
                AddPiece(f, key, keyHash, op, next, take);
                next += take;
                left -= take;
            }
        return;
    }
    m_SentFrameValid = false;
    m_LastFrameKept = false;
    glDrawArrays(mode, first, count);
    ++m_Counters.DrawCalls;
    m_Counters.DrawnVertices += static_cast<uint32_t>(count);
}

void COpenGL::ReadPixelsRGBA(int x, int y, int width, int height, void* out)
{
    const CSendNow now(*this);
    if (m_LastFrameKept && m_SentFrameValid && !m_RecordingFrame)
        RedrawLastSent();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

uint32_t COpenGL::CreateFragmentShader()
{
    const CSendNow now(*this);
    return glCreateShader(GL_FRAGMENT_SHADER);
}

bool COpenGL::CompileShader(uint32_t shader, const char* text, int length, std::string* infoLog)
{
    const CSendNow now(*this);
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

uint32_t COpenGL::CreateProgram()
{
    const CSendNow now(*this);
    return glCreateProgram();
}

bool COpenGL::LinkProgram(uint32_t program, uint32_t shader, std::string* infoLog)
{
    const CSendNow now(*this);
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
    if (!shader)
        return;
    const CSendNow now(*this);
    glDeleteShader(shader);
}

void COpenGL::DeleteProgram(uint32_t program)
{
    if (!program)
        return;
    const CSendNow now(*this);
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

// ---------------------------------------------------------------- recorded frames

COpenGL::ShadowState COpenGL::CurrentState() const
{
    ShadowState s;
    for (unsigned unit = 0; unit < kUnits; ++unit)
        s.BoundTexture[unit] = m_BoundTexture[unit];
    s.ActiveUnit = m_ActiveUnit;
    s.Program = m_Program;
    s.Framebuffer = m_Framebuffer;
    s.BlendSrc = m_BlendSrc;
    s.BlendDst = m_BlendDst;
    for (int i = 0; i < 4; ++i)
        s.ClearColor[i] = m_ClearColor[i];
    return s;
}

void COpenGL::Emit(const Op& op)
{
    if (m_RecordingFrame)
    {
        Frame& f = m_Recorded;
        const uint32_t at = static_cast<uint32_t>(f.Ops.size());
        f.Ops.push_back(op);
        if ((op.Code == OpBindFramebuffer && op.A != 0) || op.Code == OpAttachColorTexture)
            f.Retargets = true;
        else if (op.Code == OpClear)
        {
            const PieceKey key = CurrentKey(OpClear);
            AddPiece(f, key, HashPieceKey(key), at, 0, 0);
        }
        else if (op.Code == OpCopyFramebuffer)
        {
            PieceKey key = CurrentKey(OpCopyFramebuffer);
            key.Extra[0] = op.A;
            key.Extra[1] = op.B;
            key.Extra[2] = op.C;
            key.Extra[3] = op.D;
            AddPiece(f, key, HashPieceKey(key), at, 0, 0);
        }
        return;
    }
    if (op.Code == OpClear)
    {
        m_SentFrameValid = false;
        m_LastFrameKept = false;
    }
    Execute(op, nullptr);
}

void COpenGL::Execute(const Op& op, const unsigned char* vertices)
{
    switch (op.Code)
    {
    case OpClearColor: glClearColor(Float(op.A), Float(op.B), Float(op.C), Float(op.D)); break;
    case OpClear: glClear(GL_COLOR_BUFFER_BIT); break;
    case OpActiveTexture: glActiveTexture(GL_TEXTURE0 + op.A); break;
    case OpBindTexture:
        glBindTexture(GL_TEXTURE_2D, op.A);
        ++m_Counters.TextureBinds;
        break;
    case OpUseProgram:
        glUseProgram(op.A);
        ++m_Counters.ProgramChanges;
        break;
    case OpBlendFunc:
        glBlendFunc(op.A, op.B);
        ++m_Counters.BlendFuncCalls;
        break;
    case OpBindFramebuffer:
        glBindFramebuffer(GL_FRAMEBUFFER, op.A);
        ++m_Counters.FramebufferBinds;
        break;
    case OpAttachColorTexture:
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, op.A, 0);
        break;
    case OpCopyFramebuffer:
    {
        // D: the framebuffer bound when the copy was asked for; it is bound
        // again afterwards.
        const GLuint target = op.D;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, op.A);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        const GLint w = static_cast<GLint>(op.B), h = static_cast<GLint>(op.C);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        ++m_Counters.DrawCalls;
        break;
    }
    case OpDraw:
        PointArraysAt(vertices + static_cast<size_t>(op.B) * kVertexBytes);
        glDrawArrays(op.A, 0, static_cast<GLsizei>(op.C));
        ++m_Counters.DrawCalls;
        m_Counters.DrawnVertices += op.C;
        break;
    default: break;
    }
}

void COpenGL::BeginFrameRecording()
{
    if (m_RecordingFrame)
        return;
    m_Recorded.Start = CurrentState();
    m_Recorded.Ops.clear();
    m_Recorded.Vertices.clear();
    m_Recorded.Pieces.clear();
    m_Recorded.Retargets = false;
    m_Recorded.Sent = 0;
    m_FrameSentEarly = false;
    m_RecordingFrame = true;
}

void COpenGL::SendRecorded()
{
    Frame& f = m_Recorded;
    for (size_t i = f.Sent; i < f.Ops.size(); ++i)
        Execute(f.Ops[i], f.Vertices.data());
    if (f.Sent < f.Ops.size())
        m_FrameSentEarly = true;
    f.Sent = f.Ops.size();
    // GL points at the copies now: the next draw sent at once sets its own arrays.
    m_ArrayPointer = nullptr;
}

FrameSent COpenGL::EndFrameRecording(bool mayKeep, bool mayRedrawDamage)
{
    if (!m_RecordingFrame)
        return FrameSent::Whole;
    m_RecordingFrame = false;
    const Frame& a = m_Recorded;
    const Frame& b = m_LastSent;
    const bool repeats = mayKeep && m_SentFrameValid && !m_FrameSentEarly &&
                         std::memcmp(&a.Start, &b.Start, sizeof a.Start) == 0 && a.Ops.size() == b.Ops.size() &&
                         a.Vertices.size() == b.Vertices.size() &&
                         (a.Ops.empty() || std::memcmp(a.Ops.data(), b.Ops.data(), a.Ops.size() * sizeof(Op)) == 0) &&
                         (a.Vertices.empty() || std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size()) == 0);
    FrameSent sent = FrameSent::Kept;
    if (!repeats)
    {
        const bool early = m_FrameSentEarly;
        if (mayRedrawDamage && m_SentFrameValid && !early && FindDamage())
        {
            SendDamage();
            sent = FrameSent::Damaged;
        }
        else
        {
            SendRecorded();
            sent = FrameSent::Whole;
        }
        m_FrameSentEarly = early;
    }
    m_ArrayPointer = nullptr;
    // A frame that went out in parts around other calls is not compared with.
    m_SentFrameValid = !m_FrameSentEarly;
    m_LastFrameKept = repeats;
    std::swap(m_Recorded, m_LastSent);
    switch (sent)
    {
    case FrameSent::Kept: ++m_Counters.KeptFrames; break;
    case FrameSent::Whole: ++m_Counters.WholeFrames; break;
    case FrameSent::Damaged: ++m_Counters.DamagedFrames; break;
    }
    if (sent != FrameSent::Damaged)
    {
        m_Damage.Clear();
        m_Region.Clear();
    }
    return sent;
}

PieceKey COpenGL::CurrentKey(uint32_t code) const
{
    static_assert(kUnits == kPieceTextureUnits, "a piece's key records every unit");
    PieceKey key;
    std::memset(&key, 0, sizeof key);
    key.Code = code;
    key.Framebuffer = m_Framebuffer;
    if (code == OpClear)
    {
        // A clear sets every pixel to its colour whatever is bound or blended,
        // and a copy takes its source's pixels as they are: what the frame
        // before happened to leave bound does not make them differ.
        for (int i = 0; i < 4; ++i)
            key.Extra[i] = Bits(m_ClearColor[i]);
        return key;
    }
    if (code == OpCopyFramebuffer)
        return key;
    for (unsigned unit = 0; unit < kUnits; ++unit)
    {
        key.Texture[unit] = m_BoundTexture[unit];
        key.Version[unit] = m_BoundTexture[unit] == kUnknown ? 0 : TextureVersion(m_BoundTexture[unit]);
    }
    key.Program = m_Program;
    key.BlendSrc = m_BlendSrc;
    key.BlendDst = m_BlendDst;
    return key;
}

void COpenGL::AddPiece(Frame& f, const PieceKey& key, uint64_t keyHash, uint32_t op, uint32_t first,
                       uint32_t count)
{
    f.Pieces.push_back(MakeFramePiece(key, keyHash, op, f.Vertices.data(), first, count,
                                      static_cast<int32_t>(m_ViewWidth), static_cast<int32_t>(m_ViewHeight)));
}

bool COpenGL::FindDamage()
{
    m_Damage.Clear();
    const Frame& now = m_Recorded;
    const Frame& was = m_LastSent;
    // What a render target held when it was drawn with is not known here.
    if (now.Retargets || was.Retargets)
        return false;
    for (const FramePiece& p : now.Pieces)
        if (p.Key.Code == OpCopyFramebuffer && TextureOfFramebuffer(p.Key.Extra[0]) == 0)
            return false;
    const int32_t width = static_cast<int32_t>(m_ViewWidth), height = static_cast<int32_t>(m_ViewHeight);
    if (!m_Damage.Find(now.Pieces, now.Vertices.data(), was.Pieces, was.Vertices.data(), width, height))
        return false;
    // The region drawn: the damage, and the small pieces it cuts whole.
    m_DamageRegion.Set(m_Damage.Tight(), width, height);
    m_DamageRegion.Index();
    m_Region = m_DamageRegion;
    m_SmallPieces.clear();
    for (const FramePiece& p : now.Pieces)
    {
        const ScreenRect r = CDrawRegion::PixelsOf(p);
        if (p.Count > 0 && r.Width > 0 && int64_t(r.Width) * r.Height <= kSmallPiece)
            m_SmallPieces.push_back(r);
    }
    // Within the share of the window worth drawing in parts, the region
    // grows by at most twice what changed (or kLeastTakenIn).
    const int64_t changed = m_Region.Area();
    const int64_t most = static_cast<int64_t>(CFrameDamage::kMostShare * double(width) * double(height)) - changed;
    m_Region.HoldWhole(m_SmallPieces, kChainingPiece, std::min(std::max(2 * changed, kLeastTakenIn), most));
    m_Region.FillParts(kFillPixels);
    if (double(m_Region.Area()) > CFrameDamage::kMostShare * double(width) * double(height))
    {
        m_Region.Clear();
        return false;
    }
    m_Region.Index();
    return true;
}

void COpenGL::AddQuad(std::vector<unsigned char>& out, const ScreenRect& r, uint32_t argb, float u0, float v0,
                      float u1, float v1)
{
    const float x0 = static_cast<float>(r.X), y0 = static_cast<float>(r.Y);
    const float x1 = static_cast<float>(r.X + r.Width), y1 = static_cast<float>(r.Y + r.Height);
    const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                 {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
    for (const auto& c : corners)
    {
        unsigned char v[kVertexBytes] = {};
        const float xyzw[4] = {c[0], c[1], 0.0f, 1.0f};
        std::memcpy(v, xyzw, sizeof xyzw);
        std::memcpy(v + 16, &argb, 4);
        const float uv[2] = {c[2], c[3]};
        std::memcpy(v + 24, uv, sizeof uv);
        out.insert(out.end(), v, v + kVertexBytes);
    }
}

void COpenGL::DrawVertices(unsigned mode, const std::vector<unsigned char>& vertices)
{
    if (vertices.empty())
        return;
    PointArraysAt(vertices.data());
    const GLsizei count = static_cast<GLsizei>(vertices.size() / kVertexBytes);
    glDrawArrays(mode, 0, count);
    ++m_Counters.DrawCalls;
    m_Counters.DrawnVertices += static_cast<uint32_t>(count);
}

void COpenGL::SendDamage()
{
    Frame& f = m_Recorded;
    const int32_t width = static_cast<int32_t>(m_ViewWidth), height = static_cast<int32_t>(m_ViewHeight);
    for (const ScreenRect& r : m_Damage.Rects())
        m_Counters.DamagedPixels += uint64_t(r.Width) * uint64_t(r.Height);
    const std::vector<ScreenRect>& rects = m_Region.Rects();
    m_Counters.RegionPixels += uint64_t(m_Region.Area());
    m_Counters.RegionRects += static_cast<uint32_t>(rects.size());
    // The frame once from its start, with GL's state followed as the ops set
    // it; no pixel outside the region is touched, so the buffer keeps the
    // last frame's there, which is this frame's (the region holds the
    // damage).
    ShadowState state = f.Start;
    LoadState(state);
    size_t piece = 0;
    for (size_t i = 0; i < f.Ops.size(); ++i)
    {
        const Op& op = f.Ops[i];
        while (piece < f.Pieces.size() && f.Pieces[piece].Op < i)
            ++piece;
        switch (op.Code)
        {
        case OpDraw:
            SendDrawInDamage(op, i, piece);
            break;
        case OpClear:
        {
            // The clear colour is drawn into the region instead of the
            // clear, unblended and untextured, unless a copy of the whole
            // window follows before anything is drawn over it.
            bool covered = false;
            for (size_t j = i + 1; j < f.Ops.size() && !covered; ++j)
            {
                const Op& later = f.Ops[j];
                if (later.Code == OpDraw || later.Code == OpClear)
                    break;
                covered = later.Code == OpCopyFramebuffer && static_cast<int32_t>(later.B) >= width &&
                          static_cast<int32_t>(later.C) >= height;
            }
            if (covered)
                break;
            uint32_t argb = 0;
            for (int c = 0; c < 4; ++c)
            {
                const float value = std::min(1.0f, std::max(0.0f, state.ClearColor[c]));
                const uint32_t byte = static_cast<uint32_t>(std::lround(value * 255.0f));
                // Alpha in the top byte, then blue, green, red (GL_RGBA bytes).
                argb |= byte << (c == 3 ? 24 : 8 * c);
            }
            m_Counters.LayerPixels += uint64_t(m_DamageRegion.Area());
            m_Scratch.clear();
            for (const ScreenRect& r : rects)
            {
                AddQuad(m_Scratch, r, argb, 0, 0, 0, 0);
                m_Counters.ShadedPixels += uint64_t(r.Width) * uint64_t(r.Height);
            }
            for (unsigned unit = kUnits; unit-- > 0;)
            {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            glUseProgram(0);
            glBlendFunc(GL_ONE, GL_ZERO);
            Scissor(nullptr);
            DrawVertices(GL_TRIANGLES, m_Scratch);
            LoadState(state);
            break;
        }
        case OpCopyFramebuffer:
        {
            // The source's texture is drawn into the region instead of the
            // blit, unblended, each pixel taking the one texel the blit would
            // copy to it: the blit takes the source's (0, 0, B, C), rows from
            // the bottom, to the same place in the window.
            const uint32_t texture = TextureOfFramebuffer(op.A);
            unsigned tw = 0, th = 0;
            TextureSize(texture, tw, th);
            if (tw == 0 || th == 0)
            {
                tw = op.B;
                th = op.C;
            }
            const int32_t top = height - static_cast<int32_t>(op.C), right = static_cast<int32_t>(op.B);
            if (tw > 0 && th > 0)
                m_Counters.LayerPixels += uint64_t(m_DamageRegion.Covered(ScreenRect{0, top, right, height - top}));
            m_Scratch.clear();
            for (const ScreenRect& r : rects)
            {
                const int32_t x0 = std::max(r.X, 0), x1 = std::min(r.X + r.Width, right);
                const int32_t y0 = std::max(r.Y, top), y1 = std::min(r.Y + r.Height, height);
                if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0)
                    continue;
                AddQuad(m_Scratch, ScreenRect{x0, y0, x1 - x0, y1 - y0}, 0xFFFFFFFFu, float(x0) / float(tw),
                        float(height - y0) / float(th), float(x1) / float(tw), float(height - y1) / float(th));
                m_Counters.ShadedPixels += uint64_t(x1 - x0) * uint64_t(y1 - y0);
            }
            for (unsigned unit = kUnits; unit-- > 0;)
            {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, unit == 0 ? texture : 0);
            }
            // The texel a pixel falls on, not a filtered four: the same
            // pixel, at a fraction of the rasteriser's work.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glUseProgram(0);
            glBlendFunc(GL_ONE, GL_ZERO);
            glBindFramebuffer(GL_FRAMEBUFFER, op.D);
            Scissor(nullptr);
            DrawVertices(GL_TRIANGLES, m_Scratch);
            LoadState(state);
            break;
        }
        default:
            Execute(op, f.Vertices.data());
            switch (op.Code)
            {
            case OpClearColor:
                state.ClearColor[0] = Float(op.A);
                state.ClearColor[1] = Float(op.B);
                state.ClearColor[2] = Float(op.C);
                state.ClearColor[3] = Float(op.D);
                break;
            case OpActiveTexture: state.ActiveUnit = op.A; break;
            case OpBindTexture:
                if (state.ActiveUnit < kUnits)
                    state.BoundTexture[state.ActiveUnit] = op.A;
                break;
            case OpUseProgram: state.Program = op.A; break;
            case OpBlendFunc:
                state.BlendSrc = op.A;
                state.BlendDst = op.B;
                break;
            case OpBindFramebuffer: state.Framebuffer = op.A; break;
            default: break;
            }
            break;
        }
    }
    Scissor(nullptr);
    f.Sent = f.Ops.size();
    m_ArrayPointer = nullptr;
    RestoreShadowState();
}

namespace {

/// The part of the window of a piece's pixels: its bounds cut by the window.
ScreenRect WindowPart(const FramePiece& p, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(p.X0, 0), y0 = std::max(p.Y0, 0);
    const int32_t x1 = std::min(p.X1, width), y1 = std::min(p.Y1, height);
    if (x1 <= x0 || y1 <= y0)
        return ScreenRect{};
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

ScreenRect Meet(const ScreenRect& a, const ScreenRect& b)
{
    const int32_t x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
    const int32_t x1 = std::min(a.X + a.Width, b.X + b.Width), y1 = std::min(a.Y + a.Height, b.Y + b.Height);
    if (x1 <= x0 || y1 <= y0)
        return ScreenRect{};
    return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

} // namespace

bool COpenGL::CutsExactly(const FramePiece& piece) const
{
    // Where the cut runs along a pixel boundary (the rectangles' edges are
    // whole pixels) it keeps the pixels whose centres the piece covers in the
    // rectangle, and the edges it does not cut are the piece's own. What is
    // interpolated must not change with the corners: new corners would give
    // the rasteriser's planes other roundings.
    if (piece.Key.Code != OpDraw || piece.Key.Mode != GL_TRIANGLES || piece.Count != kPieceVertices ||
        piece.Key.Program != 0 || piece.Key.Texture[1] != 0)
        return false;
    const unsigned char* v = m_Recorded.Vertices.data() + size_t(piece.First) * kVertexBytes;
    const bool textured = piece.Key.Texture[0] != 0;
    for (uint32_t i = 1; i < piece.Count; ++i)
    {
        const unsigned char* w = v + size_t(i) * kVertexBytes;
        if (std::memcmp(w + 16, v + 16, 4) != 0 || (textured && std::memcmp(w + 24, v + 24, 8) != 0))
            return false;
    }
    UprightRect r{};
    return TilesUprightRectangle(v, kVertexBytes, r);
}

void COpenGL::AddPieceVertices(const FramePiece& piece)
{
    const unsigned char* v = m_Recorded.Vertices.data() + size_t(piece.First) * kVertexBytes;
    m_Scratch.insert(m_Scratch.end(), v, v + size_t(piece.Count) * kVertexBytes);
}

bool COpenGL::DrawGroup::Takes(const DrawPart& part, const FramePiece& piece, int32_t width, int32_t height,
                               DrawGroup& grown) const
{
    // Each edge of the scissor is either pinned where a part is cut (it
    // must lie exactly there, or the piece would be drawn beyond its part
    // or not all of it) or free (it need only hold the parts).
    const ScreenRect whole = WindowPart(piece, width, height);
    const int32_t cut[4] = {part.Cut.X, part.Cut.Y, part.Cut.X + part.Cut.Width, part.Cut.Y + part.Cut.Height};
    const int32_t own[4] = {whole.X, whole.Y, whole.X + whole.Width, whole.Y + whole.Height};
    grown = *this;
    for (int e = 0; e < 4; ++e)
    {
        const bool low = e < 2;
        if (cut[e] != own[e])
        {
            if (grown.Pinned[e] && grown.Edge[e] != cut[e])
                return false;
            grown.Pinned[e] = true;
            grown.Edge[e] = cut[e];
        }
        grown.Reach[e] = Empty() ? cut[e] : low ? std::min(grown.Reach[e], cut[e]) : std::max(grown.Reach[e], cut[e]);
        if (grown.Pinned[e] && (low ? grown.Edge[e] > grown.Reach[e] : grown.Edge[e] < grown.Reach[e]))
            return false;
    }
    ++grown.Parts;
    return true;
}

ScreenRect COpenGL::DrawGroup::Box() const
{
    int32_t e[4];
    for (int i = 0; i < 4; ++i)
        e[i] = Pinned[i] ? Edge[i] : Reach[i];
    return ScreenRect{e[0], e[1], e[2] - e[0], e[3] - e[1]};
}

void COpenGL::SendDrawInDamage(const Op& op, size_t op_index, size_t first)
{
    const Frame& f = m_Recorded;
    size_t end = first;
    while (end < f.Pieces.size() && f.Pieces[end].Op == op_index)
        ++end;
    const int32_t width = static_cast<int32_t>(m_ViewWidth), height = static_cast<int32_t>(m_ViewHeight);
    const std::vector<ScreenRect>& rects = m_Region.Rects();

    // The pieces touching the region, in parts: a piece the region holds is
    // drawn as it is; one it cuts is drawn in each of its rectangles, cut
    // there on the processor where that gives the same pixels, else by the
    // scissor. The parts go into draws in order: a part joins the first
    // draw, from the last one holding a part before it that it overlaps,
    // whose scissor can be made to cut every part of it as it must.
    m_Parts.clear();
    m_Groups.clear();
    if (++m_OrderStamp == 0)
    {
        std::fill(m_OrderSquares.begin(), m_OrderSquares.end(), OrderSquare{});
        m_OrderStamp = 1;
    }
    const int32_t squaresWide = (width + kOrderSquare - 1) / kOrderSquare;
    m_OrderSquares.resize(size_t(squaresWide) * size_t((height + kOrderSquare - 1) / kOrderSquare), OrderSquare{});
    size_t asItIs = 0;
    const auto place = [&](const DrawPart& part) {
        const FramePiece& piece = f.Pieces[part.Piece];
        const int32_t sx0 = part.Cut.X / kOrderSquare, sx1 = (part.Cut.X + part.Cut.Width - 1) / kOrderSquare;
        const int32_t sy0 = part.Cut.Y / kOrderSquare, sy1 = (part.Cut.Y + part.Cut.Height - 1) / kOrderSquare;
        const int32_t cx1 = part.Cut.X + part.Cut.Width, cy1 = part.Cut.Y + part.Cut.Height;
        // 1 + the last draw of an earlier part over it; the first draw
        // comes after none, so its parts are not marked.
        uint32_t after = 0;
        for (int32_t y = sy0; m_Groups.size() > 1 && y <= sy1; ++y)
            for (int32_t x = sx0; x <= sx1; ++x)
            {
                const OrderSquare& sq = m_OrderSquares[size_t(y) * size_t(squaresWide) + size_t(x)];
                if (sq.Stamp == m_OrderStamp && sq.X0 < cx1 && part.Cut.X < sq.X1 && sq.Y0 < cy1 &&
                    part.Cut.Y < sq.Y1)
                    after = std::max(after, sq.After);
            }
        size_t g = after > 0 ? after - 1 : 0;
        DrawGroup grown;
        for (; g < m_Groups.size(); ++g)
            if (m_Groups[g].Takes(part, piece, width, height, grown))
                break;
        if (g == m_Groups.size())
        {
            m_Groups.emplace_back();
            m_Groups.back().Takes(part, piece, width, height, grown);
        }
        m_Groups[g] = grown;
        for (int32_t y = sy0; g > 0 && y <= sy1; ++y)
            for (int32_t x = sx0; x <= sx1; ++x)
            {
                // The square keeps the box of the parts' pixels in it.
                OrderSquare& sq = m_OrderSquares[size_t(y) * size_t(squaresWide) + size_t(x)];
                const int32_t x0 = std::max(part.Cut.X, x * kOrderSquare), y0 = std::max(part.Cut.Y, y * kOrderSquare);
                const int32_t x1 = std::min(cx1, (x + 1) * kOrderSquare), y1 = std::min(cy1, (y + 1) * kOrderSquare);
                if (sq.Stamp != m_OrderStamp)
                    sq = OrderSquare{m_OrderStamp, uint32_t(g + 1), x0, y0, x1, y1};
                else
                    sq = OrderSquare{m_OrderStamp, std::max(sq.After, uint32_t(g + 1)), std::min(sq.X0, x0),
                                     std::min(sq.Y0, y0), std::max(sq.X1, x1), std::max(sq.Y1, y1)};
            }
        m_Parts.push_back(part);
        m_Parts.back().Group = static_cast<uint32_t>(g);
        m_Counters.ShadedPixels += uint64_t(part.Cut.Width) * uint64_t(part.Cut.Height);
    };
    for (size_t p = first; p < end; ++p)
    {
        const FramePiece& x = f.Pieces[p];
        const ScreenRect whole = WindowPart(x, width, height);
        const int64_t covered = whole.Width > 0 ? m_Region.Covered(whole) : 0;
        if (covered == 0)
            continue;
        m_Counters.LayerPixels += uint64_t(m_DamageRegion.Covered(whole));
        if (covered == int64_t(whole.Width) * whole.Height)
        {
            place(DrawPart{static_cast<uint32_t>(p), whole, 0, DrawPart::AsItIs});
            ++asItIs;
            continue;
        }
        const uint8_t how = CutsExactly(x) ? DrawPart::CutHere : DrawPart::Scissored;
        m_PieceRects.clear();
        m_Region.RectsTouched(x, m_PieceRects);
        m_Cuts.clear();
        for (uint32_t r : m_PieceRects)
        {
            const ScreenRect cut = Meet(rects[r], whole);
            if (cut.Width > 0)
                m_Cuts.push_back(cut);
        }
        // Cuts side by side that make a rectangle together are one: one
        // draw can hold it.
        for (size_t i = 0; i < m_Cuts.size(); ++i)
            for (size_t j = i + 1; j < m_Cuts.size(); ++j)
            {
                ScreenRect& a = m_Cuts[i];
                const ScreenRect& b = m_Cuts[j];
                const bool column = a.X == b.X && a.Width == b.Width && (a.Y + a.Height == b.Y || b.Y + b.Height == a.Y);
                const bool row = a.Y == b.Y && a.Height == b.Height && (a.X + a.Width == b.X || b.X + b.Width == a.X);
                if (!column && !row)
                    continue;
                a = ScreenRect{std::min(a.X, b.X), std::min(a.Y, b.Y), column ? a.Width : a.Width + b.Width,
                               column ? a.Height + b.Height : a.Height};
                m_Cuts.erase(m_Cuts.begin() + std::ptrdiff_t(j));
                j = i; // look again with the grown one
            }
        for (const ScreenRect& cut : m_Cuts)
            place(DrawPart{static_cast<uint32_t>(p), cut, 0, how});
    }
    if (m_Parts.empty())
        return;

    // Draw by draw, each part in its place in the draw's order.
    const size_t pieces = end - first;
    if (m_Groups.size() > 1)
        std::stable_sort(m_Parts.begin(), m_Parts.end(),
                         [](const DrawPart& a, const DrawPart& b) { return a.Group < b.Group; });
    for (size_t a = 0; a < m_Parts.size();)
    {
        size_t b = a;
        while (b < m_Parts.size() && m_Parts[b].Group == m_Parts[a].Group)
            ++b;
        const DrawGroup& group = m_Groups[m_Parts[a].Group];
        if (group.Pinned[0] || group.Pinned[1] || group.Pinned[2] || group.Pinned[3])
        {
            const ScreenRect box = group.Box();
            Scissor(&box);
            ++m_Counters.ScissoredDraws;
        }
        else if (m_ScissorOn)
        {
            // The scissor may stay where it holds every part.
            const ScreenRect box = group.Box();
            const bool holds = box.X >= m_ScissorBox.X && box.Y >= m_ScissorBox.Y &&
                               box.X + box.Width <= m_ScissorBox.X + m_ScissorBox.Width &&
                               box.Y + box.Height <= m_ScissorBox.Y + m_ScissorBox.Height;
            if (!holds)
                Scissor(nullptr);
        }
        if (b - a == pieces && asItIs == pieces)
            Execute(op, f.Vertices.data());
        else
        {
            m_Scratch.clear();
            for (size_t k = a; k < b; ++k)
            {
                const DrawPart& part = m_Parts[k];
                const FramePiece& x = f.Pieces[part.Piece];
                if (part.How != DrawPart::CutHere)
                {
                    AddPieceVertices(x);
                    continue;
                }
                // The rectangle's edges where it is cut, its own elsewhere;
                // each corner keeps the colour and texel of the first.
                const unsigned char* v = f.Vertices.data() + size_t(x.First) * kVertexBytes;
                UprightRect own{};
                TilesUprightRectangle(v, kVertexBytes, own);
                const ScreenRect& r = part.Cut;
                const float x0 = std::max(own.X0, float(r.X)), x1 = std::min(own.X1, float(r.X + r.Width));
                const float y0 = std::max(own.Y0, float(r.Y)), y1 = std::min(own.Y1, float(r.Y + r.Height));
                const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
                for (const auto& c : corners)
                {
                    const size_t at = m_Scratch.size();
                    m_Scratch.insert(m_Scratch.end(), v, v + kVertexBytes);
                    std::memcpy(m_Scratch.data() + at, c, sizeof c);
                }
            }
            DrawVertices(op.A, m_Scratch);
        }
        a = b;
    }
}

void COpenGL::Scissor(const ScreenRect* box)
{
    // Each change of the scissor costs the software rasteriser as much as a
    // change of picture: it is left as it is until a draw needs another.
    if (!box)
    {
        if (m_ScissorOn)
            glDisable(GL_SCISSOR_TEST);
        m_ScissorOn = false;
        return;
    }
    if (m_ScissorOn && std::memcmp(&m_ScissorBox, box, sizeof *box) == 0)
        return;
    if (!m_ScissorOn)
        glEnable(GL_SCISSOR_TEST);
    m_ScissorOn = true;
    m_ScissorBox = *box;
    glScissor(box->X, static_cast<int32_t>(m_ViewHeight) - (box->Y + box->Height), box->Width, box->Height);
}

void COpenGL::RedrawLastSent()
{
    m_LastFrameKept = false;
    const Frame& f = m_LastSent;
    LoadState(f.Start);
    for (const Op& op : f.Ops)
        Execute(op, f.Vertices.data());
    m_ArrayPointer = nullptr;
    // The frame's ops end where the shadow stands; what they never set is put back.
    RestoreShadowState();
}

void COpenGL::LoadState(const ShadowState& s)
{
    for (unsigned unit = kUnits; unit-- > 0;)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, s.BoundTexture[unit] == kUnknown ? 0 : s.BoundTexture[unit]);
    }
    glActiveTexture(GL_TEXTURE0 + (s.ActiveUnit == kUnknown ? 0 : s.ActiveUnit));
    glUseProgram(s.Program == kUnknown ? 0 : s.Program);
    glBindFramebuffer(GL_FRAMEBUFFER, s.Framebuffer == kUnknown ? 0 : s.Framebuffer);
    if (s.BlendSrc != kUnknown)
        glBlendFunc(s.BlendSrc, s.BlendDst);
    if (s.ClearColor[0] >= 0.0f)
        glClearColor(s.ClearColor[0], s.ClearColor[1], s.ClearColor[2], s.ClearColor[3]);
}

void COpenGL::RestoreShadowState() { LoadState(CurrentState()); }

} // namespace qv::graphics::opengl
