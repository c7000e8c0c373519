#include "support/sound/SoundTestEnv.h"

#include "qv/sound/SoundDeclarations.h"

#include <cstring>

using namespace soundtest;
using qv::core::CSoundDeclarations;

class Declarations : public SoundEnv
{
};

TEST_F(Declarations, XmlRecordsGroupsAndDefaults)
{
    WriteXml("<sound_group flags=\"stream load_on_demand\">\n"
             "  <sound id=\"a\" file=\"Sounds\\Short.WAV\" volume=\"75.5\" balance=\"-0.25\" priority=\"4\""
             " repeat=\"-1\" max_concurrent_sound_play=\"3\" concurrent_sound_play_delay=\"100\" speed=\"1.5\""
             " group_template=\"fx\" flags=\"0\"/>\n"
             "  <sound id=\"b\" file=\"x.wav\" volume=\"oops\"/>\n"
             "  <sound_group><sound id=\"inner\"/></sound_group>\n"
             "</sound_group>\n"
             "<sound id=\"c\" file=\"y.wav\" priority=\"4294967295\"/>\n");
    CSoundDeclarations d;
    ASSERT_TRUE(d.Load());
    ASSERT_EQ(d.GetCount(), 4u);
    EXPECT_EQ(d.GetSize(), 8u + 4u * 352u);
    EXPECT_EQ(std::memcmp(d.GetData(), "SNDS", 4), 0);
    auto a = d.GetRecord(0);
    EXPECT_STREQ(a.File.c_str(), "sounds/short.wav");
    EXPECT_STREQ(a.Id.c_str(), "a");
    EXPECT_STREQ(a.Group.c_str(), "fx");
    EXPECT_NE(a.Id.hash(), 0) << "XML-built texts carry their hash";
    EXPECT_FLOAT_EQ(a.Volume, 75.5f);
    EXPECT_FLOAT_EQ(a.Balance, -0.25f);
    EXPECT_EQ(a.Priority, 4);
    EXPECT_EQ(a.Repeat, -1);
    EXPECT_EQ(a.MaxConcurrent, 3);
    EXPECT_EQ(a.Flags, 1);
    EXPECT_FLOAT_EQ(a.ConcurrentDelay, 100.0f);
    EXPECT_FLOAT_EQ(a.Speed, 1.5f);
    auto b = d.GetRecord(1);
    EXPECT_EQ(b.Volume, 0.0f) << "not a number reads as missing";
    EXPECT_EQ(b.Flags, 1);
    EXPECT_EQ(d.GetRecord(2).Flags, 0) << "an inner group starts without flags";
    EXPECT_EQ(d.GetRecord(3).Flags, 0) << "outside any group";
    EXPECT_EQ(d.GetRecord(3).Priority, -1);
}

TEST_F(Declarations, CacheGivesIdenticalRecordsAndIsValidated)
{
    WriteXml("<sound_group flags=\"load_on_demand\"><sound id=\"a\" file=\"a.wav\" volume=\"10\"/></sound_group>"
             "<sound id=\"b\" file=\"b.ogg\" speed=\"2\" max_concurrent_sound_play=\"1\"/>");
    CSoundDeclarations fromXml;
    ASSERT_TRUE(fromXml.Load());
    ASSERT_TRUE(fromXml.SaveBinaryCache());
    CSoundDeclarations fromCache;
    ASSERT_TRUE(fromCache.Load());
    EXPECT_FALSE(fromCache.SaveBinaryCache()) << "the buffer came from the cache";
    ASSERT_EQ(fromCache.GetSize(), fromXml.GetSize());
    EXPECT_EQ(std::memcmp(fromCache.GetData(), fromXml.GetData(), fromXml.GetSize()), 0);

    // The cache wins over the XML when it is valid.
    WriteXml("");
    CSoundDeclarations again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetCount(), 2u);

    // Damaged caches fall back to the XML: wrong magic, cut short, overlong text.
    std::vector<unsigned char> good(static_cast<const unsigned char*>(fromXml.GetData()),
                                    static_cast<const unsigned char*>(fromXml.GetData()) + fromXml.GetSize());
    std::vector<std::vector<unsigned char>> broken(3, good);
    broken[0][0] = 'X';
    broken[1].resize(good.size() - 10);
    broken[2][8 + 128] = 200; // id length past its capacity
    for (const auto& bytes : broken)
    {
        WriteFile("properties/sounds.bindump", bytes);
        CSoundDeclarations d;
        ASSERT_TRUE(d.Load());
        EXPECT_EQ(d.GetCount(), 0u) << "read the (now empty) XML instead";
        EXPECT_EQ(d.GetSize(), 8u);
    }
}

TEST_F(Declarations, LongValuesAreCutAtCapacity)
{
    std::string id(200, 'i');
    WriteXml("<sound id=\"" + id + "\" file=\"" + std::string(300, 'f') + "\"/>");
    CSoundDeclarations d;
    ASSERT_TRUE(d.Load());
    auto r = d.GetRecord(0);
    EXPECT_EQ(r.Id.length(), 87u);
    EXPECT_EQ(r.File.length(), 119u);
}
