#pragma once
// The catalogue of particle-system descriptions: fixed 384-byte records sorted
// by id. Loaded once from the cache "properties/particles.bindump" when the
// archive has a valid one, else from "properties/particle.xml", else from the
// ".xml" files of "properties/particles".
//
// Cache layout (little-endian): 'P','A','R', version 1 | u32 record count N |
// N x ParticleDescription sorted by id. The in-memory block has the same layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/misc/String.h"

namespace qv::graphics {

/// Colour of a description: four signed 16-bit channels.
struct ParticleColor
{
    int16_t Red, Green, Blue, Alpha;
};

/// One particle-system description. Angles in radians, times in ms, distances
/// in virtual-screen pixels, speeds in pixels per second, accelerations in
/// pixels per second squared.
struct ParticleDescription
{
    qv::StringA88 Id;
    float PosX, PosY;               ///< emitter position
    float Direction;                ///< of emission
    float Spread;                   ///< width of the emission cone
    float StartSpeedMax, StartSpeedMin;
    float RadAccMax, RadAccMin;
    float TangAccMax, TangAccMin;
    float GravMax, GravMin;
    float WindMax, WindMin;
    float LifeTimeMax, LifeTimeMin; ///< particle life, ms
    int32_t MaxLifeParticles;       ///< most live particles
    float Emission;                 ///< particles per second
    float Reserved;                 ///< 0.0001 in every record; not read
    float SystemLifeTime;           ///< ms
    int32_t Flags;
    float WindDirection;
    int32_t EmiterType;             ///< 0 rectangle, 1 ellipse, other a point
    float EmiterWidth, EmiterHeight;
    float EmiterAngle;
    float Spin[5];                  ///< start, middle, end, variation to the middle, random addition
    float Size[5];                  ///< the same for the size
    ParticleColor StartColor, MidColor, EndColor, VarColor, BaseVarColor;
    float WindCos, WindSin;         ///< 0 in the library; a running system keeps the wind direction here
    qv::StringA88 TexId;

    /// A record with the defaults: zeros, white colours, Reserved 0.0001, empty ids.
    static ParticleDescription Defaults();
};
static_assert(sizeof(ParticleDescription) == 384, "particle record layout");
static_assert(offsetof(ParticleDescription, PosX) == 96, "particle record layout");
static_assert(offsetof(ParticleDescription, MaxLifeParticles) == 160, "particle record layout");
static_assert(offsetof(ParticleDescription, Spin) == 200, "particle record layout");
static_assert(offsetof(ParticleDescription, StartColor) == 240, "particle record layout");
static_assert(offsetof(ParticleDescription, WindCos) == 280, "particle record layout");
static_assert(offsetof(ParticleDescription, TexId) == 288, "particle record layout");

class CParticleLibrary
{
public:
    /// The library (created empty on first use, never destroyed).
    static CParticleLibrary& Instance();

    /// Fills the library: a valid cache is used in place; a cache that is
    /// broken is reported (message box) and the XML files are read instead.
    /// False when nothing could be loaded (the library is then empty).
    bool Load();
    /// Parses one particle file into `records`; false when it cannot be read.
    bool LoadXml(const std::wstring& path, std::vector<ParticleDescription>& records);
    /// The record with that id, or null. Never writes into the records.
    const ParticleDescription* Find(const qv::StringA88& id) const;
    /// Writes a block built from XML to "properties/particles.bindump" (whole or
    /// not at all). False when the block came from the cache or the file could
    /// not be written.
    bool SaveBindump();

    /// Number of records.
    uint32_t GetCount() const;
    /// Checks a cache image of `size` bytes: magic, version, record count
    /// matching the size, and every id and texture id well formed.
    static bool ValidateBlock(const void* data, size_t size, std::string* reason = nullptr);

    CParticleLibrary() = default;
    ~CParticleLibrary();
    CParticleLibrary(const CParticleLibrary&) = delete;
    CParticleLibrary& operator=(const CParticleLibrary&) = delete;

private:
    void Release();
    const ParticleDescription* Records() const;

    uint32_t m_Size = 0;
    const unsigned char* m_Block = nullptr;
    bool m_Owned = false;
};

} // namespace qv::graphics
