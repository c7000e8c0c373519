/*
 * Turns sound declarations into one contiguous buffer that starts with a magic and a count,
 * followed by fixed-size records. Loading tries the binary cache first and falls back to the XML,
 * whose parser callbacks collect records in a ParseState before they are packed into the same
 * layout. Both routes end in the same three members, and the ownership flag decides how the buffer
 * is given back. Readers copy single records out by index.
 */
#include "qv/sound/SoundDeclarations.h"

#include "qv/misc/GamePack.h"
#include "qv/misc/SaveFile.h"
#include "qv/misc/UberXml.h"
#include "qv/sound/SoundLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace core {

namespace {

const char kCachePath[] = "properties/sounds.bindump";
const char kXmlPath[] = "properties/sounds.xml";
const size_t kRecord = sizeof(SoundDeclaration);

struct ParseState
{
    std::vector<SoundDeclaration> Records;
    // A stack with one flags value for each open sound_group; the back belongs to the innermost
    // one.
    std::vector<int> Groups;
    // True from a sound's start to its end. It routes attributes to the record or to the group,
    // and after a parse fault it shows that the last record is incomplete.
    bool InSound = false;
};

template <int N>
void ZeroAfterText(qv::String<char, N>& s)
{
    char* text = static_cast<char*>(qv::StringImpl::Text(s.Header()));
    // Counts the text and its terminator, at most N bytes. For "door" in a capacity of 88, 5 bytes
    // are kept and the other 83 are cleared.
    const size_t used = std::min<size_t>(s.length(), N - 1) + 1;
    std::memset(text + used, 0, N - used);
}

bool Is(const misc::UberXMLSpan& s, const char* text)
{
    return s.len == std::strlen(text) && std::memcmp(s.ptr, text, s.len) == 0;
}

// Numbers with an end check: anything that is not a number reads as 0.
float ParseFloat(const std::string& v)
{
    const char* p = v.c_str();
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(p, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    // The limit lies just below the largest float, so the cast cannot overflow. "0.5 " gives 0.5,
    // while "0.5x" and an empty text give 0.
    if (end == p || *end != 0 || !std::isfinite(d) || std::fabs(d) > 3.0e38)
        return 0.0f;
    return static_cast<float>(d);
}

int32_t ParseInt(const std::string& v)
{
    const char* p = v.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number read as 0.
    errno = 0;
    long long n = std::strtoll(p, &end, 10);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == p || *end != 0 || errno == ERANGE)
        return 0;
    // Both the signed and the unsigned text of a 32-bit value are accepted.
    if (n < INT32_MIN || n > static_cast<long long>(UINT32_MAX))
        return 0;
    // Going through uint32_t maps both spellings to the same bits: "4294967295" and "-1" both give
    // -1.
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

void OnStart(void* user, misc::UberXMLNode* nodes, int index)
{
    ParseState& st = *static_cast<ParseState*>(user);
    const misc::UberXMLSpan& name = nodes[index].name;
    if (Is(name, "sound"))
    {
        SoundDeclaration rec;
        // Numeric attributes missing from the XML therefore stay 0, volume and speed included. The
        // strings are assigned after the wipe because it also cleared their headers, which hold
        // the capacity that ValidString checks.
        std::memset(static_cast<void*>(&rec), 0, sizeof(rec));
        rec.File = qv::StringA120();
        rec.Id = qv::StringA88();
        rec.Group = qv::StringA88();
        st.Records.push_back(rec);
        st.InSound = true;
    }
    else if (Is(name, "sound_group"))
        st.Groups.push_back(0);
}

void OnAttribute(void* user, misc::UberXMLNode*, int, const misc::UberXMLSpan& name,
                 const misc::UberXMLSpan& value, bool)
{
    ParseState& st = *static_cast<ParseState*>(user);
    std::string v(value.ptr, value.len);
    if (!st.InSound)
    {
        if (Is(name, "flags") && !st.Groups.empty())
            st.Groups.back() = v.find("load_on_demand") != std::string::npos ? 1 : 0;
        return;
    }
    SoundDeclaration& rec = st.Records.back();
    if (Is(name, "file"))
    {
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values, which bytes above 127 can be.
        for (char& c : v)
            c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        rec.File = v; // a longer text is cut to the capacity and logged
        rec.File.UpdateHash();
    }
    else if (Is(name, "id"))
    {
        rec.Id = v;
        rec.Id.UpdateHash();
    }
    else if (Is(name, "group_template"))
    {
        rec.Group = v;
        rec.Group.UpdateHash();
    }
    else if (Is(name, "balance"))
        rec.Balance = ParseFloat(v);
    else if (Is(name, "volume"))
        rec.Volume = ParseFloat(v);
    else if (Is(name, "priority"))
        rec.Priority = ParseInt(v);
    else if (Is(name, "repeat"))
        rec.Repeat = ParseInt(v);
    else if (Is(name, "max_concurrent_sound_play"))
        rec.MaxConcurrent = ParseInt(v);
    else if (Is(name, "concurrent_sound_play_delay"))
        rec.ConcurrentDelay = ParseFloat(v);
    else if (Is(name, "speed"))
        rec.Speed = ParseFloat(v);
}

void OnEnd(void* user, misc::UberXMLNode* nodes, int index)
{
    ParseState& st = *static_cast<ParseState*>(user);
    const misc::UberXMLSpan& name = nodes[index].name;
    if (Is(name, "sound") && st.InSound)
    {
        // Copied at the end tag from the innermost open group; a sound outside any group gets 0.
        st.Records.back().Flags = st.Groups.empty() ? 0 : st.Groups.back();
        st.InSound = false;
    }
    else if (Is(name, "sound_group") && !st.Groups.empty())
        st.Groups.pop_back();
}

// Checks one string field: a 2-byte length, a 2-byte capacity, and the text from byte 8. The
// length test comes before the terminator is read, which keeps that read inside the field: with
// capacity 120 the longest length is 119, so the last byte looked at is p[127].
bool ValidString(const unsigned char* p, uint16_t capacity)
{
    uint16_t length, cap;
    std::memcpy(&length, p, 2);
    std::memcpy(&cap, p + 2, 2);
    return cap == capacity && length < capacity && p[8 + length] == 0;
}

} // namespace

CSoundDeclarations::~CSoundDeclarations() { Release(); }

void CSoundDeclarations::Release()
{
    if (m_Data)
    {
        // A buffer built from XML came from malloc, while cache data belongs to the pack and must
        // go back through CloseFile.
        if (m_Owned)
            std::free(const_cast<void*>(m_Data));
        else
            misc::CGamePack::Instance().CloseFile(m_Data);
    }
    m_Data = nullptr;
    m_Size = 0;
    m_Owned = false;
}

bool CSoundDeclarations::Load()
{
    Release();
    if (misc::CGamePack::Instance().FileExists(kCachePath) && ReadCache(kCachePath))
        return true;
    return ParseXml(kXmlPath);
}

bool CSoundDeclarations::ReadCache(const char* path)
{
    misc::CGamePack& pack = misc::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.OpenFile(path, &size);
    if (!data)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const char* problem = nullptr;
    uint32_t n = 0;
    if (size < 8 || std::memcmp(p, "SNDS", 4) != 0)
        problem = "no SNDS header";
    else
    {
        std::memcpy(&n, p + 4, 4);
        // Dividing avoids a product that could overflow. A 1000-byte file has room for 992 / 352 =
        // 2 records, so a count of 3 is refused. The subtraction cannot wrap because sizes below 8
        // were rejected above.
        if (n > (size - 8) / kRecord)
            problem = "shorter than its record count";
        for (uint32_t i = 0; !problem && i < n; ++i)
        {
            const unsigned char* r = p + 8 + i * kRecord;
            // Each field is an 8-byte header plus its capacity, which puts the strings at 0, 128
            // and 224.
            if (!ValidString(r, 120) || !ValidString(r + 128, 88) || !ValidString(r + 224, 88))
                problem = "a text field is longer than its capacity";
        }
    }
    if (problem)
    {
        sound::LogSound(3, "%s is damaged (%s); reading the XML declarations instead", path, problem);
        pack.CloseFile(data);
        return false;
    }
    // The former buffer is given up only once the new data has passed every check, so a failed
    // read leaves the object unchanged.
    Release();
    m_Data = data;
    m_Size = size;
    m_Owned = false;
    return true;
}

bool CSoundDeclarations::ParseXml(const char* path)
{
    misc::CGamePack& pack = misc::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.OpenFile(path, &size);
    if (!data)
        return false;
    ParseState st;
    misc::UberXMLStatus status = misc::UberXMLStatus::Complete;
    const bool ok = misc::UberXMLParse(static_cast<const char*>(data), size, &st, OnStart, OnAttribute, nullptr,
                                       OnEnd, nullptr, &status);
    pack.CloseFile(data);
    // A fault in the XML is not a failure of the load: the complete records before it are packed
    // as usual and the method still returns true.
    if (!ok || status != misc::UberXMLStatus::Complete)
    {
        if (st.InSound)
            st.Records.pop_back(); // a declaration the fault cut short is not used
        sound::LogSound(3, "%s is damaged (%s): only the %u sounds declared before the fault are loaded", path,
                        misc::UberXMLStatusText(status), static_cast<unsigned>(st.Records.size()));
    }
    // The records are stored as they are: nothing but zeros after each text,
    // so the same declarations always give the same bytes.
    for (SoundDeclaration& rec : st.Records)
    {
        ZeroAfterText(rec.File);
        ZeroAfterText(rec.Id);
        ZeroAfterText(rec.Group);
    }
    // Same layout as the cache file, so it can be saved byte for byte; two records take 8 + 2 *
    // 352 = 712 bytes.
    size_t bytes = 8 + kRecord * st.Records.size();
    unsigned char* buf = static_cast<unsigned char*>(std::malloc(bytes));
    if (!buf)
        return false;
    uint32_t n = static_cast<uint32_t>(st.Records.size());
    std::memcpy(buf, "SNDS", 4);
    std::memcpy(buf + 4, &n, 4);
    // With no records the vector's data pointer may be null, which memcpy does not allow even for
    // zero bytes.
    if (n)
        std::memcpy(buf + 8, static_cast<const void*>(st.Records.data()), kRecord * n);
    Release();
    m_Data = buf;
    m_Size = static_cast<uint32_t>(bytes);
    m_Owned = true;
    return true;
}

bool CSoundDeclarations::SaveBinaryCache(const char* path) const
{
    // Only a buffer built from XML is written; data taken from the pack already is a cache.
    if (!m_Owned || !m_Data)
        return false;
    return path && misc::SaveWholeFile(path, m_Data, m_Size, "sound");
}

uint32_t CSoundDeclarations::GetCount() const
{
    if (!m_Data || m_Size < 8)
        return 0;
    uint32_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(m_Data) + 4, 4);
    return n;
}

// The index must be below GetCount(); it is not checked here. Record 1 starts at byte 8 + 352 =
// 360.
SoundDeclaration CSoundDeclarations::GetRecord(uint32_t i) const
{
    SoundDeclaration rec;
    std::memcpy(static_cast<void*>(&rec), static_cast<const unsigned char*>(m_Data) + 8 + i * kRecord, kRecord);
    return rec;
}

} // namespace core
} // namespace qv
