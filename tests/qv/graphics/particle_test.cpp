// Particle library (XML, folder of files, validated cache) and particle
// systems driven step by step with the shared deterministic generator; one
// burst drawn on real GL and compared with a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GLContext.h"
#include "qv/core/TimeManager.h"
#include "qv/diag/Log.h"
#include "qv/graphics/FontTextureHook.h"
#include "qv/graphics/ParticleLibrary.h"
#include "qv/graphics/ParticleSystem.h"
#include "qv/graphics/Renderer.h"
#include "qv/graphics/Surface.h"
#include "qv/graphics/Texture.h"
#include "qv/graphics/opengl/OpenGLRenderDevice.h"
#include "qv/misc/GamePack.h"
#include "support/GoldenPng.h"
#include "support/TempFolder.h"

using namespace qv::graphics;
using qv::graphics::test::CSdlTestHost;

namespace {

// One record per rule under test. The root carries an id and an emission too, and neither may
// become a record or a default. Flags 2048 marks systems that keep emitting, 4096 a single burst,
// and the trail's 10240 is 8192 + 2048. The numbers are picked for easy sums: rain emits 10 per
// second for 2000 ms lives, burst 20 at once for 300 ms.
const char kParticleLibrary[] =
    "<?xml version=\"1.0\"?>\n"
    "<particles id=\"ignored\" emission=\"99\">\n"
    "  <particle id=\"plain\" emission=\"5\"/>\n"
    "  <particle id=\"colours\" start_color=\"-16777216\" mid_color=\"16711680\" end_color=\"4278190080\"\n"
    "            spin=\"1 2 3\" pos=\"10 20\" emiter_size=\"5\" flags=\"2048\" tex_id=\"spark\"/>\n"
    "  <particle id=\"rain\" emission=\"10\" flags=\"2048\" life_time_min=\"2000\" life_time_max=\"2000\"\n"
    "            max_life_particles=\"100\" start_speed_min=\"50\" start_speed_max=\"50\"/>\n"
    "  <particle id=\"burst\" emission=\"20\" flags=\"4096\" life_time_min=\"300\" life_time_max=\"300\"\n"
    "            max_life_particles=\"100\" start_speed_min=\"100\" start_speed_max=\"200\" spread=\"6.29\"\n"
    "            size=\"1 1 1 0 0\" mid_color=\"-1\"/>\n"
    "  <particle id=\"short\" emission=\"10\" system_life_time=\"500\" life_time_min=\"100\" life_time_max=\"100\"\n"
    "            max_life_particles=\"100\"/>\n"
    "  <particle id=\"cap300\" emission=\"100\" flags=\"2048\" life_time_max=\"2000\" max_life_particles=\"1000\"/>\n"
    "  <particle id=\"cap50\" emission=\"100\" flags=\"2048\" life_time_max=\"2000\" max_life_particles=\"50\"/>\n"
    "  <particle id=\"trail\" emission=\"10\" flags=\"10240\" life_time_min=\"5000\" life_time_max=\"5000\"\n"
    "            max_life_particles=\"100\" start_speed_min=\"10\" start_speed_max=\"10\"/>\n"
    "  <particle id=\"old\" emission=\"1\" flags=\"2048\" life_time_min=\"65500\" life_time_max=\"70000\"\n"
    "            max_life_particles=\"10\"/>\n"
    "</particles>\n";

// Gives a test its own empty working folder, a record of the log and a freshly seeded generator,
// so relative paths such as properties/particle.xml resolve inside the temporary folder and random
// values don't depend on which tests ran before.
struct Particles : ::testing::Test
{
    Particles() : cwd(tmp.Path())
    {
        qv::misc::CGamePack::Reopen(nullptr);
        // The observer captures this, while the log is a singleton that outlives the fixture. The
        // destructor therefore has to remove it before lines is destroyed.
        qv::diag::CLog::Instance().SetObserver([this](const char* channel, int, const std::string& text) {
            lines.push_back(std::string(channel) + "|" + text);
        });
        SeedParticleRandom();
    }
    ~Particles() override
    {
        qv::diag::CLog::Instance().SetObserver({});
        qv::misc::CGamePack::Reopen(nullptr);
    }
    bool Logged(const std::string& what) const
    {
        for (const auto& l : lines)
            if (l.find(what) != std::string::npos)
                return true;
        return false;
    }
    std::unique_ptr<CParticleSystem> System(const char* id)
    {
        auto s = std::make_unique<CParticleSystem>(qv::core::CTimeManager::Instance().AttachTimer());
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do. After a failed load the caller still gets a system, only
        // without the description it asked for.
        EXPECT_TRUE(s->LoadById(qv::StringA88(id))) << id;
        return s;
    }

    // Must stay above cwd: members are built in declaration order and cwd takes its path from tmp.
    // Destruction runs the other way, so cwd goes before the folder does.
    qvtest::TempFolder tmp;
    qvtest::ScopedWorkingDirectory cwd;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(Particles, SharedGeneratorIsTheExactSequence)
{
    SeedParticleRandom(7);
    uint32_t state = 7;
    for (int i = 0; i < 1000; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, and that wrap is part of the sequence. Bits 16 to
        // 30 become the value, so results run from 0 to 1 with both ends possible. The comparison
        // is exact because golden pictures and expected positions depend on the very same floats.
        state *= 16807u;
        ASSERT_EQ(ParticleRandom(), float((state >> 16) & 0x7FFF) / 32767.0f) << i;
    }
    SeedParticleRandom(7);
    // 117649 >> 16 is 1, since 65536 fits once, hence 1 / 32767.
    EXPECT_FLOAT_EQ(ParticleRandom(), 1.0f / 32767.0f); // 7 x 16807 = 117649
}

TEST_F(Particles, LibraryFromXmlWithDefaultsAndValueSyntax)
{
    tmp.Write("properties/particle.xml", kParticleLibrary);
    CParticleLibrary lib;
    ASSERT_TRUE(lib.Load());
    // Nine child elements; the root's own attributes add none.
    EXPECT_EQ(lib.GetCount(), 9u);
    EXPECT_EQ(lib.Find(qv::StringA88("ignored")), nullptr);
    const ParticleDescription* plain = lib.Find(qv::StringA88("plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->Emission, 5.0f);
    EXPECT_FLOAT_EQ(plain->Reserved, 0.0001f);
    // A default of 0 gives the system a capacity of 0, so a description that leaves this out shows
    // no particles.
    EXPECT_EQ(plain->MaxLifeParticles, 0);
    EXPECT_EQ(plain->StartColor.Alpha, 255);
    EXPECT_EQ(plain->BaseVarColor.Red, 255);
    EXPECT_NE(plain->Id.hash(), 0);

    const ParticleDescription* c = lib.Find(qv::StringA88("colours"));
    ASSERT_NE(c, nullptr);
    // Colours are packed with alpha in the top byte, then red. -16777216 is 0xFF000000: opaque
    // black. 16711680 is 0x00FF0000: full red with alpha 0. 4278190080 is the first value again,
    // written unsigned and too large for a signed 32-bit parse.
    EXPECT_EQ(c->StartColor.Red, 0);
    EXPECT_EQ(c->StartColor.Alpha, 255);
    EXPECT_EQ(c->MidColor.Red, 255);
    EXPECT_EQ(c->MidColor.Alpha, 0);
    EXPECT_EQ(c->EndColor.Alpha, 255); // unsigned text keeps its alpha
    EXPECT_FLOAT_EQ(c->Spin[2], 3.0f);
    // Three numbers for four slots: the fourth keeps its default of 0.
    EXPECT_FLOAT_EQ(c->Spin[3], 0.0f);
    EXPECT_FLOAT_EQ(c->PosY, 20.0f);
    EXPECT_FLOAT_EQ(c->EmiterWidth, 5.0f); // one number: the second stays
    EXPECT_FLOAT_EQ(c->EmiterHeight, 0.0f);
    EXPECT_EQ(c->Flags, 2048);
    EXPECT_STREQ(c->TexId.c_str(), "spark");
    // Text bytes after a terminator are zero in records built from XML.
    EXPECT_EQ(c->TexId.c_str()[6], 0);
    // Index 87 is the last of the text's 88 bytes, so together with index 6 this looks at both
    // ends of the tail behind the five letters and their terminator.
    EXPECT_EQ(c->TexId.c_str()[87], 0);
}

TEST_F(Particles, ValuesThatAreNoFiniteNumberKeepTheDefaultWithALine)
{
    // Each attribute breaks in its own way: 1e39 is finite as a double but beyond the float range,
    // 12abc and 3x have trailing letters, 99999999999 does not fit 32 bits, and 4294967296 is
    // 2^32, one past the largest colour. 4294967295 is that largest colour and must be accepted.
    tmp.Write("properties/particle.xml",
              "<?xml version=\"1.0\"?>\n<particles>\n"
              "  <particle id=\"bad\" emission=\"inf\" spread=\"nan\" life_time_max=\"1e39\" grav_min=\"12abc\"\n"
              "            start_speed_min=\" 7.5 \" flags=\"99999999999\" max_life_particles=\"3x\"\n"
              "            size=\"1 2 nan 4 5\" pos=\"3 -inf\" start_color=\"4294967296\" mid_color=\"4294967295\"/>\n"
              "</particles>\n");
    CParticleLibrary lib;
    ASSERT_TRUE(lib.Load());
    const ParticleDescription* d = lib.Find(qv::StringA88("bad"));
    ASSERT_NE(d, nullptr);
    const ParticleDescription def = ParticleDescription::Defaults();
    EXPECT_EQ(d->Emission, def.Emission);
    EXPECT_EQ(d->Spread, def.Spread);
    EXPECT_EQ(d->LifeTimeMax, def.LifeTimeMax);
    EXPECT_EQ(d->GravMin, def.GravMin);
    EXPECT_FLOAT_EQ(d->StartSpeedMin, 7.5f) << "blanks around a number are fine";
    EXPECT_EQ(d->Flags, def.Flags);
    EXPECT_EQ(d->MaxLifeParticles, def.MaxLifeParticles);
    // Lists stop at the first number that is not finite.
    EXPECT_FLOAT_EQ(d->Size[1], 2.0f);
    // Size gets 1 and 2, then stops at nan; the valid 4 and 5 behind it don't restart the list.
    EXPECT_EQ(d->Size[2], def.Size[2]);
    EXPECT_FLOAT_EQ(d->PosX, 3.0f);
    EXPECT_EQ(d->PosY, def.PosY);
    EXPECT_EQ(d->StartColor.Alpha, def.StartColor.Alpha);
    EXPECT_EQ(d->MidColor.Alpha, 255);
    for (const char* what : {"\"emission\": \"inf\"", "\"spread\": \"nan\"", "\"life_time_max\"", "\"grav_min\"",
                             "\"flags\"", "\"max_life_particles\"", "\"size\"", "\"pos\"", "\"start_color\""})
        EXPECT_TRUE(Logged(what)) << what;
    // The counterpart of the loop above: an accepted value must leave no line, or the log would be
    // useless for finding bad ones.
    EXPECT_FALSE(Logged("\"mid_color\""));
}

TEST_F(Particles, FolderOfFilesIsSortedById)
{
    // By file name the ids would come out as c, a, b, so only a sort by id gives a, b, c. The .bak
    // file checks that the extension has to be the last one.
    tmp.Write("properties/particles/1.xml", "<?xml version=\"1.0\"?><particle id=\"c\"/>");
    tmp.Write("properties/particles/2.xml", "<?xml version=\"1.0\"?><particle id=\"a\"/>");
    tmp.Write("properties/particles/3.xml", "<?xml version=\"1.0\"?><particle id=\"b\"/>");
    tmp.Write("properties/particles/3.xml.bak", "<?xml version=\"1.0\"?><particle id=\"z\"/>");
    CParticleLibrary lib;
    ASSERT_TRUE(lib.Load());
    ASSERT_EQ(lib.GetCount(), 3u);
    const ParticleDescription* a = lib.Find(qv::StringA88("a"));
    ASSERT_NE(a, nullptr);
    // Find returns a pointer into one contiguous sorted array, which is why indexing past the
    // found record reaches its neighbours.
    EXPECT_STREQ(a[1].Id.c_str(), "b");
    EXPECT_STREQ(a[2].Id.c_str(), "c");
    EXPECT_EQ(lib.Find(qv::StringA88("z")), nullptr);
}

TEST_F(Particles, NothingToLoadIsAFailure)
{
    CParticleLibrary lib;
    EXPECT_FALSE(lib.Load());
    EXPECT_EQ(lib.GetCount(), 0u);
    EXPECT_EQ(lib.Find(qv::StringA88("a")), nullptr);
    EXPECT_TRUE(Logged("particle|no particle descriptions"));
}

TEST_F(Particles, CacheIsUsedInPlaceAndABadOneFallsBackToTheXml)
{
    tmp.Write("properties/particle.xml", kParticleLibrary);
    std::string cache;
    {
        CParticleLibrary lib;
        ASSERT_TRUE(lib.Load());
        EXPECT_TRUE(lib.SaveBindump());
        cache = qvtest::TempFolder::Read(tmp / "properties/particles.bindump");
        // An 8-byte header followed by 384 bytes per record: 8 + 384 x 9 = 3464. Changing the
        // record's size breaks this number and existing caches with it.
        ASSERT_EQ(cache.size(), 8u + 384u * 9u);
    }
    // Ids with no stored hash: lookups must not write into the read-only mapping.
    for (uint32_t i = 0; i < 9; ++i)
        cache[8 + 384 * i + 4] = cache[8 + 384 * i + 5] = 0;
    // The ten extra bytes leave 3466 after the header, and 3466 / 384 still rounds down to 9,
    // matching the stored count.
    tmp.Write("properties/particles.bindump", cache + std::string(10, '\0')); // size rounds down: accepted
    // With the XML gone, the load below can succeed only through the cache.
    std::remove((tmp / "properties/particle.xml").c_str());
    {
        // The inner block ends this library, and with it the mapping, before the same file is
        // written again further down.
        CParticleLibrary lib;
        ASSERT_TRUE(lib.Load());
        EXPECT_FALSE(lib.SaveBindump()); // not built from XML
        const ParticleDescription* r = lib.Find(qv::StringA88("rain"));
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->Emission, 10.0f);
    }
    // A count that does not match the size: reported, and the XML is read.
    tmp.Write("properties/particle.xml", "<?xml version=\"1.0\"?><particle id=\"fresh\"/>");
    std::string bad = cache;
    // Byte 4 is the low byte of the header's count: it now claims 11 records where the data holds
    // 9.
    bad[4] = 11;
    tmp.Write("properties/particles.bindump", bad);
    // Drops what the earlier loads logged, so the message checked below must come from this one.
    lines.clear();
    CParticleLibrary lib;
    ASSERT_TRUE(lib.Load());
    EXPECT_TRUE(Logged("has wrong format version or is corrupted."));
    EXPECT_EQ(lib.GetCount(), 1u);
    EXPECT_NE(lib.Find(qv::StringA88("fresh")), nullptr);
    // An id without terminator inside its 88 bytes is refused too.
    std::string unterminated = cache;
    // The text starts 8 bytes into the record, behind length and hash. The length is set to 87,
    // the longest that leaves room for a terminator, so the length alone looks valid and the
    // refusal has to come from the text.
    std::memset(&unterminated[8 + 8], 'x', 88);
    unterminated[8] = 87;
    EXPECT_FALSE(CParticleLibrary::ValidateBlock(unterminated.data(), unterminated.size()));
}

// Loads the shared library anew for each test. The base constructor has already switched to the
// temporary folder, so the file written here is the one Load finds, and System and LoadById then
// look ids up in that instance.
struct ParticleSystems : Particles
{
    ParticleSystems()
    {
        tmp.Write("properties/particle.xml", kParticleLibrary);
        EXPECT_TRUE(CParticleLibrary::Instance().Load());
    }
};

TEST_F(ParticleSystems, EmissionAccumulatesAcrossSteps)
{
    auto s = System("rain");
    EXPECT_EQ(s->GetCapacity(), 30); // 1.5 x 2000 / 1000 x 10
    // 10 per second x 0.25 s = 2.5: two are emitted and 0.5 is carried. The next step makes it
    // 3.0, so three more appear and the total is 5.
    s->Tick(250);
    EXPECT_EQ(s->GetLifeParticlesCount(), 2u);
    s->Tick(250);
    EXPECT_EQ(s->GetLifeParticlesCount(), 5u);
    // Stop emitting clears the accumulator at once.
    s->SetFlags(s->GetFlags() | CParticleSystem::FlagStopEmit);
    s->Tick(250);
    EXPECT_EQ(s->GetLifeParticlesCount(), 5u);
    s->SetFlags(s->GetFlags() & ~CParticleSystem::FlagStopEmit);
    // Only 0.5 is due here. Had the stopped step banked its 2.5, the sum would be 3 and three
    // particles would appear at once.
    s->Tick(50);
    EXPECT_EQ(s->GetLifeParticlesCount(), 5u);
}

// For a burst, emission is a number of particles and not a rate: all 20 come with the first step
// whatever its length, and later steps add none until Reset arms it again.
TEST_F(ParticleSystems, BurstEmitsOncePerArming)
{
    auto s = System("burst");
    s->Tick(16);
    EXPECT_EQ(s->GetLifeParticlesCount(), 20u);
    s->Tick(16);
    EXPECT_EQ(s->GetLifeParticlesCount(), 20u);
    EXPECT_FALSE(s->IsDead());
    // The particles are now 316 ms old, past their 300. IsDead needs both conditions: the burst
    // has been spent and nothing is alive.
    s->Tick(300);
    EXPECT_EQ(s->GetLifeParticlesCount(), 0u);
    EXPECT_TRUE(s->IsDead());
    EXPECT_TRUE(s->GetParticles().empty());
    s->Reset();
    s->Tick(1);
    EXPECT_EQ(s->GetLifeParticlesCount(), 20u);
}

TEST_F(ParticleSystems, NonContinuousSystemStopsAtItsLifeTime)
{
    auto s = System("short");
    EXPECT_EQ(s->GetCapacity(), 1); // 1.5 x min(500, 100) / 1000 x 10
    for (int i = 0; i < 4; ++i)
        s->Tick(100);
    // The particle alive here came in the third step and is 100 ms old, exactly its life, so the
    // fifth step takes it to 200 and removes it.
    EXPECT_EQ(s->GetLifeParticlesCount(), 1u);
    s->Tick(100); // elapsed reaches 500: the old particle dies, no new one
    EXPECT_EQ(s->GetLifeParticlesCount(), 0u);
    EXPECT_FALSE(s->IsDead()); // not past the life time yet
    // The system ends strictly after its life time: at 500 it is not dead, at 501 it is.
    s->Tick(1);
    EXPECT_TRUE(s->IsDead());
    s->Tick(1000);
    EXPECT_EQ(s->GetLifeParticlesCount(), 0u);
}

// Angles are stored in radians and not wrapped: 720 degrees gives 4 pi and -90 gives -pi / 2. The
// tolerance is tight enough to catch a rounded constant: with 3.1416, 720 degrees would be off by
// about 0.00003, three times what is allowed.
TEST_F(ParticleSystems, DegreeSettersTurnWithTheTruePi)
{
    auto s = System("burst");
    const double pi = std::acos(-1.0);
    for (float degrees : {0.0f, 45.0f, 90.0f, 180.0f, 270.0f, 360.0f, -90.0f, 720.0f})
    {
        s->SetDirection(degrees);
        s->SetSpread(degrees / 2);
        EXPECT_NEAR(s->GetDescription().Direction, degrees / 180.0 * pi, 1e-5) << degrees;
        EXPECT_NEAR(s->GetDescription().Spread, degrees / 360.0 * pi, 1e-5) << degrees;
    }
}

TEST_F(ParticleSystems, CapacityRules)
{
    auto big = System("cap300");
    // 1.5 x 2000 / 1000 x 100 = 300, below the description's own limit of 1000.
    EXPECT_EQ(big->GetCapacity(), 300);
    big->SetEmission(200); // factor 3: grows to 600, limited to 512
    EXPECT_EQ(big->GetCapacity(), 512);
    big->SetEmission(10); // never shrinks
    EXPECT_EQ(big->GetCapacity(), 512);
    auto fixed = System("cap50");
    // The same sum gives 300 here, but the description's limit of 50 wins, and a higher emission
    // cannot lift it.
    EXPECT_EQ(fixed->GetCapacity(), 50);
    fixed->SetEmission(1000);
    EXPECT_EQ(fixed->GetCapacity(), 50);
    fixed->Tick(1000);
    EXPECT_EQ(fixed->GetLifeParticlesCount(), 50u);
    fixed->SetEmission(-3);
    // A negative rate is stored as 0, so it cannot drive the emission accumulator backwards.
    EXPECT_FLOAT_EQ(fixed->GetEmission(), 0.0f);
    // The default description has capacity 0 and emits nothing.
    auto none = System("plain");
    none->Tick(1000);
    EXPECT_EQ(none->GetLifeParticlesCount(), 0u);
}

// A system's storage holds what it shows: it grows with the live particles
// up to the capacity, shrinks as they die, and is none while the system has
// no particle. (A continuous system that may hold 300 and shows 5 holds room
// for a few dozen at most, not for 300.)
TEST_F(ParticleSystems, TheStorageFollowsTheLiveParticles)
{
    auto big = System("cap300");
    ASSERT_EQ(big->GetCapacity(), 300);
    EXPECT_EQ(big->GetStorageRoom(), 0u);
    big->Tick(50);
    ASSERT_EQ(big->GetLifeParticlesCount(), 5u);
    // A range and not an exact number, so the growth policy may change as long as five particles
    // don't reserve room for 300.
    EXPECT_GE(big->GetStorageRoom(), 5u);
    EXPECT_LE(big->GetStorageRoom(), 16u);

    auto burst = System("burst");
    // A step of no length still emits the burst. All 20 arrive together, so the room is exactly
    // 20.
    burst->Tick(0);
    ASSERT_EQ(burst->GetLifeParticlesCount(), 20u);
    EXPECT_EQ(burst->GetStorageRoom(), 20u);
    burst->Tick(301);
    ASSERT_EQ(burst->GetLifeParticlesCount(), 0u);
    EXPECT_EQ(burst->GetStorageRoom(), 0u);
    // Emitting again after the storage was given back checks that Reset doesn't rely on old
    // memory.
    burst->Reset();
    burst->Tick(0);
    EXPECT_EQ(burst->GetLifeParticlesCount(), 20u);

    auto full = System("cap50");
    full->SetEmission(1000);
    // 1000 per second x 0.1 s asks for 100, and the capacity cuts that to 50.
    full->Tick(100);
    ASSERT_EQ(full->GetLifeParticlesCount(), 50u);
    EXPECT_EQ(full->GetStorageRoom(), 50u);
    full->SetFlags(full->GetFlags() | CParticleSystem::FlagStopEmit);
    bool shrank = false;
    // 25 steps of 100 ms are 2500 ms, more than the longest life of 2000, so every particle has
    // died by the end of the loop.
    for (int step = 0; step < 25 && full->GetLifeParticlesCount() > 0; ++step)
    {
        full->Tick(100);
        const size_t live = full->GetLifeParticlesCount();
        // Room may lag behind the count by a factor of four, with a floor of 16 to avoid constant
        // small reallocations: 10 live particles allow 40, 2 allow 16.
        EXPECT_LE(full->GetStorageRoom(), std::max<size_t>(16u, 4 * live)) << live;
        EXPECT_GE(full->GetStorageRoom(), live);
        shrank = shrank || full->GetStorageRoom() < 50u;
    }
    EXPECT_TRUE(shrank);
    EXPECT_EQ(full->GetLifeParticlesCount(), 0u);
    EXPECT_EQ(full->GetStorageRoom(), 0u);

    // Filled a few particles at a time, the storage grows in steps, the last
    // of them only up to the capacity: never room for more than it may hold.
    auto growing = System("cap50");
    size_t most = 0;
    bool filled = false;
    for (int step = 0; step < 40; ++step)
    {
        // 100 per second x 0.02 s is two particles a step, so 50 are reached after 25 of the 40
        // steps at the earliest.
        growing->Tick(20);
        most = std::max(most, growing->GetStorageRoom());
        filled = filled || growing->GetLifeParticlesCount() == 50u;
    }
    EXPECT_TRUE(filled);
    // Growth by plain doubling would go from 32 to 64 and fail here; the last step has to be cut
    // to the capacity.
    EXPECT_EQ(most, 50u) << "the storage reserved past the capacity";
}

TEST_F(ParticleSystems, UnknownIdIsLogged)
{
    // Built by hand because System expects the load to succeed.
    CParticleSystem s(qv::core::CTimeManager::Instance().AttachTimer());
    EXPECT_FALSE(s.LoadById(qv::StringA88("nope")));
    EXPECT_TRUE(Logged("particle|cannot load particle: nope"));
    EXPECT_FALSE(s.LoadById(qv::StringA88("")));
    // A missing texture is only logged: the description still loads and the call returns true.
    EXPECT_TRUE(s.LoadById(qv::StringA88("colours")));
    EXPECT_TRUE(Logged("particle|texture not found: spark"));
}

TEST_F(ParticleSystems, MovingEmitterSpreadsAStepAlongItsPath)
{
    auto s = System("rain");
    s->SetLocation(0, 0);
    s->Tick(1000); // 10 particles at (0, 0), then moved
    s->SetLocation(100, 0);
    s->Tick(1000);
    std::vector<float> xs;
    // The first ten are halfway through their 2000 ms life and keep their places, so the new ones
    // start at index 10.
    for (unsigned i = 10; i < s->GetLifeParticlesCount(); ++i)
        xs.push_back(s->GetParticles()[i].X);
    ASSERT_EQ(xs.size(), 10u);
    // The particle of offset f sits at 100 - 100 f before it moves: 100, 90, ... 10.
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(xs[i], 100.0f - 10.0f * i, 1e-3f) << i;
}

TEST_F(ParticleSystems, TurningWithTheMovementEmitsTrailing)
{
    auto s = System("trail");
    s->SetLocation(0, 0);
    // The direction comes from the difference of two locations, so a single SetLocation would not
    // be enough. The move is towards +X, and the particle leaves at speed 10 the opposite way.
    s->SetLocation(50, 0); // moving right
    s->Tick(100);
    ASSERT_EQ(s->GetLifeParticlesCount(), 1u);
    const Particle& p = s->GetParticles()[0];
    EXPECT_NEAR(p.VX, -10.0f, 1e-3f);
    EXPECT_NEAR(p.VY, 0.0f, 1e-3f);
}

TEST_F(ParticleSystems, ParticlesDieAfterTheirLifeAndAgesNeverWrap)
{
    auto s = System("burst");
    // Emits at age 0, so the step lengths below are the ages themselves.
    s->Tick(0);
    ASSERT_EQ(s->GetLifeParticlesCount(), 20u);
    s->Tick(300); // age 300 = life: still alive
    EXPECT_EQ(s->GetLifeParticlesCount(), 20u);
    s->Tick(1);
    EXPECT_EQ(s->GetLifeParticlesCount(), 0u);

    auto old = System("old");
    old->Tick(1000);
    ASSERT_EQ(old->GetLifeParticlesCount(), 1u);
    EXPECT_EQ(old->GetParticles()[0].Life, 65500u);
    for (int i = 0; i < 131; ++i)
        old->UpdateParticles(500);
    EXPECT_EQ(old->GetLifeParticlesCount(), 1u); // age 65,500
    // In 16 bits, 66,000 would wrap to 464, far below the life of 65,500.
    old->UpdateParticles(500);
    // 66,000 ms: with 16-bit ages this particle would come back to life.
    EXPECT_EQ(old->GetLifeParticlesCount(), 0u);
}

TEST_F(ParticleSystems, SimulateStepsThroughTheTotal)
{
    // The total is no multiple of the step, so the last step is shortened to 100. The system's
    // elapsed time and its timer both have to arrive at exactly 1000.
    auto s = System("rain");
    s->Simulate(1000, 300); // 300, 300, 300, 100
    EXPECT_EQ(s->GetLifeParticlesCount(), 10u);
    EXPECT_EQ(s->GetElapsed(), 1000u);
    EXPECT_FLOAT_EQ(s->GetTimer()->GetTime(), 1000.0f);
    // A copy takes over the live particles but gets a timer of its own, so advancing one system
    // leaves the other's time alone.
    CParticleSystem copy(*s);
    EXPECT_EQ(copy.GetLifeParticlesCount(), 10u);
    EXPECT_NE(copy.GetTimer(), s->GetTimer());
}

namespace {

// Draws one burst in a renderer of its own and returns the pixels. Everything it changes globally
// is set anew or put back, so two calls must give the same picture.
std::vector<uint32_t> DrawBurst()
{
    constexpr int W = CSdlTestHost::kWidth, H = CSdlTestHost::kHeight;
    CRenderer renderer(std::make_unique<qv::graphics::opengl::COpenGLRenderDevice>());
    renderer.SetSourceResolution(W, H);
    // Has to come before the pool creates its texture, which needs the GL context.
    renderer.InitWindow(false, true, W, H);
    EXPECT_TRUE(renderer.BeginScene());
    renderer.Clear(Color(0, 0, 0, 255));

    CSurfacePool pool;
    CSurface* s = pool.AddSurface(4, 4, 0);
    pool.CreateTexture(s);
    // 16 texels for the 4 x 4 surface. Plain white leaves the particle colours unchanged, so the
    // picture shows the colour fade itself.
    const std::vector<uint32_t> white(16, 0xFFFFFFFFu);
    s->UploadBits(white.data());
    CTexture tex(s);
    // The lookup holds a reference to the local tex. It must be replaced by the old one before
    // this function returns.
    TextureLookup old = SetTextureLookup([&tex](const char* id) -> CTexture* {
        return std::strcmp(id, "dot") == 0 ? &tex : nullptr;
    });

    SeedParticleRandom();
    CParticleSystem burst(qv::core::CTimeManager::Instance().AttachTimer());
    EXPECT_TRUE(burst.LoadById(qv::StringA88("burst")));
    EXPECT_TRUE(burst.SetTextureById(qv::StringA88("dot")));
    burst.SetColors(ParticleColor{255, 220, 40, 255}, ParticleColor{255, 80, 20, 255},
                    ParticleColor{80, 0, 0, 0});
    burst.SetLocation(32, 24);
    burst.Tick(0);
    // The first step emits, this one brings the particles to 100 of their 300 ms, so the picture
    // catches them spread out and partway through the colour change.
    burst.Tick(100);
    burst.Render(&renderer);
    // Draws are collected in batches; without the flush the capture could miss the particles.
    renderer.Flush();

    std::vector<uint32_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(renderer.CaptureScreen(px, w, h, qv::misc::Rect<int>(0, 0, W, H)));
    renderer.EndScene();
    SetTextureLookup(old);
    // Frees the texture while the renderer and its GL context still exist.
    pool.ReleaseAll();
    return px;
}

} // namespace

TEST_F(ParticleSystems, BurstMatchesGolden)
{
    QV_REQUIRE_GL();
    const std::vector<uint32_t> px = DrawBurst();
    ASSERT_EQ(px.size(), size_t(CSdlTestHost::kWidth) * CSdlTestHost::kHeight);
    // A second run catches state left behind by the first, such as an unseeded generator, before
    // the picture is compared with the stored one.
    EXPECT_EQ(DrawBurst(), px) << "the same burst twice";
    // Rasterisers may differ by a rounding step on edges.
    QV_EXPECT_GOLDEN("particle_burst.png", px, CSdlTestHost::kWidth, CSdlTestHost::kHeight, 6, 3);
}
