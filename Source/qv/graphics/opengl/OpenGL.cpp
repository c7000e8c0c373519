#include "qv/graphics/opengl/OpenGL.h"

#include "qv/graphics/opengl/GL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qv::graphics::opengl {

namespace {
constexpr size_t kVertexBytes = 32;
static_assert(kFrameVertexBytes == kVertexBytes, "recorded vertices are the render device's");
static_assert(kTriangleMode == GL_TRIANGLES, "pieces know a draw of triangles by its mode");
static_assert(kBlendZero == GL_ZERO && kBlendOne == GL_ONE && kBlendSrcAlpha == GL_SRC_ALPHA &&
                  kBlendOneMinusSrcAlpha == GL_ONE_MINUS_SRC_ALPHA,
              "pieces know blend factors by GL's numbers");

void PointArraysAt(const void* vertices)
{
    const char* base = static_cast<const char*>(vertices);
    glVertexPointer(3, GL_FLOAT, 32, base);
    glColorPointer(4, GL_UNSIGNED_BYTE, 32, base + 16);
    glTexCoordPointer(2, GL_FLOAT, 32, base + 24);
}

/// How the pieces of a triangle list are sent where the window's mapping may
/// put a pixel's centre on an edge (COpenGL::SetDrawInRuns), so that the
/// software rasteriser (Mesa's llvmpipe) draws each the same way whatever
/// else its draw holds.
///
/// The rasteriser fills upright rectangles (two triangles tiling one) on a
/// road of its own, which rounds a pixel whose centre lies exactly on the edge
/// of a texel or of the rectangle otherwise than the road of triangles: with
/// nearest texels it takes the texel on the other side, filtered it comes out
/// a step apart. In the game's 1024 x 768 screen scaled to 1920 x 1080 (45/32)
/// the centres of every 45th row and column fall on a whole coordinate of the
/// game (every 32nd), an edge of the pictures drawn 1:1 in game space. Which
/// road a rectangle takes depends on the rest of its draw: the rectangles'
/// road only in a draw of at most 4,095 vertices (the driver cuts a longer
/// one), of whole pairs of triangles, with its own two triangles a pair of
/// it, and without a vertex out of the window. A frame drawn where it
/// changed sends other draws than the same frame drawn whole (the pieces a
/// box or a region holds), so every draw is sent in runs in which each piece
/// takes the road it alone decides:
///   Quads      six vertices in the window: runs of them, at most kMostRun
///              vertices, each piece a pair of its run;
///   Triangles  one triangle in the window: runs of them, none paired with
///              the next into a rectangle;
///   Alone      anything else (a piece reaching out of the window, a piece
///              of another size): a draw of its own, cut from its start;
///   Unseen     every vertex beyond the same edge of the window: nothing of
///              it shows, so it is not sent.
enum class PieceRun
{
    Quads,
    Triangles,
    Alone,
    Unseen,
};

/// The most vertices a run is sent with: whole pairs of triangles within
/// the 4,095 the driver draws in one go.
constexpr size_t kMostRun = 4095 - 4095 % 6;

bool InWindow(const float xy[2], float width, float height)
{
    return xy[0] >= 0.0f && xy[1] >= 0.0f && xy[0] <= width && xy[1] <= height;
}

PieceRun RunOf(const unsigned char* v, uint32_t count, bool mayReachOut, float width, float height)
{
    const PieceRun shape = count == 6 ? PieceRun::Quads : count == 3 ? PieceRun::Triangles : PieceRun::Alone;
    if (!mayReachOut)
        return shape;
    bool inside = true;
    // Bit by edge (left, top, right, bottom): every vertex so far beyond it.
    unsigned beyond = 0xF;
    for (uint32_t i = 0; i < count; ++i)
    {
        float xy[2];
        std::memcpy(xy, v + size_t(i) * kFrameVertexBytes, sizeof xy);
        inside = inside && InWindow(xy, width, height);
        beyond &= (xy[0] <= 0.0f ? 1u : 0u) | (xy[1] <= 0.0f ? 2u : 0u) | (xy[0] >= width ? 4u : 0u) |
                  (xy[1] >= height ? 8u : 0u);
    }
    return inside ? shape : beyond != 0 ? PieceRun::Unseen : PieceRun::Alone;
}

/// Triangles the window holds between two that reach out of it, fewer than
/// this many, are sent with those: a draw of their own costs more.
constexpr size_t kLeastHeldRun = 16;

/// Whether the triangle of the three vertices from `v` reaches out of the
/// `width` x `height` window (or has a position that is not a number).
bool ReachesOut(const unsigned char* v, float width, float height)
{
    bool out = false;
    for (int i = 0; i < 3; ++i)
    {
        float xy[2];
        std::memcpy(xy, v + size_t(i) * kFrameVertexBytes, sizeof xy);
        out |= !InWindow(xy, width, height);
    }
    return out;
}

/// glDrawArrays of a triangle list (arrays pointed at `vertices`, from vertex
/// `first`) where the window shows the game's screen 1:1 at whole pixels,
/// where the pictures drawn 1:1 in game space step a texel a pixel and both
/// of the rasteriser's roads give a piece the same pixels: one draw, with the
/// triangles that reach out of the window apart from the others. The driver clips a draw in batches of vertices, and a
/// batch where one triangle needs clipping takes its slow path whole: each
/// triangle on its own, and its store of vertices swept again at each of its
/// flushes. A draw that joins many sprites with one at the window's edge
/// would pay that for all of them. Sent as consecutive draws in the same
/// state, the triangles give the same pixels in the same order.
///
/// `pieces` (as DrawTriangleRuns takes them, marked): only the triangles of
/// the pieces marked kPieceMayReachOut are looked at, the others lie in the
/// window by their bounds; draws of hundreds of sprites with one at an edge
/// (the level's backdrop, a particle rising out of the top) are sent the same
/// draws without their every vertex read again. Without pieces, or with
/// counts that do not add up to the draw in whole triangles, every triangle
/// is looked at.
void DrawTrianglesOutApart(const unsigned char* vertices, int first, int count, const uint32_t* pieces,
                           size_t pieceCount, unsigned width, unsigned height)
{
    const size_t triangles = size_t(count) / 3;
    const unsigned char* v = vertices + size_t(first) * kFrameVertexBytes;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // From `sent` on, nothing is drawn yet; `outFrom`..`outEnd` is the run of
    // triangles reaching out (with what little lies between them) not sent.
    size_t sent = 0, outFrom = 0, outEnd = 0;
    bool anyOut = false;
    const auto draw = [first](size_t from, size_t end) {
        if (end > from)
            glDrawArrays(GL_TRIANGLES, first + static_cast<GLint>(3 * from), static_cast<GLsizei>(3 * (end - from)));
    };
    // Triangles `from`..`end` looked at in order; those in the window leave
    // everything as it was.
    const auto lookAt = [&](size_t from, size_t end) {
        for (size_t t = from; t < end; ++t)
        {
            if (!ReachesOut(v + 3 * t * kFrameVertexBytes, w, h))
                continue;
            if (anyOut && t - outEnd < kLeastHeldRun)
            {
                outEnd = t + 1;
                continue;
            }
            if (anyOut)
            {
                draw(sent, outFrom);
                draw(outFrom, outEnd);
                sent = outEnd;
            }
            // A short run held before it goes with it.
            outFrom = t - sent < kLeastHeldRun ? sent : t;
            outEnd = t + 1;
            anyOut = true;
        }
    };
    uint64_t sum = 0;
    bool wholeTriangles = true;
    for (size_t i = 0; pieces && i < pieceCount; ++i)
    {
        const uint32_t n = pieces[i] & ~kPieceMayReachOut;
        sum += n;
        wholeTriangles = wholeTriangles && n % 3 == 0;
    }
    if (pieces && sum == uint64_t(count) && wholeTriangles)
    {
        size_t at = 0;
        for (size_t i = 0; i < pieceCount; ++i)
        {
            const size_t n = (pieces[i] & ~kPieceMayReachOut) / 3;
            if ((pieces[i] & kPieceMayReachOut) != 0)
                lookAt(at, std::min(at + n, triangles));
            at += n;
        }
    }
    else
        lookAt(0, triangles);
    if (!anyOut)
    {
        glDrawArrays(GL_TRIANGLES, first, count);
        return;
    }
    if (triangles - outEnd < kLeastHeldRun)
        outEnd = triangles;
    draw(sent, outFrom);
    draw(outFrom, outEnd);
    draw(outEnd, triangles);
}

/// glDrawArrays of a triangle list (arrays pointed at `vertices`, from vertex
/// `first`) made of pieces of `pieces[i]` vertices in order (counts that do
/// not add up, or none: pieces as a frame is recorded in), sent in runs as
/// PieceRun says. `marked`: the pieces that may lie out of the window are
/// marked kPieceMayReachOut, and only their vertices are looked at;
/// otherwise every piece's are. Runs sent one after the other in the same
/// state give the pixels of the draw in its order.
void DrawTriangleRuns(const unsigned char* vertices, int first, int count, const uint32_t* pieces, size_t pieceCount,
                      bool marked, unsigned width, unsigned height)
{
    uint64_t sum = 0;
    bool quads = true, anyMarked = false;
    for (size_t i = 0; pieces && i < pieceCount; ++i)
    {
        const uint32_t n = pieces[i] & ~kPieceMayReachOut;
        sum += n;
        quads = quads && n % 6 == 0;
        anyMarked = anyMarked || n != pieces[i];
    }
    const uint32_t whole = static_cast<uint32_t>(count);
    if (!pieces || sum != whole)
    {
        pieces = &whole;
        pieceCount = 1;
        quads = whole % 6 == 0;
        marked = false;
    }
    const auto send = [first](size_t from, size_t n) {
        if (n > 0)
            glDrawArrays(GL_TRIANGLES, first + static_cast<GLint>(from), static_cast<GLsizei>(n));
    };
    if (quads && marked && !anyMarked)
    {
        // Quads in the window, all of them (most draws).
        for (size_t from = 0; from < whole; from += kMostRun)
            send(from, std::min<size_t>(kMostRun, whole - from));
        return;
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    size_t runFirst = 0, runCount = 0;
    PieceRun run = PieceRun::Quads;
    const auto flush = [&] {
        send(runFirst, runCount);
        runCount = 0;
    };
    size_t at = 0;
    for (size_t p = 0; p < pieceCount; ++p)
    {
        const bool mayReachOut = !marked || (pieces[p] & kPieceMayReachOut) != 0;
        for (uint32_t left = pieces[p] & ~kPieceMayReachOut; left > 0;)
        {
            // The pieces a frame is recorded in (see NextPieceVertices).
            const uint32_t n = NextPieceVertices(left);
            left -= n;
            const unsigned char* v = vertices + (size_t(first) + at) * kFrameVertexBytes;
            const PieceRun kind = RunOf(v, n, mayReachOut, w, h);
            const size_t from = at;
            at += n;
            if (kind == PieceRun::Unseen || kind == PieceRun::Alone)
            {
                flush();
                for (size_t sent = 0; kind == PieceRun::Alone && sent < n; sent += kMostRun)
                    send(from + sent, std::min<size_t>(kMostRun, n - sent));
                continue;
            }
            // A triangle after one at the start of a pair that tiles a
            // rectangle with it starts a run: the two are drawn as triangles
            // whatever else is sent with them.
            const bool pairs = kind == PieceRun::Triangles && runCount % 6 == 3 &&
                               [&] {
                                   UprightRect r{};
                                   return TilesUprightRectangle(v - 3 * kFrameVertexBytes, kFrameVertexBytes, r);
                               }();
            if (runCount > 0 && (kind != run || runCount + n > kMostRun || pairs))
                flush();
            if (runCount == 0)
            {
                runFirst = from;
                run = kind;
            }
            runCount += n;
        }
    }
    flush();
}
/// Whether a draw of these pieces (as CFrameOut::Draw takes them) may have a
/// vertex out of the window.
bool MayReachOut(const uint32_t* pieces, size_t pieceCount)
{
    if (!pieces || pieceCount == 0)
        return true;
    for (size_t i = 0; i < pieceCount; ++i)
        if ((pieces[i] & kPieceMayReachOut) != 0)
            return true;
    return false;
}
} // namespace

/// For the calls that are never recorded: what a recorded frame kept is sent
/// first, and until the call returns the calls it makes go to GL at once.
class CSendNow
{
public:
    explicit CSendNow(COpenGL& gl) : m_Gl(gl), m_Was(gl.m_Frames.Suspend()) {}
    ~CSendNow() { m_Gl.m_Frames.Resume(m_Was); }
    CSendNow(const CSendNow&) = delete;
    CSendNow& operator=(const CSendNow&) = delete;

private:
    COpenGL& m_Gl;
    bool m_Was;
};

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
    m_Frames.Reset();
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
    m_Frames.SetView(width, height);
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
    Emit({OpClearColor, BitsOfFloat(r), BitsOfFloat(g), BitsOfFloat(b), BitsOfFloat(a)});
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
    m_Frames.Forget();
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
    m_Frames.Forget();
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format, type, data);
    NoteSize(width, height);
    NoteUpload(width, height, format, type, data);
}

void COpenGL::TexSubImage2D(unsigned width, unsigned height, unsigned format, unsigned type, const void* data)
{
    const CSendNow now(*this);
    m_Frames.Forget();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format,
                    type, data);
    NoteUpload(width, height, format, type, data);
}

void COpenGL::CompressedTexImage2D(unsigned internalFormat, unsigned width, unsigned height, size_t bytes,
                                   const void* data)
{
    const CSendNow now(*this);
    m_Frames.Forget();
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
    if (!m_Frames.Recording())
        PointArraysAt(vertices);
    m_ArrayPointer = vertices;
}

void COpenGL::DrawArrays(unsigned mode, int first, int count) { DrawArrayParts(mode, first, count, nullptr, 0); }

void COpenGL::DrawArrayParts(unsigned mode, int first, int count, const uint32_t* parts, size_t partCount)
{
    if (count <= 0)
        return;
    if (m_Frames.Recording())
    {
        // The vertices are copied; GL is pointed at the copies when the frame is sent.
        m_Frames.RecordDraw(mode, static_cast<const unsigned char*>(m_ArrayPointer) + size_t(first) * kVertexBytes,
                            count, parts, partCount, CurrentKey(OpDraw));
        return;
    }
    m_Frames.Forget();
    if (mode == GL_TRIANGLES && m_ArrayPointer && m_DrawInRuns)
        DrawTriangleRuns(static_cast<const unsigned char*>(m_ArrayPointer), first, count, parts, partCount, false,
                         m_ViewWidth, m_ViewHeight);
    else if (mode == GL_TRIANGLES && m_ArrayPointer)
        DrawTrianglesOutApart(static_cast<const unsigned char*>(m_ArrayPointer), first, count, nullptr, 0, m_ViewWidth,
                              m_ViewHeight);
    else
        glDrawArrays(mode, first, count);
    ++m_Counters.DrawCalls;
    m_Counters.DrawnVertices += static_cast<uint32_t>(count);
}

void COpenGL::ReadPixelsRGBA(int x, int y, int width, int height, void* out)
{
    const CSendNow now(*this);
    m_Frames.RedrawIfKept();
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

FrameState COpenGL::CurrentState() const
{
    FrameState s;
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

void COpenGL::Emit(const FrameOp& op)
{
    if (m_Frames.Recording())
    {
        if (op.Code == OpClear)
        {
            const PieceKey key = CurrentKey(OpClear);
            m_Frames.Record(op, &key);
        }
        else if (op.Code == OpCopyFramebuffer)
        {
            PieceKey key = CurrentKey(OpCopyFramebuffer);
            key.Extra[0] = op.A;
            key.Extra[1] = op.B;
            key.Extra[2] = op.C;
            key.Extra[3] = op.D;
            m_Frames.Record(op, &key);
        }
        else
            m_Frames.Record(op, nullptr);
        return;
    }
    if (op.Code == OpClear)
        m_Frames.Forget();
    Play(op, nullptr);
}

void COpenGL::Play(const FrameOp& op, const unsigned char* vertices)
{
    switch (op.Code)
    {
    case OpClearColor: glClearColor(FloatOfBits(op.A), FloatOfBits(op.B), FloatOfBits(op.C), FloatOfBits(op.D)); break;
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
        Draw(op.A, vertices + static_cast<size_t>(op.B) * kVertexBytes, op.C, nullptr, 0);
        break;
    default: break;
    }
}

void COpenGL::Draw(unsigned mode, const unsigned char* vertices, size_t count, const uint32_t* pieces,
                   size_t pieceCount)
{
    if (count == 0)
        return;
    PointArraysAt(vertices);
    // GL points at a frame's copies now: the next draw sent at once sets its own arrays.
    m_ArrayPointer = nullptr;
    if (mode == GL_TRIANGLES && m_DrawInRuns)
        DrawTriangleRuns(vertices, 0, static_cast<int>(count), pieces, pieceCount, true, m_ViewWidth, m_ViewHeight);
    else if (mode == GL_TRIANGLES && MayReachOut(pieces, pieceCount))
        DrawTrianglesOutApart(vertices, 0, static_cast<int>(count), pieces, pieceCount, m_ViewWidth, m_ViewHeight);
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    ++m_Counters.DrawCalls;
    m_Counters.DrawnVertices += static_cast<uint32_t>(count);
}

void COpenGL::DrawPlain(uint32_t texture, uint32_t framebuffer, const unsigned char* vertices, size_t count)
{
    if (count == 0)
        return;
    for (unsigned unit = kUnits; unit-- > 0;)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, unit == 0 ? texture : 0);
    }
    if (texture != 0)
    {
        // The texel a pixel falls on, not a filtered four: the same pixel, at
        // a fraction of the rasteriser's work.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glUseProgram(0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer == kUnknown ? 0 : framebuffer);
    Draw(GL_QUADS, vertices, count, nullptr, 0);
}

FrameSent COpenGL::EndFrameRecording(bool mayKeep, bool mayRedrawDamage)
{
    const FrameSent sent = m_Frames.End(mayKeep, mayRedrawDamage);
    m_ArrayPointer = nullptr;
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
            key.Extra[i] = BitsOfFloat(m_ClearColor[i]);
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

void COpenGL::Load(const FrameState& s)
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
    m_ArrayPointer = nullptr;
}

} // namespace qv::graphics::opengl
