#pragma once
// Whole-picture conversions of Y'CbCr pictures: the decoded frames' output
// modes (13-bit table conversion, see TheoraColorTables.h) and the engine
// video player's 8-bit integer formula from the planes to 32-bit pixels.
// Each runs 16 pixels at a time with SSE2 where the compiler targets it and
// falls back to a plain loop for the rest; both give the same bytes.
#include <theora/codec.h>

#include <cstddef>
#include <cstdint>

/// Converts rows 0..height-1 and columns 0..width-1 of the planes into `out`
/// in output mode `mode` (TheoraDecodedFrame.h), `rowBytes` per output row.
/// The unused byte of the four-byte modes is written as 255. Chroma planes
/// narrower or lower than the luma plane are taken as halved in that direction.
/// Does nothing for mode 0 or an unknown mode.
void TheoraConvertPlanes(const th_ycbcr_buffer planes, int width, int height, int mode, unsigned char* out,
                         size_t rowBytes);

/// How TheoraPlanesToArgb sets the alpha byte of each pixel.
enum class TheoraAlphaSource
{
    Opaque,   ///< 255
    Keep,     ///< the alpha byte the output word already holds
    FromLuma, ///< from a second luma plane: 0 up to 16, 255 from 235, (a - 16) x 255 / 219 between
};

/// Converts rows 0..height-1 and columns 0..width-1 of the planes straight to
/// 0xAARRGGBB words, `outStride` words per output row, with k = 298 x Y - 4640,
/// d = Cb - 128, e = Cr - 128: B = (k + 516 d) >> 8, G = (k - 208 e - 100 d) >> 8,
/// R = (k + 409 e) >> 8, each clamped to 0..255. Chroma planes narrower or
/// lower than the luma plane are taken as halved in that direction.
/// `alphaLuma` (`alphaStride` bytes per row, the same rows and columns) is read
/// only for FromLuma.
void TheoraPlanesToArgb(const th_ycbcr_buffer planes, int width, int height, uint32_t* out, size_t outStride,
                        TheoraAlphaSource alpha, const unsigned char* alphaLuma = nullptr, int alphaStride = 0);

/// The alpha of TheoraAlphaSource::FromLuma for one luma value.
uint8_t TheoraAlphaFromLuma(int luma);
