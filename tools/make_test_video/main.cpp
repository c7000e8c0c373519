// make_test_video <folder>: writes the small videos the video tests use, for
// looking at them by hand: plain.ogv (10 grey frames at 10 fps), sound.ogv
// (the same with a Vorbis stream), colour.ogv + alpha.ogv (a translucent
// pair), stacked.ogv (colour over alpha in one picture), truncated.ogv.
#include "TestVideoWriter.h"

#include <cstdio>
#include <string>

namespace {

bool Save(const std::string& folder, const char* name, const std::string& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || bytes.empty())
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_test_video <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    using namespace qvtestvideo;
    VideoOptions plain;
    VideoOptions sound;
    sound.WithSound = true;
    VideoOptions alpha;
    alpha.Picture = HalfAlphaPicture();
    VideoOptions stacked;
    stacked.Height = 64;
    stacked.Picture = StackedPicture(32);
    bool ok = Save(folder, "plain.ogv", MakeTheoraOgg(plain));
    ok = Save(folder, "sound.ogv", MakeTheoraOgg(sound)) && ok;
    ok = Save(folder, "colour.ogv", MakeTheoraOgg(plain)) && ok;
    ok = Save(folder, "alpha.ogv", MakeTheoraOgg(alpha)) && ok;
    ok = Save(folder, "stacked.ogv", MakeTheoraOgg(stacked)) && ok;
    ok = Save(folder, "truncated.ogv", MakeTruncatedOgg(600)) && ok;
    return ok ? 0 : 1;
}
