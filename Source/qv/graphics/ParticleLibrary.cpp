/*
 * Loads particle descriptions into one memory block, an 8-byte header followed by fixed-size
 * records sorted by id, and finds them by binary search. Load first tries the binary cache in the
 * game pack and uses it in place when ValidateBlock accepts it. Otherwise the XML parser callbacks
 * fill a vector of records, which Load sorts and copies into a block of the same layout. m_Owned
 * tells the two kinds of block apart and decides how Release gives the memory back and whether
 * SaveBindump may write it.
 */
#include "qv/graphics/ParticleLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qv/diag/Log.h"
#include "qv/diag/Message.h"
#include "qv/misc/FileSystem.h"
#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/StringUtils.h"
#include "qv/misc/UberXml.h"

namespace qv::graphics {
namespace {

using qv::misc::UberXMLNode;
using qv::misc::UberXMLSpan;

constexpr char kCachePath[] = "properties/particles.bindump";
constexpr char kXmlPath[] = "properties/particle.xml";
constexpr char kXmlFolder[] = "properties/particles/";
constexpr uint32_t kHeaderSize = 8;
// Records are stored as raw struct memory, so a change to the fields of ParticleDescription
// changes the file format as well.
constexpr uint32_t kRecordSize = sizeof(ParticleDescription);
constexpr uint8_t kVersion = 1;

bool Is(const UberXMLSpan& s, const char* name)
{
    const size_t n = std::strlen(name);
    return s.len == n && std::memcmp(s.ptr, name, n) == 0;
}

void LogRefused(const UberXMLSpan& name, const char* text, const char* what)
{
    qv::diag::CLog::Instance().Write("particle", qv::diag::LogError,
                                     "attribute \"%.*s\": \"%s\" is %s; the default is kept",
                                     static_cast<int>(name.len), name.ptr, text, what);
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One finite float; "inf", "nan" and numbers beyond the float range would
// reach the emitter's integer conversions, so they count as missing.
bool ParseFiniteFloat(const char* p, char** end, float& out)
{
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const float v = std::strtof(p, end);
    if (*end == p || errno == ERANGE || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

void ReadFloat(const UberXMLSpan& name, const char* text, float& out)
{
    char* end = nullptr;
    float v = 0;
    bool ok = ParseFiniteFloat(text, &end, v);
    // Blanks after the number are accepted, anything else refuses the whole text: "1.5 " gives
    // 1.5, while "1.5x" leaves out as it was.
    if (ok)
        while (Blank(*end))
            ++end;
    if (!ok || *end)
        return LogRefused(name, text, "not a finite number");
    out = v;
}

// As "%f %f ...": fields not reached keep their values. A number that is not
// finite ends the reading there, with a log line.
void ReadFloats(const UberXMLSpan& name, const char* text, float* out, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        float v = 0;
        if (!ParseFiniteFloat(p, &end, v))
        {
            // Text that simply runs out leaves end at p and stops without a log line: "10 20" read
            // with count 5 fills two fields and keeps three.
            if (end != p)
                LogRefused(name, text, "not a list of finite numbers");
            return;
        }
        out[i] = v;
        p = end;
    }
}

void ReadInt(const UberXMLSpan& name, const char* text, int32_t& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // long may be wider than 32 bits, so strtol's own range error is not enough: 3000000000 can
    // parse and must still be refused here.
    const bool number = end != text && errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX;
    if (number)
        while (Blank(*end))
            ++end;
    if (!number || *end)
        return LogRefused(name, text, "not a 32-bit whole number");
    out = static_cast<int32_t>(v);
}

// Colour word 0xAARRGGBB written as a decimal; both its signed and unsigned
// texts are accepted.
void ReadColor(const UberXMLSpan& name, const char* text, ParticleColor& out)
{
    uint32_t v = 0;
    if (!qv::misc::ParseColorWord(text, std::strlen(text), v))
        return LogRefused(name, text, "not a colour number");
    // 4294901760 is 0xFFFF0000, which gives 255, 0, 0 and, from the top byte, 255 last; -65536 is
    // the same word in signed form.
    out = ParticleColor{int16_t((v >> 16) & 0xFF), int16_t((v >> 8) & 0xFF), int16_t(v & 0xFF),
                        int16_t((v >> 24) & 0xFF)};
}

void SetText(qv::StringA88& s, const char* text)
{
    // Zero the whole block first so that a written record has no stray bytes.
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    new (&s) qv::StringA88(); // header only; the text bytes stay zero
    s.assign(text, std::strlen(text));
    s.UpdateHash();
}

// Carried through the parser callbacks. While current is true, the last record is the particle
// being filled; any other element clears it, so foreign attributes cannot overwrite that particle.
// The vector belongs to the caller and may already hold particles from earlier files.
struct XmlState
{
    std::vector<ParticleDescription>* records;
    bool current = false;
};

void OnElement(void* user, UberXMLNode* nodes, int index)
{
    XmlState& st = *static_cast<XmlState*>(user);
    st.current = Is(nodes[index].name, "particle");
    if (st.current)
        st.records->push_back(ParticleDescription::Defaults());
}

void OnAttribute(void* user, UberXMLNode*, int, const UberXMLSpan& name, const UberXMLSpan& value, bool)
{
    XmlState& st = *static_cast<XmlState*>(user);
    if (!st.current)
        return;
    // The number readers need terminated text, and a span only carries a length. Values longer
    // than 255 bytes are cut, which leaves the last byte for the terminator.
    char v[256];
    const size_t n = value.len < 255 ? value.len : 255;
    std::memcpy(v, value.ptr, n);
    v[n] = 0;
    ParticleDescription& r = st.records->back();
    struct FloatField
    {
        const char* name;
        float ParticleDescription::*field;
    };
    // Each table pairs an attribute name with a member pointer, so one loop serves all fields of a
    // type. A name that matches no table or test below is ignored without a log line.
    static const FloatField floats[] = {
        {"direction", &ParticleDescription::Direction},
        {"wind_direction", &ParticleDescription::WindDirection},
        {"spread", &ParticleDescription::Spread},
        {"emiter_angle", &ParticleDescription::EmiterAngle},
        {"emission", &ParticleDescription::Emission},
        {"start_speed_min", &ParticleDescription::StartSpeedMin},
        {"start_speed_max", &ParticleDescription::StartSpeedMax},
        {"life_time_min", &ParticleDescription::LifeTimeMin},
        {"life_time_max", &ParticleDescription::LifeTimeMax},
        {"grav_min", &ParticleDescription::GravMin},
        {"grav_max", &ParticleDescription::GravMax},
        {"wind_min", &ParticleDescription::WindMin},
        {"wind_max", &ParticleDescription::WindMax},
        {"rad_acc_min", &ParticleDescription::RadAccMin},
        {"rad_acc_max", &ParticleDescription::RadAccMax},
        {"tang_acc_min", &ParticleDescription::TangAccMin},
        {"tang_acc_max", &ParticleDescription::TangAccMax},
        {"system_life_time", &ParticleDescription::SystemLifeTime},
    };
    for (const FloatField& f : floats)
        if (Is(name, f.name))
        {
            ReadFloat(name, v, r.*f.field);
            return;
        }
    struct IntField
    {
        const char* name;
        int32_t ParticleDescription::*field;
    };
    static const IntField ints[] = {
        {"emiter_type", &ParticleDescription::EmiterType},
        {"flags", &ParticleDescription::Flags},
        {"max_life_particles", &ParticleDescription::MaxLifeParticles},
    };
    for (const IntField& f : ints)
        if (Is(name, f.name))
        {
            ReadInt(name, v, r.*f.field);
            return;
        }
    struct ColorField
    {
        const char* name;
        ParticleColor ParticleDescription::*field;
    };
    static const ColorField colors[] = {
        {"start_color", &ParticleDescription::StartColor}, {"mid_color", &ParticleDescription::MidColor},
        {"end_color", &ParticleDescription::EndColor},     {"var_color", &ParticleDescription::VarColor},
        {"base_var_color", &ParticleDescription::BaseVarColor},
    };
    for (const ColorField& f : colors)
        if (Is(name, f.name))
        {
            ReadColor(name, v, r.*f.field);
            return;
        }
    if (Is(name, "id"))
        SetText(r.Id, v);
    else if (Is(name, "tex_id"))
        SetText(r.TexId, v);
    else if (Is(name, "pos"))
    {
        // Seeded with the current values because ReadFloats may stop early: "12" sets PosX to 12
        // and leaves PosY alone.
        float p[2] = {r.PosX, r.PosY};
        ReadFloats(name, v, p, 2);
        r.PosX = p[0], r.PosY = p[1];
    }
    else if (Is(name, "emiter_size"))
    {
        float p[2] = {r.EmiterWidth, r.EmiterHeight};
        ReadFloats(name, v, p, 2);
        r.EmiterWidth = p[0], r.EmiterHeight = p[1];
    }
    else if (Is(name, "spin"))
        ReadFloats(name, v, r.Spin, 5);
    else if (Is(name, "size"))
        ReadFloats(name, v, r.Size, 5);
}

// The length is tested before it serves as an index, so a damaged record cannot send the
// terminator check far outside its text.
bool WellFormed(const qv::StringA88& s)
{
    return s.length() < 88 && s.c_str()[s.length()] == 0;
}

void CollectXml(void* user, const char* path)
{
    auto* out = static_cast<std::vector<std::string>*>(user);
    const std::string p(path);
    // More than folder + 4 characters means there is a name before ".xml": the folder is 21 long,
    // so "a.xml" makes 26 and passes, while a bare ".xml" makes 25 and is dropped.
    const size_t folder = std::strlen(kXmlFolder);
    // The folder's own ".xml" files only ("a.xml.bak" and sub-folders are not particle files).
    if (p.size() > folder + 4 && p.compare(p.size() - 4, 4, ".xml") == 0 &&
        p.find('/', folder) == std::string::npos)
        out->push_back(p);
}

} // namespace

ParticleDescription ParticleDescription::Defaults()
{
    ParticleDescription d;
    // Fields not set below thus start at 0, and padding is cleared too because records are later
    // copied and saved byte for byte.
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    SetText(d.Id, "");
    SetText(d.TexId, "");
    const ParticleColor white{255, 255, 255, 255};
    d.StartColor = d.MidColor = d.EndColor = d.VarColor = d.BaseVarColor = white;
    d.Reserved = 0.0001f;
    return d;
}

CParticleLibrary& CParticleLibrary::Instance()
{
    static CParticleLibrary* library = new CParticleLibrary; // never destroyed
    return *library;
}

CParticleLibrary::~CParticleLibrary() { Release(); }

// The way back must match the origin: free for a block Load built, CloseFile for one opened from
// the pack. Pointers returned by Find lead into this block and must not be used afterwards. With
// the members cleared, a second call does nothing.
void CParticleLibrary::Release()
{
    if (m_Block)
    {
        if (m_Owned)
            std::free(const_cast<unsigned char*>(m_Block));
        else
            qv::misc::CGamePack::Instance().CloseFile(m_Block);
    }
    m_Block = nullptr;
    m_Size = 0;
    m_Owned = false;
}

const ParticleDescription* CParticleLibrary::Records() const
{
    return m_Block ? reinterpret_cast<const ParticleDescription*>(m_Block + kHeaderSize) : nullptr;
}

uint32_t CParticleLibrary::GetCount() const
{
    uint32_t n = 0;
    if (m_Block)
        std::memcpy(&n, m_Block + 4, 4);
    return n;
}

bool CParticleLibrary::ValidateBlock(const void* data, size_t size, std::string* reason)
{
    auto fail = [reason](const char* why) {
        if (reason)
            *reason = why;
        return false;
    };
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b || size < kHeaderSize)
        return fail("shorter than its header");
    if (b[0] != 'P' || b[1] != 'A' || b[2] != 'R' || b[3] != kVersion)
        return fail("wrong magic or version");
    uint32_t n = 0;
    std::memcpy(&n, b + 4, 4);
    // Dividing avoids the overflow that n * kRecordSize could cause with a huge count. A tail
    // shorter than one record is lost in the division and does not cause a refusal.
    if ((size - kHeaderSize) / kRecordSize != n)
        return fail("record count does not match the size");
    const auto* r = reinterpret_cast<const ParticleDescription*>(b + kHeaderSize);
    for (uint32_t i = 0; i < n; ++i)
        if (!WellFormed(r[i].Id) || !WellFormed(r[i].TexId))
            return fail("malformed id text");
    return true;
}

// The old block goes first, so a failed Load leaves the library empty. Sources are tried in the
// order cache, single XML file, folder, each only when the one before could not be used.
bool CParticleLibrary::Load()
{
    Release();
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    uint32_t size = 0;
    if (const void* cache = pack.OpenFile(kCachePath, &size))
    {
        std::string reason;
        if (ValidateBlock(cache, size, &reason))
        {
            m_Block = static_cast<const unsigned char*>(cache);
            m_Size = size;
            m_Owned = false;
            return true;
        }
        const int version = size >= 4 ? static_cast<const unsigned char*>(cache)[3] : -1;
        qv::diag::CLog::Instance().Write("particle", qv::diag::LogError, "'%s' rejected (%s); reading the XML",
                                         kCachePath, reason.c_str());
        qv::diag::message::ShowFormattedA(
            "Error", "'%s' has wrong format version or is corrupted.\nSupported format: %i, format in bindump: %i",
            kCachePath, int(kVersion), version);
        pack.CloseFile(cache);
    }

    std::vector<ParticleDescription> records;
    bool read = LoadXml(L"properties/particle.xml", records);
    if (!read)
    {
        std::vector<std::string> files;
        pack.EnumFiles(kXmlFolder, CollectXml, &files);
        // LoadXml stands left of || so that it runs for every file; the other way round, the first
        // success would skip the rest.
        for (const std::string& f : files)
            read = LoadXml(Utf8ToWidePath(f.c_str()), records) || read;
    }
    if (!read)
    {
        qv::diag::CLog::Instance().Write("particle", qv::diag::LogError,
                                         "no particle descriptions: neither '%s' nor files in '%s'", kXmlPath,
                                         kXmlFolder);
        return false;
    }
    // Find needs ascending ids under the same Compare. Equal ids stay in reading order, and Find
    // returns whichever of them its halving meets first.
    std::stable_sort(records.begin(), records.end(), [](const ParticleDescription& a, const ParticleDescription& b) {
        return a.Id.Compare(b.Id) < 0;
    });
    // The cache file's layout lets Records, GetCount and SaveBindump work on this block unchanged.
    // XML without particles still succeeds, as an 8-byte block with count 0.
    const size_t bytes = kHeaderSize + records.size() * kRecordSize;
    auto* block = static_cast<unsigned char*>(std::malloc(bytes));
    if (!block)
        return false;
    block[0] = 'P', block[1] = 'A', block[2] = 'R', block[3] = kVersion;
    const uint32_t n = static_cast<uint32_t>(records.size());
    std::memcpy(block + 4, &n, 4);
    if (n)
        std::memcpy(block + kHeaderSize, records.data(), records.size() * kRecordSize);
    m_Block = block;
    m_Size = static_cast<uint32_t>(bytes);
    m_Owned = true;
    return true;
}

// True means the file was opened, even if parsing stopped early. Particles are appended, so
// several files add up in one vector.
bool CParticleLibrary::LoadXml(const std::wstring& path, std::vector<ParticleDescription>& records)
{
    char narrow[1024];
    if (!WidePathToUtf8(path.c_str(), narrow, sizeof(narrow)))
        return false;
    qv::misc::CGamePack& pack = qv::misc::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.OpenFile(narrow, &size);
    if (!data)
        return false;
    XmlState st{&records};
    qv::misc::UberXMLStatus status = qv::misc::UberXMLStatus::Complete;
    qv::misc::UberXMLParse(static_cast<const char*>(data), size, &st, OnElement, OnAttribute, nullptr, nullptr,
                           nullptr, &status);
    pack.CloseFile(data);
    if (status != qv::misc::UberXMLStatus::Complete)
        qv::diag::CLog::Instance().Write("particle", qv::diag::LogWarning, "'%s' is %s; what was read is used",
                                         narrow, qv::misc::UberXMLStatusText(status));
    return true;
}

// The id can only lie in [lo, hi), which shrinks each round. With 5 records and the last one
// wanted, mid is 2, lo becomes 3, then mid is 4 and matches. An empty library has count 0, so the
// null record pointer is not touched.
const ParticleDescription* CParticleLibrary::Find(const qv::StringA88& id) const
{
    const ParticleDescription* r = Records();
    size_t lo = 0, hi = GetCount();
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        // Compared by text only: the records may be read-only cache memory,
        // so a missing hash is never filled in.
        const int c = r[mid].Id.Compare(id);
        if (c == 0)
            return &r[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Only a block built from XML is written; one from the cache already is that file's content.
// m_Size includes the header, so the file gets the layout Load reads back.
bool CParticleLibrary::SaveBindump()
{
    if (!m_Block || !m_Owned)
        return false;
    return qv::misc::SaveWholeFile(kCachePath, m_Block, m_Size, "particle");
}

} // namespace qv::graphics
