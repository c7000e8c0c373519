#include "qv/misc/videoplayer/TheoraYuvConvert.h"

#include <algorithm>
#include <cstring>

#include "qv/misc/videoplayer/TheoraColorTables.h"
#include "qv/misc/videoplayer/TheoraDecodedFrame.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define QV_THEORA_SSE2 1
#endif

namespace {

// What a mode computes and how it lays out its bytes.
enum class Channels
{
    Rgb,   // B, G, R from the tables
    Grey3, // Y, Y, Y
    Yuv,   // Y, Cb, Cr
};

struct ModeLayout
{
    Channels What;
    int Bytes; // 3 or 4
    int Skip;  // offset of the first channel byte (the unused byte first)
};

bool LayoutOf(int mode, ModeLayout& l)
{
    switch (mode)
    {
    case TH_OUTPUT_BGR: l = {Channels::Rgb, 3, 0}; return true;
    case TH_OUTPUT_BGRX: l = {Channels::Rgb, 4, 0}; return true;
    case TH_OUTPUT_XBGR: l = {Channels::Rgb, 4, 1}; return true;
    case TH_OUTPUT_GREY3: l = {Channels::Grey3, 3, 0}; return true;
    case TH_OUTPUT_GREY3X: l = {Channels::Grey3, 4, 0}; return true;
    case TH_OUTPUT_XGREY3: l = {Channels::Grey3, 4, 1}; return true;
    case TH_OUTPUT_YUV: l = {Channels::Yuv, 3, 0}; return true;
    case TH_OUTPUT_YUVX: l = {Channels::Yuv, 4, 0}; return true;
    case TH_OUTPUT_XYUV: l = {Channels::Yuv, 4, 1}; return true;
    default: return false;
    }
}

// Plain conversion of columns [from, to) of one row; the reference the vector
// path must match byte for byte.
void ConvertRowPlain(const ModeLayout& l, const unsigned char* ys, const unsigned char* us, const unsigned char* vs,
                     int xShift, int from, int to, unsigned char* row)
{
    const TheoraColorTables& t = GetTheoraColorTables();
    unsigned char* out = row + size_t(from) * size_t(l.Bytes);
    const int first = l.Skip, unused = l.Skip ? 0 : 3;
    for (int x = from; x < to; ++x, out += l.Bytes)
    {
        unsigned char c0, c1, c2;
        const int u = us[x >> xShift], v = vs[x >> xShift];
        switch (l.What)
        {
        case Channels::Rgb:
        {
            const int32_t y = t.Luma[ys[x]];
            c0 = TheoraClip(y + t.BlueFromCb[u]);
            c1 = TheoraClip(y - (t.GreenFromCb[u] + t.GreenFromCr[v]));
            c2 = TheoraClip(y + t.RedFromCr[v]);
            break;
        }
        case Channels::Grey3:
            c0 = c1 = c2 = ys[x];
            break;
        default:
            c0 = ys[x];
            c1 = static_cast<unsigned char>(u);
            c2 = static_cast<unsigned char>(v);
            break;
        }
        out[first] = c0;
        out[first + 1] = c1;
        out[first + 2] = c2;
        if (l.Bytes == 4)
            out[unused] = 255;
    }
}

#if QV_THEORA_SSE2

// Each table entry trunc(k x F) (k = value - 16 for luma, - 128 for chroma)
// equals Whole x k + ((k x Fraction) >> 16) + (1 when k < 0) for every k the
// tables hold (Whole = F rounded, Fraction = (F - Whole) x 65536 rounded to
// fit; k x F is never a whole number for k != 0, so truncating a negative
// product is flooring it plus one). 16-bit lanes thus rebuild the tables
// exactly; the tests compare every entry through the conversion.
struct LinearTable
{
    int16_t Whole;
    int16_t Fraction;
};
constexpr LinearTable kLuma{9536, -789};          // 9535.988
constexpr LinearTable kRedFromCr{13075, -4459};   // 13074.932
constexpr LinearTable kGreenFromCb{3204, -28052}; // 3203.572
constexpr LinearTable kGreenFromCr{6661, -26479}; // 6660.596
constexpr LinearTable kBlueFromCb{16532, -2887};  // 16531.956

// Pairs (w, 1) for _mm_madd_epi16 on interleaved (k, q).
inline __m128i WholeAndOne(int16_t w)
{
    return _mm_set1_epi32(static_cast<int>((1u << 16) | static_cast<uint16_t>(w)));
}

// Table entries of 8 16-bit lanes k as two vectors of 4 32-bit values.
inline void Entries(__m128i k, LinearTable t, __m128i& lo, __m128i& hi)
{
    const __m128i q = _mm_add_epi16(_mm_mulhi_epi16(k, _mm_set1_epi16(t.Fraction)), _mm_srli_epi16(k, 15));
    const __m128i w = WholeAndOne(t.Whole);
    lo = _mm_madd_epi16(_mm_unpacklo_epi16(k, q), w);
    hi = _mm_madd_epi16(_mm_unpackhi_epi16(k, q), w);
}

// Chroma terms of 8 samples (lanes: value - 128): B, G (Cb and Cr parts
// summed) and R, each as 2 x 4 32-bit values.
struct ChromaTerms8
{
    __m128i B[2], G[2], R[2];
};

inline ChromaTerms8 Chroma8(__m128i du, __m128i dv)
{
    ChromaTerms8 c;
    Entries(du, kBlueFromCb, c.B[0], c.B[1]);
    Entries(dv, kRedFromCr, c.R[0], c.R[1]);
    __m128i gb[2], gr[2];
    Entries(du, kGreenFromCb, gb[0], gb[1]);
    Entries(dv, kGreenFromCr, gr[0], gr[1]);
    c.G[0] = _mm_add_epi32(gb[0], gr[0]);
    c.G[1] = _mm_add_epi32(gb[1], gr[1]);
    return c;
}

// Chroma terms of 16 pixels, 4 per vector, in pixel order.
struct ChromaTerms16
{
    __m128i B[4], G[4], R[4];
};

inline __m128i Widen(__m128i bytes8, __m128i bias)
{
    return _mm_sub_epi16(_mm_unpacklo_epi8(bytes8, _mm_setzero_si128()), bias);
}

// 16 pixels from 8 chroma samples (each serves two columns) or from 16.
inline ChromaTerms16 Chroma16(const unsigned char* us, const unsigned char* vs, bool halved)
{
    const __m128i bias = _mm_set1_epi16(128);
    ChromaTerms16 c;
    if (halved)
    {
        const ChromaTerms8 h = Chroma8(Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(us)), bias),
                                       Widen(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs)), bias));
        for (int i = 0; i < 2; ++i)
        {
            c.B[2 * i] = _mm_unpacklo_epi32(h.B[i], h.B[i]);
            c.B[2 * i + 1] = _mm_unpackhi_epi32(h.B[i], h.B[i]);
            c.G[2 * i] = _mm_unpacklo_epi32(h.G[i], h.G[i]);
            c.G[2 * i + 1] = _mm_unpackhi_epi32(h.G[i], h.G[i]);
            c.R[2 * i] = _mm_unpacklo_epi32(h.R[i], h.R[i]);
            c.R[2 * i + 1] = _mm_unpackhi_epi32(h.R[i], h.R[i]);
        }
        return c;
    }
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(us));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vs));
    const ChromaTerms8 lo = Chroma8(Widen(u, bias), Widen(v, bias));
    const ChromaTerms8 hi = Chroma8(Widen(_mm_srli_si128(u, 8), bias), Widen(_mm_srli_si128(v, 8), bias));
    for (int i = 0; i < 2; ++i)
    {
        c.B[i] = lo.B[i], c.B[i + 2] = hi.B[i];
        c.G[i] = lo.G[i], c.G[i + 2] = hi.G[i];
        c.R[i] = lo.R[i], c.R[i + 2] = hi.R[i];
    }
    return c;
}

// Luma table entries of 16 pixels, 4 per vector.
inline void Luma16(const unsigned char* ys, __m128i l[4])
{
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys));
    const __m128i bias = _mm_set1_epi16(16);
    Entries(Widen(y, bias), kLuma, l[0], l[1]);
    Entries(Widen(_mm_srli_si128(y, 8), bias), kLuma, l[2], l[3]);
}

// (l +- c) >> 13 clamped to 0..255 (TheoraClip) for 16 pixels: the
// saturating packs clamp exactly as the plain clip does.
template <bool Subtract>
inline __m128i Clip16(const __m128i l[4], const __m128i c[4])
{
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_srai_epi32(Subtract ? _mm_sub_epi32(l[i], c[i]) : _mm_add_epi32(l[i], c[i]), 13);
    return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
}

// 16 pixels of bytes (a, b, c, d) as four vectors of 4 pixels.
inline void Interleave4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i w[4])
{
    const __m128i ab0 = _mm_unpacklo_epi8(a, b), ab1 = _mm_unpackhi_epi8(a, b);
    const __m128i cd0 = _mm_unpacklo_epi8(c, d), cd1 = _mm_unpackhi_epi8(c, d);
    w[0] = _mm_unpacklo_epi16(ab0, cd0);
    w[1] = _mm_unpackhi_epi16(ab0, cd0);
    w[2] = _mm_unpacklo_epi16(ab1, cd1);
    w[3] = _mm_unpackhi_epi16(ab1, cd1);
}

// Stores 16 pixels of bytes (a, b, c, d) as 64 bytes.
inline void Store4(unsigned char* out, __m128i a, __m128i b, __m128i c, __m128i d)
{
    __m128i w[4];
    Interleave4(a, b, c, d, w);
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), w[i]);
}

// Stores 16 pixels of bytes (a, b, c) as 48 bytes: each 4-pixel word vector
// is squeezed to 12 bytes in place (24 bits per 64-bit half, then the halves
// joined). The first three groups are stored 16 bytes wide, their 4 spare
// bytes overwritten by the next group; the last one writes exactly 12.
inline void Store3(unsigned char* out, __m128i a, __m128i b, __m128i c)
{
    __m128i w[4];
    Interleave4(a, b, c, _mm_setzero_si128(), w);
    const __m128i low24 = _mm_set1_epi64x(0x0000000000FFFFFFll);
    const __m128i next24 = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    for (int i = 0; i < 4; ++i)
    {
        const __m128i x = _mm_or_si128(_mm_and_si128(w[i], low24), _mm_and_si128(_mm_srli_epi64(w[i], 8), next24));
        const __m128i packed = _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
        unsigned char* p = out + 12 * i;
        if (i < 3)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), packed);
        else
        {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
            const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
            std::memcpy(p + 8, &tail, 4);
        }
    }
}

inline void Emit(const ModeLayout& l, unsigned char* out, __m128i c0, __m128i c1, __m128i c2)
{
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    if (l.Bytes == 3)
        Store3(out, c0, c1, c2);
    else if (l.Skip)
        Store4(out, full, c0, c1, c2);
    else
        Store4(out, c0, c1, c2, full);
}

// Columns [0, blocks x 16) of `rows` luma rows (1 or 2) sharing one chroma row.
void ConvertBlocks(const ModeLayout& l, const unsigned char* const ys[2], const unsigned char* us,
                   const unsigned char* vs, bool halved, int blocks, unsigned char* const rows[2], int rowCount)
{
    const size_t outStep = size_t(16) * size_t(l.Bytes);
    for (int b = 0; b < blocks; ++b)
    {
        const int x = b * 16;
        const unsigned char* ub = us + (halved ? x / 2 : x);
        const unsigned char* vb = vs + (halved ? x / 2 : x);
        if (l.What == Channels::Rgb)
        {
            const ChromaTerms16 c = Chroma16(ub, vb, halved);
            for (int r = 0; r < rowCount; ++r)
            {
                __m128i lum[4];
                Luma16(ys[r] + x, lum);
                Emit(l, rows[r] + size_t(b) * outStep, Clip16<false>(lum, c.B), Clip16<true>(lum, c.G),
                     Clip16<false>(lum, c.R));
            }
            continue;
        }
        __m128i u = _mm_setzero_si128(), v = u;
        if (l.What == Channels::Yuv)
        {
            if (halved)
            {
                u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ub));
                v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vb));
                u = _mm_unpacklo_epi8(u, u);
                v = _mm_unpacklo_epi8(v, v);
            }
            else
            {
                u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ub));
                v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vb));
            }
        }
        for (int r = 0; r < rowCount; ++r)
        {
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys[r] + x));
            if (l.What == Channels::Yuv)
                Emit(l, rows[r] + size_t(b) * outStep, y, u, v);
            else
                Emit(l, rows[r] + size_t(b) * outStep, y, y, y);
        }
    }
}

#endif // QV_THEORA_SSE2

// Rows 0..height-1 of the planes in groups that share one chroma row (two rows
// of a picture whose chroma is halved vertically, else one): calls
// visit(first row, rows in the group, luma rows, Cb row, Cr row) per group.
template <typename Visit>
void ForEachChromaRow(const th_ycbcr_buffer planes, int height, Visit visit)
{
    const int yShift = planes[1].height < planes[0].height ? 1 : 0;
    const int step = 1 << yShift;
    for (int row = 0; row < height; row += step)
    {
        const int rowCount = std::min(step, height - row);
        const unsigned char* ys[2] = {nullptr, nullptr};
        for (int r = 0; r < rowCount; ++r)
            ys[r] = planes[0].data + ptrdiff_t(row + r) * planes[0].stride;
        visit(row, rowCount, ys, planes[1].data + ptrdiff_t(row >> yShift) * planes[1].stride,
              planes[2].data + ptrdiff_t(row >> yShift) * planes[2].stride);
    }
}

} // namespace

void TheoraConvertPlanes(const th_ycbcr_buffer planes, int width, int height, int mode, unsigned char* out,
                         size_t rowBytes)
{
    if (width <= 0 || height <= 0 || !out)
        return;
    if (mode == TH_OUTPUT_GREY)
    {
        for (int row = 0; row < height; ++row)
            std::memcpy(out + size_t(row) * rowBytes, planes[0].data + ptrdiff_t(row) * planes[0].stride,
                        size_t(width));
        return;
    }
    ModeLayout l;
    if (!LayoutOf(mode, l))
        return;
    // Chroma subsampling from the plane sizes (4:2:0 halves both directions).
    const int xShift = planes[1].width < planes[0].width ? 1 : 0;
    int blocks = 0;
#if QV_THEORA_SSE2
    // Whole blocks of 16 columns whose chroma samples all lie inside the planes.
    const int chromaWidth = std::min(planes[1].width, planes[2].width);
    blocks = std::min(width, xShift ? chromaWidth * 2 : chromaWidth) / 16;
#endif
    ForEachChromaRow(planes, height,
                     [&](int row, int rowCount, const unsigned char* const ys[2], const unsigned char* us,
                         const unsigned char* vs) {
                         unsigned char* rows[2] = {nullptr, nullptr};
                         for (int r = 0; r < rowCount; ++r)
                             rows[r] = out + size_t(row + r) * rowBytes;
#if QV_THEORA_SSE2
                         ConvertBlocks(l, ys, us, vs, xShift != 0, blocks, rows, rowCount);
#endif
                         for (int r = 0; r < rowCount; ++r)
                             ConvertRowPlain(l, ys[r], us, vs, xShift, blocks * 16, width, rows[r]);
                     });
}

uint8_t TheoraAlphaFromLuma(int a)
{
    if (a <= 16)
        return 0;
    if (a >= 235)
        return 255;
    return static_cast<uint8_t>((a - 16) * 255 / 219);
}

namespace {

inline uint32_t Clamp255(int v)
{
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline uint32_t RgbFromYCbCr(int y, int cb, int cr)
{
    const int k = 298 * y - 4640, d = cb - 128, e = cr - 128;
    const uint32_t b = Clamp255((k + 516 * d) >> 8);
    const uint32_t g = Clamp255((k - 208 * e - 100 * d) >> 8);
    const uint32_t r = Clamp255((k + 409 * e) >> 8);
    return r << 16 | g << 8 | b;
}

#if QV_THEORA_SSE2

// The player's formula in 16-bit lanes, exactly: with 298 = 256 + 42,
// 516 = 512 + 4, -208 = -256 + 48 and 409 = 256 + 153,
//   B = Y + 2d + ((42Y - 4640 + 4d) >> 8)
//   G = Y - e  + ((42Y - 4640 + 48e - 100d) >> 8)
//   R = Y + e  + ((42Y - 4640 + 153e) >> 8)
// (adding a multiple of 256 commutes with the floor of >> 8). Every partial
// sum stays within -24224..25501 and every result within -277..534, so no
// lane overflows, and the unsigned saturating pack clamps to 0..255 as the
// plain formula does.
// The chroma parts of 8 pixels (each chroma sample already doubled for the
// two columns it serves): added after the shift (W) and before it (L).
struct ChromaPart
{
    __m128i WB, LB, WG, LG, WR, LR;
};

// The -4640 of the luma part is carried in the chroma's low terms.
inline ChromaPart MakeChromaPart(__m128i d, __m128i e)
{
    const __m128i k = _mm_set1_epi16(4640);
    ChromaPart c;
    c.WB = _mm_add_epi16(d, d);
    c.LB = _mm_sub_epi16(_mm_slli_epi16(d, 2), k);
    c.WG = _mm_sub_epi16(_mm_setzero_si128(), e);
    c.LG = _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(48)), _mm_mullo_epi16(d, _mm_set1_epi16(100))), k);
    c.WR = e;
    c.LR = _mm_sub_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(153)), k);
    return c;
}

inline __m128i Channel(__m128i y, __m128i l, __m128i whole, __m128i low)
{
    return _mm_add_epi16(_mm_add_epi16(y, whole), _mm_srai_epi16(_mm_add_epi16(l, low), 8));
}

// B, G, R of 8 pixels of 16-bit luma `y` as 16-bit values (clamped by the pack).
inline void Channels8(__m128i y, const ChromaPart& c, __m128i& b, __m128i& g, __m128i& r)
{
    const __m128i l = _mm_mullo_epi16(y, _mm_set1_epi16(42));
    b = Channel(y, l, c.WB, c.LB);
    g = Channel(y, l, c.WG, c.LG);
    r = Channel(y, l, c.WR, c.LR);
}

// Alpha bytes of 16 luma bytes: n = clamp(a - 16, 0, 219), n + n x 36 / 219,
// the division done as (n x 10775) >> 16 (exact for every n up to 219).
inline __m128i AlphaBytes(__m128i a8)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(16), top = _mm_set1_epi16(219);
    const __m128i m = _mm_set1_epi16(10775);
    __m128i h[2];
    for (int i = 0; i < 2; ++i)
    {
        __m128i n = _mm_sub_epi16(i ? _mm_unpackhi_epi8(a8, zero) : _mm_unpacklo_epi8(a8, zero), bias);
        n = _mm_min_epi16(_mm_max_epi16(n, zero), top);
        h[i] = _mm_add_epi16(n, _mm_mulhi_epu16(n, m));
    }
    return _mm_packus_epi16(h[0], h[1]);
}

// Columns [0, blocks x 16) of `rows` luma rows (1 or 2) sharing one chroma
// row whose samples each serve two columns.
void ArgbBlocks(const unsigned char* const ys[2], const unsigned char* us, const unsigned char* vs, int first,
                int blocks, uint32_t* const dst[2], const unsigned char* const as[2], int rowCount,
                TheoraAlphaSource alpha)
{
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int b = first; b < blocks; ++b)
    {
        const int x = b * 16;
        const __m128i d = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + x / 2)), zero), bias);
        const __m128i e = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + x / 2)), zero), bias);
        const ChromaPart c0 = MakeChromaPart(_mm_unpacklo_epi16(d, d), _mm_unpacklo_epi16(e, e));
        const ChromaPart c1 = MakeChromaPart(_mm_unpackhi_epi16(d, d), _mm_unpackhi_epi16(e, e));
        for (int r = 0; r < rowCount; ++r)
        {
            const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys[r] + x));
            __m128i b0, g0, r0, b1, g1, r1;
            Channels8(_mm_unpacklo_epi8(y8, zero), c0, b0, g0, r0);
            Channels8(_mm_unpackhi_epi8(y8, zero), c1, b1, g1, r1);
            const __m128i blue = _mm_packus_epi16(b0, b1);
            const __m128i green = _mm_packus_epi16(g0, g1);
            const __m128i red = _mm_packus_epi16(r0, r1);
            unsigned char* out = reinterpret_cast<unsigned char*>(dst[r] + x);
            if (alpha == TheoraAlphaSource::Keep)
            {
                __m128i w[4];
                Interleave4(blue, green, red, zero, w);
                for (int i = 0; i < 4; ++i)
                {
                    __m128i* p = reinterpret_cast<__m128i*>(out + 16 * i);
                    _mm_storeu_si128(p, _mm_or_si128(w[i], _mm_and_si128(_mm_loadu_si128(p), alphaMask)));
                }
                continue;
            }
            const __m128i a = alpha == TheoraAlphaSource::FromLuma
                                  ? AlphaBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(as[r] + x)))
                                  : full;
            Store4(out, blue, green, red, a);
        }
    }
}


#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QV_THEORA_AVX2 1

// The same arithmetic on 16 lanes: 32 columns a block. Chosen at run time on
// processors that have it; the 16-column path finishes the row.
struct ChromaPart16
{
    __m256i WB, LB, WG, LG, WR, LR;
};

__attribute__((target("avx2"))) inline ChromaPart16 MakeChromaPart16(__m256i d, __m256i e)
{
    const __m256i k = _mm256_set1_epi16(4640);
    ChromaPart16 c;
    c.WB = _mm256_add_epi16(d, d);
    c.LB = _mm256_sub_epi16(_mm256_slli_epi16(d, 2), k);
    c.WG = _mm256_sub_epi16(_mm256_setzero_si256(), e);
    c.LG = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(48)), _mm256_mullo_epi16(d, _mm256_set1_epi16(100))),
        k);
    c.WR = e;
    c.LR = _mm256_sub_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(153)), k);
    return c;
}

__attribute__((target("avx2"))) inline __m256i Channel16(__m256i y, __m256i l, __m256i whole, __m256i low)
{
    return _mm256_add_epi16(_mm256_add_epi16(y, whole), _mm256_srai_epi16(_mm256_add_epi16(l, low), 8));
}

__attribute__((target("avx2"))) inline __m256i Alpha16(__m256i a)
{
    const __m256i n = _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(a, _mm256_set1_epi16(16)), _mm256_setzero_si256()),
                                       _mm256_set1_epi16(219));
    return _mm256_add_epi16(n, _mm256_mulhi_epu16(n, _mm256_set1_epi16(10775)));
}

// Stores 8 pixels; with `keepAlpha` the alpha bytes already there stay.
// (Stores past the caches were tried: they lose more on pictures that stay in
// the caches than they win on the others.)
__attribute__((target("avx2"))) inline void Put8(__m256i* out, __m256i v, bool keepAlpha, __m256i alphaMask)
{
    if (keepAlpha)
        v = _mm256_or_si256(_mm256_andnot_si256(alphaMask, v), _mm256_and_si256(_mm256_loadu_si256(out), alphaMask));
    _mm256_storeu_si256(out, v);
}

__attribute__((target("avx2"))) void ArgbBlocksAvx2(const unsigned char* const ys[2], const unsigned char* us,
                                                    const unsigned char* vs, int first, int blocks,
                                                    uint32_t* const dst[2], const unsigned char* const as[2],
                                                    int rowCount, TheoraAlphaSource alpha)
{
    const __m256i bias = _mm256_set1_epi16(128), full = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    for (int b = first; b < blocks; ++b)
    {
        const int x = b * 32;
        // 16 chroma samples as quarters q0..q3 of 4; ordered q0 q2 | q1 q3 so
        // that doubling within the 128-bit lanes gives pixels 0-15 and 16-31.
        __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(us + x / 2))), bias);
        __m256i e = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vs + x / 2))), bias);
        d = _mm256_permute4x64_epi64(d, _MM_SHUFFLE(3, 1, 2, 0));
        e = _mm256_permute4x64_epi64(e, _MM_SHUFFLE(3, 1, 2, 0));
        const ChromaPart16 c0 = MakeChromaPart16(_mm256_unpacklo_epi16(d, d), _mm256_unpacklo_epi16(e, e));
        const ChromaPart16 c1 = MakeChromaPart16(_mm256_unpackhi_epi16(d, d), _mm256_unpackhi_epi16(e, e));
        for (int r = 0; r < rowCount; ++r)
        {
            const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys[r] + x));
            const __m256i y0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(y8));
            const __m256i y1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(y8, 1));
            const __m256i l0 = _mm256_mullo_epi16(y0, _mm256_set1_epi16(42));
            const __m256i l1 = _mm256_mullo_epi16(y1, _mm256_set1_epi16(42));
            // Packed bytes come out as pixels 0-7 16-23 | 8-15 24-31, the same
            // for every channel; the final lane exchange puts them in order.
            const __m256i blue = _mm256_packus_epi16(Channel16(y0, l0, c0.WB, c0.LB), Channel16(y1, l1, c1.WB, c1.LB));
            const __m256i green = _mm256_packus_epi16(Channel16(y0, l0, c0.WG, c0.LG), Channel16(y1, l1, c1.WG, c1.LG));
            const __m256i red = _mm256_packus_epi16(Channel16(y0, l0, c0.WR, c0.LR), Channel16(y1, l1, c1.WR, c1.LR));
            __m256i a = full;
            if (alpha == TheoraAlphaSource::FromLuma)
            {
                const __m256i a8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(as[r] + x));
                a = _mm256_packus_epi16(Alpha16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(a8))),
                                        Alpha16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(a8, 1))));
            }
            const __m256i bgLo = _mm256_unpacklo_epi8(blue, green), bgHi = _mm256_unpackhi_epi8(blue, green);
            const __m256i raLo = _mm256_unpacklo_epi8(red, a), raHi = _mm256_unpackhi_epi8(red, a);
            const __m256i p0 = _mm256_unpacklo_epi16(bgLo, raLo), p1 = _mm256_unpackhi_epi16(bgLo, raLo);
            const __m256i p2 = _mm256_unpacklo_epi16(bgHi, raHi), p3 = _mm256_unpackhi_epi16(bgHi, raHi);
            __m256i* out = reinterpret_cast<__m256i*>(dst[r] + x);
            const bool keep = alpha == TheoraAlphaSource::Keep;
            Put8(out, _mm256_permute2x128_si256(p0, p1, 0x20), keep, alphaMask);
            Put8(out + 1, _mm256_permute2x128_si256(p0, p1, 0x31), keep, alphaMask);
            Put8(out + 2, _mm256_permute2x128_si256(p2, p3, 0x20), keep, alphaMask);
            Put8(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31), keep, alphaMask);
        }
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The same arithmetic on 32 lanes: 64 columns a block, on processors with
// AVX-512BW. Lanes of 128 bits pack and unpack apart, so the chroma and the
// finished words are put in order by whole-vector permutes instead of the
// lane exchange above. Kept alpha bytes are simply not written.

struct ChromaPart32
{
    __m512i WB, LB, WG, LG, WR, LR;
};

__attribute__((target("avx512f,avx512bw"))) inline ChromaPart32 MakeChromaPart32(__m512i d, __m512i e)
{
    const __m512i k = _mm512_set1_epi16(4640);
    ChromaPart32 c;
    c.WB = _mm512_add_epi16(d, d);
    c.LB = _mm512_sub_epi16(_mm512_slli_epi16(d, 2), k);
    c.WG = _mm512_sub_epi16(_mm512_setzero_si512(), e);
    c.LG = _mm512_sub_epi16(
        _mm512_sub_epi16(_mm512_mullo_epi16(e, _mm512_set1_epi16(48)), _mm512_mullo_epi16(d, _mm512_set1_epi16(100))),
        k);
    c.WR = e;
    c.LR = _mm512_sub_epi16(_mm512_mullo_epi16(e, _mm512_set1_epi16(153)), k);
    return c;
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Channel32(__m512i y, __m512i l, __m512i whole, __m512i low)
{
    return _mm512_add_epi16(_mm512_add_epi16(y, whole), _mm512_srai_epi16(_mm512_add_epi16(l, low), 8));
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i Alpha32(__m512i a)
{
    const __m512i n = _mm512_min_epi16(_mm512_max_epi16(_mm512_sub_epi16(a, _mm512_set1_epi16(16)), _mm512_setzero_si512()),
                                       _mm512_set1_epi16(219));
    return _mm512_add_epi16(n, _mm512_mulhi_epu16(n, _mm512_set1_epi16(10775)));
}

__attribute__((target("avx512f,avx512bw"))) void ArgbBlocksAvx512(const unsigned char* const ys[2],
                                                                   const unsigned char* us, const unsigned char* vs,
                                                                   int blocks, uint32_t* const dst[2],
                                                                   const unsigned char* const as[2], int rowCount,
                                                                   TheoraAlphaSource alpha)
{
    const __m512i bias = _mm512_set1_epi16(128), full = _mm512_set1_epi8(static_cast<char>(0xFF));
    // 32 chroma samples as quarters of 8 (s0-3 s4-7 ... s28-31 in quad words
    // q0..q7), ordered q0 q4 | q1 q5 | q2 q6 | q3 q7: doubling within the lanes
    // then gives the samples of pixels 0-31 (low halves) and 32-63 (high).
    const __m512i chromaOrder = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
    // Packed bytes come out as pixels 0-7 32-39 | 8-15 40-47 | ...; the words
    // unpacked from them are put in order by these two selections of quad words.
    const __m512i first16 = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i second16 = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    // Every byte but the alpha byte of each word.
    const __mmask64 colour = 0x7777777777777777ull;
    for (int b = 0; b < blocks; ++b)
    {
        const int x = b * 64;
        __m512i d = _mm512_sub_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(us + x / 2))), bias);
        __m512i e = _mm512_sub_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(vs + x / 2))), bias);
        // (The zero-masked form: GCC 12 takes the plain one's undefined source for
        // an uninitialised read.)
        d = _mm512_maskz_permutexvar_epi64(0xFF, chromaOrder, d);
        e = _mm512_maskz_permutexvar_epi64(0xFF, chromaOrder, e);
        const ChromaPart32 c0 = MakeChromaPart32(_mm512_unpacklo_epi16(d, d), _mm512_unpacklo_epi16(e, e));
        const ChromaPart32 c1 = MakeChromaPart32(_mm512_unpackhi_epi16(d, d), _mm512_unpackhi_epi16(e, e));
        for (int r = 0; r < rowCount; ++r)
        {
            const __m512i y0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys[r] + x)));
            const __m512i y1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys[r] + x + 32)));
            const __m512i l0 = _mm512_mullo_epi16(y0, _mm512_set1_epi16(42));
            const __m512i l1 = _mm512_mullo_epi16(y1, _mm512_set1_epi16(42));
            const __m512i blue = _mm512_packus_epi16(Channel32(y0, l0, c0.WB, c0.LB), Channel32(y1, l1, c1.WB, c1.LB));
            const __m512i green = _mm512_packus_epi16(Channel32(y0, l0, c0.WG, c0.LG), Channel32(y1, l1, c1.WG, c1.LG));
            const __m512i red = _mm512_packus_epi16(Channel32(y0, l0, c0.WR, c0.LR), Channel32(y1, l1, c1.WR, c1.LR));
            __m512i a = full;
            if (alpha == TheoraAlphaSource::FromLuma)
            {
                const __m256i* a8 = reinterpret_cast<const __m256i*>(as[r] + x);
                a = _mm512_packus_epi16(Alpha32(_mm512_cvtepu8_epi16(_mm256_loadu_si256(a8))),
                                        Alpha32(_mm512_cvtepu8_epi16(_mm256_loadu_si256(a8 + 1))));
            }
            const __m512i bgLo = _mm512_unpacklo_epi8(blue, green), bgHi = _mm512_unpackhi_epi8(blue, green);
            const __m512i raLo = _mm512_unpacklo_epi8(red, a), raHi = _mm512_unpackhi_epi8(red, a);
            const __m512i p0 = _mm512_unpacklo_epi16(bgLo, raLo), p1 = _mm512_unpackhi_epi16(bgLo, raLo);
            const __m512i p2 = _mm512_unpacklo_epi16(bgHi, raHi), p3 = _mm512_unpackhi_epi16(bgHi, raHi);
            uint32_t* out = dst[r] + x;
            const __m512i w[4] = {_mm512_permutex2var_epi64(p0, first16, p1), _mm512_permutex2var_epi64(p0, second16, p1),
                                  _mm512_permutex2var_epi64(p2, first16, p3), _mm512_permutex2var_epi64(p2, second16, p3)};
            for (int i = 0; i < 4; ++i)
            {
                if (alpha == TheoraAlphaSource::Keep)
                    _mm512_mask_storeu_epi8(out + 16 * i, colour, w[i]);
                else
                    _mm512_storeu_si512(out + 16 * i, w[i]);
            }
        }
    }
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

#endif

#endif // QV_THEORA_SSE2

} // namespace

void TheoraPlanesToArgb(const th_ycbcr_buffer planes, int width, int height, uint32_t* out, size_t outStride,
                        TheoraAlphaSource alpha, const unsigned char* alphaLuma, int alphaStride)
{
    if (width <= 0 || height <= 0 || !out || (alpha == TheoraAlphaSource::FromLuma && !alphaLuma))
        return;
    const int xShift = planes[1].width < planes[0].width ? 1 : 0;
    int blocks = 0;
#if QV_THEORA_SSE2
    // Whole blocks of 16 columns whose chroma samples all lie inside the planes.
    if (xShift)
        blocks = std::min(width, std::min(planes[1].width, planes[2].width) * 2) / 16;
#endif
    ForEachChromaRow(planes, height,
                     [&](int row, int rowCount, const unsigned char* const ys[2], const unsigned char* us,
                         const unsigned char* vs) {
                         const unsigned char* as[2] = {nullptr, nullptr};
                         uint32_t* dst[2] = {nullptr, nullptr};
                         for (int r = 0; r < rowCount; ++r)
                         {
                             dst[r] = out + size_t(row + r) * outStride;
                             if (alphaLuma)
                                 as[r] = alphaLuma + ptrdiff_t(row + r) * alphaStride;
                         }
#if QV_THEORA_SSE2
                         // The widest vectors the processor has first, in blocks of
                         // 64, 32 and 16 columns; `first` counts the 16-column blocks done.
                         int first = 0;
#if QV_THEORA_AVX2
                         if (HasAvx512())
                         {
                             ArgbBlocksAvx512(ys, us, vs, blocks / 4, dst, as, rowCount, alpha);
                             first = blocks / 4 * 4;
                         }
                         if (HasAvx2())
                         {
                             ArgbBlocksAvx2(ys, us, vs, first / 2, blocks / 2, dst, as, rowCount, alpha);
                             first = std::max(first, blocks / 2 * 2);
                         }
#endif
                         ArgbBlocks(ys, us, vs, first, blocks, dst, as, rowCount, alpha);
#endif
                         for (int r = 0; r < rowCount; ++r)
                             for (int x = blocks * 16; x < width; ++x)
                             {
                                 uint32_t a = 255;
                                 if (alpha == TheoraAlphaSource::FromLuma)
                                     a = TheoraAlphaFromLuma(as[r][x]);
                                 else if (alpha == TheoraAlphaSource::Keep)
                                     a = dst[r][x] >> 24;
                                 dst[r][x] = a << 24 | RgbFromYCbCr(ys[r][x], us[x >> xShift], vs[x >> xShift]);
                             }
                     });
}
