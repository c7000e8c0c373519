/*
 * Turns a shader text from the game pack into a linked GL program. Load completes the name, reads
 * the whole file into a string, then replaces the old GL objects with newly compiled and linked
 * ones. A failed compile or link goes through Destroy, which leaves both names at 0.
 */
#include "qv/graphics/PixelShader.h"

#include <cstring>

#include "qv/graphics/GraphicsLog.h"
#include "qv/graphics/ResourceDevice.h"
#include "qv/misc/GamePack.h"

namespace qv::graphics {
namespace {

constexpr char kExtension[] = ".glsl_fs";

// Shaders are game data: read through the game pack, so packed files and the
// language copies apply like everywhere else.
bool ReadWholeFile(const std::string& path, std::string& out)
{
    misc::CGamePack& pack = misc::CGamePack::Instance();
    uint32_t size = 0;
    const void* data = pack.OpenFile(path.c_str(), &size);
    if (!data)
        return false;
    // The copy has to be made before CloseFile hands the data back; the explicit size means the
    // text needs no terminating zero.
    out.assign(static_cast<const char*>(data), size);
    pack.CloseFile(data);
    return true;
}

} // namespace

CPixelShader::~CPixelShader() { Destroy(); }

void CPixelShader::Destroy()
{
    CResourceDevice& gl = GetResourceDevice();
    gl.DeleteProgram(m_Program);
    gl.DeleteShader(m_Shader);
    m_Program = m_Shader = 0;
}

std::string CPixelShader::MakeFileName(const char* name)
{
    // "a" and "a.glsl_fs" both give "a.glsl_fs", while a null name gives just ".glsl_fs".
    std::string file = name ? name : "";
    const size_t ext = sizeof(kExtension) - 1;
    // The bare extension (8 characters) does not count as having it.
    if (file.size() >= ext + 1 && file.compare(file.size() - ext, ext, kExtension) == 0)
        return file;
    return file + kExtension;
}

bool CPixelShader::Load(const char* name)
{
    const std::string file = MakeFileName(name);
    std::string text;
    if (!ReadWholeFile(file, text))
    {
        GraphicsLog("Linux graphics", 3, "CPixelShader::Load: cannot read \"%s\"", file.c_str());
        return false;
    }
    // Reached only once the text is in memory: an unreadable file leaves the previous shader in
    // place, a compile or link error does not.
    Destroy();
    CResourceDevice& gl = GetResourceDevice();
    m_Shader = gl.CreateFragmentShader();
    std::string log;
    if (!gl.CompileShader(m_Shader, text.data(), static_cast<int>(text.size()), &log))
    {
        GraphicsLog("Linux graphics", 3, "CPixelShader::Load: \"%s\" does not compile: %s", file.c_str(), log.c_str());
        Destroy();
        return false;
    }
    m_Program = gl.CreateProgram();
    if (!gl.LinkProgram(m_Program, m_Shader, &log))
    {
        GraphicsLog("Linux graphics", 3, "CPixelShader::Load: \"%s\" does not link: %s", file.c_str(), log.c_str());
        Destroy();
        return false;
    }
    return true;
}

} // namespace qv::graphics
