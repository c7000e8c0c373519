/*
 * Holds a counted, zero-terminated text in a union of inline buffer and heap pointer, told apart
 * by the length. Constructors fill it through Set, and the destructor releases any heap copy. Each
 * object owns its own buffer, so copies never share storage.
 */
#pragma once
// The binding library's own string for names and Lua paths: up to 13
// characters inline, longer text in a heap copy.
#include <cstdint>
#include <cstring>
#include <string>

namespace qvbind {
namespace i {

class ShortString
{
public:
    ShortString() { m_Inline[0] = 0; }
    ShortString(const char* text) { Set(text, text ? std::strlen(text) : 0); }
    ShortString(const char* text, size_t length) { Set(text, length); }
    ShortString(const std::string& text) { Set(text.data(), text.size()); }
    ShortString(const ShortString& other) { Set(other.c_str(), other.m_Length); }
    ShortString& operator=(const ShortString& other)
    {
        if (this != &other)
        {
            // Copying first leaves this text intact if allocation throws; the old buffer is freed
            // with the copy.
            ShortString copy(other);
            Swap(copy);
        }
        return *this;
    }
    ~ShortString() { Free(); }

    const char* c_str() const { return m_Length <= InlineMax ? m_Inline : m_Heap; }
    size_t length() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    std::string str() const { return std::string(c_str(), m_Length); }
    // Free reads m_Length, so zeroing the length first would leak a heap buffer.
    void clear() { Free(); m_Length = 0; m_Inline[0] = 0; }

    bool operator==(const ShortString& o) const { return m_Length == o.m_Length && std::memcmp(c_str(), o.c_str(), m_Length) == 0; }
    bool operator!=(const ShortString& o) const { return !(*this == o); }
    /// Map order: shorter strings first, then by bytes.
    bool operator<(const ShortString& o) const
    {
        // For example, "z" sorts before "aa" because 1 < 2.
        if (m_Length != o.m_Length)
            return m_Length < o.m_Length;
        return std::memcmp(c_str(), o.c_str(), m_Length) < 0;
    }

private:
    // 13 characters and the terminator fit the 16-byte buffer; a 14th moves the text to the heap.
    static constexpr size_t InlineMax = 13;
    void Set(const char* text, size_t length);
    void Free();
    void Swap(ShortString& o);

    union
    {
        char m_Inline[16];
        char* m_Heap;
    };
    uint16_t m_Length = 0;
};

} // namespace i
} // namespace qvbind
