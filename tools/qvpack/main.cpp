// qvpack <folder> <out.pack>: packs every file below a folder into a game
// archive. Language copies are files below "<folder>/!langs/<language>/".
#include <cstdio>
#include <string>

#include "qv/misc/GamePackWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: qvpack <folder> <out.pack>\n");
        return 2;
    }
    qv::misc::CGamePackWriter writer;
    std::string error;
    if (!writer.AddFolder(argv[1], &error, argv[2]))
    {
        std::fprintf(stderr, "qvpack: %s\n", error.c_str());
        return 1;
    }
    if (!writer.Write(argv[2], &error))
    {
        std::fprintf(stderr, "qvpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("qvpack: %zu files written to %s\n", writer.GetFileCount(), argv[2]);
    return 0;
}
