/*
 * Joins a reference-counted surface with a table of frames, each a UV rectangle on that surface,
 * and finds pixels and animation frames through it. The texture holds one reference to its surface
 * and either owns its table or only points to it, as m_OwnsFrames tells. Copies share the surface,
 * while the table is duplicated unless it is flagged as shared. Owned tables are single C heap
 * blocks with the rectangles stored behind the record, and they are released with free.
 */
#include "qv/graphics/Texture.h"

#include "qv/graphics/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qv/graphics/Surface.h"

namespace qv::graphics {

// Builds a one-frame table that covers the whole surface; without a surface the frame size is 0 by
// 0. The map entry 255 reads as -1 and so means frame 0.
CTexture::CTexture(CSurface* surface) : m_Surface(surface)
{
    if (m_Surface)
        m_Surface->AddRef();
    const size_t bytes = sizeof(TexImageRecord) + sizeof(UVRect);
    TexImageRecord* t = static_cast<TexImageRecord*>(std::calloc(1, bytes));
    if (!t)
        throw std::bad_alloc();
    // The zeroed block has had no constructor run, so the string member is built in place before
    // use.
    new (&t->Id) qv::String<char, 88>();
    t->FrameWidth = surface ? surface->GetWidth() : 0;
    t->FrameHeight = surface ? surface->GetHeight() : 0;
    t->Durations[0] = 0;
    t->Durations[1] = -1;
    t->DurationCount = 1;
    t->FrameMap[0] = 255;
    t->FrameCount = 1;
    t->Frames()[0] = UVRect{0.0f, 0.0f, 1.0f, 1.0f};
    m_Frames = t;
    m_OwnsFrames = true;
}

CTexture::CTexture(const CTexture& other) : m_Surface(other.m_Surface)
{
    if (m_Surface)
        m_Surface->AddRef();
    CopyTableFrom(other);
}

CTexture& CTexture::operator=(const CTexture& other)
{
    // Needed because the own table is freed before the other one is copied.
    if (this == &other)
        return *this;
    SetSurface(other.m_Surface);
    FreeTable();
    CopyTableFrom(other);
    return *this;
}

CTexture::~CTexture()
{
    // Relies on Show(nullptr) to take the current entry off m_Shown; otherwise this loop would not
    // end. It runs while surface and table are still there.
    while (m_Shown)
        m_Shown->Show(nullptr);
    if (m_Surface)
        m_Surface->Release();
    m_Surface = nullptr;
    FreeTable();
}

// Overwrites the table pointer without freeing it, so an owned table must be released first. A
// shared table is only pointed to and has to outlive this texture.
void CTexture::CopyTableFrom(const CTexture& other)
{
    m_Frames = nullptr;
    m_OwnsFrames = false;
    if (!other.m_Frames)
        return;
    if ((other.m_Frames->Flags & TexImageRecord::FlagShared) != 0)
    {
        m_Frames = other.m_Frames;
        return;
    }
    const size_t bytes = other.m_Frames->ByteSize();
    void* copy = std::malloc(bytes);
    if (!copy)
        throw std::bad_alloc();
    // Copies the record and its frames byte by byte, so the record must not hold pointers into
    // itself or resources of its own.
    std::memcpy(copy, other.m_Frames, bytes);
    m_Frames = static_cast<TexImageRecord*>(copy);
    m_OwnsFrames = true;
}

void CTexture::FreeTable()
{
    if (m_OwnsFrames)
        std::free(const_cast<TexImageRecord*>(m_Frames));
    m_Frames = nullptr;
    m_OwnsFrames = false;
}

void CTexture::SetSurface(CSurface* surface)
{
    if (surface == m_Surface)
        return;
    // The new surface is referenced before the old one is released, so it survives even if that
    // release drops another reference to it.
    if (surface)
        surface->AddRef();
    if (m_Surface)
        m_Surface->Release();
    m_Surface = surface;
}

// With owned set, the table must come from malloc or calloc, since FreeTable passes it to free.
// Passing the current table again only changes the ownership, as freeing it would leave a dangling
// pointer.
void CTexture::SetFrameTable(const TexImageRecord* table, bool owned)
{
    if (table == m_Frames)
    {
        m_OwnsFrames = owned;
        return;
    }
    FreeTable();
    m_Frames = table;
    m_OwnsFrames = owned && table;
}

// Replaces the table with a still one of the given frames, at most 65535 because the count is 16
// bits wide. The old table is freed last, since its Id is carried over.
void CTexture::SetFrames(uint16_t width, uint16_t height, const std::vector<UVRect>& frames)
{
    const size_t k = std::min<size_t>(frames.size(), 65535);
    TexImageRecord* t = static_cast<TexImageRecord*>(std::calloc(1, sizeof(TexImageRecord) + sizeof(UVRect) * k));
    if (!t)
        throw std::bad_alloc();
    new (&t->Id) qv::String<char, 88>();
    if (m_Frames)
        t->Id = m_Frames->Id;
    t->FrameWidth = width;
    t->FrameHeight = height;
    t->Durations[0] = 0;
    t->Durations[1] = -1;
    t->DurationCount = 1;
    t->FrameMap[0] = 0;
    t->FrameMap[1] = 255;
    t->MapLength = 1;
    t->FrameCount = static_cast<uint16_t>(k);
    for (size_t i = 0; i < k; ++i)
        t->Frames()[i] = frames[i];
    FreeTable();
    m_Frames = t;
    m_OwnsFrames = true;
}

// Finds a pixel of a frame in the surface's buffer; a frame number out of range means frame 0. On
// a surface 256 wide, u1 = 0.25 and x = 3 give column 64 + 3 = 67. Null without a buffer or
// frames, or outside the frame.
uint32_t* CTexture::GetPixelPtr(unsigned x, unsigned y, int frame) const
{
    if (!m_Surface || !m_Surface->GetPixels() || !m_Frames || m_Frames->FrameCount == 0)
        return nullptr;
    if (frame < 0 || frame >= int(m_Frames->FrameCount))
        frame = 0;
    if (x >= m_Frames->FrameWidth || y >= m_Frames->FrameHeight)
        return nullptr;
    const unsigned W = m_Surface->GetWidth(), H = m_Surface->GetHeight();
    const UVRect& f = m_Frames->Frames()[frame];
    const long px = long(x) + long(float(W) * f.u1);
    const long py = long(y) + long(float(H) * f.v1);
    // Frame sizes and UV values come from the table, not from the surface, so the position is also
    // checked against the real buffer.
    if (px < 0 || py < 0 || px >= long(W) || py >= long(H))
        return nullptr;
    return m_Surface->GetPixels() + size_t(py) * W + size_t(px);
}

uint32_t CTexture::Pixel(unsigned x, unsigned y, int frame) const
{
    const uint32_t* p = GetPixelPtr(x, y, frame);
    // A missing pixel gives 0, the same as a pixel whose value is 0.
    return p ? *p : 0;
}

void CTexture::CreateBuffer()
{
    // An existing buffer is kept, so its pixels are not replaced.
    if (m_Surface && !m_Surface->GetPixels())
        m_Surface->CreateBuffer();
}

void CTexture::LoadBuffer()
{
    if (m_Surface)
        m_Surface->LoadBuffer();
}

void CTexture::DropBuffer()
{
    if (m_Surface)
        m_Surface->DropBuffer();
}

bool CTexture::CommitBits()
{
    return m_Surface && m_Surface->CommitBits();
}

void CTexture::Unload()
{
    if (m_Surface)
        m_Surface->Unload();
}

bool CTexture::SurfaceIsBuffer() const
{
    return m_Surface && m_Surface->GetPixels();
}

namespace {

/// Map entries are read as signed 8-bit; any negative one means frame 0.
int MapEntry(const TexImageRecord& t, unsigned step)
{
    const int v = static_cast<int8_t>(t.FrameMap[step]);
    return v < 0 ? 0 : v;
}

int DurationOf(const TexImageRecord& t, int frame)
{
    // A frame without a stored duration lasts 0 ms, so playback passes over it.
    return frame < int(t.DurationCount) && frame < TexImageRecord::MaxDurations ? t.Durations[frame] : 0;
}

} // namespace

// Walks the map and subtracts durations until the time is used up. With map 0, 1, 2, durations
// 100, 50, 100 and total 250, ms 380 loops to 130 and gives frame 1; with AnimType 1 it stays on
// the last entry, frame 2. Returns -1 when there is no table, duration or map to play.
int CTexture::GetFrameByTime(int ms) const
{
    if (!m_Frames || m_Frames->DurationCount == 0)
        return -1;
    const TexImageRecord& t = *m_Frames;
    if (t.DurationCount == 1)
        return 0;
    const unsigned length = std::min<unsigned>(t.MapLength, TexImageRecord::MaxMapLength);
    if (length == 0)
        return -1;
    if (length == 1)
        return MapEntry(t, 0);
    const int total = t.TotalDuration;
    if (total <= 0)
        return MapEntry(t, 0); // nothing to play through: a still frame
    if (t.AnimType == 1)
    {
        if (ms >= total)
            return MapEntry(t, length - 1);
    }
    else if (ms >= total)
        ms %= total;
    for (unsigned i = 0; i < length; ++i)
    {
        const int frame = MapEntry(t, i);
        ms -= DurationOf(t, frame);
        if (ms < 0)
            return frame;
    }
    return -1;
}

// Start time of a map step, not of a frame number: the durations of the steps before it are
// summed, so step 2 of 100, 50, 100 starts at 150. An invalid step gives 0, and sums must stay
// within 32767 to fit the result.
int16_t CTexture::GetTimeByFrame(unsigned step) const
{
    if (!m_Frames || step >= m_Frames->MapLength || step >= TexImageRecord::MaxMapLength)
        return 0;
    int32_t sum = 0;
    for (unsigned i = 0; i < step; ++i)
        sum += DurationOf(*m_Frames, MapEntry(*m_Frames, i));
    return static_cast<int16_t>(sum);
}

UVRect CTexture::GetFrameSurfaceRect(unsigned n) const
{
    if (!m_Frames || m_Frames->FrameCount == 0)
        return UVRect{};
    // A number out of range falls back to the first frame, as in GetPixelPtr.
    return m_Frames->Frames()[n < m_Frames->FrameCount ? n : 0];
}

} // namespace qv::graphics
