/*
 * Exercises the PNG and JPEG decoders, the file loader chosen by extension, the JPEG writer, the
 * box scaler and the PVR readers, plain and LZO-packed. Inputs are built in memory by the fixtures
 * helpers, handed to a decoder or written to a temporary folder first, and the resulting words are
 * compared with literal values or with the generated source. Pixels are 32-bit words with alpha in
 * bits 24-31, then red, green and blue. Several tests put an observer on the process-wide log to
 * count messages; since it refers to locals of the test, it has to be detached before they go
 * away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "ImageFixtures.h"
#include "qv/diag/Log.h"
#include "qv/misc/imagelib/ImageLib.h"
#include "qv/misc/imagelib/PvrImage.h"
#include "qv/diag/Log.h"
#include "support/TempFolder.h"

using namespace qv::misc::imagelib;
using fixtures::PngSpec;

namespace {

// Takes ints so that rows can be written as plain numbers or expressions such as 0x06 << 2; the
// cast keeps the low eight bits of each.
std::vector<uint8_t> Row(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> r;
    for (int b : bytes)
        r.push_back(static_cast<uint8_t>(b));
    return r;
}

// The decoder dies on return while the callers go on reading out.pixels, so the picture must not
// depend on the decoder that made it.
bool DecodePng(const std::string& bytes, ImageBuffer& out)
{
    CPNGDecoder d;
    return d.DecodeImage(bytes.data(), bytes.size(), out);
}

bool DecodeJpeg(const std::string& bytes, ImageBuffer& out)
{
    CJPEGDecoder d;
    return d.DecodeImage(bytes.data(), bytes.size(), out);
}

PngSpec Rgb2x2()
{
    PngSpec s;
    s.width = 2;
    s.height = 2;
    s.colorType = PNG_COLOR_TYPE_RGB;
    s.rows = {Row({255, 0, 0, 0, 255, 0}), Row({0, 0, 255, 10, 20, 30})};
    return s;
}

// One sample picture with its answer. expected holds one word per pixel, row by row from the top,
// and its length drives the comparison loop, so it needs width x height entries.
struct PngCase
{
    const char* name;
    PngSpec spec;
    std::vector<uint32_t> expected;
};

std::vector<PngCase> PngCases()
{
    std::vector<PngCase> cases;
    // The fourth pixel, 10, 20, 30, is 0A 14 1E in hex, which gives 0xFF0A141E once the opaque
    // alpha is added.
    cases.push_back({"rgb", Rgb2x2(), {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0A141E}});
    {
        PngSpec s;
        s.width = 3; s.height = 1; s.colorType = PNG_COLOR_TYPE_PALETTE; s.bitDepth = 2;
        s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        s.rows = {Row({0x06 << 2})}; // indices 0, 1, 2 packed in 2 bits: 00 01 10 00
        cases.push_back({"palette", s, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_PALETTE; s.bitDepth = 8;
        s.palette = {{255, 0, 0}, {0, 255, 0}};
        // One alpha entry for two palette colours: index 0 gets 0x40, and index 1, which has no
        // entry, stays opaque.
        s.trnsAlpha = {0x40};
        s.rows = {Row({0, 1})};
        cases.push_back({"palette tRNS", s, {0x40FF0000, 0xFF00FF00}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_GRAY;
        s.rows = {Row({0x00, 0x80})};
        cases.push_back({"grey", s, {0xFF000000, 0xFF808080}});
    }
    {
        PngSpec s;
        s.width = 4; s.height = 1; s.colorType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 1;
        // Only the top four bits belong to the picture, the rest is row padding. A 1-bit sample of
        // 1 has to be stretched to 0xFF, not left at 1.
        s.rows = {Row({0xA0})}; // 1 0 1 0
        cases.push_back({"grey 1-bit", s, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_GRAY;
        // The sample equal to the transparent value gets alpha 0 but keeps its colour, so 0x80
        // becomes 0x00808080 and not plain zero.
        s.trnsColor = true; s.trnsValue.gray = 0x80;
        s.rows = {Row({0x10, 0x80})};
        cases.push_back({"grey tRNS", s, {0xFF101010, 0x00808080}});
    }
    {
        PngSpec s;
        s.width = 1; s.height = 1; s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.rows = {Row({0x30, 0x70})};
        cases.push_back({"grey alpha", s, {0x70303030}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_RGBA;
        s.rows = {Row({1, 2, 3, 4, 250, 251, 252, 253})};
        cases.push_back({"rgba", s, {0x04010203, 0xFDFAFBFC}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_RGB;
        s.trnsColor = true; s.trnsValue.red = 1; s.trnsValue.green = 2; s.trnsValue.blue = 3;
        s.rows = {Row({1, 2, 3, 4, 5, 6})};
        cases.push_back({"rgb tRNS", s, {0x00010203, 0xFF040506}});
    }
    {
        PngSpec s;
        s.width = 2; s.height = 1; s.colorType = PNG_COLOR_TYPE_RGB_ALPHA; s.bitDepth = 16;
        // Two bytes per sample, high byte first. Dividing by 257 maps 65535 to 255: 0x1234 is
        // 4660, or 18.13, giving 0x12, and the second alpha 0x8000 is 32768, or 127.502, giving
        // 0x80.
        s.rows = {Row({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0x80, 0})};
        cases.push_back({"rgba 16-bit", s, {0xFF12569A, 0x80000000}});
    }
    {
        PngSpec s;
        s.width = 1; s.height = 1; s.colorType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 16;
        s.rows = {Row({0xAB, 0xCD})};
        cases.push_back({"grey 16-bit", s, {0xFFABABAB}});
    }
    {
        // 16-bit samples round to the nearest 8-bit value: 0x00FF is 0.996,
        // 0x01FF 1.99 and 0xFE00 253.01 (the high byte alone says 0, 1, 254).
        PngSpec s;
        s.width = 1; s.height = 1; s.colorType = PNG_COLOR_TYPE_RGB; s.bitDepth = 16;
        s.rows = {Row({0x00, 0xFF, 0x01, 0xFF, 0xFE, 0x00})};
        cases.push_back({"rgb 16-bit rounding", s, {0xFF0102FD}});
    }
    {
        // 9 x 9 covers every Adam7 pass.
        PngSpec s;
        s.width = 9; s.height = 9; s.colorType = PNG_COLOR_TYPE_RGB; s.interlaced = true;
        std::vector<uint32_t> expected;
        for (uint32_t y = 0; y < 9; ++y)
        {
            std::vector<uint8_t> r;
            for (uint32_t x = 0; x < 9; ++x)
            {
                // The largest values are 160, 160 and 16, so nothing wraps in eight bits. Pixel
                // (3, 2) is 60, 40, 5 and is expected as 0xFF3C2805; as each position has its own
                // colour, a pixel put in the wrong place by the interlacing shows up.
                const uint8_t R = uint8_t(x * 20), G = uint8_t(y * 20), B = uint8_t(x + y);
                r.insert(r.end(), {R, G, B});
                expected.push_back(0xFF000000u | R << 16 | G << 8 | B);
            }
            s.rows.push_back(r);
        }
        cases.push_back({"interlaced", s, expected});
        // A copy, so its spec can be widened without touching the 8-bit case already in the list.
        PngCase deep = cases.back();
        deep.name = "interlaced 16-bit";
        deep.spec.bitDepth = 16;
        for (auto& r : deep.spec.rows)
        {
            // Each byte b becomes the 16-bit sample b * 256 + 0x55, which is 257 * b + (85 - b).
            // For b from 0 to 160 the remainder stays between -75 and 85, under half of 257, so
            // the sample rounds back to b and the expected words can be reused. For 160 it is
            // 41045 / 257 = 159.7.
            std::vector<uint8_t> wide;
            for (uint8_t b : r)
                wide.insert(wide.end(), {b, 0x55});
            r = wide;
        }
        cases.push_back(deep);
    }
    return cases;
}

} // namespace

TEST(PngDecoder, DecodesEveryKindToBgraWords)
{
    for (const PngCase& c : PngCases())
    {
        SCOPED_TRACE(c.name);
        const std::string file = fixtures::MakePng(c.spec);
        ImageBuffer img;
        // Fatal, because the loop below reads img.pixels, which a failed decode leaves null. The
        // size checks are fatal too, as they bound that loop.
        ASSERT_TRUE(DecodePng(file, img));
        ASSERT_EQ(img.width, c.spec.width);
        ASSERT_EQ(img.height, c.spec.height);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(img.pixels[i], c.expected[i]) << "pixel " << i;
        // The bytes in memory are blue, green, red, alpha.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(img.pixels);
        // Red lies at byte offset 2 because the word is stored low byte first, so this line holds
        // on little-endian machines.
        EXPECT_EQ(bytes[2], (c.expected[0] >> 16) & 0xFF);

        // A fresh decoder measures the file, which shows that GetImageSize works without a decode
        // before it.
        CPNGDecoder d;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(d.GetImageSize(file.data(), file.size(), &w, &h));
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
    }
}

TEST(PngDecoder, BrokenFilesFailCleanly)
{
    const std::string good = fixtures::MakePng(Rgb2x2());
    ImageBuffer img;
    EXPECT_FALSE(DecodePng("", img));
    EXPECT_FALSE(DecodePng("not a png at all", img));
    // Twenty bytes cover the 8-byte signature, the chunk length and type, and the width; the
    // header ends before the height.
    EXPECT_FALSE(DecodePng(good.substr(0, 20), img));
    EXPECT_FALSE(DecodePng(good.substr(0, good.size() - 20), img)); // cut inside the data
    // The same buffer went through all four refusals, so none of them may leave pixels or a size
    // behind.
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0u);

    // A header claiming 100000 x 100000 pixels is refused before any buffer is made.
    std::string huge = good;
    // Width and height sit at offsets 16 and 20, after the 8-byte signature and the 4-byte length
    // and type of the first chunk. 100000 is 0x000186A0, so the file needs the bytes 00 01 86 A0,
    // and the constant is that value with its bytes reversed.
    fixtures::PutU32(huge, 16, 0xA0860100); // width 100000 big-endian
    fixtures::PutU32(huge, 20, 0xA0860100);
    EXPECT_FALSE(DecodePng(huge, img));
}

TEST(ImageDecoder, ReadDataIsBounded)
{
    // The using declaration makes SetSource callable from the test. Probe overrides nothing, so
    // the calls below reach the base class itself.
    struct Probe : CImageDecoder
    {
        using CImageDecoder::SetSource;
    } d;
    const char text[] = "abcdef";
    char buf[16] = {0};
    // Six leaves out the terminating zero. The first read takes "abcd" and the second gets the two
    // bytes left, overwriting only the start of buf, which is why just two characters are
    // compared.
    d.SetSource(text, 6);
    EXPECT_EQ(d.ReadData(buf, 4), 4u);
    EXPECT_EQ(d.ReadData(buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(d.ReadData(buf, 4), 0u);
    // Sets the source again so that the zeros below come from the null target and the zero count,
    // not from a source already used up.
    d.SetSource(text, 6);
    EXPECT_EQ(d.ReadData(nullptr, 4), 0u);
    EXPECT_EQ(d.ReadData(buf, 0), 0u);
    EXPECT_FALSE(d.GetImageSize(text, 6, nullptr, nullptr));
}

namespace {

// The length of px is the number of components: three for RGB, one for grey, four for CMYK. The
// result has w * h * px.size() bytes with no row padding.
std::vector<uint8_t> Solid(uint32_t w, uint32_t h, std::initializer_list<uint8_t> px)
{
    std::vector<uint8_t> d;
    for (uint32_t i = 0; i < w * h; ++i)
        d.insert(d.end(), px);
    return d;
}

// Compares byte by byte, since JPEG is lossy. On whole words a red value off by one would already
// differ by 65536, and no single tolerance would fit all channels.
void ExpectNear(uint32_t word, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(int((word >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << std::hex << word << " vs " << expected;
}

} // namespace

TEST(JpegDecoder, RgbGreyAndCmyk)
{
    ImageBuffer img;
    // 200, 40, 10 is C8 28 0A in hex, hence the expected 0xFFC8280A.
    ASSERT_TRUE(DecodeJpeg(fixtures::MakeJpeg(16, 8, 3, Solid(16, 8, {200, 40, 10})), img));
    EXPECT_EQ(img.width, 16u);
    EXPECT_EQ(img.height, 8u);
    for (uint32_t i = 0; i < 16 * 8; ++i)
        ExpectNear(img.pixels[i], 0xFFC8280A, 3); // red in bits 16-23, alpha 0xFF

    ImageBuffer grey;
    ASSERT_TRUE(DecodeJpeg(fixtures::MakeJpeg(8, 8, 1, Solid(8, 8, {0x60})), grey));
    for (uint32_t i = 0; i < 64; ++i)
        ExpectNear(grey.pixels[i], 0xFF606060, 2);

    ImageBuffer cmyk;
    // Four components must be refused with the buffer left empty, not turned into a picture with
    // wrong colours.
    const std::string cmykFile = fixtures::MakeJpeg(8, 8, 4, Solid(8, 8, {1, 2, 3, 4}));
    EXPECT_FALSE(DecodeJpeg(cmykFile, cmyk));
    EXPECT_EQ(cmyk.pixels, nullptr);
}

TEST(JpegDecoder, MeasuresAndSurvivesBrokenStreams)
{
    // Ten rows are no multiple of the 8-pixel JPEG block, so the answer must be the size stated in
    // the header and not one rounded up to whole blocks.
    const std::string file = fixtures::MakeJpeg(24, 10, 3, Solid(24, 10, {1, 2, 3}));
    CJPEGDecoder d;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(d.GetImageSize(file.data(), file.size(), &w, &h));
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 10u);

    ImageBuffer img;
    EXPECT_FALSE(DecodeJpeg("", img));
    // Starts with a genuine start-of-image marker, so the refusal has to come from what follows
    // it.
    EXPECT_FALSE(DecodeJpeg("\xFF\xD8 nonsense", img));
    EXPECT_FALSE(d.GetImageSize("", 0, &w, &h));
    // A stream cut inside its scan data still decodes (the rest turns grey).
    std::vector<uint8_t> noise(64 * 64 * 3);
    // Values that jump about compress badly (entry 10 is 370 + 1 = 371, stored as 115), so the
    // scan data makes up most of the file and half its length falls inside it. With a flat picture
    // the cut could land in the tables.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 37 + i / 7);
    const std::string big = fixtures::MakeJpeg(64, 64, 3, noise);
    ImageBuffer cut;
    EXPECT_TRUE(DecodeJpeg(big.substr(0, big.size() / 2), cut));
    EXPECT_EQ(cut.width, 64u);
}

TEST(ImageFiles, ExtensionChoosesTheDecoder)
{
    qvtest::TempFolder tmp;
    const std::string png = fixtures::MakePng(Rgb2x2());
    const std::string jpg = fixtures::MakeJpeg(4, 4, 3, Solid(4, 4, {9, 9, 9}));
    // Except for the two good names, the contents are valid pictures under a name that is turned
    // down, so a refusal can only come from the name. Letter case is ignored, "jpeg" is not
    // accepted, and the dot in "a.png.d/picture" belongs to the folder. The bytes pointers refer
    // to png and jpg above.
    struct Case { std::string name; const std::string* bytes; bool ok; } cases[] = {
        {"picture.PNG", &png, true}, {"picture.Jpg", &jpg, true}, {"picture.jpeg", &jpg, false},
        {"picture.bmp", &png, false}, {"picture", &png, false}, {"a.png.d/picture", &png, false},
    };
    for (const Case& c : cases)
    {
        const std::string path = tmp.Write(c.name, *c.bytes);
        uint32_t w = 0, h = 0;
        // Measuring and loading must agree on which names they accept.
        EXPECT_EQ(GetImageSize(path.c_str(), &w, &h), c.ok) << c.name;
        ImageBuffer img;
        EXPECT_EQ(LoadImage(path.c_str(), img), c.ok) << c.name;
        EXPECT_EQ(img.pixels != nullptr, c.ok);
    }
    ImageBuffer img;
    EXPECT_FALSE(LoadImage((tmp / "missing.png").c_str(), img));
    EXPECT_FALSE(LoadImage(nullptr, img));
}

TEST(ImageFiles, MutatedFixturesGiveARefusalOrAPictureOfTheirStatedSize)
{
    std::vector<std::string> seeds;
    for (const PngCase& c : PngCases())
        seeds.push_back(fixtures::MakePng(c.spec));
    seeds.push_back(fixtures::MakeJpeg(16, 16, 3, Solid(16, 16, {1, 100, 200})));
    seeds.push_back(fixtures::MakeJpeg(16, 16, 1, Solid(16, 16, {50})));
    int errors = 0;
    // Counts entries of error level and above; lower levels do not affect the check for one entry
    // per refusal.
    qv::diag::CLog::Instance().SetObserver([&errors](const char*, int level, const std::string&) {
        if (level >= qv::diag::LogError)
            ++errors;
    });
    // The fixed seed makes each run mutate the same way, so a round number in a failure message
    // can be reproduced.
    std::mt19937 rng(1234);
    int pictures = 0, refusals = 0;
    for (int round = 0; round < 600; ++round)
    {
        // Fourteen PNG and two JPEG seeds make sixteen, so over 600 rounds each comes up 37 or 38
        // times.
        std::string s = seeds[round % seeds.size()];
        // One to four bytes are overwritten. Two writes may hit the same place or store the value
        // already there, so a round can leave the file intact.
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i)
            s[rng() % s.size()] = static_cast<char>(rng());
        // About a quarter of the rounds also cut the file to between 0 and size - 1 bytes, so s
        // may end up empty.
        if (rng() % 4 == 0)
            s.resize(rng() % s.size());
        std::unique_ptr<CImageDecoder> d;
        // 'P' is the second byte of the PNG signature. The length test comes first because s may
        // hold fewer than two bytes. The choice looks at the mutated data, so a PNG hit in that
        // byte goes to the JPEG decoder and has to be refused there.
        if (s.size() > 1 && s[1] == 'P')
            d.reset(new CPNGDecoder());
        else
            d.reset(new CJPEGDecoder());
        ImageBuffer img;
        // The difference is taken after both DecodeImage and GetImageSize have run, so on a
        // refusal the two together may log just one error.
        const int errorsBefore = errors;
        const bool decoded = d->DecodeImage(s.data(), s.size(), img);
        uint32_t w = 0, h = 0;
        const bool measured = d->GetImageSize(s.data(), s.size(), &w, &h);
        if (decoded)
        {
            ++pictures;
            ASSERT_TRUE(measured) << "round " << round << ": a decoded picture has a size";
            EXPECT_EQ(img.width, w) << "round " << round;
            EXPECT_EQ(img.height, h) << "round " << round;
            ASSERT_NE(img.pixels, nullptr) << "round " << round;
            // Multiplied in 64 bits, since a product such as 65536 x 65536 would wrap to 0 in 32.
            ASSERT_GT(uint64_t(w) * h, 0u) << "round " << round;
            // Every pixel of the stated size is there (the sanitizers check the reads).
            uint32_t all = 0;
            for (size_t i = 0; i < size_t(w) * h; ++i)
                all |= img.pixels[i];
            // The volatile store gives the sum of the reads a use, so the optimizer cannot drop
            // the loop.
            volatile uint32_t read = all;
            (void)read;
        }
        else
        {
            ++refusals;
            EXPECT_EQ(img.pixels, nullptr) << "round " << round;
            EXPECT_EQ(img.width, 0u) << "round " << round;
            EXPECT_EQ(img.height, 0u) << "round " << round;
            EXPECT_EQ(errors - errorsBefore, 1) << "round " << round << ": a refusal is logged once";
        }
    }
    // The observer refers to the local counter and must be gone before this function returns.
    qv::diag::CLog::Instance().SetObserver(nullptr);
    // Both outcomes occur, so both kinds of check ran.
    EXPECT_GT(pictures, 20);
    EXPECT_GT(refusals, 50);
}

TEST(SaveJpeg, WritesRoundTripsAndCapsQuality)
{
    qvtest::TempFolder tmp;
    std::vector<uint32_t> px(32 * 16);
    // Even pixels get alpha 0x12 and odd ones 0x00 over one colour. After the round trip all are
    // expected opaque, as JPEG stores no alpha.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (i % 2 ? 0x00000000u : 0x12000000u) | 0x00336699u; // alpha varies, must not matter
    const std::string a = tmp / "a.jpg", b = tmp / "b.jpg";
    // Widens char by char, which is right for ASCII paths.
    const std::wstring wa(a.begin(), a.end()), wb(b.begin(), b.end());
    ASSERT_TRUE(SaveJPEG(wa, px.data(), 32, 16, 250));
    ASSERT_TRUE(SaveJPEG(wb, px.data(), 32, 16, 100));
    // Identical bytes prove that quality 250 was treated as 100.
    EXPECT_EQ(qvtest::TempFolder::Read(a), qvtest::TempFolder::Read(b));
    EXPECT_FALSE(std::filesystem::exists(a + ".tmp"));

    ImageBuffer img;
    ASSERT_TRUE(LoadImage(a.c_str(), img));
    EXPECT_EQ(img.width, 32u);
    for (size_t i = 0; i < px.size(); ++i)
        ExpectNear(img.pixels[i], 0xFF336699u, 2);

    // A failure leaves the old file alone and no temporary file behind.
    EXPECT_FALSE(SaveJPEG(wa, px.data(), 0, 16, 70));
    // File b still holds what a held before, so equality shows that the failed save with width 0
    // did not touch a.
    EXPECT_EQ(qvtest::TempFolder::Read(a), qvtest::TempFolder::Read(b));
    const std::string nowhere = tmp / "no/such/folder/x.jpg";
    EXPECT_FALSE(SaveJPEG(std::wstring(nowhere.begin(), nowhere.end()), px.data(), 32, 16, 70));
}

TEST(ScaleDown, AveragesBoxes)
{
    std::vector<uint32_t> src(256 * 256);
    // One pixel in each 2 x 2 box is set and three are zero, so each box averages to 255 / 4 = 63
    // (0x3F) and 4 / 4 = 1, both truncated.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x)
            src[y * 256 + x] = (x % 2 == 0 && y % 2 == 0) ? 0xFF040404u : 0x00000000u;
    // Filled with a marker so that a pixel ScaleDown fails to write is noticed.
    std::vector<uint32_t> dst(128 * 128, 0xDEADBEEF);
    ScaleDown(src.data(), 256, 256, dst.data(), 128, 128);
    for (uint32_t v : dst)
        ASSERT_EQ(v, 0x3F010101u); // (255 / 4, 4 / 4 ...)

    // 300 x 200 -> 128 x 128: 2 x 1 boxes at steps 2.34375 and 1.5625.
    std::vector<uint32_t> wide(300 * 200);
    for (uint32_t y = 0; y < 200; ++y)
        for (uint32_t x = 0; x < 300; ++x)
            wide[y * 300 + x] = (x & 0xFF) | (y & 0xFF) << 8;
    ScaleDown(wide.data(), 300, 200, dst.data(), 128, 128);
    // pixel (3, 3): columns trunc(7.03125)=7 and 8, row trunc(4.6875)=4
    EXPECT_EQ(dst[3 * 128 + 3], ((7 + 8) / 2u) | (4u << 8));

    // Nothing for a zero size; enlarging samples single pixels instead of dividing by zero.
    std::vector<uint32_t> big(512 * 4, 7);
    // With a target width of 0 the filler value 7 must survive.
    ScaleDown(src.data(), 256, 256, big.data(), 0, 4);
    EXPECT_EQ(big[0], 7u);
    // Reads src as a 2 x 2 picture. The step of 2 / 512 truncates to a box of no columns, which
    // has to count as one, so target 0 is simply src[0].
    ScaleDown(src.data(), 2, 2, big.data(), 512, 4);
    EXPECT_EQ(big[0], 0xFF040404u);
}

TEST(Pvr, MeasuresAndChecksTheContainer)
{
    qvtest::TempFolder tmp;
    // Arguments are type, width, height and payload bytes, with the tag optional. The cut at 40
    // bytes ends inside the 52-byte header that the later tests skip, and refused files are
    // expected to report zeros.
    struct Case { const char* name; std::string bytes; bool ok; uint32_t w, h; int format; } cases[] = {
        {"dxt1.pvr", fixtures::MakePvr(32, 64, 32, 64 * 32 / 2), true, 64, 32, 11},
        {"rgba.pvr", fixtures::MakePvr(18, 4, 2, 32), true, 4, 2, 2},
        {"argb.pvr", fixtures::MakePvr(5, 4, 2, 32), true, 4, 2, 1},
        {"badtag.pvr", fixtures::MakePvr(18, 4, 2, 32, "PVR?"), false, 0, 0, 0},
        {"type3.pvr", fixtures::MakePvr(3, 4, 2, 32), false, 0, 0, 0},
        {"short.pvr", fixtures::MakePvr(18, 4, 2, 32).substr(0, 40), false, 0, 0, 0},
        {"zero.pvr", fixtures::MakePvr(18, 0, 2, 32), false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const std::string path = tmp.Write(c.name, c.bytes);
        uint32_t w = 0, h = 0;
        int format = 0;
        EXPECT_EQ(GetPvrImageInfo(path.c_str(), &w, &h, &format), c.ok) << c.name;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(format, c.format);
        if (c.ok)
        {
            // Callers may pass null for results they do not want.
            EXPECT_TRUE(GetPvrImageInfo(path.c_str(), nullptr, nullptr, nullptr));
        }
    }
    EXPECT_FALSE(GetPvrImageInfo((tmp / "missing.pvr").c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetPvrImageInfo("", nullptr, nullptr, nullptr));
}

TEST(Pvr, PayloadSizes)
{
    // The sizes follow from the rows: type 25 takes half a byte per pixel, 32 * 32 / 2 = 512, yet
    // 4 x 4 still needs 32, as much as 8 x 8. Type 36 rounds 5 x 5 up to whole 4 x 4 blocks, 8 * 8
    // = 64. A payload one byte short is refused and reports 0 bytes.
    struct Case { uint8_t type; uint32_t w, h, payload; bool ok; uint32_t bytes; } cases[] = {
        {25, 32, 32, 512, true, 512}, {24, 32, 32, 256, true, 256}, {25, 4, 4, 32, true, 32},
        {32, 8, 8, 32, true, 32},     {32, 8, 8, 31, false, 0},     {36, 5, 5, 64, true, 64},
        {18, 4, 4, 64, true, 64},     {18, 4, 4, 63, false, 0},     {2, 4, 4, 32, true, 32},
        {32, 8, 8, 40, true, 32}, // a mipmap chain after the top level is not handed on
    };
    for (const Case& c : cases)
    {
        const std::string s = fixtures::MakePvr(c.type, c.w, c.h, c.payload);
        PvrInfo info;
        EXPECT_EQ(ParsePvr(reinterpret_cast<const uint8_t*>(s.data()), s.size(), true, info), c.ok)
            << int(c.type) << " " << c.payload;
        EXPECT_EQ(info.payloadBytes, c.bytes);
    }
}

TEST(Pvr, PackedFilesUnpackExactly)
{
    qvtest::TempFolder tmp;
    const std::string plain = fixtures::MakePvr(18, 16, 8, 16 * 8 * 4);
    const std::string good = tmp.Write("good.pvrlzo", fixtures::PackLzo(plain));
    uint32_t w = 0, h = 0;
    int format = 0;
    ASSERT_TRUE(GetPvrImageInfo(good.c_str(), &w, &h, &format));
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 8u);
    EXPECT_EQ(format, 2);

    std::string corrupt = fixtures::PackLzo(plain);
    // Spoils every third byte but keeps the first four and the last eight, so the damage is in the
    // packed data.
    for (size_t i = 4; i < corrupt.size() - 8; i += 3)
        corrupt[i] = static_cast<char>(0xFF);
    const std::string bad = tmp.Write("corrupt.pvrlzo", corrupt);
    EXPECT_FALSE(GetPvrImageInfo(bad.c_str(), &w, &h, &format));
    // The unpacked file has 52 + 512 = 564 bytes. Stating 100 or 565 must both fail: the stated
    // size has to match exactly, not just be large enough.
    const std::string small = tmp.Write("small.pvrlzo", fixtures::PackLzo(plain, 100)); // states too little
    EXPECT_FALSE(GetPvrImageInfo(small.c_str(), nullptr, nullptr, nullptr));
    const std::string large = tmp.Write("large.pvrlzo", fixtures::PackLzo(plain, uint32_t(plain.size() + 1)));
    EXPECT_FALSE(GetPvrImageInfo(large.c_str(), nullptr, nullptr, nullptr));
    const std::string tiny = tmp.Write("tiny.pvrlzo", "1234");
    EXPECT_FALSE(GetPvrImageInfo(tiny.c_str(), nullptr, nullptr, nullptr));
}

TEST(Pvr, SharedBufferUpTo256KiB)
{
    // The last size that fits the shared buffer and the first that does not.
    for (uint32_t total : {262144u, 262145u})
    {
        // The header takes 52 bytes, so the whole unpacked file is total bytes long. The 16 x 8
        // picture needs only 512 of them.
        const std::string plain = fixtures::MakePvr(18, 16, 8, total - 52);
        const std::string packed = fixtures::PackLzo(plain);
        // Declared inside the loop, so one result is destroyed before the next file is unpacked.
        CPvrUnpacked out;
        ASSERT_TRUE(UnpackPvrLzo(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), out));
        EXPECT_EQ(out.Size(), total);
        EXPECT_EQ(out.UsesSharedBuffer(), total == 262144u);
        EXPECT_EQ(0, std::memcmp(out.Data(), plain.data(), total));
    }
}

TEST(JpegDecoder, AHugeDeclaredSizeIsRefusedFromTheHeader)
{
    // A few bytes of progressive JPEG (start of frame, one scan header) that
    // declare a 65000 x 65000 picture: refused before libjpeg sets up for it.
    const unsigned char bytes[] = {
        0xFF, 0xD8,                                                             // start of image
        0xFF, 0xC2, 0x00, 0x11, 0x08, 0xFD, 0xE8, 0xFD, 0xE8, 0x03,             // progressive frame
        0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00,                   // three components
        0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, // scan of DC
        0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9};
    // Built with an explicit length because the data contains zero bytes.
    const std::string file(reinterpret_cast<const char*>(bytes), sizeof bytes);
    CJPEGDecoder d;
    uint32_t w = 0, h = 0;
    // Measuring still answers for this size, so the limit belongs to decoding. 65000 is 0xFDE8,
    // and 65000 x 65000 is 4225000000 pixels, which just fits 32 bits, while four bytes for each
    // would not.
    EXPECT_TRUE(d.GetImageSize(file.data(), file.size(), &w, &h));
    EXPECT_EQ(w, 65000u);
    EXPECT_EQ(h, 65000u);

    std::vector<std::string> errors;
    qv::diag::CLog::Instance().SetObserver([&](const char*, int level, const std::string& message) {
        if (level >= qv::diag::LogError)
            errors.push_back(message);
    });
    ImageBuffer img;
    const bool decoded = DecodeJpeg(file, img);
    // Detached before the checks, because a failing ASSERT returns at once and the observer refers
    // to the local list.
    qv::diag::CLog::Instance().SetObserver(nullptr);
    EXPECT_FALSE(decoded);
    EXPECT_EQ(img.pixels, nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "JPEG decoding failed: picture size 65000x65000 out of range");
}

// The decoder hands back the top level's bytes; making a surface of them is the
// texture manager's business.
TEST(Pvr, PixelsOfPlainAndPackedFiles)
{
    qvtest::TempFolder tmp;
    const std::string plain = fixtures::MakePvr(18, 16, 8, 16 * 8 * 4);
    const std::string top = plain.substr(52, 16 * 8 * 4);
    for (const std::string& path : {tmp.Write("p.pvr", plain), tmp.Write("p.pvrlzo", fixtures::PackLzo(plain))})
    {
        CPvrPixels pvr;
        ASSERT_TRUE(pvr.Load(path.c_str())) << path;
        EXPECT_EQ(pvr.Info().width, 16u);
        EXPECT_EQ(pvr.Info().height, 8u);
        EXPECT_EQ(pvr.Info().surfaceFormat, 2);
        // Fatal, since the next line reads top.size() bytes from the payload pointer.
        ASSERT_EQ(pvr.Info().payloadBytes, top.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pvr.Info().payload), top.size()), top) << path;
    }

    std::vector<std::string> lines;
    // Collects messages of every level, so the count below also shows that nothing else was
    // logged.
    qv::diag::CLog::Instance().SetObserver(
        [&lines](const char*, int, const std::string& message) { lines.push_back(message); });
    // The header promises more pixels than the file holds.
    const std::string cut = tmp.Write("cut.pvr", plain.substr(0, plain.size() - 1));
    CPvrPixels refused;
    EXPECT_FALSE(refused.Load(cut.c_str()));
    EXPECT_TRUE(refused.LoadHeader(cut.c_str())) << "the header alone is sound";
    CPvrPixels missing;
    EXPECT_FALSE(missing.Load((tmp / "missing.pvr").c_str()));
    qv::diag::CLog::Instance().SetObserver(nullptr);
    // Three calls ran under the observer and only the refused payload may log: reading the header
    // alone and a missing file stay silent.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cut.pvr\" refused"), std::string::npos) << lines[0];
}
