/*
 * Implements fixed-capacity strings once for narrow and wide text: each function gets a header
 * with its buffer right behind it and an element size e of 1 or 4. Functions that can lengthen a
 * text share one order: Fit limits the length, the characters are moved, Length is set, the cached
 * hash is reset to 0, Terminate writes the closing zero and ReportIfCut logs a loss. This keeps
 * the text zero-terminated within its capacity, which comparison and search rely on.
 */
#include "qv/misc/String.h"

#include <cstdio>
#include <cstring>

#include "qv/misc/StringCut.h"

namespace qv {
namespace {

size_t TextLength(const void* text, int e)
{
    if (e == 1)
        return std::strlen(static_cast<const char*>(text));
    const int32_t* w = static_cast<const int32_t*>(text);
    size_t n = 0;
    while (w[n] != 0)
        ++n;
    return n;
}

uint32_t ElementAt(const void* text, int e, size_t i)
{
    if (e == 1)
        return static_cast<const unsigned char*>(text)[i];
    return static_cast<uint32_t>(static_cast<const int32_t*>(text)[i]);
}

void Terminate(StringHeader* s, int e, size_t at)
{
    std::memset(static_cast<char*>(StringImpl::Text(s)) + at * e, 0, e);
}

// Cuts a requested length to what the buffer holds.
size_t Fit(const StringHeader* s, size_t wanted)
{
    // One element stays reserved for the terminator, so capacity 24 holds 23 characters. Testing
    // for 0 keeps the unsigned subtraction from wrapping.
    const size_t room = s->Capacity > 0 ? s->Capacity - 1u : 0u;
    return wanted <= room ? wanted : room;
}

// Reports a cut once the kept text is in place, so the report only reads
// characters that exist.
void ReportIfCut(StringHeader* s, int e, size_t wanted)
{
    if (wanted > s->Length)
        ReportStringCut(StringImpl::Text(s), e, wanted, s->Length);
}

} // namespace

namespace StringImpl {

void Clear(StringHeader* s, int e)
{
    s->Length = 0;
    s->Hash = 0;
    Terminate(s, e, 0);
}

void Assign(StringHeader* s, int e, const void* text)
{
    AssignCount(s, e, text, TextLength(text, e));
}

void AssignCount(StringHeader* s, int e, const void* text, size_t count)
{
    const size_t wanted = count;
    count = Fit(s, count);
    // memmove: the source may lie inside this very string.
    std::memmove(Text(s), text, count * e);
    s->Length = static_cast<uint16_t>(count);
    s->Hash = 0;
    Terminate(s, e, count);
    ReportIfCut(s, e, wanted);
}

// The range is counted in elements and must lie inside text. The result is the length kept, which
// is below count after a cut.
size_t AssignRange(StringHeader* s, int e, const void* text, size_t start, size_t count)
{
    AssignCount(s, e, static_cast<const char*>(text) + start * e, count);
    return s->Length;
}

void AppendText(StringHeader* s, int e, const void* text)
{
    const size_t wanted = s->Length + TextLength(text, e);
    // With capacity 24 and 20 characters held, appending 10 wants 30, gets a total of 23 and
    // copies 3.
    const size_t total = Fit(s, wanted);
    std::memmove(static_cast<char*>(Text(s)) + s->Length * e, text, (total - s->Length) * e);
    s->Length = static_cast<uint16_t>(total);
    s->Hash = 0;
    Terminate(s, e, total);
    ReportIfCut(s, e, wanted);
}

void AppendString(StringHeader* s, int e, const StringHeader* other)
{
    const size_t wanted = s->Length + static_cast<size_t>(other->Length);
    const size_t total = Fit(s, wanted);
    std::memmove(static_cast<char*>(Text(s)) + s->Length * e, Text(other), (total - s->Length) * e);
    s->Length = static_cast<uint16_t>(total);
    s->Hash = 0;
    Terminate(s, e, total);
    ReportIfCut(s, e, wanted);
}

void Resize(StringHeader* s, int e, size_t newLength, uint32_t fill)
{
    if (newLength == s->Length)
        return;
    const size_t wanted = newLength;
    newLength = Fit(s, newLength);
    char* base = static_cast<char*>(Text(s));
    // Only growth enters this loop; shrinking just moves the terminator.
    for (size_t i = s->Length; i < newLength; ++i)
    {
        if (e == 1)
            base[i] = static_cast<char>(fill);
        else
            std::memcpy(base + i * 4, &fill, 4);
    }
    s->Length = static_cast<uint16_t>(newLength);
    s->Hash = 0;
    Terminate(s, e, newLength);
    ReportIfCut(s, e, wanted);
}

void Erase(StringHeader* s, int e, size_t first, size_t last)
{
    if (first == last)
        return;
    if (last > s->Length)
        last = s->Length;
    if (first >= last)
        return;
    char* base = static_cast<char*>(Text(s));
    // Removes the half-open range [first, last): erasing 1 to 3 from "abcdef" moves "def" down to
    // index 1 and leaves "adef".
    std::memmove(base + first * e, base + last * e, (s->Length - last) * e);
    s->Length = static_cast<uint16_t>(s->Length - (last - first));
    s->Hash = 0;
    Terminate(s, e, s->Length);
}

int CompareText(const StringHeader* s, int e, const void* text)
{
    const void* a = Text(s);
    for (size_t i = 0;; ++i)
    {
        const uint32_t x = ElementAt(a, e, i);
        const uint32_t y = ElementAt(text, e, i);
        int diff;
        if (e == 1)
            diff = static_cast<int>(x) - static_cast<int>(y);
        else
            diff = static_cast<int32_t>(x - y);
        // A text that ends first yields 0 against a nonzero element and returns here, so neither
        // text is read past its terminator.
        if (diff != 0)
            return diff < 0 ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

int Compare(const StringHeader* a, int e, const StringHeader* b)
{
    return CompareText(a, e, Text(b));
}

// Takes both strings as non-const because missing hashes are stored in their headers. Different
// hashes settle the matter; equal ones may collide, so the bytes decide. Unlike CompareText, it
// also compares what follows a zero inside the text.
bool Equals(StringHeader* a, int e, StringHeader* b)
{
    if (a->Length != b->Length)
        return false;
    if (a->Hash == 0)
        UpdateHash(a, e);
    if (b->Hash == 0)
        UpdateHash(b, e);
    if (a->Hash != b->Hash)
        return false;
    return std::memcmp(Text(a), Text(b), a->Length * e) == 0;
}

uint16_t HashBytes(const void* text, size_t bytes)
{
    const unsigned char* p = static_cast<const unsigned char*>(text);
    uint32_t h = 0;
    size_t i = 0;
    for (; i + 1 < bytes; i += 2)
    {
        // Rotates the 16-bit value right by one, then adds the next byte pair, low byte first. For
        // "abc" the pair gives 0x6261, which rotates to 0xB130, and the odd byte 0x63 makes
        // 0xB193.
        h = ((h >> 1) | (h << 15)) & 0xFFFFu;
        h = (h + (p[i] | (p[i + 1] << 8))) & 0xFFFFu;
    }
    if (i < bytes) // odd count: the padding byte is 0
    {
        h = ((h >> 1) | (h << 15)) & 0xFFFFu;
        h = (h + p[i]) & 0xFFFFu;
    }
    // 0 in the header means "not computed", so a sum of 0 is stored as 1.
    return h == 0 ? 1 : static_cast<uint16_t>(h);
}

uint16_t UpdateHash(StringHeader* s, int e)
{
    s->Hash = HashBytes(Text(s), static_cast<size_t>(s->Length) * e);
    return s->Hash;
}

int Find(const StringHeader* s, int e, const void* pattern, size_t start)
{
    // A start equal to Length is allowed, since the terminator is there to read.
    if (start > s->Length || !pattern)
        return -1;
    if (e == 1)
    {
        const char* base = static_cast<const char*>(Text(s));
        const char* hit = std::strstr(base + start, static_cast<const char*>(pattern));
        return hit ? static_cast<int>(hit - base) : -1;
    }
    const wchar_t* base = static_cast<const wchar_t*>(Text(s));
    const wchar_t* hit = std::wcsstr(base + start, static_cast<const wchar_t*>(pattern));
    return hit ? static_cast<int>(hit - base) : -1;
}

} // namespace StringImpl
} // namespace qv
