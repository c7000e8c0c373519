#pragma once
// A brick's identifier, shared by the brick and every script handle on it.
//
// Level scripts copy handles freely (a list of ten thousand handles on one
// brick, a reference taken every frame), and a handle keeps its brick's
// identifier for its reports after the brick has gone. So the identifier is
// one counted, immutable text: copying a CBrickId copies a pointer, never the
// text's bytes, and the text goes with the last copy. What a level script
// keeps of it is paid once from its share of the script pool (ChargeToScript).
// Main thread only, like everything that touches bricks.
#include <cstdint>
#include <string>

namespace kd {

class CBrickId
{
public:
    /// The empty identifier (nothing shared).
    CBrickId() = default;
    explicit CBrickId(const std::string& text);
    CBrickId(const CBrickId& other) : m_Shared(other.m_Shared) { Retain(); }
    CBrickId(CBrickId&& other) noexcept : m_Shared(other.m_Shared) { other.m_Shared = nullptr; }
    CBrickId& operator=(const CBrickId& other);
    CBrickId& operator=(CBrickId&& other) noexcept;
    ~CBrickId() { Release(); }

    const std::string& Text() const { return m_Shared ? m_Shared->Text : Empty(); }
    /// The same shared text (for tests: handles share their brick's).
    bool SharesTextWith(const CBrickId& other) const { return m_Shared == other.m_Shared; }

    /// A level script that runs now keeps this identifier (a handle it got
    /// holds it): the text is charged to the scripts' share once, for as long
    /// as any copy of it lives. When the share has no room, the call the
    /// script made fails with Lua's out-of-memory error once it is done.
    /// Nothing outside a level script's run.
    void ChargeToScript() const;

private:
    struct Shared
    {
        std::string Text;
        uint32_t Count = 1;
        /// What a level script was charged for keeping it (0: nothing).
        uint32_t Charged = 0;
    };
    static const std::string& Empty();
    void Retain()
    {
        if (m_Shared)
            ++m_Shared->Count;
    }
    void Release();

    Shared* m_Shared = nullptr;
};

} // namespace kd
