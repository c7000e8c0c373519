/*
 * Turns small XML declaration files into the flat sound table and checks it both as records and as
 * raw bytes: an 8-byte head followed by 352-byte records. The table can be saved as a binary
 * cache, which a later Load prefers to the XML as long as it passes validation. The tests
 * therefore write their files first, load a fresh CSoundDeclarations and then compare, and the
 * order in which XML and cache are written decides which of the two is read.
 */
#include "support/sound/SoundTestEnv.h"

#include "qv/diag/Log.h"
#include "qv/sound/SoundDeclarations.h"

#include <cstring>
#include <string>
#include <vector>

using namespace soundtest;
using qv::core::CSoundDeclarations;

class Declarations : public SoundEnv
{
};

TEST_F(Declarations, XmlRecordsGroupsAndDefaults)
{
    // Sound a sets its attributes to distinct values, b has a malformed number, inner sits in a
    // nested group and c lies outside the groups, so the four records show what is inherited and
    // what is defaulted.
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
    // The path is normalised on loading: capitals become small letters and the backslash a forward
    // slash.
    EXPECT_STREQ(a.File.c_str(), "sounds/short.wav");
    EXPECT_STREQ(a.Id.c_str(), "a");
    EXPECT_STREQ(a.Group.c_str(), "fx");
    EXPECT_NE(a.Id.hash(), 0) << "XML-built texts carry their hash";
    EXPECT_FLOAT_EQ(a.Volume, 75.5f);
    EXPECT_FLOAT_EQ(a.Balance, -0.25f);
    EXPECT_EQ(a.Priority, 4);
    EXPECT_EQ(a.Repeat, -1);
    EXPECT_EQ(a.MaxConcurrent, 3);
    // The sound's own flags="0" does not count; the value comes from the enclosing group, so b
    // gets the same 1 without the attribute.
    EXPECT_EQ(a.Flags, 1);
    EXPECT_FLOAT_EQ(a.ConcurrentDelay, 100.0f);
    EXPECT_FLOAT_EQ(a.Speed, 1.5f);
    auto b = d.GetRecord(1);
    EXPECT_EQ(b.Volume, 0.0f) << "not a number reads as missing";
    EXPECT_EQ(b.Flags, 1);
    EXPECT_EQ(d.GetRecord(2).Flags, 0) << "an inner group starts without flags";
    EXPECT_EQ(d.GetRecord(3).Flags, 0) << "outside any group";
    // 4294967295 is 2^32 - 1, whose 32 bits read as a signed number give -1.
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
    // The good buffer has 8 + 2 * 352 = 712 bytes. The second copy is cut to 702, which no longer
    // holds two whole records.
    std::vector<std::vector<unsigned char>> broken(3, good);
    broken[0][0] = 'X';
    broken[1].resize(good.size() - 10);
    // 8 skips the head and 128 leads to the id field of record 0, which starts with its length.
    // 200 is more than the 88 bytes the field has for text.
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
    // The terminating zero takes one byte of the capacity, so 88 leaves 87 characters for the id
    // and 120 leaves 119 for the file.
    EXPECT_EQ(r.Id.length(), 87u);
    EXPECT_EQ(r.File.length(), 119u);
}

TEST_F(Declarations, RecordsHoldOnlyZerosAfterTheirTexts)
{
    // A repeated attribute leaves a shorter text over a longer one.
    WriteXml("<sound id=\"first_long_identifier\" id=\"a\" file=\"sounds/a_very_long_name.wav\" file=\"b.wav\""
             " group_template=\"music\"/>\n"
             "<sound id=\"c\"/>\n");
    CSoundDeclarations d;
    ASSERT_TRUE(d.Load());
    ASSERT_EQ(d.GetCount(), 2u);
    EXPECT_STREQ(d.GetRecord(0).Id.c_str(), "a");
    const unsigned char* bytes = static_cast<const unsigned char*>(d.GetData());
    // Offset counts from the start of the record; Capacity is the text's room including its
    // terminating zero.
    struct Field
    {
        size_t Offset, Capacity;
    };
    for (uint32_t i = 0; i < d.GetCount(); ++i)
        for (const Field f : {Field{0, 120}, Field{128, 88}, Field{224, 88}})
        {
            // A text follows 8 bytes of field header, so the three fields join without gaps: 0 + 8
            // + 120 = 128, 128 + 8 + 88 = 224, and the last ends at 320. In record 1 the file and
            // group are absent, so their whole capacity must be zero.
            const unsigned char* text = bytes + 8 + i * 352 + f.Offset + 8;
            const size_t length = std::strlen(reinterpret_cast<const char*>(text));
            for (size_t b = length; b < f.Capacity; ++b)
                ASSERT_EQ(text[b], 0) << "record " << i << ", field at " << f.Offset << ", byte " << b;
        }
    // So the same declarations always give the same cache.
    CSoundDeclarations again;
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.GetSize(), d.GetSize());
    EXPECT_EQ(std::memcmp(again.GetData(), d.GetData(), d.GetSize()), 0);
}

TEST_F(Declarations, ABrokenXmlIsLoggedAndKeepsWhatWasDeclaredBeforeTheFault)
{
    struct Case
    {
        const char* Text;
        uint32_t Count;
        const char* Problem;
    };
    // The first text breaks off inside b's file name, so b is dropped and a stays. The second has
    // a stray closing tag after a complete sound.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><sounds><sound id=\"a\" file=\"a.wav\"/><sound id=\"b\" file=\"b.wav", 1,
         "is damaged (truncated): only the 1 sounds"},
        {"<?xml version=\"1.0\"?><sounds><sound id=\"a\"/></sound></sounds>", 1, "is damaged ("},
        {"<sounds><sound id=\"a\" file=\"a.wav\"/></sounds>", 0, "is damaged"}, // no XML head
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Text);
        const std::string text = c.Text;
        // WriteXml takes bare elements in the other tests; here the file is written directly,
        // because its head and its faults are part of the case.
        WriteFile("properties/sounds.xml", std::vector<unsigned char>(text.begin(), text.end()));
        std::vector<std::string> errors;
        qv::diag::CLog::Instance().SetObserver([&](const char* channel, int level, const std::string& message) {
            if (level >= qv::diag::LogError)
                errors.push_back(std::string(channel) + ": " + message);
        });
        CSoundDeclarations d;
        const bool loaded = d.Load();
        // The observer refers to the local errors, so it is removed before an assertion can leave
        // the test.
        qv::diag::CLog::Instance().SetObserver(nullptr);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(d.GetCount(), c.Count);
        // One fault gives one message, and the checks below index errors[0], so this has to be an
        // ASSERT.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].find("sound: properties/sounds.xml "), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.Problem), std::string::npos) << errors[0];
    }
}
