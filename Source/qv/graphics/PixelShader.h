#pragma once
// A GLSL fragment shader loaded from a ".glsl_fs" file and linked into a
// program that the renderer's shader stack can select.
#include <cstdint>
#include <string>

namespace qv::graphics {

class CPixelShader
{
public:
    CPixelShader() = default;
    /// Deletes the shader and the program (when a GL context still exists).
    ~CPixelShader();
    CPixelShader(const CPixelShader&) = delete;
    CPixelShader& operator=(const CPixelShader&) = delete;

    /// Loads, compiles and links "<name>.glsl_fs" from the game pack (the
    /// extension is added unless the name has more than the extension and ends
    /// with it). False for a missing or unreadable file and for a shader that does not compile or
    /// link; the GL info log is written to the "Linux graphics" log channel.
    bool Load(const char* name);

    /// The file name Load uses for `name`.
    static std::string MakeFileName(const char* name);

    uint32_t GetShader() const { return m_Shader; }
    uint32_t GetProgram() const { return m_Program; }

private:
    void Destroy();

    uint32_t m_Shader = 0;
    uint32_t m_Program = 0;
};

} // namespace qv::graphics
