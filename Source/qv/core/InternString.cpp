#include "qv/core/InternString.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "qv/misc/HashTable.h"
#include "qv/misc/UberXml.h"

namespace qv {
namespace core {
namespace {

// Arena of 64 KB blocks. Each block keeps sizeof(StringA88) bytes of zeroed
// slack past its end, so a whole-object copy of a pooled string (which reads
// the full 96-byte layout) never leaves the block.
class CNameArena
{
public:
    enum { BlockSize = 65536, Slack = sizeof(StringA88) };

    void* Alloc(size_t bytes)
    {
        bytes = (bytes + 7) & ~static_cast<size_t>(7);
        if (bytes > BlockSize)
            return NewBlock(bytes);
        if (!m_Current || m_Used + bytes > BlockSize) {
            m_Current = NewBlock(BlockSize);
            m_Used = 0;
        }
        void* p = m_Current + m_Used;
        m_Used += bytes;
        return p;
    }

private:
    char* NewBlock(size_t bytes)
    {
        char* block = static_cast<char*>(std::calloc(1, bytes + Slack));
        if (!block)
            std::abort(); // no memory for names: nothing sensible is left to do
        m_Blocks.push_back(block);
        return block;
    }

    std::vector<char*> m_Blocks;
    char* m_Current = nullptr;
    size_t m_Used = 0;
};

// Made on first use and never destroyed: names outlive every static holder.
CNameArena& Arena()
{
    static CNameArena* arena = new CNameArena;
    return *arena;
}

// Every property key and element name of every loaded document is looked up
// here: one hash and, almost always, one probe.
qv::misc::CProbeTable<const StringA88>& Pool()
{
    static auto* pool = new qv::misc::CProbeTable<const StringA88>(1024);
    return *pool;
}

std::set<std::wstring>& WidePool()
{
    static auto* pool = new std::set<std::wstring>;
    return *pool;
}

} // namespace

void* NameArenaAlloc(size_t bytes)
{
    return Arena().Alloc(bytes);
}

const StringA88* InternText(const char* text, size_t length, uint16_t hash)
{
    if (length > StringA88::Capacity - 1) {
        length = StringA88::Capacity - 1;
        hash = 0;
    }
    auto& pool = Pool();
    const size_t key = qv::misc::HashText(text, length);
    if (const StringA88* found = pool.Find(key, [text, length](const StringA88* s) {
            return s->length() == length && qv::misc::SameText(s->c_str(), text, length);
        }))
        return found;
    // Header (8 bytes), the text and its terminator; 10 bytes for the empty text.
    const size_t bytes = length ? length + 9 : 10;
    char* mem = static_cast<char*>(NameArenaAlloc(bytes));
    StringHeader* h = reinterpret_cast<StringHeader*>(mem);
    h->Length = static_cast<uint16_t>(length);
    h->Capacity = static_cast<uint16_t>(length ? length + 1 : 2);
    h->Hash = hash;
    h->Pad = 0;
    std::memcpy(mem + sizeof(StringHeader), text, length);
    mem[sizeof(StringHeader) + length] = 0;
    const StringA88* s = reinterpret_cast<const StringA88*>(mem);
    pool.Insert(s, key);
    return s;
}

size_t InternedCount()
{
    return Pool().Count();
}

CConstWString::CConstWString() : m_Text(&*WidePool().insert(std::wstring()).first) {}
CConstWString::CConstWString(const std::wstring& text) : m_Text(&*WidePool().insert(text).first) {}
CConstWString::CConstWString(const wchar_t* text)
{
    static std::wstring buffer;
    buffer.reserve(1024);
    buffer.assign(text ? text : L"");
    m_Text = &*WidePool().insert(buffer).first;
}

const StringA88* InternSpan(const qv::misc::UberXMLSpan& s)
{
    if (s.len < StringA88::Capacity)
        return InternText(s.ptr, s.len);
    return InternString(StringA88(s.ptr, s.len));
}

} // namespace core
} // namespace qv
