// Data sources and the player's exception.
#include <gtest/gtest.h>

#include <memory>

#include "qv/misc/videoplayer/TheoraDataSource.h"
#include "qv/misc/videoplayer/TheoraException.h"
#include "support/TempFolder.h"

// The report shortens the path to what follows "/src/". A path without that folder, such as one
// starting with "Source/", is kept whole. The second argument turns up in neither text.
TEST(TheoraException, FileAfterASrcFolderAndLine)
{
    _TheoraGenericException e("Can't open video file: x", "ignored", "/home/build/src/player/TheoraDataSource.cpp", 30);
    EXPECT_EQ(e.FormatReport(), "[player/TheoraDataSource.cpp:30] - Can't open video file: x");
    EXPECT_EQ(e.GetMessageText(), "Can't open video file: x");
    _TheoraGenericException plain("text", "", "Source/qv/misc/videoplayer/TheoraVideoClip", 611);
    EXPECT_EQ(plain.FormatReport(), "[Source/qv/misc/videoplayer/TheoraVideoClip:611] - text");
    // Without a file name the whole bracket is left out, and the line number 5 with it.
    _TheoraGenericException noFile("only text", "", "", 5);
    EXPECT_EQ(noFile.FormatReport(), "only text");
}

TEST(TheoraDataSource, MissingFilesThrowWithTheirLines)
{
    struct Case
    {
        // The line is part of the expected report, so a different number in either constructor's
        // exception fails the test.
        int line;
        std::function<void()> make;
    } cases[] = {
        {30, [] { TheoraFileDataSource s("/nonexistent/clip.ogv"); }},
        {68, [] { TheoraMemoryFileDataSource s("/nonexistent/clip.ogv"); }},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.make();
            // Reached only when the constructor did not throw. The failure is recorded and the
            // next case still runs.
            ADD_FAILURE() << "no exception";
        }
        catch (const _TheoraGenericException& e)
        {
            EXPECT_EQ(e.FormatReport(), "[Source/qv/misc/videoplayer/TheoraDataSource:" + std::to_string(c.line) +
                                            "] - Can't open video file: /nonexistent/clip.ogv");
        }
    }
}

TEST(TheoraDataSource, FileAndMemorySourcesReadTheSameBytes)
{
    qvtest::TempFolder tmp;
    const std::string path = tmp.Write("d.bin", "0123456789");
    // Both kinds are used through the base class and must meet the same expectations. Their order
    // matters for the Describe checks at the end.
    std::unique_ptr<TheoraDataSource> sources[] = {std::make_unique<TheoraFileDataSource>(path),
                                                   std::make_unique<TheoraMemoryFileDataSource>(path)};
    for (auto& s : sources)
    {
        char buf[8] = {};
        EXPECT_EQ(s->GetByteSize(), 10u);
        EXPECT_EQ(s->ReadBytes(buf, 4), 4);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_EQ(s->GetOffset(), 4u);
        // From offset 8 only 2 of the 10 bytes are left, so a read of 8 returns 2, and the next
        // one returns 0.
        s->SeekTo(8);
        EXPECT_EQ(s->ReadBytes(buf, 8), 2);
        EXPECT_EQ(std::string(buf, 2), "89");
        EXPECT_EQ(s->ReadBytes(buf, 8), 0);
    }
    EXPECT_EQ(sources[0]->Describe(), path);
    EXPECT_EQ(sources[1]->Describe(), "MEM:" + path);
}
