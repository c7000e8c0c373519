#pragma once
// Fixed-capacity strings: the engine's names (property keys, widget ids, timer
// group ids, archive paths, resource ids) without heap storage.
//
// Layout (part of the binary cache formats, so it must not change):
//   u16 length | u16 capacity | u16 hash (0 = not computed) | 2 bytes pad | T text[N]
// A narrow string of capacity N takes 8 + N bytes, a wide one 8 + 4 N.
// Text that does not fit is cut at N - 1 characters and the cut is logged.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

namespace qv {

/// The header every fixed string starts with; StringImpl works on it.
struct StringHeader
{
    uint16_t Length;
    uint16_t Capacity;
    uint16_t Hash;
    uint16_t Pad;
};

/// All operations, written once for both element sizes (1 = char, 4 = wchar_t).
/// `s` points at a string header directly followed by its text buffer.
namespace StringImpl {
void Clear(StringHeader* s, int e);
void Assign(StringHeader* s, int e, const void* text);
void AssignCount(StringHeader* s, int e, const void* text, size_t count);
size_t AssignRange(StringHeader* s, int e, const void* text, size_t start, size_t count);
void AppendText(StringHeader* s, int e, const void* text);
void AppendString(StringHeader* s, int e, const StringHeader* other);
void Resize(StringHeader* s, int e, size_t newLength, uint32_t fill = 0);
void Erase(StringHeader* s, int e, size_t first, size_t last);
/// Three-way comparison (-1, 0, 1): narrow texts as unsigned bytes, wide ones
/// by the sign of the signed 32-bit difference; a prefix sorts first.
int CompareText(const StringHeader* s, int e, const void* text);
int Compare(const StringHeader* a, int e, const StringHeader* b);
/// Lengths, then hashes (computed and stored on demand), then the text.
bool Equals(StringHeader* a, int e, StringHeader* b);
/// Computes and stores the 16-bit rotate-add hash (never 0).
uint16_t UpdateHash(StringHeader* s, int e);
/// The hash of raw text of `bytes` bytes, as UpdateHash computes it.
uint16_t HashBytes(const void* text, size_t bytes);
/// Index of the first occurrence of pattern at or after start, or -1.
int Find(const StringHeader* s, int e, const void* pattern, size_t start);

inline void* Text(StringHeader* s) { return s + 1; }
inline const void* Text(const StringHeader* s) { return s + 1; }
} // namespace StringImpl

/// Fixed-capacity string of N elements of T (char or wchar_t), terminator included.
template <typename T, int N>
class String
{
    static_assert(N > 1 && N < 65536, "capacity out of range");
    static constexpr int E = static_cast<int>(sizeof(T));

public:
    typedef T value_type;
    enum { Capacity = N };

    String() { Init(); StringImpl::Clear(Header(), E); }
    String(const T* text) { Init(); StringImpl::Assign(Header(), E, text ? text : Empty()); }
    String(const T* text, size_t count) { Init(); StringImpl::AssignCount(Header(), E, text, count); }
    String(const std::basic_string<T>& text) { Init(); StringImpl::AssignCount(Header(), E, text.c_str(), text.size()); }
    template <int M>
    String(const String<T, M>& other) { Init(); StringImpl::AssignCount(Header(), E, other.c_str(), other.length()); }
    String(const String& other) = default;
    String& operator=(const String& other) = default;

    template <int M>
    String& operator=(const String<T, M>& other) { StringImpl::AssignCount(Header(), E, other.c_str(), other.length()); return *this; }
    String& operator=(const T* text) { StringImpl::Assign(Header(), E, text ? text : Empty()); return *this; }
    String& operator=(const std::basic_string<T>& text) { StringImpl::AssignCount(Header(), E, text.c_str(), text.size()); return *this; }

    void clear() { StringImpl::Clear(Header(), E); }
    void assign(const T* text, size_t count) { StringImpl::AssignCount(Header(), E, text, count); }
    size_t assign(const T* text, size_t start, size_t count) { return StringImpl::AssignRange(Header(), E, text, start, count); }
    String& append(const T* text) { StringImpl::AppendText(Header(), E, text ? text : Empty()); return *this; }
    template <int M>
    String& append(const String<T, M>& other) { StringImpl::AppendString(Header(), E, other.Header()); return *this; }
    String& operator+=(const T* text) { return append(text); }
    template <int M>
    String& operator+=(const String<T, M>& other) { return append(other); }
    void resize(size_t n, T fill = T()) { StringImpl::Resize(Header(), E, n, static_cast<uint32_t>(fill)); }
    void erase(size_t first, size_t last) { StringImpl::Erase(Header(), E, first, last); }

    const T* c_str() const { return m_Text; }
    size_t length() const { return m_Header.Length; }
    size_t size() const { return m_Header.Length; }
    bool empty() const { return m_Header.Length == 0; }
    size_t capacity() const { return m_Header.Capacity; }
    int find(const T* pattern, size_t start = 0) const { return StringImpl::Find(Header(), E, pattern, start); }
    T operator[](size_t i) const { return m_Text[i]; }
    std::basic_string<T> str() const { return std::basic_string<T>(m_Text, m_Header.Length); }

    uint16_t hash() const { return m_Header.Hash; }
    uint16_t UpdateHash() { return StringImpl::UpdateHash(Header(), E); }

    template <int M>
    int Compare(const String<T, M>& other) const { return StringImpl::Compare(Header(), E, other.Header()); }
    int Compare(const T* text) const { return StringImpl::CompareText(Header(), E, text ? text : Empty()); }

    template <int M>
    bool operator==(const String<T, M>& other) const
    {
        return StringImpl::Equals(const_cast<StringHeader*>(Header()), E, const_cast<StringHeader*>(other.Header()));
    }
    template <int M>
    bool operator!=(const String<T, M>& other) const { return !(*this == other); }
    bool operator==(const T* text) const { return Compare(text) == 0; }
    bool operator!=(const T* text) const { return Compare(text) != 0; }
    template <int M>
    bool operator<(const String<T, M>& other) const { return Compare(other) < 0; }

    StringHeader* Header() { return &m_Header; }
    const StringHeader* Header() const { return &m_Header; }

private:
    void Init() { m_Header.Length = 0; m_Header.Capacity = N; m_Header.Hash = 0; m_Header.Pad = 0; }
    static const T* Empty() { static const T zero = T(); return &zero; }

    StringHeader m_Header;
    T m_Text[N];
};

typedef String<char, 24> StringA24;
typedef String<char, 32> StringA32;
typedef String<char, 40> StringA40;
typedef String<char, 56> StringA56;
typedef String<char, 88> StringA88;
typedef String<char, 120> StringA120;
typedef String<wchar_t, 28> StringW28;
typedef String<wchar_t, 60> StringW60;
typedef String<wchar_t, 124> StringW124;

static_assert(sizeof(StringA88) == 96, "narrow string layout");
static_assert(sizeof(StringW28) == 8 + 4 * 28, "wide string layout");

} // namespace qv
